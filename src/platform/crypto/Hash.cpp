/*
 * Computes SHA-1, SHA-256 and SHA-512 digests and HMACs through OpenSSL. The one-shot hash runs a
 * Hasher through update and finish, so whole and stepwise digests share one path, while hmac sets
 * up a context of its own for each call. A step that OpenSSL refuses ends in fail, which throws
 * CryptoError.
 */
#include "platform/crypto/Hash.h"

#include "platform/crypto/OpenSsl.h"

#include <openssl/core_names.h>

namespace Crypto {

using namespace detail;

namespace {

const EVP_MD* md(HashAlgorithm algorithm)
{
    switch (algorithm) {
    case HashAlgorithm::sha1:
        return sha1Md();
    case HashAlgorithm::sha256:
        return sha256Md();
    case HashAlgorithm::sha512:
        return sha512Md();
    }
    // Reached only by a value outside the enumerators; mdName has to fall back to the same digest.
    return sha256Md();
}

// HMAC picks its digest by name through a parameter, not by an EVP_MD pointer, hence this second
// mapping.
const char* mdName(HashAlgorithm algorithm)
{
    switch (algorithm) {
    case HashAlgorithm::sha1:
        return "SHA1";
    case HashAlgorithm::sha256:
        return "SHA256";
    case HashAlgorithm::sha512:
        return "SHA512";
    }
    return "SHA256";
}

} // namespace

QByteArray hash(HashAlgorithm algorithm, QByteArrayView data)
{
    Hasher hasher(algorithm);
    hasher.update(data);
    return hasher.finish();
}

struct Hasher::State {
    MdCtx ctx;
};

Hasher::Hasher(HashAlgorithm algorithm)
    : m_state(new State {MdCtx(EVP_MD_CTX_new())})
{
    // A destructor does not run for an object whose constructor throws, so the state is deleted by
    // hand before fail.
    if (!m_state->ctx || EVP_DigestInit_ex2(m_state->ctx.get(), md(algorithm), nullptr) != 1) {
        delete m_state;
        fail("digest init");
    }
}

Hasher::~Hasher()
{
    delete m_state;
}

void Hasher::update(QByteArrayView data)
{
    if (EVP_DigestUpdate(m_state->ctx.get(), data.data(), size_t(data.size())) != 1)
        fail("digest update");
}

QByteArray Hasher::finish()
{
    // Room for the longest digest, 64 bytes; the truncate below cuts it to what was written, such
    // as 32 for SHA-256.
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_state->ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1)
        fail("digest final");
    out.truncate(length);
    return out;
}

QByteArray hmac(HashAlgorithm algorithm, QByteArrayView key, QByteArrayView data)
{
    MacCtx ctx(EVP_MAC_CTX_new(hmacMac()));
    if (!ctx)
        fail("hmac context");
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(mdName(algorithm)), 0),
        OSSL_PARAM_construct_end(),
    };
    // OpenSSL wants a non-null key pointer even for an empty key.
    static const unsigned char none = 0;
    const unsigned char* keyBytes = key.isEmpty() ? &none : u8(key);
    if (EVP_MAC_init(ctx.get(), keyBytes, size_t(key.size()), params) != 1
        || EVP_MAC_update(ctx.get(), u8(data), size_t(data.size())) != 1)
        fail("hmac");
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    size_t length = 0;
    if (EVP_MAC_final(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, size_t(out.size())) != 1)
        fail("hmac final");
    out.truncate(qsizetype(length));
    return out;
}

} // namespace Crypto
