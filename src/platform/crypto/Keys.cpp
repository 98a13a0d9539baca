/*
 * Generates keys, agrees on secrets and signs for X25519, Ed25519 and P-256, turning raw bytes
 * into OpenSSL keys for each call and back again. Curve25519 keys load directly, while P-256 keys
 * are assembled from a scalar and a point. A malformed private key throws through fail, but a
 * malformed peer key or signature comes back as nothing or false. Where such input may fail inside
 * OpenSSL, an error mark is set and popped, so that the expected errors do not stay queued and
 * turn up in the text of a later, unrelated fail.
 */
#include "platform/crypto/Keys.h"

#include "platform/crypto/OpenSsl.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/param_build.h>

namespace Crypto {

using namespace detail;

namespace {

using Bn = std::unique_ptr<BIGNUM, Deleter<BN_clear_free>>;
using BnCtx = std::unique_ptr<BN_CTX, Deleter<BN_CTX_free>>;
using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT_free>>;
using Sig = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;

// OPENSSL_free is a macro, so it needs a real function around it to serve as a template argument.
void freeOpenSsl(unsigned char* p)
{
    OPENSSL_free(p);
}
using OpenSslBytes = std::unique_ptr<unsigned char, Deleter<freeOpenSsl>>;

// --- Curve25519 keys (raw forms are native to OpenSSL) ---

PKey rawPrivate(int type, QByteArrayView key)
{
    // The size is checked here because OpenSSL is told 32 regardless and would read past a shorter
    // view.
    if (key.size() != 32)
        fail("wrong private key size");
    PKey pkey(EVP_PKEY_new_raw_private_key(type, nullptr, u8(key), 32));
    if (!pkey)
        fail("private key");
    return pkey;
}

// Null for a malformed key, where rawPrivate throws: this one usually comes from the other side,
// and callers turn null into their own refusal.
PKey rawPublic(int type, QByteArrayView key)
{
    if (key.size() != 32)
        return nullptr;
    ERR_set_mark();
    PKey pkey(EVP_PKEY_new_raw_public_key(type, nullptr, u8(key), 32));
    ERR_pop_to_mark();
    return pkey;
}

QByteArray rawPublicOf(EVP_PKEY* pkey)
{
    QByteArray out(32, Qt::Uninitialized);
    // In: the room in the buffer. Out: the bytes written, which must fill it exactly.
    size_t length = 32;
    if (EVP_PKEY_get_raw_public_key(pkey, reinterpret_cast<unsigned char*>(out.data()), &length) != 1 || length != 32)
        fail("public key");
    return out;
}

KeyPair generateRaw(const char* type)
{
    PKey pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, type));
    if (!pkey)
        fail("key generation");
    KeyPair pair {SecretBytes(32), rawPublicOf(pkey.get())};
    size_t length = 32;
    // Written straight into the SecretBytes, so no plain copy of the private key is made on the
    // way.
    if (EVP_PKEY_get_raw_private_key(pkey.get(), pair.privateKey.data(), &length) != 1 || length != 32)
        fail("private key");
    return pair;
}

// Shared by X25519 and P-256. Any failure, a null context included, gives nothing, and `shared` is
// returned only when OpenSSL filled it to exactly `size` bytes.
std::optional<SecretBytes> derive(EVP_PKEY* own, EVP_PKEY* peer, qsizetype size)
{
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr));
    SecretBytes shared(size);
    size_t length = size_t(size);
    ERR_set_mark();
    const bool ok = ctx && EVP_PKEY_derive_init(ctx.get()) == 1 && EVP_PKEY_derive_set_peer(ctx.get(), peer) == 1
        && EVP_PKEY_derive(ctx.get(), shared.data(), &length) == 1 && length == size_t(size);
    ERR_pop_to_mark();
    if (!ok)
        return std::nullopt;
    // OpenSSL already refuses an all-zero X25519 result; the check stays for any other provider.
    static const unsigned char zeros[32] = {};
    if (size == 32 && equalConstantTime(shared.view(), QByteArrayView(reinterpret_cast<const char*>(zeros), 32)))
        return std::nullopt;
    return shared;
}

// --- P-256 keys (built from their parts through EVP_PKEY_fromdata) ---

const EC_GROUP* p256Group()
{
    // Built once on first use and kept for the life of the process; callers borrow it and must not
    // free it.
    static EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    if (!group)
        fail("P-256 group");
    return group;
}

// Builds a key pair, or a public key alone when `scalar` is null. Returns null when OpenSSL
// refuses the parts, as it does for a point that is not on the curve; p256PrivateKey turns that
// into an error, while p256PublicKey passes it on.
PKey p256FromData(const Bn* scalar, QByteArrayView point)
{
    ParamBld bld(OSSL_PARAM_BLD_new());
    // The builder keeps pointers to the values until OSSL_PARAM_BLD_to_param copies them, so
    // scalar and point must live at least that long.
    if (!bld || OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "P-256", 0) != 1
        || OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), size_t(point.size())) != 1
        || (scalar && OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar->get()) != 1))
        fail("P-256 parameters");
    Params params(OSSL_PARAM_BLD_to_param(bld.get()));
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* raw = nullptr;
    ERR_set_mark();
    const bool ok = params && ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1
        && EVP_PKEY_fromdata(ctx.get(), &raw, scalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) == 1;
    ERR_pop_to_mark();
    // Takes ownership before the result is looked at, so nothing leaks whichever way the call
    // went.
    PKey pkey(raw);
    return ok ? std::move(pkey) : nullptr;
}

QByteArray p256PointOf(const EC_POINT* point)
{
    // Uncompressed form: a 04 byte, then x and y at 32 bytes each, 65 in all.
    QByteArray out(P256::publicKeySize, Qt::Uninitialized);
    if (EC_POINT_point2oct(p256Group(), point, POINT_CONVERSION_UNCOMPRESSED,
            reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()), nullptr)
        != size_t(P256::publicKeySize))
        fail("P-256 public key");
    return out;
}

struct P256Private {
    Bn scalar;
    QByteArray publicKey;
};

// Checks a raw scalar and computes the public point that belongs to it. Callers store only the
// scalar, so the public half is worked out anew on each use.
P256Private p256Private(QByteArrayView key)
{
    if (key.size() != P256::privateKeySize)
        fail("P-256: wrong private key size");
    Bn scalar(BN_bin2bn(u8(key), int(key.size()), nullptr));
    // A valid scalar lies in [1, n - 1], n being the group order. Zero would give the point at
    // infinity, which has no 65-byte form.
    if (!scalar || BN_is_zero(scalar.get()) || BN_cmp(scalar.get(), EC_GROUP_get0_order(p256Group())) >= 0)
        fail("P-256: private key out of range");
    Point point(EC_POINT_new(p256Group()));
    BnCtx bnCtx(BN_CTX_new());
    // With no second point given, the scalar multiplies the curve's generator, which is the public
    // key.
    if (!point || !bnCtx || EC_POINT_mul(p256Group(), point.get(), scalar.get(), nullptr, nullptr, bnCtx.get()) != 1)
        fail("P-256 public key");
    return {std::move(scalar), p256PointOf(point.get())};
}

PKey p256PrivateKey(QByteArrayView key)
{
    const P256Private parts = p256Private(key);
    PKey pkey = p256FromData(&parts.scalar, parts.publicKey);
    if (!pkey)
        fail("P-256 private key");
    return pkey;
}

PKey p256PublicKey(QByteArrayView point)
{
    // The size comes first so that point[0] exists. Together the two tests admit only the
    // uncompressed form: a compressed point has 33 bytes, and a hybrid one has 65 but starts with
    // 06 or 07.
    if (point.size() != P256::publicKeySize || point[0] != 0x04)
        return nullptr;
    return p256FromData(nullptr, point);
}

} // namespace

namespace X25519 {

KeyPair generate()
{
    return generateRaw("X25519");
}

QByteArray publicKey(QByteArrayView privateKey)
{
    return rawPublicOf(rawPrivate(EVP_PKEY_X25519, privateKey).get());
}

std::optional<SecretBytes> agree(QByteArrayView privateKey, QByteArrayView peerPublicKey)
{
    // Our own key is loaded first and throws if it has the wrong size; only the peer's key can
    // lead to an empty result.
    PKey own = rawPrivate(EVP_PKEY_X25519, privateKey);
    PKey peer = rawPublic(EVP_PKEY_X25519, peerPublicKey);
    if (!peer)
        return std::nullopt;
    return derive(own.get(), peer.get(), 32);
}

} // namespace X25519

namespace Ed25519 {

KeyPair generate()
{
    return generateRaw("ED25519");
}

QByteArray publicKey(QByteArrayView privateKey)
{
    return rawPublicOf(rawPrivate(EVP_PKEY_ED25519, privateKey).get());
}

QByteArray sign(QByteArrayView privateKey, QByteArrayView message)
{
    PKey pkey = rawPrivate(EVP_PKEY_ED25519, privateKey);
    MdCtx ctx(EVP_MD_CTX_new());
    QByteArray signature(signatureSize, Qt::Uninitialized);
    size_t length = size_t(signatureSize);
    // No digest is named because Ed25519 does its own hashing. It also needs the whole message in
    // one call, so there is no update step.
    if (!ctx || EVP_DigestSignInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, pkey.get(), nullptr) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, u8(message),
               size_t(message.size()))
            != 1
        || length != size_t(signatureSize))
        fail("ed25519 sign");
    return signature;
}

bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    PKey pkey = rawPublic(EVP_PKEY_ED25519, publicKey);
    // The length is fixed at 64 bytes, so any other signature is refused before OpenSSL sees it.
    if (!pkey || signature.size() != signatureSize)
        return false;
    MdCtx ctx(EVP_MD_CTX_new());
    ERR_set_mark();
    const bool ok = ctx
        && EVP_DigestVerifyInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, pkey.get(), nullptr) == 1
        && EVP_DigestVerify(ctx.get(), u8(signature), size_t(signature.size()), u8(message), size_t(message.size()))
            == 1;
    ERR_pop_to_mark();
    return ok;
}

} // namespace Ed25519

namespace P256 {

KeyPair generate()
{
    PKey pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    BIGNUM* raw = nullptr;
    if (!pkey || EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1)
        fail("P-256 key generation");
    // OpenSSL allocated the number for the caller; Bn clears it as it frees it.
    Bn scalar(raw);
    KeyPair pair {SecretBytes(privateKeySize), {}};
    // Pads on the left to 32 bytes. A scalar that fits in 31 bytes gets a leading 00, without
    // which p256Private would refuse the key later.
    if (BN_bn2binpad(scalar.get(), pair.privateKey.data(), int(privateKeySize)) != int(privateKeySize))
        fail("P-256 private key");
    pair.publicKey = QByteArray(publicKeySize, Qt::Uninitialized);
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(pkey.get(), OSSL_PKEY_PARAM_PUB_KEY,
            reinterpret_cast<unsigned char*>(pair.publicKey.data()), size_t(publicKeySize), &length)
            != 1
        || length != size_t(publicKeySize))
        fail("P-256 public key");
    return pair;
}

QByteArray publicKey(QByteArrayView privateKey)
{
    return p256Private(privateKey).publicKey;
}

std::optional<SecretBytes> agree(QByteArrayView privateKey, QByteArrayView peerPublicKey)
{
    // As with X25519, a bad private key throws and a bad peer key gives nothing.
    PKey own = p256PrivateKey(privateKey);
    PKey peer = p256PublicKey(peerPublicKey);
    if (!peer)
        return std::nullopt;
    return derive(own.get(), peer.get(), 32);
}

QByteArray sign(QByteArrayView privateKey, QByteArrayView message)
{
    PKey pkey = p256PrivateKey(privateKey);
    MdCtx ctx(EVP_MD_CTX_new());
    // Enough for the longest DER form: two integers of at most 33 bytes with 2-byte headers, plus
    // a 2-byte sequence header, make 72.
    unsigned char der[80];
    size_t length = sizeof der;
    if (!ctx || EVP_DigestSignInit_ex(ctx.get(), nullptr, "SHA256", nullptr, nullptr, pkey.get(), nullptr) != 1
        || EVP_DigestSign(ctx.get(), der, &length, u8(message), size_t(message.size())) != 1)
        fail("P-256 sign");
    // d2i_ECDSA_SIG moves the pointer it is given past what it read, so it gets a separate one.
    const unsigned char* p = der;
    Sig sig(d2i_ECDSA_SIG(nullptr, &p, long(length)));
    if (!sig)
        fail("P-256 signature");
    QByteArray out(signatureSize, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // DER drops leading zeros, while the raw form has fixed halves: an r of 31 bytes is written as
    // 00 and then its bytes, and s always starts at offset 32.
    if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), o, 32) != 32
        || BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), o + 32, 32) != 32)
        fail("P-256 signature");
    return out;
}

// Does the reverse of sign: splits the 64 bytes into r and s, encodes them as DER and lets OpenSSL
// check that. A bad key or signature gives false; only a failure to build the DER form throws.
bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    PKey pkey = p256PublicKey(publicKey);
    if (!pkey || signature.size() != signatureSize)
        return false;
    Sig sig(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(u8(signature), 32, nullptr);
    BIGNUM* s = BN_bin2bn(u8(signature) + 32, 32, nullptr);
    // ECDSA_SIG_set0 takes over r and s when it succeeds, and from then on sig frees them. On
    // failure they are still ours; BN_free accepts null, so it does not matter which allocation
    // failed.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        fail("P-256 signature");
    }
    // A null pointer makes i2d_ECDSA_SIG allocate the buffer itself; derOwner releases it below.
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(sig.get(), &der);
    if (derLength <= 0)
        fail("P-256 signature");
    OpenSslBytes derOwner(der);
    MdCtx ctx(EVP_MD_CTX_new());
    ERR_set_mark();
    const bool ok = ctx
        && EVP_DigestVerifyInit_ex(ctx.get(), nullptr, "SHA256", nullptr, nullptr, pkey.get(), nullptr) == 1
        && EVP_DigestVerify(ctx.get(), der, size_t(derLength), u8(message), size_t(message.size())) == 1;
    ERR_pop_to_mark();
    return ok;
}

} // namespace P256

} // namespace Crypto
