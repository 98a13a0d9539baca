#include "platform/hardware/HardwareKeys.h"

#include "platform/crypto/Aead.h"
#include "platform/crypto/Keys.h"
#include "platform/crypto/Random.h"

namespace {

const QByteArray wrapLabel = QByteArrayLiteral("memory hardware key");

} // namespace

class MemoryHardwareKey : public HardwareKey {
public:
    MemoryHardwareKey(MemoryHardwareKeys& chip, Crypto::SecretBytes scalar)
        : m_chip(chip)
        , m_scalar(std::move(scalar))
    { }

    Crypto::SecretBytes agree(const QByteArray& peerPublicKey) override
    {
        ++m_chip.m_agreements;
        if (m_chip.m_refuse || !m_chip.m_available)
            throw HardwareKeyError("the key agreement was refused");
        auto shared = Crypto::P256::agree(m_scalar, peerPublicKey);
        if (!shared)
            throw HardwareKeyError("the peer key is not a P-256 point");
        return std::move(*shared);
    }

private:
    MemoryHardwareKeys& m_chip;
    Crypto::SecretBytes m_scalar;
};

MemoryHardwareKeys::MemoryHardwareKeys()
    : m_wrapKey(Crypto::randomSecret(Crypto::aeadKeySize))
{ }

void MemoryHardwareKeys::reset()
{
    m_wrapKey = Crypto::randomSecret(Crypto::aeadKeySize);
}

HardwareKeys::Made MemoryHardwareKeys::make()
{
    if (!m_available)
        throw HardwareKeyError("the hardware key store is not available");
    const Crypto::KeyPair pair = Crypto::P256::generate();
    const QByteArray nonce = Crypto::randomBytes(Crypto::aeadNonceSize);
    QByteArray scalar = pair.privateKey.toByteArray();
    const QByteArray data
        = nonce + Crypto::aeadSeal(Crypto::AeadAlgorithm::aes256Gcm, m_wrapKey, nonce, wrapLabel, scalar);
    Crypto::wipe(scalar);
    return {data, pair.publicKey};
}

std::unique_ptr<HardwareKey> MemoryHardwareKeys::rebuild(const QByteArray& data)
{
    if (!m_available)
        throw HardwareKeyError("the hardware key store is not available");
    if (data.size() < Crypto::aeadNonceSize + Crypto::aeadTagSize)
        throw HardwareKeyError("the key data is damaged");
    auto scalar = Crypto::aeadOpen(Crypto::AeadAlgorithm::aes256Gcm, m_wrapKey,
        QByteArrayView(data).first(Crypto::aeadNonceSize), wrapLabel,
        QByteArrayView(data).sliced(Crypto::aeadNonceSize));
    if (!scalar)
        throw HardwareKeyError("the key was not made by this hardware");
    Crypto::SecretBytes secret(*scalar);
    Crypto::wipe(*scalar);
    return std::make_unique<MemoryHardwareKey>(*this, std::move(secret));
}
