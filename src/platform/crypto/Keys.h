#pragma once
// Public-key primitives: X25519 and P-256 key agreement, Ed25519 and P-256 ECDSA signatures.
// Private keys travel as raw bytes in SecretBytes (32 bytes for all three curves: the X25519 or
// Ed25519 seed, or the P-256 scalar); public keys as raw bytes (32 bytes for X25519 and Ed25519,
// the 65-byte uncompressed X9.63 point for P-256).
#include "platform/crypto/SecretBytes.h"

#include <QByteArray>
#include <optional>

namespace Crypto {

struct KeyPair {
    SecretBytes privateKey;
    QByteArray publicKey;
};

namespace X25519 {
inline constexpr qsizetype keySize = 32;
KeyPair generate();
// CryptoError when the private key is not 32 bytes.
QByteArray publicKey(QByteArrayView privateKey);
// The shared secret, or nothing when the peer's key is malformed or a low-order point (an
// all-zero result, refused as RFC 7748 allows).
std::optional<SecretBytes> agree(QByteArrayView privateKey, QByteArrayView peerPublicKey);
} // namespace X25519

namespace Ed25519 {
inline constexpr qsizetype keySize = 32;
inline constexpr qsizetype signatureSize = 64;
KeyPair generate();
QByteArray publicKey(QByteArrayView privateKey);
QByteArray sign(QByteArrayView privateKey, QByteArrayView message);
// False for a wrong signature and for a malformed key or signature alike.
bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);
} // namespace Ed25519

namespace P256 {
inline constexpr qsizetype privateKeySize = 32;
inline constexpr qsizetype publicKeySize = 65;
inline constexpr qsizetype signatureSize = 64;
KeyPair generate();
// CryptoError when the scalar is not 32 bytes or not in [1, n - 1].
QByteArray publicKey(QByteArrayView privateKey);
// ECDH: the shared point's x coordinate (32 bytes), or nothing for a peer key not on the curve.
std::optional<SecretBytes> agree(QByteArrayView privateKey, QByteArrayView peerPublicKey);
// ECDSA over SHA-256; the signature is r and s as two 32-byte big-endian numbers.
QByteArray sign(QByteArrayView privateKey, QByteArrayView message);
bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);
} // namespace P256

} // namespace Crypto
