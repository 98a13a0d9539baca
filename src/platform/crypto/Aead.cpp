#include "platform/crypto/Aead.h"

#include "platform/crypto/OpenSsl.h"
#include "platform/crypto/SecretBytes.h"

#include <openssl/core_names.h>

namespace Crypto {

using namespace detail;

namespace {

// EVP's update calls take an int length.
constexpr qsizetype maxStep = 1 << 30;

const EVP_CIPHER* cipher(AeadAlgorithm algorithm)
{
    switch (algorithm) {
    case AeadAlgorithm::aes256Gcm:
        return aes256GcmCipher();
    case AeadAlgorithm::aes128Gcm:
        return aes128GcmCipher();
    case AeadAlgorithm::aes192Gcm:
        return aes192GcmCipher();
    case AeadAlgorithm::chacha20Poly1305:
        break;
    }
    return chacha20Poly1305Cipher();
}

CipherCtx start(AeadAlgorithm algorithm, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, int encrypt)
{
    if (key.size() != aeadKeySizeOf(algorithm) || nonce.size() != aeadNonceSize || aad.size() > maxStep)
        fail("aead: wrong key or nonce size");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // Every cipher here defaults to a 12-byte nonce, so no length has to be set.
    if (!ctx || EVP_CipherInit_ex2(ctx.get(), cipher(algorithm), u8(key), u8(nonce), encrypt, nullptr) != 1)
        fail("aead init");
    int length = 0;
    if (!aad.isEmpty() && EVP_CipherUpdate(ctx.get(), nullptr, &length, u8(aad), int(aad.size())) != 1)
        fail("aead associated data");
    return ctx;
}

bool update(EVP_CIPHER_CTX* ctx, const char* in, qsizetype size, char* out)
{
    for (qsizetype done = 0; done < size;) {
        const int step = int(std::min(size - done, maxStep));
        int length = 0;
        if (EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out + done), &length,
                reinterpret_cast<const unsigned char*>(in + done), step)
                != 1
            || length != step)
            return false;
        done += step;
    }
    return true;
}

} // namespace

qsizetype aeadKeySizeOf(AeadAlgorithm algorithm)
{
    switch (algorithm) {
    case AeadAlgorithm::aes128Gcm:
        return 16;
    case AeadAlgorithm::aes192Gcm:
        return 24;
    case AeadAlgorithm::aes256Gcm:
    case AeadAlgorithm::chacha20Poly1305:
        break;
    }
    return aeadKeySize;
}

void aeadSeal(AeadAlgorithm algorithm, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, const char* in,
    qsizetype size, char* out, char* tag)
{
    CipherCtx ctx = start(algorithm, key, nonce, aad, 1);
    int length = 0;
    unsigned char end[16];
    if (!update(ctx.get(), in, size, out) || EVP_EncryptFinal_ex(ctx.get(), end, &length) != 1 || length != 0)
        fail("aead seal");
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, tag, size_t(aeadTagSize)),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_CIPHER_CTX_get_params(ctx.get(), params) != 1)
        fail("aead tag");
}

bool aeadOpen(AeadAlgorithm algorithm, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, const char* in,
    qsizetype size, const char* tag, char* out)
{
    CipherCtx ctx = start(algorithm, key, nonce, aad, 0);
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, const_cast<char*>(tag), size_t(aeadTagSize)),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_CIPHER_CTX_set_params(ctx.get(), params) != 1)
        fail("aead tag");
    int length = 0;
    unsigned char end[16];
    if (update(ctx.get(), in, size, out) && EVP_DecryptFinal_ex(ctx.get(), end, &length) == 1 && length == 0)
        return true;
    wipe(out, size);
    return false;
}

QByteArray aeadSeal(
    AeadAlgorithm algorithm, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, QByteArrayView plain)
{
    QByteArray out(plain.size() + aeadTagSize, Qt::Uninitialized);
    aeadSeal(algorithm, key, nonce, aad, plain.data(), plain.size(), out.data(), out.data() + plain.size());
    return out;
}

std::optional<QByteArray> aeadOpen(
    AeadAlgorithm algorithm, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, QByteArrayView cipherAndTag)
{
    if (cipherAndTag.size() < aeadTagSize)
        return std::nullopt;
    const qsizetype size = cipherAndTag.size() - aeadTagSize;
    QByteArray out(size, Qt::Uninitialized);
    if (!aeadOpen(algorithm, key, nonce, aad, cipherAndTag.data(), size, cipherAndTag.data() + size, out.data()))
        return std::nullopt;
    return out;
}

} // namespace Crypto
