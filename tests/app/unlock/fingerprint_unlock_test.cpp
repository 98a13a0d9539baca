#include "app/unlock/FingerprintUnlock.h"
#include "core/VaultError.h"
#include "platform/hardware/PolkitBiometrics.h"
#include "support/PolkitStandIn.h"
#include "support/RunTask.h"
#include "support/SoftwareTpm.h"
#include "text/VaultL.h"

#include <gtest/gtest.h>

namespace {

const QString accountEmail = QStringLiteral("ana@example.org");
const QString accountPassword = QStringLiteral("correct horse battery staple");

struct FingerprintFixture {
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    std::shared_ptr<MemoryBiometrics> sensor = std::make_shared<MemoryBiometrics>();
    TestClock clock {700000000};
    FingerprintUnlock touch {store, sensor, false, clock};

    bool stored() { return test::runTask(store->find(FingerprintUnlock::service, accountEmail)).has_value(); }
};

} // namespace

TEST(FingerprintUnlock, OnUnlockOff)
{
    VaultL::setArabicForTesting(false);
    FingerprintFixture f;
    EXPECT_TRUE(f.touch.isAvailable());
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
    test::runTask(f.touch.passwordTyped(accountEmail));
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
    record.sealed[20] = char(record.sealed[20] ^ 1);
    test::runTask(damaged.store->store(FingerprintUnlock::service, accountEmail, record.toJson(), {}));
    expectChanged(damaged);
}

TEST(FingerprintUnlock, NoSensorAndDemo)
{
    FingerprintFixture f;
    test::runTask(f.touch.turnOn(accountEmail, accountPassword));
    f.sensor->setAvailable(false);
    EXPECT_FALSE(test::runTask(f.touch.isOn(accountEmail)));
    EXPECT_THROW(test::runTask(f.touch.turnOn(accountEmail, accountPassword)), VaultError);
    EXPECT_TRUE(f.stored());

    FingerprintUnlock onLinux(std::make_shared<MemorySecretStore>(), std::make_shared<NoBiometrics>(), false);
    EXPECT_FALSE(onLinux.isAvailable());
    EXPECT_THROW(test::runTask(onLinux.turnOn(accountEmail, accountPassword)), VaultError);

    auto store = std::make_shared<MemorySecretStore>();
    FingerprintUnlock demo(store, std::make_shared<MemoryBiometrics>(), true);
    for (const bool pretend : {false, true}) {
        FingerprintUnlock::demoPretend = pretend;
        EXPECT_EQ(demo.isAvailable(), pretend);
        EXPECT_EQ(test::runTask(demo.isOn(accountEmail)), pretend);
        EXPECT_EQ(test::runTask(demo.needsPassword(accountEmail)), !pretend);
        EXPECT_THROW(test::runTask(demo.password(accountEmail)), VaultError);
    }
    test::runTask(demo.turnOn(accountEmail, accountPassword));
    EXPECT_EQ(store->count(), 0);
    FingerprintUnlock::demoPretend = false;
    EXPECT_THROW(test::runTask(demo.turnOn(accountEmail, accountPassword)), VaultError);
}

// The check through polkit's stand-in on a private system bus (ctest -R app_polkit), the key held
// by a real software TPM: turned on, opened after a pass, and refused by another TPM.
TEST(SystemBus, TheTpmHoldsTheFingerprintKey)
{
    RARIV_REQUIRE_PRIVATE_SYSTEM_BUS();
    test::SoftwareTpm tpm;
    RARIV_REQUIRE_SOFTWARE_TPM(tpm);
    test::SoftwareTpm other;
    RARIV_REQUIRE_SOFTWARE_TPM(other);
    VaultL::setArabicForTesting(false);
    test::polkit::allow(true);
    test::polkit::hold(false);
    test::polkit::fingers({QStringLiteral("right-index-finger")});
    const auto keyring = std::make_shared<KeyringKeys>(test::polkit::ownKeyring());
    const auto sensorOn = [&keyring](const test::SoftwareTpm& chip) {
        auto sensor = std::make_shared<PolkitBiometrics>(std::make_shared<TpmHardwareKeys>(chip.tcti()), keyring);
        test::runTask(sensor->probe());
        return sensor;
    };
    const auto store = std::make_shared<MemorySecretStore>();
    FingerprintUnlock touch(store, sensorOn(tpm), false);
    ASSERT_TRUE(touch.isAvailable());
    test::runTask(touch.turnOn(accountEmail, accountPassword));
    const auto record = FingerprintUnlock::Stored::fromJson(*test::runTask(store->find(FingerprintUnlock::service, accountEmail)));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->enclave.at(1), 't') << "held by the TPM, not the keyring";

    // Opened after each pass, also with the keyring emptied (a restart keeps a TPM's key).
    EXPECT_EQ(test::runTask(touch.password(accountEmail)), accountPassword);
    keyctl_clear(test::polkit::ownKeyring());
    EXPECT_EQ(test::runTask(touch.password(accountEmail)), accountPassword);
    // Refused by the check: no password, and the record stays.
    test::polkit::allow(false);
    EXPECT_THROW(test::runTask(touch.password(accountEmail)), BiometricError);
    test::polkit::allow(true);
    EXPECT_TRUE(test::runTask(touch.isOn(accountEmail)));

    // The same record before another TPM (a copied keyring, a replaced chip): the check passes, the
    // key does not load, the record goes and the person is told to use the password.
    FingerprintUnlock elsewhere(store, sensorOn(other), false);
    try {
        test::runTask(elsewhere.password(accountEmail));
        ADD_FAILURE() << "another TPM opened the record";
    } catch (const VaultError& error) {
        EXPECT_EQ(error.message(), FingerprintUnlock::changedText());
    }
    EXPECT_FALSE(test::runTask(store->find(FingerprintUnlock::service, accountEmail)).has_value());
    VaultL::setArabicForTesting(std::nullopt);
}
