/*
 * Encrypts messages to the holder of an X25519 private key. Both setups turn a Diffie-Hellman
 * result into a shared secret with kemSharedSecret, and keySchedule expands that into the key,
 * base nonce and exporter secret of a Context. The Context then seals or opens messages under a
 * nonce that changes with its sequence number, so the recipient has to open them in the order they
 * were sealed. The single-shot seal and open use a new Context for one message.
 */
#include "platform/crypto/Hpke.h"

#include "platform/crypto/Aead.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Kdf.h"
#include "platform/crypto/Keys.h"

namespace Crypto::Hpke {

namespace {

// Big-endian whatever the host's byte order: 0x0020 becomes the bytes 00 20.
QByteArray twoBytes(std::uint16_t value)
{
    QByteArray out(2, Qt::Uninitialized);
    out[0] = char(value >> 8);
    out[1] = char(value & 0xff);
    return out;
}

const QByteArray& kemSuite()
{
    static const QByteArray suite = "KEM" + twoBytes(kemId);
    return suite;
}

// Ten bytes: "HPKE", then 00 20, 00 01 and 00 03. It differs from kemSuite so that the two stages
// never derive from the same labelled input.
const QByteArray& hpkeSuite()
{
    static const QByteArray suite = "HPKE" + twoBytes(kemId) + twoBytes(kdfId) + twoBytes(aeadId);
    return suite;
}

// LabeledExtract and LabeledExpand of RFC 9180 section 4. The labelled inputs carry secrets, so
// they are built in wiped buffers.
SecretBytes labeledExtract(const QByteArray& suite, QByteArrayView salt, QByteArrayView label, QByteArrayView ikm)
{
    // Holds only public text, so a plain array will do; the secret ikm goes straight into the
    // wiped buffer. For "eae_prk" the prefix is 7 + 5 + 7 = 19 bytes, and a 32-byte ikm makes the
    // input 51.
    QByteArray prefix = "HPKE-v1" + suite + label.toByteArray();
    SecretBytes input(prefix.size() + ikm.size());
    std::copy(prefix.cbegin(), prefix.cend(), input.chars());
    std::copy(ikm.begin(), ikm.end(), input.chars() + prefix.size());
    return hkdfSha256Extract(salt, input);
}

SecretBytes labeledExpand(
    const QByteArray& suite, QByteArrayView prk, QByteArrayView label, QByteArrayView info, qsizetype length)
{
    // The output length is part of the input, so asking for another length gives unrelated bytes,
    // not a longer or shorter run of the same ones. HKDF-SHA256 yields at most 255 * 32 = 8160
    // bytes, well within the two-byte field.
    const QByteArray labeledInfo
        = twoBytes(std::uint16_t(length)) + "HPKE-v1" + suite + label.toByteArray() + info.toByteArray();
    return hkdfSha256Expand(prk, labeledInfo, length);
}

// DHKEM's ExtractAndExpand (section 4.1).
SecretBytes kemSharedSecret(const SecretBytes& dh, QByteArrayView enc, QByteArrayView recipientPublicKey)
{
    // Binds the secret to both public keys; sender and recipient must join them in this order or
    // they derive different keys.
    const QByteArray kemContext = enc.toByteArray() + recipientPublicKey.toByteArray();
    const SecretBytes prk = labeledExtract(kemSuite(), {}, "eae_prk", dh);
    return labeledExpand(kemSuite(), prk, "shared_secret", kemContext, 32);
}

} // namespace

Context keySchedule(const SecretBytes& sharedSecret, QByteArrayView info)
{
    const QByteArray& suite = hpkeSuite();
    const SecretBytes pskIdHash = labeledExtract(suite, {}, "psk_id_hash", {});
    const SecretBytes infoHash = labeledExtract(suite, {}, "info_hash", info);
    // mode_base = 0, then the two hashes.
    const QByteArray context = QByteArray(1, '\0') + pskIdHash.toByteArray() + infoHash.toByteArray();
    // The shared secret goes in as the salt, and the input is empty because base mode has no
    // pre-shared key.
    const SecretBytes secret = labeledExtract(suite, sharedSecret, "secret", {});
    Context ctx;
    ctx.m_key = labeledExpand(suite, secret, "key", context, aeadKeySize);
    ctx.m_baseNonce = labeledExpand(suite, secret, "base_nonce", context, aeadNonceSize);
    ctx.m_exporterSecret = labeledExpand(suite, secret, "exp", context, 32);
    return ctx;
}

QByteArray Context::nextNonce() const
{
    // The last value is refused so that the counter cannot wrap to 0 and repeat a nonce under the
    // same key.
    if (m_sequence == UINT64_MAX)
        throw CryptoError("hpke: message limit reached");
    QByteArray nonce = m_baseNonce.toByteArray();
    // XORs the big-endian sequence number into the last 8 of the 12 bytes. For 258 (0x0102) the
    // last byte is XORed with 02 and the one before it with 01; the first four never change.
    for (int i = 0; i < 8; ++i)
        nonce[nonce.size() - 1 - i] = char(nonce[nonce.size() - 1 - i] ^ char((m_sequence >> (8 * i)) & 0xff));
    return nonce;
}

QByteArray Context::seal(QByteArrayView aad, QByteArrayView plain)
{
    QByteArray cipher = aeadSeal(AeadAlgorithm::chacha20Poly1305, m_key, nextNonce(), aad, plain);
    // Only reached when sealing did not throw. Without this step the next message would reuse the
    // nonce.
    ++m_sequence;
    return cipher;
}

std::optional<QByteArray> Context::open(QByteArrayView aad, QByteArrayView cipher)
{
    auto plain = aeadOpen(AeadAlgorithm::chacha20Poly1305, m_key, nextNonce(), aad, cipher);
    if (plain)
        ++m_sequence;
    return plain;
}

SecretBytes Context::exportSecret(QByteArrayView exporterContext, qsizetype length) const
{
    return labeledExpand(hpkeSuite(), m_exporterSecret, "sec", exporterContext, length);
}

Sender setupBaseSender(QByteArrayView recipientPublicKey, QByteArrayView info, QByteArrayView ephemeralPrivateKey)
{
    const QByteArray enc = X25519::publicKey(ephemeralPrivateKey);
    const auto dh = X25519::agree(ephemeralPrivateKey, recipientPublicKey);
    // The recipient's key is the caller's input here, so a bad one throws, whereas
    // setupBaseRecipient returns nothing for a bad enc.
    if (!dh)
        throw CryptoError("hpke: invalid recipient key");
    return {enc, keySchedule(kemSharedSecret(*dh, enc, recipientPublicKey), info)};
}

Sender setupBaseSender(QByteArrayView recipientPublicKey, QByteArrayView info)
{
    const KeyPair ephemeral = X25519::generate();
    return setupBaseSender(recipientPublicKey, info, ephemeral.privateKey);
}

std::optional<Context> setupBaseRecipient(QByteArrayView enc, QByteArrayView recipientPrivateKey, QByteArrayView info)
{
    if (enc.size() != encSize)
        return std::nullopt;
    const auto dh = X25519::agree(recipientPrivateKey, enc);
    if (!dh)
        return std::nullopt;
    // The public key is recomputed from the private one to rebuild the context the sender used.
    return keySchedule(kemSharedSecret(*dh, enc, X25519::publicKey(recipientPrivateKey)), info);
}

QByteArray seal(QByteArrayView recipientPublicKey, QByteArrayView info, QByteArrayView aad, QByteArrayView plain)
{
    // A new ephemeral key for each call gives each message its own key, so starting at sequence 0
    // every time repeats no nonce. A 100-byte message comes out as 32 + 100 + 16 = 148 bytes.
    Sender sender = setupBaseSender(recipientPublicKey, info);
    return sender.enc + sender.context.seal(aad, plain);
}

std::optional<QByteArray> open(
    QByteArrayView recipientPrivateKey, QByteArrayView info, QByteArrayView aad, QByteArrayView sealed)
{
    // Even an empty message takes 48 bytes; the check also keeps first and sliced within bounds.
    if (sealed.size() < encSize + tagSize)
        return std::nullopt;
    auto context = setupBaseRecipient(sealed.first(encSize), recipientPrivateKey, info);
    if (!context)
        return std::nullopt;
    return context->open(aad, sealed.sliced(encSize));
}

} // namespace Crypto::Hpke
