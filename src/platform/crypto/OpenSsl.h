#pragma once
// Internal to the crypto layer: owning handles for OpenSSL objects and small conversions.
#include "platform/crypto/CryptoError.h"

#include <QByteArrayView>
#include <memory>
#include <openssl/evp.h>
#include <openssl/kdf.h>

namespace Crypto::detail {

template <auto Free> struct Deleter {
    template <typename T> void operator()(T* p) const { Free(p); }
};

using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using KdfCtx = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX_free>>;
using MacCtx = std::unique_ptr<EVP_MAC_CTX, Deleter<EVP_MAC_CTX_free>>;

inline const unsigned char* u8(QByteArrayView v)
{
    return reinterpret_cast<const unsigned char*>(v.data());
}

// Throws CryptoError naming the step and OpenSSL's own reason, and clears OpenSSL's error queue.
[[noreturn]] void fail(const char* step);

// Algorithms fetched once per process: fetching is costly and the fetched objects are immutable
// and safe to share between threads.
const EVP_MD* sha1Md();
const EVP_MD* sha256Md();
const EVP_MD* sha512Md();
EVP_KDF* hkdfKdf();
EVP_KDF* pbkdf2Kdf();
EVP_MAC* hmacMac();
const EVP_CIPHER* aes256GcmCipher();
const EVP_CIPHER* aes128GcmCipher();
const EVP_CIPHER* aes192GcmCipher();
const EVP_CIPHER* chacha20Poly1305Cipher();

} // namespace Crypto::detail
