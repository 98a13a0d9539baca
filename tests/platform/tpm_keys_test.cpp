#include "platform/crypto/Keys.h"
#include "platform/hardware/HardwareKeys.h"
#include "support/SoftwareTpm.h"

#include <gtest/gtest.h>

namespace {

// The TPM's key agreement gives what software ECDH with the key's public half gives.
TEST(TpmHardwareKeys, MakeRebuildAndAgreeMatchSoftwareEcdh)
{
    test::SoftwareTpm tpm;
    RARIV_REQUIRE_SOFTWARE_TPM(tpm);
    TpmHardwareKeys chip(tpm.tcti());
    ASSERT_TRUE(chip.isAvailable());

    const HardwareKeys::Made made = chip.make();
    ASSERT_EQ(made.publicKey.size(), Crypto::P256::publicKeySize);
    EXPECT_EQ(made.publicKey[0], '\x04');
    const Crypto::KeyPair peer = Crypto::P256::generate();
    const auto expected = Crypto::P256::agree(peer.privateKey, made.publicKey);
    ASSERT_TRUE(expected);

    // Twice: the storage key made afresh is the same key, so a second rebuild loads it too.
    for (int round = 0; round < 2; ++round) {
        const std::unique_ptr<HardwareKey> key = chip.rebuild(made.data);
        EXPECT_EQ(key->agree(peer.publicKey), *expected);
    }
    // Each key is its own.
    EXPECT_NE(chip.make().publicKey, made.publicKey);

    const std::unique_ptr<HardwareKey> key = chip.rebuild(made.data);
    EXPECT_THROW(key->agree(QByteArray(65, '\x04')), HardwareKeyError); // not on the curve
    EXPECT_THROW(key->agree(peer.publicKey.first(33)), HardwareKeyError);
}

TEST(TpmHardwareKeys, DataFromAnotherTpmOrDamagedIsRefused)
{
    test::SoftwareTpm tpm;
    RARIV_REQUIRE_SOFTWARE_TPM(tpm);
    test::SoftwareTpm other;
    RARIV_REQUIRE_SOFTWARE_TPM(other);
    TpmHardwareKeys chip(tpm.tcti());
    TpmHardwareKeys otherChip(other.tcti());
    const QByteArray data = chip.make().data;

    EXPECT_THROW(otherChip.rebuild(data), HardwareKeyError);

    QByteArray flipped = data;
    flipped[flipped.size() - 5] = char(flipped[flipped.size() - 5] ^ 0x40); // inside the wrapped private area
    QByteArray otherHeader = data;
    otherHeader[3] = '\x02';
    const QList<QByteArray> damaged {
        {}, data.first(4), data.first(data.size() - 1), data + QByteArray(1, '\0'), flipped, otherHeader};
    for (const QByteArray& bad : damaged)
        EXPECT_THROW(chip.rebuild(bad), HardwareKeyError) << bad.size();
    // The good data still loads after all that.
    EXPECT_NO_THROW(chip.rebuild(data));
}

TEST(TpmHardwareKeys, ATpmThatGoesAwayIsAnErrorNotACrash)
{
    test::SoftwareTpm tpm;
    RARIV_REQUIRE_SOFTWARE_TPM(tpm);
    TpmHardwareKeys chip(tpm.tcti());
    const QByteArray data = chip.make().data;
    const std::unique_ptr<HardwareKey> key = chip.rebuild(data);

    tpm.stop();
    try {
        key->agree(Crypto::P256::generate().publicKey);
        ADD_FAILURE() << "agreed without a TPM";
    } catch (const HardwareKeyError& error) {
        EXPECT_FALSE(std::string(error.what()).empty());
    }
    EXPECT_FALSE(chip.isAvailable());
    EXPECT_THROW(chip.make(), HardwareKeyError);
    EXPECT_THROW(chip.rebuild(data), HardwareKeyError);
}

TEST(TpmHardwareKeys, NoTpmIsUnavailable)
{
    // A device that does not exist, and a TCTI that names no library.
    EXPECT_FALSE(TpmHardwareKeys(QStringLiteral("device:/nonexistent/tpmrm9")).isAvailable());
    EXPECT_FALSE(TpmHardwareKeys(QStringLiteral("nosuchtcti")).isAvailable());
    EXPECT_THROW(TpmHardwareKeys(QStringLiteral("device:/nonexistent/tpmrm9")).make(), HardwareKeyError);
}

} // namespace
