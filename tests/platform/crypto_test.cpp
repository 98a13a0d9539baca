/*
 * Holds the hashes, key derivation, authenticated encryption and curve operations to published
 * vectors, then checks how each one fails. Two kinds of failure are kept apart: input that may
 * come from elsewhere, such as a changed box, a bad peer key or a wrong signature, gives an empty
 * or false result, while wrong key sizes for a cipher, zero rounds and invalid P-256 private keys
 * throw CryptoError. Operations with fresh random keys are checked by agreement between the two
 * sides, since they have no fixed answer.
 */
#include "platform/Codec.h"
#include "platform/crypto/Aead.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Kdf.h"
#include "platform/crypto/Keys.h"
#include "platform/crypto/Random.h"

#include <gtest/gtest.h>
#include <optional>

using namespace Crypto;

namespace {

// For literals known to be valid hex only, because the decoded value is dereferenced without a
// check.
QByteArray unhex(const char* text)
{
    return *Codec::fromHex(QString::fromLatin1(text));
}

// Takes a view so that byte arrays and SecretBytes can both be compared as readable hex.
QString hexOf(QByteArrayView bytes)
{
    return Codec::hex(bytes.toByteArray());
}

} // namespace

TEST(Crypto, DigestsAndHmacMatchPublishedVectors)
{
    EXPECT_EQ(hexOf(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hexOf(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hexOf(sha512("abc")),
        "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c2"
        "3a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    // Feeding "a" and then "bc" must give the digest of "abc": where the input is cut may not show
    // in the result.
    Hasher steps(HashAlgorithm::sha256);
    steps.update("a");
    steps.update("bc");
    EXPECT_EQ(steps.finish(), sha256("abc"));

    // RFC 2202 / RFC 4231, test case 2.
    const QByteArray key = "Jefe", data = "what do ya want for nothing?";
    EXPECT_EQ(hexOf(hmac(HashAlgorithm::sha1, key, data)), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(hexOf(hmac(HashAlgorithm::sha256, key, data)),
        "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(hexOf(hmac(HashAlgorithm::sha512, key, data)),
        "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcae"
        "ab1a34d4a6b4b636e070a38bce737");
    // HMAC is defined for an empty key, so this must give a full 32-byte digest and not an error.
    EXPECT_EQ(hmac(HashAlgorithm::sha256, {}, data).size(), 32);
}

TEST(Crypto, KeyDerivationMatchesPublishedVectors)
{
    // RFC 5869 test cases 1 and 3 (the second with no salt and no info).
    const QByteArray ikm(22, '\x0b');
    const QByteArray salt = unhex("000102030405060708090a0b0c");
    const QByteArray info = unhex("f0f1f2f3f4f5f6f7f8f9");
    EXPECT_EQ(hexOf(hkdfSha256(ikm, salt, info, 42)),
        "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    // Extract takes the salt first and the key material second, the reverse of hkdfSha256. Both
    // are plain byte arrays here, so swapped arguments would compile and only the vector would
    // tell.
    const SecretBytes prk = hkdfSha256Extract(salt, ikm);
    EXPECT_EQ(hexOf(prk), "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5");
    // The two steps must equal the single call. 42 bytes take two SHA-256 blocks, 32 and then 10
    // of the next, so the chaining and the final cut are both covered.
    EXPECT_EQ(hkdfSha256Expand(prk, info, 42), hkdfSha256(ikm, salt, info, 42));
    EXPECT_EQ(hexOf(hkdfSha256(ikm, {}, {}, 42)),
        "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");

    // RFC 7914 section 11, first PBKDF2-HMAC-SHA-256 vector; one round and a 4-byte salt must pass
    // although they are below the provider's default floor.
    EXPECT_EQ(hexOf(pbkdf2Sha256("passwd", "salt", 1, 64)),
        "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b"
        "845b1e30bd509112041d3a19783");
    EXPECT_EQ(pbkdf2Sha256({}, {}, 2, 32).size(), 32); // empty password and salt are still defined
    EXPECT_THROW(pbkdf2Sha256("passwd", "salt", 0, 32), CryptoError);
}

TEST(Crypto, AeadMatchesVectorsAndRefusesChanges)
{
    // RFC 8439 section 2.8.2.
    QByteArray key(32, Qt::Uninitialized);
    for (int i = 0; i < 32; ++i)
        key[i] = char(0x80 + i);
    const QByteArray nonce = unhex("070000004041424344454647");
    const QByteArray aad = unhex("50515253c0c1c2c3c4c5c6c7");
    const QByteArray plain
        = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
          "sunscreen would be it.";
    const QByteArray sealed = aeadSeal(AeadAlgorithm::chacha20Poly1305, key, nonce, aad, plain);
    // A sealed box is the ciphertext followed by its 16-byte tag, so the right end is the tag and
    // the left end is the first cipher block.
    EXPECT_EQ(hexOf(sealed.right(16)), "1ae10b594f09e26a7e902ecbd0600691");
    EXPECT_EQ(hexOf(sealed.left(16)), "d31a8d34648e60db7b86afbc53ef7ec2");
    EXPECT_EQ(aeadOpen(AeadAlgorithm::chacha20Poly1305, key, nonce, aad, sealed), plain);

    // Test case 14 of the original GCM paper (McGrew and Viega): zero key, zero nonce, one zero block.
    const QByteArray zeroKey(32, '\0'), zeroNonce(12, '\0');
    EXPECT_EQ(hexOf(aeadSeal(AeadAlgorithm::aes256Gcm, zeroKey, zeroNonce, {}, QByteArray(16, '\0'))),
        "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");

    for (AeadAlgorithm algorithm : {AeadAlgorithm::aes256Gcm, AeadAlgorithm::chacha20Poly1305}) {
        const QByteArray box = aeadSeal(algorithm, key, nonce, aad, plain);
        QByteArray changed = box;
        changed[5] = char(changed[5] ^ 1);
        EXPECT_FALSE(aeadOpen(algorithm, key, nonce, aad, changed));
        EXPECT_FALSE(aeadOpen(algorithm, key, nonce, "other", box));
        EXPECT_FALSE(aeadOpen(algorithm, zeroKey, nonce, aad, box));
        EXPECT_FALSE(aeadOpen(algorithm, key, nonce, aad, box.left(15)));
        // An empty text seals to a bare tag and opens to an empty value, which is a success and
        // must stay distinct from a refusal.
        EXPECT_EQ(aeadOpen(algorithm, key, nonce, {}, aeadSeal(algorithm, key, nonce, {}, {})), QByteArray());

        // In place, as the file format uses it; a failed open leaves no plaintext behind.
        QByteArray buffer = plain;
        char tag[16];
        // Input and output are the same buffer here, and the tag goes to its own array. Joined
        // together they must equal the box from the allocating form, so the two forms can be
        // mixed.
        aeadSeal(algorithm, key, nonce, aad, buffer.data(), buffer.size(), buffer.data(), tag);
        EXPECT_EQ(buffer + QByteArray(tag, 16), box);
        // The buffer holds ciphertext at this point. One changed tag bit must make the open fail
        // and leave the whole buffer zeroed, neither decrypted nor still encrypted.
        tag[0] = char(tag[0] ^ 1);
        EXPECT_FALSE(aeadOpen(algorithm, key, nonce, aad, buffer.data(), buffer.size(), tag, buffer.data()));
        EXPECT_EQ(buffer, QByteArray(plain.size(), '\0'));
    }
    EXPECT_THROW(aeadSeal(AeadAlgorithm::aes256Gcm, key.left(16), nonce, {}, plain), CryptoError);
}

TEST(Crypto, AeadCallsStandAloneInABatch)
{
    // Each call takes only its own key, nonce and data, whatever the call before it was: in a batch,
    // across algorithms and key sizes, after a refused open and after a wrong size, and after it.
    const QByteArray keys[] = {QByteArray(32, 'a'), QByteArray(32, 'b')};
    const QByteArray nonce(12, 'n'), other(12, 'o'), plain("a record of a listing");
    // The two AES-256 boxes differ in key, nonce, associated data and length, so anything carried
    // over from one call to the next would break an expectation below.
    const QByteArray boxA = aeadSeal(AeadAlgorithm::aes256Gcm, keys[0], nonce, "item:1", plain);
    const QByteArray boxB = aeadSeal(AeadAlgorithm::aes256Gcm, keys[1], other, "item:2", plain + "!");
    const QByteArray shortKey(16, 's');
    const QByteArray boxShort = aeadSeal(AeadAlgorithm::aes128Gcm, shortKey, nonce, {}, plain);
    const QByteArray boxChacha = aeadSeal(AeadAlgorithm::chacha20Poly1305, keys[0], nonce, {}, plain);
    for (int batched = 0; batched < 2; ++batched) {
        SCOPED_TRACE(batched ? "in a batch" : "alone");
        // The optional lets one loop body serve both passes: it stays empty in the first, and in
        // the second it keeps the batch alive across all three rounds.
        std::optional<AeadBatch> batch;
        if (batched)
            batch.emplace();
        // Repeating the round also puts its first open right after its last seal, an order that a
        // single pass would not reach.
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(aeadOpen(AeadAlgorithm::aes256Gcm, keys[0], nonce, "item:1", boxA), plain);
            EXPECT_FALSE(aeadOpen(AeadAlgorithm::aes256Gcm, keys[1], nonce, "item:1", boxA));
            EXPECT_EQ(aeadOpen(AeadAlgorithm::aes256Gcm, keys[1], other, "item:2", boxB), plain + "!");
            EXPECT_FALSE(aeadOpen(AeadAlgorithm::aes256Gcm, keys[1], other, "item:1", boxB));
            // The 16-byte key is wrong for AES-256 and right for AES-128, so the next line shows
            // that the throw did not spoil a valid call with the same key.
            EXPECT_THROW(aeadOpen(AeadAlgorithm::aes256Gcm, shortKey, nonce, {}, boxA), CryptoError);
            EXPECT_EQ(aeadOpen(AeadAlgorithm::aes128Gcm, shortKey, nonce, {}, boxShort), plain);
            EXPECT_EQ(aeadOpen(AeadAlgorithm::chacha20Poly1305, keys[0], nonce, {}, boxChacha), plain);
            EXPECT_EQ(aeadSeal(AeadAlgorithm::aes256Gcm, keys[0], nonce, "item:1", plain), boxA);
        }
    }
}

TEST(Crypto, Curve25519MatchesPublishedVectors)
{
    // RFC 7748 section 6.1.
    const QByteArray alice = unhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray bob = unhex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    EXPECT_EQ(hexOf(X25519::publicKey(alice)), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    const auto shared = X25519::agree(alice, X25519::publicKey(bob));
    ASSERT_TRUE(shared);
    EXPECT_EQ(hexOf(*shared), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(X25519::agree(bob, X25519::publicKey(alice)), shared);
    // A low-order point gives an all-zero secret, which is refused; so is a short key.
    EXPECT_FALSE(X25519::agree(alice, QByteArray(32, '\0')));
    // The bytes are not zero, so only the length of 31 can be the reason for this refusal.
    EXPECT_FALSE(X25519::agree(alice, QByteArray(31, '\1')));

    // RFC 8032 section 7.1, test 1.
    const QByteArray seed = unhex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    const QByteArray pub = Ed25519::publicKey(seed);
    EXPECT_EQ(hexOf(pub), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    // Ed25519 signatures are deterministic, so the whole signature can be compared with the
    // vector. The P-256 test below checks its signature by verifying it instead.
    const QByteArray signature = Ed25519::sign(seed, {});
    EXPECT_EQ(hexOf(signature),
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3"
        "9701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_TRUE(Ed25519::verify(pub, {}, signature));
    EXPECT_FALSE(Ed25519::verify(pub, "x", signature));
    // A key or signature one byte short gives false and does not throw, so callers can pass on
    // received bytes of any length.
    EXPECT_FALSE(Ed25519::verify(pub.left(31), {}, signature));
    EXPECT_FALSE(Ed25519::verify(pub, {}, signature.left(63)));

    const KeyPair fresh = Ed25519::generate();
    EXPECT_EQ(Ed25519::publicKey(fresh.privateKey), fresh.publicKey);
    EXPECT_TRUE(Ed25519::verify(fresh.publicKey, "m", Ed25519::sign(fresh.privateKey, "m")));
    const KeyPair agreement = X25519::generate();
    EXPECT_EQ(X25519::publicKey(agreement.privateKey), agreement.publicKey);
}

TEST(Crypto, P256AgreesAndSigns)
{
    const KeyPair a = P256::generate(), b = P256::generate();
    // The public key is an uncompressed point: one prefix byte and two 32-byte coordinates. The
    // changes to it below depend on this layout.
    ASSERT_EQ(a.publicKey.size(), 65);
    EXPECT_EQ(P256::publicKey(a.privateKey), a.publicKey);
    const auto ab = P256::agree(a.privateKey, b.publicKey);
    ASSERT_TRUE(ab);
    EXPECT_EQ(P256::agree(b.privateKey, a.publicKey), ab);

    const QByteArray signature = P256::sign(a.privateKey, "message");
    // The signature is two 32-byte numbers side by side, a fixed size, where a DER encoding would
    // vary in length.
    EXPECT_EQ(signature.size(), 64);
    EXPECT_TRUE(P256::verify(a.publicKey, "message", signature));
    EXPECT_FALSE(P256::verify(b.publicKey, "message", signature));
    EXPECT_FALSE(P256::verify(a.publicKey, "massage", signature));

    // A point off the curve and a malformed encoding are refused, not used.
    QByteArray offCurve = b.publicKey;
    // Byte 64 ends the y coordinate. For a given x only y and its negative lie on the curve, so
    // flipping y's lowest bit moves the point off it.
    offCurve[64] = char(offCurve[64] ^ 1);
    EXPECT_FALSE(P256::agree(a.privateKey, offCurve));
    EXPECT_FALSE(P256::agree(a.privateKey, b.publicKey.mid(1)));
    EXPECT_FALSE(P256::verify(offCurve, "message", signature));
    // A private key must lie between 1 and the group order less one; zero falls below that range.
    EXPECT_THROW(P256::publicKey(QByteArray(32, '\0')), CryptoError);
    EXPECT_THROW(P256::publicKey(QByteArray(32, '\xff')), CryptoError); // above the group order
}

TEST(Crypto, SecretBytesAndRandom)
{
    SecretBytes a(QByteArrayView("secret"));
    SecretBytes b = a;
    EXPECT_EQ(a, b);
    EXPECT_NE(a.data(), b.data()); // copies own their buffers
    SecretBytes moved = std::move(b);
    // Reading b after the move is intended: a moved-from SecretBytes must be empty, so the secret
    // has one owner.
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(moved, a);
    EXPECT_FALSE(a == SecretBytes(QByteArrayView("secreT")));
    EXPECT_FALSE(equalConstantTime("abc", "abcd"));

    EXPECT_EQ(randomBytes(0).size(), 0);
    EXPECT_EQ(randomBytes(33).size(), 33);
    // Two honest 16-byte draws match with a chance of 1 in 2^128, so this does not fail by
    // accident.
    EXPECT_NE(randomBytes(16), randomBytes(16));
    EXPECT_NE(randomSecret(32), randomSecret(32));
}
