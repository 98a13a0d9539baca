#include "platform/crypto/Keys.h"
#include "platform/hardware/HardwareKeys.h"
#include "support/PlainTpm.h"
#include "support/SoftwareTpm.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Kind = HardwareKeyError::Kind;
using Answer = test::PlainTpm::Answer;

const QString pin = QStringLiteral("493817");

Kind kindOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const HardwareKeyError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no HardwareKeyError";
    return Kind::other;
}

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

    const QByteArray pinData = chip.makeForPin(pin).data;
    const std::unique_ptr<HardwareKey> pinKey = chip.rebuildForPin(pinData, pin);
    EXPECT_TRUE(chip.knownAvailable());

    // Gone, whatever was under way: the person is told the chip didn't answer, not that the PIN
    // was wrong, and the remembered availability goes with it.
    tpm.stop();
    const QByteArray peer = Crypto::P256::generate().publicKey;
    EXPECT_EQ(kindOf([&] { key->agree(peer); }), Kind::unreachable);
    EXPECT_EQ(kindOf([&] { pinKey->agree(peer); }), Kind::unreachable);
    EXPECT_EQ(kindOf([&] { chip.rebuildForPin(pinData, pin); }), Kind::unreachable);
    EXPECT_FALSE(chip.knownAvailable());
    EXPECT_FALSE(chip.isAvailable());
    EXPECT_EQ(kindOf([&] { chip.make(); }), Kind::unreachable);
    EXPECT_EQ(kindOf([&] { chip.makeForPin(pin); }), Kind::unreachable);
    EXPECT_THROW(chip.rebuild(data), HardwareKeyError);
}

TEST(TpmHardwareKeys, NoTpmIsUnavailable)
{
    // A device that does not exist, and a TCTI that names no library.
    EXPECT_FALSE(TpmHardwareKeys(QStringLiteral("device:/nonexistent/tpmrm9")).isAvailable());
    EXPECT_FALSE(TpmHardwareKeys(QStringLiteral("nosuchtcti")).knownAvailable());
    EXPECT_EQ(kindOf([] { TpmHardwareKeys(QStringLiteral("device:/nonexistent/tpmrm9")).makeForPin(pin); }),
        Kind::unreachable);
}

// The PIN is the key's own: the TPM agrees only with it, and says so when it is another.
TEST(TpmHardwareKeys, APinKeyAgreesOnlyWithItsPin)
{
    test::SoftwareTpm tpm;
    RARIV_REQUIRE_SOFTWARE_TPM(tpm);
    TpmHardwareKeys chip(tpm.tcti());
    const HardwareKeys::Made made = chip.makeForPin(pin);
    const Crypto::KeyPair peer = Crypto::P256::generate();
    const auto expected = Crypto::P256::agree(peer.privateKey, made.publicKey);
    ASSERT_TRUE(expected);
    EXPECT_EQ(chip.rebuildForPin(made.data, pin)->agree(peer.publicKey), *expected);

    // Loading needs no PIN; the agreement is where the TPM checks it.
    const std::unique_ptr<HardwareKey> wrong = chip.rebuildForPin(made.data, QStringLiteral("493818"));
    EXPECT_EQ(kindOf([&] { wrong->agree(peer.publicKey); }), Kind::wrongPin);
    // The key is not to be used without its PIN, and a key made without one is of the old form.
    EXPECT_THROW(chip.rebuild(made.data), HardwareKeyError);
    EXPECT_EQ(kindOf([&] { chip.rebuildForPin(chip.make().data, pin); }), Kind::outdated);
    EXPECT_EQ(chip.rebuildForPin(made.data, pin)->agree(peer.publicKey), *expected);

    // Damaged data is refused before the chip is asked to use it.
    QByteArray count = made.data;
    count[4] = '\x7f'; // a count no record of this program asks for
    QByteArray storage = made.data;
    storage[30] = char(storage[30] ^ 0x01); // inside the storage key's name
    QByteArray flipped = made.data;
    flipped[flipped.size() - 5] = char(flipped[flipped.size() - 5] ^ 0x40);
    for (const QByteArray& bad : {made.data.first(20), made.data.first(made.data.size() - 1), count, storage, flipped})
        EXPECT_EQ(kindOf([&] { chip.rebuildForPin(bad, pin)->agree(peer.publicKey); }), Kind::other) << bad.size();
    // Another TPM cannot load it.
    test::SoftwareTpm other;
    RARIV_REQUIRE_SOFTWARE_TPM(other);
    EXPECT_THROW(TpmHardwareKeys(other.tcti()).rebuildForPin(made.data, pin), HardwareKeyError);
}

// Another program of the user has the key's data and the chip, and guesses PINs with the TPM stack
// alone. The chip counts every wrong guess against its lockout, then refuses every guess (the
// right one too) until its recovery time passes, and the application is told so too.
TEST(TpmHardwareKeys, GuessingThroughTheChipEndsAtItsLockout)
{
    test::SoftwareTpm tpm;
    RARIV_REQUIRE_SOFTWARE_TPM(tpm);
    TpmHardwareKeys chip(tpm.tcti());
    const HardwareKeys::Made made = chip.makeForPin(pin);
    const QByteArray peer = Crypto::P256::generate().publicKey;

    test::PlainTpm attacker(tpm.tcti());
    attacker.setLockoutRules(3, 1000, 1000); // the software TPM's own rules, stated
    QList<Answer> answers;
    QByteArray found;
    for (int guess = 0; guess < 10; ++guess) {
        const QString tried = guess == 9 ? pin : QStringLiteral("%1").arg(100000 + guess);
        answers.append(attacker.guess(made.data, tried, peer, &found));
    }
    const QList<Answer> expected {Answer::refusedPin, Answer::refusedPin, Answer::refusedPin, Answer::lockedOut,
        Answer::lockedOut, Answer::lockedOut, Answer::lockedOut, Answer::lockedOut, Answer::lockedOut,
        Answer::lockedOut};
    EXPECT_EQ(answers, expected);
    EXPECT_TRUE(found.isEmpty());
    EXPECT_EQ(attacker.failedTries(), 3u);
    EXPECT_EQ(kindOf([&] { chip.rebuildForPin(made.data, pin)->agree(peer); }), Kind::lockedOut);
}

// What crosses the connection to the TPM, as the TPM stack's capture layer writes it down: neither
// the PIN key's authorisation, while it is made and while it is used, nor the agreed secret.
TEST(TpmHardwareKeys, TheAuthorisationAndTheSecretNeverCrossInTheClear)
{
    test::SoftwareTpm tpm;
    RARIV_REQUIRE_SOFTWARE_TPM(tpm);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString capture = dir.filePath(QStringLiteral("tpm.pcap"));
    qputenv("TCTI_PCAP_FILE", QFile::encodeName(capture));
    const QString tapped = QStringLiteral("pcap:") + tpm.tcti();
    const auto traffic = [&capture] {
        QFile file(capture);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    TpmHardwareKeys chip(tapped);
    const HardwareKeys::Made made = chip.makeForPin(pin);
    const Crypto::KeyPair peer = Crypto::P256::generate();
    const Crypto::SecretBytes shared = chip.rebuildForPin(made.data, pin)->agree(peer.publicKey);
    const QByteArray auth = test::PlainTpm::authFor(made.data, pin);
    ASSERT_EQ(auth.size(), 32);
    const QByteArray seen = traffic();
    ASSERT_TRUE(seen.contains(made.publicKey.mid(1, 32))); // the capture holds the commands' bytes
    EXPECT_FALSE(seen.contains(auth));
    EXPECT_FALSE(seen.contains(shared.view()));

    // The same agreement over a plain password session shows both: the capture would see them.
    QByteArray plainShared;
    test::PlainTpm plain(tapped);
    ASSERT_EQ(plain.guess(made.data, pin, peer.publicKey, &plainShared), Answer::agreed);
    EXPECT_EQ(plainShared, shared.view());
    const QByteArray seenPlain = traffic().sliced(seen.size());
    EXPECT_TRUE(seenPlain.contains(auth));
    EXPECT_TRUE(seenPlain.contains(shared.view()));
    qunsetenv("TCTI_PCAP_FILE");
}

} // namespace
