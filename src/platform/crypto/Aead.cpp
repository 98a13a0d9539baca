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

// The contexts kept on this thread, one per algorithm, and how many batches are open on it.
thread_local CipherCtx kept[4];
thread_local int batchDepth = 0;

// Overwrites the key of a kept context with zeros.
void forgetKey(EVP_CIPHER_CTX* ctx)
{
    static const unsigned char zeros[aeadKeySize] = {};
    if (EVP_CIPHER_CTX_get0_cipher(ctx) && EVP_CipherInit_ex2(ctx, nullptr, zeros, nullptr, -1, nullptr) != 1)
        EVP_CIPHER_CTX_reset(ctx); // the key goes with everything else
}

// One context per thread and algorithm, kept from call to call: making, initialising and freeing
// a context for each of a listing's thousands of small items cost a good part of opening them.
// Every call gives the context its own key and nonce before any data goes through, and a Keyed
// overwrites the key once the call ends, however it ends, so no key stays behind in a kept context;
// within an AeadBatch, once the batch ends.
class Keyed {
public:
    Keyed(AeadAlgorithm algorithm, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, int encrypt)
    {
        if (key.size() != aeadKeySizeOf(algorithm) || nonce.size() != aeadNonceSize || aad.size() > maxStep)
            fail("aead: wrong key or nonce size");
        CipherCtx& slot = kept[int(algorithm)];
        if (!slot)
            slot.reset(EVP_CIPHER_CTX_new());
        if (!slot)
            fail("aead init");
        const EVP_CIPHER* wanted = cipher(algorithm);
        // The same cipher again keeps the context's own state for it; only key and nonce change.
        // Every cipher here defaults to a 12-byte nonce, so no length has to be set.
        const EVP_CIPHER* change = EVP_CIPHER_CTX_get0_cipher(slot.get()) == wanted ? nullptr : wanted;
        if (EVP_CipherInit_ex2(slot.get(), change, u8(key), u8(nonce), encrypt, nullptr) != 1) {
            // A context that failed half-way is not kept.
            slot.reset();
            fail("aead init");
        }
        m_ctx = slot.get();
        int length = 0;
        if (!aad.isEmpty() && EVP_CipherUpdate(m_ctx, nullptr, &length, u8(aad), int(aad.size())) != 1) {
            forgetKey(m_ctx);
            fail("aead associated data");
        }
    }
    ~Keyed()
    {
        if (batchDepth == 0)
            forgetKey(m_ctx);
    }
    Keyed(const Keyed&) = delete;
    Keyed& operator=(const Keyed&) = delete;

    EVP_CIPHER_CTX* get() const { return m_ctx; }

private:
    EVP_CIPHER_CTX* m_ctx = nullptr;
};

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

AeadBatch::AeadBatch()
{
    ++batchDepth;
}

AeadBatch::~AeadBatch()
{
    if (--batchDepth == 0)
        for (CipherCtx& ctx : kept)
            if (ctx)
                forgetKey(ctx.get());
}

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
    const Keyed ctx(algorithm, key, nonce, aad, 1);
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
    const Keyed ctx(algorithm, key, nonce, aad, 0);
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
