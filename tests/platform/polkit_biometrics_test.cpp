// The fingerprint check against polkit's authority and fprintd on a private system bus
// (with-system-bus.sh), the key held by a keyring of the test's own.
#include "platform/crypto/Keys.h"
#include "platform/hardware/PolkitBiometrics.h"
#include "platform/WaitFor.h"
#include "support/PolkitStandIn.h"
#include "support/RunTask.h"

#include <QDBusConnection>
#include <gtest/gtest.h>

namespace {

namespace polkit = test::polkit;

struct Checked {
    std::shared_ptr<MemoryHardwareKeys> chip = std::make_shared<MemoryHardwareKeys>();
    std::shared_ptr<KeyringKeys> keyring = std::make_shared<KeyringKeys>(polkit::ownKeyring());
    PolkitBiometrics sensor;

    explicit Checked(bool withChip = false)
        : sensor(withChip ? std::shared_ptr<HardwareKeys>(chip) : nullptr, keyring)
    {
        chip->setAvailable(withChip);
        polkit::allow(true);
        polkit::hold(false);
        polkit::fingers({QStringLiteral("right-index-finger")});
        test::runTask(sensor.probe());
    }

    // The key behind `made` after a check, agreed with a fresh peer: whether both sides agree.
    bool opens(const HardwareKeys::Made& made)
    {
        const BiometricPass pass = test::runTask(sensor.prompt({}, {}));
        const auto key = sensor.rebuild(made.data, pass);
        const Crypto::KeyPair peer = Crypto::P256::generate();
        return key->agree(peer.publicKey) == *Crypto::P256::agree(peer.privateKey, made.publicKey);
    }
};

BiometricError::Reason reasonOf(QCoro::Task<BiometricPass> task)
{
    try {
        test::runTask(std::move(task));
    } catch (const BiometricError& error) {
        return error.reason();
    }
    ADD_FAILURE() << "the check passed";
    return BiometricError::Reason::unavailable;
}

} // namespace

TEST(SystemBus, PolkitDecidesTheCheck)
{
    RARIV_REQUIRE_PRIVATE_SYSTEM_BUS();
    Checked checked;
    ASSERT_TRUE(checked.sensor.isAvailable());
    const HardwareKeys::Made made = test::runTask(checked.sensor.makeKey());
    EXPECT_TRUE(checked.opens(made));
    EXPECT_TRUE(polkit::calls().contains(QStringLiteral("CheckAuthorization")));

    // Refused: no pass, and the key stays for a later check.
    polkit::allow(false);
    EXPECT_EQ(reasonOf(checked.sensor.prompt({}, {})), BiometricError::Reason::failed);
    polkit::allow(true);
    EXPECT_TRUE(checked.opens(made));

    // A pass opens one key once; a made-up one opens nothing.
    const BiometricPass pass = test::runTask(checked.sensor.prompt({}, {}));
    checked.sensor.rebuild(made.data, pass);
    EXPECT_THROW(checked.sensor.rebuild(made.data, pass), HardwareKeyError);
    EXPECT_THROW(checked.sensor.rebuild(made.data, BiometricPass {7, {}}), HardwareKeyError);
}

TEST(SystemBus, ACancelEndsTheOpenPrompt)
{
    RARIV_REQUIRE_PRIVATE_SYSTEM_BUS();
    Checked checked;
    polkit::hold(true);
    std::optional<BiometricError::Reason> reason;
    // The coroutine lambda is kept: its captures live in it, not in the frame.
    const auto ask = [&]() -> QCoro::Task<void> {
        try {
            co_await checked.sensor.prompt({}, {});
        } catch (const BiometricError& error) {
            reason = error.reason();
        }
    };
    auto asking = ask();
    ASSERT_TRUE(test::waitFor([] { return polkit::held() > 0; }));
    // One check at a time: a second prompt while the first is up is refused at once.
    EXPECT_EQ(reasonOf(checked.sensor.prompt({}, {})), BiometricError::Reason::failed);
    checked.sensor.cancel();
    ASSERT_TRUE(test::waitFor([&reason] { return reason.has_value(); }));
    EXPECT_EQ(*reason, BiometricError::Reason::cancelled);
    EXPECT_TRUE(polkit::calls().contains(QStringLiteral("CancelCheckAuthorization")));
}

TEST(SystemBus, ChangedFingersRefuseTheKey)
{
    RARIV_REQUIRE_PRIVATE_SYSTEM_BUS();
    Checked checked;
    const HardwareKeys::Made made = test::runTask(checked.sensor.makeKey());
    // The same fingers listed in another order are the same set.
    polkit::fingers({QStringLiteral("left-thumb"), QStringLiteral("right-index-finger")});
    const HardwareKeys::Made two = test::runTask(checked.sensor.makeKey());
    polkit::fingers({QStringLiteral("right-index-finger"), QStringLiteral("left-thumb")});
    EXPECT_TRUE(checked.opens(two));
    // A finger added, or every finger removed: the first key no longer opens.
    for (const QStringList& now : {QStringList {QStringLiteral("right-index-finger"), QStringLiteral("left-thumb")},
             QStringList {}}) {
        polkit::fingers(now);
        const BiometricPass pass = test::runTask(checked.sensor.prompt({}, {}));
        EXPECT_THROW(checked.sensor.rebuild(made.data, pass), HardwareKeyError);
    }
    // fprintd without a device says nothing about the fingers: the key stays usable.
    polkit::fingers({}, false);
    EXPECT_TRUE(checked.opens(made));
}

TEST(SystemBus, TheKeyringHoldsTheKeyForTheSessionOnly)
{
    RARIV_REQUIRE_PRIVATE_SYSTEM_BUS();
    Checked checked;
    const HardwareKeys::Made made = test::runTask(checked.sensor.makeKey());
    EXPECT_EQ(made.data.at(1), 'k');
    // Found again by a fresh holder in the same session, as after a restart of the program.
    PolkitBiometrics again(nullptr, std::make_shared<KeyringKeys>(polkit::ownKeyring()));
    test::runTask(again.probe());
    const BiometricPass pass = test::runTask(again.prompt({}, {}));
    EXPECT_NO_THROW(again.rebuild(made.data, pass));
    // A cleared keyring (a restart) and a key let go of both leave nothing to open.
    const HardwareKeys::Made other = test::runTask(checked.sensor.makeKey());
    checked.sensor.forget(other.data);
    EXPECT_THROW(checked.sensor.rebuild(other.data, test::runTask(checked.sensor.prompt({}, {}))), HardwareKeyError);
    keyctl_clear(polkit::ownKeyring());
    EXPECT_THROW(checked.sensor.rebuild(made.data, test::runTask(checked.sensor.prompt({}, {}))), HardwareKeyError);
    // Damaged data names nothing.
    for (const QByteArray& damaged : {QByteArray(), made.data.left(3), QByteArray("\x01k\x00quenor-rariv:zz", 17)})
        EXPECT_THROW(checked.sensor.rebuild(damaged, test::runTask(checked.sensor.prompt({}, {}))), HardwareKeyError);
}

TEST(SystemBus, WithAChipTheChipHoldsTheKey)
{
    RARIV_REQUIRE_PRIVATE_SYSTEM_BUS();
    Checked checked(true);
    const HardwareKeys::Made made = test::runTask(checked.sensor.makeKey());
    EXPECT_EQ(made.data.at(1), 't');
    EXPECT_TRUE(checked.opens(made));
    EXPECT_EQ(checked.chip->agreements(), 1);
    keyctl_clear(polkit::ownKeyring());
    EXPECT_TRUE(checked.opens(made));
}

TEST(SystemBus, WithoutPolkitNothingIsAvailable)
{
    RARIV_REQUIRE_PRIVATE_SYSTEM_BUS();
    const QDBusConnection empty
        = QDBusConnection::connectToBus(qEnvironmentVariable("RARIV_EMPTY_BUS_ADDRESS"), QStringLiteral("empty"));
    ASSERT_TRUE(empty.isConnected());
    PolkitBiometrics sensor(nullptr, std::make_shared<KeyringKeys>(polkit::ownKeyring()), empty);
    EXPECT_FALSE(test::runTask(sensor.probe()));
    EXPECT_FALSE(sensor.isAvailable());
    EXPECT_EQ(reasonOf(sensor.prompt({}, {})), BiometricError::Reason::unavailable);
    EXPECT_THROW(test::runTask(sensor.makeKey()), HardwareKeyError);
}
