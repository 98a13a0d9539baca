/*
 * Refuses PIN keys by default for key stores that have none, and implements a key store that runs
 * wholly in process memory. Making a key generates a P-256 pair and hands out its scalar sealed
 * under the instance's wrap key, so the store keeps no list of keys. Rebuilding opens that blob
 * and gives a key object that holds the scalar itself but consults its store's state at each
 * agreement. PIN and plain keys share the sealed format and differ only in the length of what is
 * inside.
 */
#include "platform/hardware/HardwareKeys.h"

#include "platform/crypto/Aead.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Keys.h"
#include "platform/crypto/Random.h"

namespace {

// Bound into the seal as associated data: sealing and opening must pass the same label, or opening
// fails.
const QByteArray wrapLabel = QByteArrayLiteral("memory hardware key");
constexpr qsizetype scalarSize = 32;

// What a PIN key of the memory chip keeps of its PIN, after the scalar.
QByteArray pinDigest(const QString& pin)
{
    return Crypto::sha256(QByteArrayLiteral("memory hardware key pin:") + pin.toUtf8());
}

} // namespace

HardwareKeys::Made HardwareKeys::makeForPin(const QString&)
{
    throw HardwareKeyError("this key store has no keys guarded by a PIN");
}

std::unique_ptr<HardwareKey> HardwareKeys::rebuildForPin(const QByteArray&, const QString&)
{
    throw HardwareKeyError("this key store has no keys guarded by a PIN");
}

// Keeps a reference to the store, so the store must outlive the key. The scalar is held here,
// which is why a later reset() does not stop a key already rebuilt.
class MemoryHardwareKey : public HardwareKey {
public:
    // `pinRight` is nullopt for a key without a PIN.
    MemoryHardwareKey(MemoryHardwareKeys& chip, Crypto::SecretBytes scalar, std::optional<bool> pinRight)
        : m_chip(chip)
        , m_scalar(std::move(scalar))
        , m_pinRight(pinRight)
    { }

    Crypto::SecretBytes agree(const QByteArray& peerPublicKey) override
    {
        // Counted before the checks, so refused attempts show in agreements() too.
        ++m_chip.m_agreements;
        if (m_chip.m_refuse || !m_chip.m_available)
            throw HardwareKeyError("the key agreement was refused", HardwareKeyError::Kind::unreachable);
        // Lockout is tested before the PIN's verdict, so a right PIN is refused too while it
        // lasts. Wrong PINs are not counted here; only setLockedOut() changes the state.
        if (m_pinRight && m_chip.m_lockedOut)
            throw HardwareKeyError("the chip is locked out", HardwareKeyError::Kind::lockedOut);
        if (m_pinRight && !*m_pinRight)
            throw HardwareKeyError("the PIN is not the key's", HardwareKeyError::Kind::wrongPin);
        auto shared = Crypto::P256::agree(m_scalar, peerPublicKey);
        if (!shared)
            throw HardwareKeyError("the peer key is not a P-256 point");
        return std::move(*shared);
    }

private:
    MemoryHardwareKeys& m_chip;
    Crypto::SecretBytes m_scalar;
    std::optional<bool> m_pinRight;
};

MemoryHardwareKeys::MemoryHardwareKeys()
    : m_wrapKey(Crypto::randomSecret(Crypto::aeadKeySize))
{ }

void MemoryHardwareKeys::reset()
{
    // Blobs sealed under the old secret fail to open from here on.
    m_wrapKey = Crypto::randomSecret(Crypto::aeadKeySize);
}

namespace {

// The scalar, and for a PIN key the PIN's digest after it, wrapped under the instance's secret.
QByteArray memoryWrap(const Crypto::SecretBytes& wrapKey, QByteArray inner)
{
    const QByteArray nonce = Crypto::randomBytes(Crypto::aeadNonceSize);
    const QByteArray data
        = nonce + Crypto::aeadSeal(Crypto::AeadAlgorithm::aes256Gcm, wrapKey, nonce, wrapLabel, inner);
    Crypto::wipe(inner);
    return data;
}

Crypto::SecretBytes memoryUnwrap(const Crypto::SecretBytes& wrapKey, const QByteArray& data)
{
    // Guarantees that the nonce can be split off below without running past the end.
    if (data.size() < Crypto::aeadNonceSize + Crypto::aeadTagSize)
        throw HardwareKeyError("the key data is damaged");
    auto inner
        = Crypto::aeadOpen(Crypto::AeadAlgorithm::aes256Gcm, wrapKey, QByteArrayView(data).first(Crypto::aeadNonceSize),
            wrapLabel, QByteArrayView(data).sliced(Crypto::aeadNonceSize));
    if (!inner)
        throw HardwareKeyError("the key was not made by this hardware");
    Crypto::SecretBytes secret(*inner);
    Crypto::wipe(*inner);
    return secret;
}

} // namespace

HardwareKeys::Made MemoryHardwareKeys::make()
{
    if (!m_available)
        throw HardwareKeyError("the hardware key store is not available", HardwareKeyError::Kind::unreachable);
    const Crypto::KeyPair pair = Crypto::P256::generate();
    return {memoryWrap(m_wrapKey, pair.privateKey.toByteArray()), pair.publicKey};
}

std::unique_ptr<HardwareKey> MemoryHardwareKeys::rebuild(const QByteArray& data)
{
    if (!m_available)
        throw HardwareKeyError("the hardware key store is not available", HardwareKeyError::Kind::unreachable);
    const Crypto::SecretBytes inner = memoryUnwrap(m_wrapKey, data);
    // A plain key is 32 bytes inside; a PIN key is 32 + 32 = 64, the scalar and a SHA-256 digest,
    // and is turned away here.
    if (inner.size() != scalarSize)
        throw HardwareKeyError("the key is guarded by a PIN");
    return std::make_unique<MemoryHardwareKey>(*this, inner, std::nullopt);
}

HardwareKeys::Made MemoryHardwareKeys::makeForPin(const QString& pin)
{
    if (!m_available)
        throw HardwareKeyError("the hardware key store is not available", HardwareKeyError::Kind::unreachable);
    const Crypto::KeyPair pair = Crypto::P256::generate();
    return {memoryWrap(m_wrapKey, pair.privateKey.toByteArray() + pinDigest(pin)), pair.publicKey};
}

std::unique_ptr<HardwareKey> MemoryHardwareKeys::rebuildForPin(const QByteArray& data, const QString& pin)
{
    if (!m_available)
        throw HardwareKeyError("the hardware key store is not available", HardwareKeyError::Kind::unreachable);
    const Crypto::SecretBytes inner = memoryUnwrap(m_wrapKey, data);
    if (inner.size() == scalarSize)
        throw HardwareKeyError("the key was made without a PIN", HardwareKeyError::Kind::outdated);
    const QByteArray digest = pinDigest(pin);
    if (inner.size() != scalarSize + digest.size())
        throw HardwareKeyError("the key data is damaged");
    // A mismatch is not thrown: the verdict travels with the key and surfaces as wrongPin in
    // agree().
    const bool right = Crypto::equalConstantTime(inner.view().sliced(scalarSize), digest);
    return std::make_unique<MemoryHardwareKey>(*this, Crypto::SecretBytes(inner.view().first(scalarSize)), right);
}
