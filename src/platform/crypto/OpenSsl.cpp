/*
 * Turns OpenSSL failures into CryptoError and hands out the digests, MACs, KDFs and ciphers by
 * accessor. Each accessor fetches its algorithm from the default library context on first use and
 * keeps it in a static, so later calls skip the provider lookup. These objects are shared and
 * never freed; callers only borrow them.
 */
#include "platform/crypto/OpenSsl.h"

#include <cstdio>
#include <cstdlib>
#include <openssl/err.h>

namespace Crypto::detail {

// Throws in every case, so code after a call to it may rely on the checked condition.
void fail(const char* step)
{
    std::string what = std::string("crypto: ") + step;
    // This takes the oldest queued error, most often the root cause; with an empty queue the
    // message is the step alone.
    if (const unsigned long code = ERR_get_error()) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        what += " (";
        what += reason;
        what += ")";
    }
    // Drops the remaining errors so that the next failure on this thread does not report them as
    // its own.
    ERR_clear_error();
    throw CryptoError(what);
}

namespace {

template <typename T> T* fetched(T* object, const char* name)
{
    // A missing algorithm means a broken OpenSSL installation; nothing can go on safely.
    if (!object) {
        std::fprintf(stderr, "crypto: OpenSSL lacks %s\n", name);
        std::abort();
    }
    return object;
}

} // namespace

const EVP_MD* sha1Md()
{
    // C++ runs a static's initialiser once even when several threads arrive together, so this
    // needs no lock.
    static EVP_MD* md = fetched(EVP_MD_fetch(nullptr, "SHA1", nullptr), "SHA1");
    return md;
}

const EVP_MD* sha256Md()
{
    static EVP_MD* md = fetched(EVP_MD_fetch(nullptr, "SHA256", nullptr), "SHA256");
    return md;
}

const EVP_MD* sha512Md()
{
    static EVP_MD* md = fetched(EVP_MD_fetch(nullptr, "SHA512", nullptr), "SHA512");
    return md;
}

EVP_KDF* hkdfKdf()
{
    static EVP_KDF* kdf = fetched(EVP_KDF_fetch(nullptr, "HKDF", nullptr), "HKDF");
    return kdf;
}

EVP_KDF* pbkdf2Kdf()
{
    static EVP_KDF* kdf = fetched(EVP_KDF_fetch(nullptr, "PBKDF2", nullptr), "PBKDF2");
    return kdf;
}

EVP_MAC* hmacMac()
{
    static EVP_MAC* mac = fetched(EVP_MAC_fetch(nullptr, "HMAC", nullptr), "HMAC");
    return mac;
}

const EVP_CIPHER* aes256GcmCipher()
{
    static EVP_CIPHER* cipher = fetched(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr), "AES-256-GCM");
    return cipher;
}

const EVP_CIPHER* aes128GcmCipher()
{
    static EVP_CIPHER* cipher = fetched(EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr), "AES-128-GCM");
    return cipher;
}

const EVP_CIPHER* aes192GcmCipher()
{
    static EVP_CIPHER* cipher = fetched(EVP_CIPHER_fetch(nullptr, "AES-192-GCM", nullptr), "AES-192-GCM");
    return cipher;
}

const EVP_CIPHER* chacha20Poly1305Cipher()
{
    static EVP_CIPHER* cipher = fetched(EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr), "ChaCha20-Poly1305");
    return cipher;
}

} // namespace Crypto::detail
