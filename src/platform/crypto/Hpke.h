#pragma once
// HPKE (RFC 9180) in base mode with one suite: DHKEM(X25519, HKDF-SHA256), HKDF-SHA256 and
// ChaCha20-Poly1305 (KEM 0x0020, KDF 0x0001, AEAD 0x0003). Composed from the primitives of this
// layer, since OpenSSL 3.0 has no HPKE of its own.
#include "platform/crypto/SecretBytes.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace Crypto::Hpke {

inline constexpr std::uint16_t kemId = 0x0020;
inline constexpr std::uint16_t kdfId = 0x0001;
inline constexpr std::uint16_t aeadId = 0x0003;
// Size of the encapsulated key (the sender's ephemeral X25519 public key).
inline constexpr qsizetype encSize = 32;
inline constexpr qsizetype tagSize = 16;

// An encryption context: each message sealed or opened takes the next sequence number.
class Context {
public:
    QByteArray seal(QByteArrayView aad, QByteArrayView plain);
    // Nothing when the message does not open; the sequence number moves on only on success.
    std::optional<QByteArray> open(QByteArrayView aad, QByteArrayView cipher);
    SecretBytes exportSecret(QByteArrayView exporterContext, qsizetype length) const;

private:
    friend Context keySchedule(const SecretBytes& sharedSecret, QByteArrayView info);
    QByteArray nextNonce() const;

    SecretBytes m_key;
    SecretBytes m_baseNonce;
    SecretBytes m_exporterSecret;
    std::uint64_t m_sequence = 0;
};

struct Sender {
    QByteArray enc;
    Context context;
};

// CryptoError when the recipient's key is malformed or a low-order point.
Sender setupBaseSender(QByteArrayView recipientPublicKey, QByteArrayView info);
// The same with a given ephemeral private key; only known-answer tests have a use for it.
Sender setupBaseSender(QByteArrayView recipientPublicKey, QByteArrayView info, QByteArrayView ephemeralPrivateKey);
// Nothing when `enc` is malformed or gives an all-zero shared secret.
std::optional<Context> setupBaseRecipient(QByteArrayView enc, QByteArrayView recipientPrivateKey, QByteArrayView info);

// Single shot: enc followed by the ciphertext of one message.
QByteArray seal(QByteArrayView recipientPublicKey, QByteArrayView info, QByteArrayView aad, QByteArrayView plain);
std::optional<QByteArray> open(
    QByteArrayView recipientPrivateKey, QByteArrayView info, QByteArrayView aad, QByteArrayView sealed);

} // namespace Crypto::Hpke
