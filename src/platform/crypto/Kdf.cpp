/*
 * Derives keys with HKDF-SHA256 and PBKDF2 through OpenSSL's EVP_KDF interface. Each public
 * function describes its inputs as a parameter list, and run feeds that list to a fresh context
 * and returns the output in SecretBytes. The lists hold pointers to the inputs, not copies, so
 * whatever they point at must stay alive until run returns.
 */
#include "platform/crypto/Kdf.h"

#include "platform/crypto/OpenSsl.h"

#include <openssl/core_names.h>
#include <vector>

namespace Crypto {

using namespace detail;

namespace {

// OpenSSL copies octet-string parameters; a null pointer for an empty one is refused, so empty
// inputs point at a harmless byte with a length of zero.
OSSL_PARAM octets(const char* name, QByteArrayView bytes)
{
    static unsigned char none = 0;
    void* data = bytes.isEmpty() ? static_cast<void*>(&none) : const_cast<char*>(bytes.data());
    return OSSL_PARAM_construct_octet_string(name, data, size_t(bytes.size()));
}

SecretBytes run(EVP_KDF* kdf, const std::vector<OSSL_PARAM>& params, qsizetype length, const char* step)
{
    // Zero or negative lengths are stopped before the casts to size_t, where -1 would become a
    // huge size.
    if (length <= 0)
        fail(step);
    KdfCtx ctx(EVP_KDF_CTX_new(kdf));
    if (!ctx)
        fail(step);
    SecretBytes out(length);
    if (EVP_KDF_derive(ctx.get(), out.data(), size_t(length), params.data()) != 1)
        fail(step);
    return out;
}

// One path for all three modes. `key` is the input keying material when extracting and the
// pseudorandom key when only expanding.
SecretBytes hkdf(
    int mode, QByteArrayView key, QByteArrayView salt, QByteArrayView info, qsizetype length, const char* step)
{
    std::vector<OSSL_PARAM> params;
    params.push_back(OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0));
    params.push_back(OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode));
    params.push_back(octets(OSSL_KDF_PARAM_KEY, key));
    // Optional inputs are left out when empty; HKDF then uses its default of a zero-filled salt
    // and an empty info.
    if (!salt.isEmpty())
        params.push_back(octets(OSSL_KDF_PARAM_SALT, salt));
    if (!info.isEmpty())
        params.push_back(octets(OSSL_KDF_PARAM_INFO, info));
    // OpenSSL reads the array up to this end marker, as no count is passed.
    params.push_back(OSSL_PARAM_construct_end());
    return run(hkdfKdf(), params, length, step);
}

} // namespace

SecretBytes hkdfSha256(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, qsizetype length)
{
    return hkdf(EVP_KDF_HKDF_MODE_EXTRACT_AND_EXPAND, ikm, salt, info, length, "hkdf");
}

SecretBytes hkdfSha256Extract(QByteArrayView salt, QByteArrayView ikm)
{
    // Extraction yields exactly one SHA-256 digest, so the length is fixed at 32.
    return hkdf(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, ikm, salt, {}, 32, "hkdf extract");
}

SecretBytes hkdfSha256Expand(QByteArrayView prk, QByteArrayView info, qsizetype length)
{
    return hkdf(EVP_KDF_HKDF_MODE_EXPAND_ONLY, prk, {}, info, length, "hkdf expand");
}

SecretBytes pbkdf2Sha256(QByteArrayView password, QByteArrayView salt, std::uint32_t iterations, qsizetype length)
{
    if (iterations == 0)
        fail("pbkdf2: zero iterations");
    // "pkcs5" = 1 turns off the provider's SP 800-132 floor (1000 rounds, 128-bit salt), which
    // would otherwise refuse short test counts and old salts.
    int pkcs5 = 1;
    // The iteration parameter is read as 64 bits, so the count is widened into a local that
    // outlives the call to run.
    std::uint64_t iter = iterations;
    std::vector<OSSL_PARAM> params {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
        octets(OSSL_KDF_PARAM_PASSWORD, password),
        octets(OSSL_KDF_PARAM_SALT, salt),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iter),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
        OSSL_PARAM_construct_end(),
    };
    return run(pbkdf2Kdf(), params, length, "pbkdf2");
}

} // namespace Crypto
