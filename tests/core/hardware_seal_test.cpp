#include "core/crypto/VaultCrypto.h"
#include "platform/crypto/Keys.h"

#include <gtest/gtest.h>

using namespace VaultCrypto;

namespace {

// A P-256 key in memory stands for the hardware-held one.
struct SoftKey {
    Crypto::KeyPair pair = Crypto::P256::generate();
    HardwareAgree agree() const
    {
        return [this](const QByteArray& peer) {
            const auto shared = Crypto::P256::agree(pair.privateKey, peer);
            if (!shared)
                throw std::runtime_error("not a point");
            return *shared;
        };
    }
};

const HardwareLock lock {QByteArrayLiteral("salt"), QByteArrayLiteral("QV1 test lock"), QByteArrayLiteral("QV1 test:a@b")};

} // namespace

TEST(HardwareSeal, OpensOnlyWithItsKeyAndLock)
{
    const SoftKey key;
    const HardwareSealed sealed = sealToHardware(QByteArrayLiteral("correct horse"), key.pair.publicKey, lock);
    EXPECT_EQ(sealed.once.size(), 64);
    EXPECT_EQ(openFromHardware(sealed, lock, key.agree()), QByteArrayLiteral("correct horse"));

    // Another hardware key, another salt, info or label, a changed byte: nothing opens.
    const SoftKey other;
    EXPECT_EQ(openFromHardware(sealed, lock, other.agree()), std::nullopt);
    for (HardwareLock changed : {HardwareLock {QByteArrayLiteral("other"), lock.info, lock.label},
             HardwareLock {lock.salt, QByteArrayLiteral("QV1 other"), lock.label}, HardwareLock {lock.salt, lock.info, QByteArrayLiteral("QV1 test:c@d")}})
        EXPECT_EQ(openFromHardware(sealed, changed, key.agree()), std::nullopt);
    HardwareSealed flipped = sealed;
    flipped.box[20] = char(flipped.box[20] ^ 1);
    EXPECT_EQ(openFromHardware(flipped, lock, key.agree()), std::nullopt);
}

TEST(HardwareSeal, MalformedRecordsAndKeys)
{
    const SoftKey key;
    const HardwareSealed sealed = sealToHardware(QByteArrayLiteral("pw"), key.pair.publicKey, lock);
    // A one-time key of the wrong length, or a box shorter than nonce and tag, is refused before
    // the hardware is asked.
    bool asked = false;
    const HardwareAgree counting = [&asked](const QByteArray&) -> Crypto::SecretBytes {
        asked = true;
        throw std::runtime_error("asked");
    };
    EXPECT_EQ(openFromHardware({sealed.once.left(63), sealed.box}, lock, counting), std::nullopt);
    EXPECT_EQ(openFromHardware({sealed.once, sealed.box.left(27)}, lock, counting), std::nullopt);
    EXPECT_FALSE(asked);
    // A public key off the curve cannot be sealed to.
    QByteArray offCurve(65, '\x01');
    offCurve[0] = '\x04';
    EXPECT_ANY_THROW(sealToHardware(QByteArrayLiteral("pw"), offCurve, lock));
}
