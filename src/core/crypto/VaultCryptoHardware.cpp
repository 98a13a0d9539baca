// Sealing a small secret (a vault password) so that only a key held in this computer's hardware
// opens it: a one-time P-256 key agreed with the hardware key gives a shared secret, HKDF-SHA256
// makes the AES-256-GCM key from it, and the one-time public key is kept beside the box. Without
// the hardware key (another computer, a copied record) the box cannot be opened.
#include "core/crypto/VaultCrypto.h"

#include "platform/crypto/Aead.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Kdf.h"
#include "platform/crypto/Keys.h"
#include "platform/crypto/Random.h"

namespace VaultCrypto {

namespace {

constexpr qsizetype rawPointSize = 64;

// The raw 64-byte form of a 65-byte uncompressed P-256 point and back; empty when malformed.
QByteArray rawPoint(const QByteArray& uncompressed)
{
    if (uncompressed.size() != Crypto::P256::publicKeySize || uncompressed.at(0) != '\x04')
        return {};
    return uncompressed.mid(1);
}

QByteArray uncompressedPoint(const QByteArray& raw)
{
    if (raw.size() != rawPointSize)
        return {};
    return QByteArray(1, '\x04') + raw;
}

SymmetricKey boxKey(const Crypto::SecretBytes& shared, const HardwareLock& lock)
{
    return Crypto::hkdfSha256(shared, lock.salt, lock.info, 32);
}

} // namespace

HardwareSealed sealToHardware(QByteArrayView plain, const QByteArray& hardwarePublic, const HardwareLock& lock)
{
    const Crypto::KeyPair once = Crypto::P256::generate();
    const auto shared = Crypto::P256::agree(once.privateKey, hardwarePublic);
    if (!shared)
        throw Crypto::CryptoError("the hardware key's public key is not a P-256 point");
    const QByteArray nonce = Crypto::randomBytes(Crypto::aeadNonceSize);
    const QByteArray box
        = nonce + Crypto::aeadSeal(Crypto::AeadAlgorithm::aes256Gcm, boxKey(*shared, lock), nonce, lock.label, plain);
    return {rawPoint(once.publicKey), box};
}

std::optional<QByteArray> openFromHardware(
    const HardwareSealed& sealed, const HardwareLock& lock, const HardwareAgree& agree)
{
    const QByteArray peer = uncompressedPoint(sealed.once);
    if (peer.isEmpty() || sealed.box.size() < Crypto::aeadNonceSize + Crypto::aeadTagSize)
        return std::nullopt;
    const SymmetricKey key = boxKey(agree(peer), lock);
    const QByteArrayView box(sealed.box);
    return Crypto::aeadOpen(Crypto::AeadAlgorithm::aes256Gcm, key, box.first(Crypto::aeadNonceSize), lock.label,
        box.sliced(Crypto::aeadNonceSize));
}

} // namespace VaultCrypto
