/*
 * Checks that a password put away behind a biometric prompt can be read back, falls due again on a
 * clock, and is kept or erased depending on how a read fails. Each fixture joins an in-memory
 * store, a scripted sensor and a settable clock, so turnOn writes a record that password, isOn and
 * needsPassword then work from. The tests steer the sensor and the clock between calls and look
 * into the store directly. Every call on the unlock that returns a task is finished by
 * test::runTask before the next step.
 */
#include "app/unlock/TouchUnlock.h"
#include "core/VaultError.h"
#include "core/VaultL.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace {

const QString email = QStringLiteral("ana@example.org");
const QString password = QStringLiteral("correct horse battery staple");

// The store and sensor must be declared before touch, which takes them as it is built. The clock
// lambda holds this, so a copied fixture would go on reading the time of the one it was copied
// from.
struct TouchFixture {
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    std::shared_ptr<MemoryBiometrics> sensor = std::make_shared<MemoryBiometrics>();
    double now = 700000000;
    TouchUnlock touch {store, sensor, false, [this] { return now; }};

    // Asks the store itself, so it raises no prompt and still sees a record that isOn denies
    // because the sensor is unavailable.
    bool stored() { return test::runTask(store->find(TouchUnlock::service, email)).has_value(); }
};

} // namespace

TEST(TouchUnlock, OnUnlockOff)
{
    VaultL::setArabicForTesting(false);
    TouchFixture f;
    EXPECT_TRUE(f.touch.isAvailable());
    // The address is given in three spellings across this test and must reach one record, so its
    // case may not matter.
    test::runTask(f.touch.turnOn(QStringLiteral("ANA@example.org"), password));
    EXPECT_TRUE(test::runTask(f.touch.isOn(email)));
    EXPECT_FALSE(test::runTask(f.touch.needsPassword(email)));

    EXPECT_EQ(test::runTask(f.touch.password(QStringLiteral("Ana@Example.Org"))), password);
    EXPECT_EQ(f.sensor->lastReason(), QStringLiteral("unlock your Rariv"));
    EXPECT_EQ(f.sensor->lastCancelTitle(), QStringLiteral("Use password"));

    // 14 days exactly is not yet due; a second more is; typing the password makes it fresh again.
    f.now += TouchUnlock::passwordEvery;
    // The age must exceed the limit, not just reach it. With 14 days as 1209600 seconds, the
    // password is not due at 701209600 but is at 701209601.
    EXPECT_FALSE(test::runTask(f.touch.needsPassword(email)));
    f.now += 1;
    EXPECT_TRUE(test::runTask(f.touch.needsPassword(email)));
    test::runTask(f.touch.passwordTyped(email));
    EXPECT_FALSE(test::runTask(f.touch.needsPassword(email)));

    test::runTask(f.touch.turnOff(email));
    EXPECT_FALSE(test::runTask(f.touch.isOn(email)));
    EXPECT_TRUE(test::runTask(f.touch.needsPassword(email)));
    // No record: locked, and no prompt.
    const int prompts = f.sensor->prompts();
    EXPECT_THROW(test::runTask(f.touch.password(email)), VaultError);
    // The unchanged count shows that the missing record is noticed before the sensor is asked.
    EXPECT_EQ(f.sensor->prompts(), prompts);
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(TouchUnlock, CancelKeepsTheRecord)
{
    TouchFixture f;
    test::runTask(f.touch.turnOn(email, password));
    // Declining the prompt says nothing against the record, so it must survive both answers and
    // open at the next match.
    for (const auto answer : {MemoryBiometrics::Answer::cancel, MemoryBiometrics::Answer::usePassword}) {
        f.sensor->setAnswer(answer);
        EXPECT_THROW(test::runTask(f.touch.password(email)), BiometricError);
        EXPECT_TRUE(f.stored());
    }
    f.sensor->setAnswer(MemoryBiometrics::Answer::match);
    EXPECT_EQ(test::runTask(f.touch.password(email)), password);
}

TEST(TouchUnlock, ChangedFingerprintsOrDamageEndIt)
{
    // Both causes must end alike: the same error text, the record erased and the unlock off.
    const auto expectChanged = [](TouchFixture& f) {
        try {
            test::runTask(f.touch.password(email));
            ADD_FAILURE() << "opened";
        } catch (const VaultError& error) {
            EXPECT_EQ(error.message(), TouchUnlock::changedText());
        }
        EXPECT_FALSE(f.stored());
        EXPECT_FALSE(test::runTask(f.touch.isOn(email)));
    };
    TouchFixture fingers;
    test::runTask(fingers.touch.turnOn(email, password));
    fingers.sensor->changeFingerprints();
    expectChanged(fingers);

    TouchFixture damaged;
    test::runTask(damaged.touch.turnOn(email, password));
    auto record = *TouchUnlock::Stored::fromJson(*test::runTask(damaged.store->find(TouchUnlock::service, email)));
    // Flips the lowest bit of one sealed byte. The record still parses as JSON, so the failure has
    // to come from opening the sealed part.
    record.sealed[20] = char(record.sealed[20] ^ 1);
    test::runTask(damaged.store->store(TouchUnlock::service, email, record.toJson(), {}));
    expectChanged(damaged);
}

TEST(TouchUnlock, NoSensorAndDemo)
{
    TouchFixture f;
    test::runTask(f.touch.turnOn(email, password));
    f.sensor->setAvailable(false);
    // Losing the sensor turns the unlock off without erasing the record, and the refused turnOn
    // leaves it in place too.
    EXPECT_FALSE(test::runTask(f.touch.isOn(email)));
    EXPECT_THROW(test::runTask(f.touch.turnOn(email, password)), VaultError);
    EXPECT_TRUE(f.stored());

    TouchUnlock onLinux(std::make_shared<MemorySecretStore>(), std::make_shared<NoBiometrics>(), false);
    EXPECT_FALSE(onLinux.isAvailable());
    EXPECT_THROW(test::runTask(onLinux.turnOn(email, password)), VaultError);

    auto store = std::make_shared<MemorySecretStore>();
    TouchUnlock demo(store, std::make_shared<MemoryBiometrics>(), true);
    for (const bool pretend : {false, true}) {
        // This flag is static, so it reaches every TouchUnlock and has to be put back to false
        // before the test ends.
        TouchUnlock::demoPretend = pretend;
        EXPECT_EQ(demo.isAvailable(), pretend);
        EXPECT_EQ(test::runTask(demo.isOn(email)), pretend);
        EXPECT_EQ(test::runTask(demo.needsPassword(email)), !pretend);
        EXPECT_THROW(test::runTask(demo.password(email)), VaultError);
    }
    // The loop ended with the flag true, so turning on succeeds here, yet nothing may be written
    // to the store.
    test::runTask(demo.turnOn(email, password));
    EXPECT_EQ(store->count(), 0);
    TouchUnlock::demoPretend = false;
    EXPECT_THROW(test::runTask(demo.turnOn(email, password)), VaultError);
}
