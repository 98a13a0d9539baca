/*
 * Exercises keeping an account's password behind a fingerprint check, with a secret store in
 * memory, a pretend sensor and a clock moved by hand. Turning it on stores a sealed record for the
 * email, password() asks the sensor and gives the password back, and passwordTyped() renews the
 * record. The tests then upset one part at a time, such as the sensor's answer, the enrolled
 * fingerprints, the sealed bytes or the key, and look both at what is thrown and at whether the
 * record is still stored.
 */
#include "app/unlock/FingerprintUnlock.h"
#include "core/VaultError.h"
#include "support/RunTask.h"
#include "text/VaultL.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString accountEmail = QStringLiteral("ana@example.org");
const QString accountPassword = QStringLiteral("correct horse battery staple");

struct FingerprintFixture {
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    std::shared_ptr<MemoryBiometrics> sensor = std::make_shared<MemoryBiometrics>();
    TestClock clock {700000000};
    // Has to stay the last member: members are built in the order written, and this one is made
    // from the three above it.
    FingerprintUnlock touch {store, sensor, false, clock};

    // Looks into the store itself because isOn() also depends on the sensor and can say false
    // while the record is still there.
    bool stored() { return test::runTask(store->find(FingerprintUnlock::service, accountEmail)).has_value(); }
};

} // namespace

TEST(FingerprintUnlock, OnUnlockOff)
{
    // Fixes the language so that the prompt's words can be compared exactly.
    VaultL::setArabicForTesting(false);
    FingerprintFixture f;
    EXPECT_TRUE(f.touch.isAvailable());
    // Turned on under one spelling and queried under others, so the email's case must not matter
    // to any of these calls.
    test::runTask(f.touch.turnOn(QStringLiteral("ANA@example.org"), accountPassword));
    EXPECT_TRUE(test::runTask(f.touch.isOn(accountEmail)));
    EXPECT_FALSE(test::runTask(f.touch.needsPassword(accountEmail)));

    EXPECT_EQ(test::runTask(f.touch.password(QStringLiteral("Ana@Example.Org"))), accountPassword);
    EXPECT_EQ(f.sensor->lastReason(), QStringLiteral("unlock your Rariv"));
    EXPECT_EQ(f.sensor->lastCancelTitle(), QStringLiteral("Use password"));

    // 14 days exactly is not yet due; a second more is; typing the password makes it fresh again.
    f.clock.advance(FingerprintUnlock::passwordEvery);
    EXPECT_FALSE(test::runTask(f.touch.needsPassword(accountEmail)));
    f.clock.advance(1);
    EXPECT_TRUE(test::runTask(f.touch.needsPassword(accountEmail)));
    test::runTask(f.touch.passwordTyped(accountEmail, accountPassword));
    EXPECT_FALSE(test::runTask(f.touch.needsPassword(accountEmail)));

    test::runTask(f.touch.turnOff(accountEmail));
    EXPECT_FALSE(test::runTask(f.touch.isOn(accountEmail)));
    EXPECT_TRUE(test::runTask(f.touch.needsPassword(accountEmail)));
    // No record: locked, and no prompt.
    const int prompts = f.sensor->prompts();
    EXPECT_THROW(test::runTask(f.touch.password(accountEmail)), VaultError);
    EXPECT_EQ(f.sensor->prompts(), prompts);
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(FingerprintUnlock, CancelKeepsTheRecord)
{
    FingerprintFixture f;
    test::runTask(f.touch.turnOn(accountEmail, accountPassword));
    // Both answers are the person's own choice and no sign of damage, so the record stays and a
    // later match still opens it.
    for (const auto answer : {MemoryBiometrics::Answer::cancel, MemoryBiometrics::Answer::usePassword}) {
        f.sensor->setAnswer(answer);
        EXPECT_THROW(test::runTask(f.touch.password(accountEmail)), BiometricError);
        EXPECT_TRUE(f.stored());
    }
    f.sensor->setAnswer(MemoryBiometrics::Answer::match);
    EXPECT_EQ(test::runTask(f.touch.password(accountEmail)), accountPassword);
}

TEST(FingerprintUnlock, ChangedFingerprintsOrDamageEndIt)
{
    // Two causes with one ending: password() throws the text about changed fingerprints and the
    // record is removed, which also turns isOn() false.
    const auto expectChanged = [](FingerprintFixture& f) {
        try {
            test::runTask(f.touch.password(accountEmail));
            ADD_FAILURE() << "opened";
        } catch (const VaultError& error) {
            EXPECT_EQ(error.message(), FingerprintUnlock::changedText());
        }
        EXPECT_FALSE(f.stored());
        EXPECT_FALSE(test::runTask(f.touch.isOn(accountEmail)));
    };
    FingerprintFixture fingers;
    test::runTask(fingers.touch.turnOn(accountEmail, accountPassword));
    fingers.sensor->changeFingerprints();
    expectChanged(fingers);

    FingerprintFixture damaged;
    test::runTask(damaged.touch.turnOn(accountEmail, accountPassword));
    auto record
        = *FingerprintUnlock::Stored::fromJson(*test::runTask(damaged.store->find(FingerprintUnlock::service, accountEmail)));
    // Flips one bit inside the sealed bytes and leaves the JSON around them readable, so it is
    // opening the seal that fails and not reading the record.
    record.sealed[20] = char(record.sealed[20] ^ 1);
    test::runTask(damaged.store->store(FingerprintUnlock::service, accountEmail, record.toJson(), {}));
    expectChanged(damaged);
}

TEST(FingerprintUnlock, NoSensorAndDemo)
{
    FingerprintFixture f;
    test::runTask(f.touch.turnOn(accountEmail, accountPassword));
    f.sensor->setAvailable(false);
    // A missing sensor makes isOn() say false but deletes nothing; the record is still stored
    // afterwards.
    EXPECT_FALSE(test::runTask(f.touch.isOn(accountEmail)));
    EXPECT_THROW(test::runTask(f.touch.turnOn(accountEmail, accountPassword)), VaultError);
    EXPECT_TRUE(f.stored());

    FingerprintUnlock onLinux(std::make_shared<MemorySecretStore>(), std::make_shared<NoBiometrics>(), false);
    EXPECT_FALSE(onLinux.isAvailable());
    EXPECT_THROW(test::runTask(onLinux.turnOn(accountEmail, accountPassword)), VaultError);

    auto store = std::make_shared<MemorySecretStore>();
    FingerprintUnlock demo(store, std::make_shared<MemoryBiometrics>(), true);
    // In demo mode the static flag decides the answers: with it set the feature looks available,
    // on and fresh, with it unset the reverse. No password is given out either way.
    for (const bool pretend : {false, true}) {
        FingerprintUnlock::demoPretend = pretend;
        EXPECT_EQ(demo.isAvailable(), pretend);
        EXPECT_EQ(test::runTask(demo.isOn(accountEmail)), pretend);
        EXPECT_EQ(test::runTask(demo.needsPassword(accountEmail)), !pretend);
        EXPECT_THROW(test::runTask(demo.password(accountEmail)), VaultError);
    }
    // The loop leaves the flag true, so this call is accepted yet writes nothing, hence the count
    // of 0. Once the flag is false the same call throws.
    test::runTask(demo.turnOn(accountEmail, accountPassword));
    EXPECT_EQ(store->count(), 0);
    FingerprintUnlock::demoPretend = false;
    EXPECT_THROW(test::runTask(demo.turnOn(accountEmail, accountPassword)), VaultError);
}

// The key lives in the application's memory alone: after a restart the record is still there and
// the switch still on, but nothing opens it; the password is asked once, for the right reason, and
// typing it seals the record again.
TEST(FingerprintUnlock, AfterARestartThePasswordOnceThenItSealsAgain)
{
    VaultL::setArabicForTesting(false);
    FingerprintFixture f;
    test::runTask(f.touch.turnOn(accountEmail, accountPassword));
    EXPECT_FALSE(test::runTask(f.touch.keyGone(accountEmail)));
    // Takes away the sensor's key and leaves the store alone, so the record and its key are no
    // longer together.
    f.sensor->restart();

    EXPECT_TRUE(test::runTask(f.touch.isOn(accountEmail))) << "the switch stays on";
    EXPECT_TRUE(test::runTask(f.touch.keyGone(accountEmail)));
    EXPECT_TRUE(test::runTask(f.touch.needsPassword(accountEmail)));
    const int prompts = f.sensor->prompts();
    // The record cannot be opened here any more than after changed fingerprints, but this case has
    // its own text and keeps the record, because typing the password is enough to mend it.
    try {
        test::runTask(f.touch.password(accountEmail));
        ADD_FAILURE() << "opened with no key";
    } catch (const VaultError& error) {
        EXPECT_EQ(error.message(), FingerprintUnlock::keyGoneText()) << "not the fingerprints changed";
    }
    EXPECT_EQ(f.sensor->prompts(), prompts) << "no check is asked for with nothing to open";
    EXPECT_TRUE(f.stored()) << "the record stays";

    // The password typed: sealed again, and the fingerprint opens it.
    test::runTask(f.touch.passwordTyped(accountEmail, accountPassword));
    EXPECT_FALSE(test::runTask(f.touch.keyGone(accountEmail)));
    EXPECT_FALSE(test::runTask(f.touch.needsPassword(accountEmail)));
    EXPECT_EQ(test::runTask(f.touch.password(accountEmail)), accountPassword);
    VaultL::setArabicForTesting(std::nullopt);
}

// Each way the check can fail has its own line for the person, in both languages.
TEST(FingerprintUnlock, EachFailureSaysWhatHappened)
{
    using Reason = BiometricError::Reason;
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        QStringList lines;
        for (const Reason reason : {Reason::cancelled, Reason::refused, Reason::noAgent, Reason::unavailable, Reason::failed})
            lines << FingerprintUnlock::failureText(BiometricError(reason, {}));
        // Two reasons sharing the same words would collapse into one line here and bring the count
        // below 5.
        lines.removeDuplicates();
        EXPECT_EQ(lines.size(), 5) << "each reason its own words";
        // The pattern finds a character from the Arabic Unicode block. Each line must hold one
        // when Arabic is on and none when it is off, so a line left untranslated fails.
        for (const QString& line : lines)
            EXPECT_EQ(line.contains(QRegularExpression(QStringLiteral("[\\x{0600}-\\x{06FF}]"))), arabic) << line.toStdString();
    }
    VaultL::setArabicForTesting(std::nullopt);
}
