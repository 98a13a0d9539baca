// The fingerprint check: against Debian's own polkitd on a private bus (with-polkitd.sh) for what
// polkit decides, and against the stand-ins of with-system-bus.sh for the shapes of fprintd's
// answers and an open prompt.
#include "platform/crypto/Keys.h"
#include "platform/hardware/PolkitBiometrics.h"
#include "platform/WaitFor.h"
#include "support/PolkitStandIn.h"
#include "support/RunTask.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

namespace polkit = test::polkit;

struct Checked {
    PolkitBiometrics sensor;

    Checked() { test::runTask(sensor.probe()); }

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
    return BiometricError::Reason::failed;
}

} // namespace

// ---- Debian's polkitd ----

TEST(RealPolkit, TheActionDecidesWhetherTheCheckIsOffered)
{
    RARIV_REQUIRE_REAL_POLKIT();
    polkit::answer(QStringLiteral("yes"));
    Checked checked;
    ASSERT_EQ(checked.sensor.found(), PolkitBiometrics::Found::registered) << "installed as scripts/setup installs it";
    EXPECT_TRUE(checked.sensor.isAvailable());

    // Taken away (as before scripts/setup ran): polkit lists it no more, and nothing is offered.
    const QString policy = QDir(qEnvironmentVariable("RARIV_POLKIT_ACTIONS")).filePath(QStringLiteral("com.quenor.vault.unlock.policy"));
    QFile file(policy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    file.close();
    ASSERT_TRUE(QFile::remove(policy));
    EXPECT_TRUE(test::waitFor([&checked] {
        return test::runTask(checked.sensor.probe()) == PolkitBiometrics::Found::notRegistered;
    }, 20000));
    EXPECT_FALSE(checked.sensor.isAvailable());
    EXPECT_THROW(test::runTask(checked.sensor.makeKey()), HardwareKeyError);
    EXPECT_EQ(reasonOf(checked.sensor.prompt({}, {})), BiometricError::Reason::unavailable);

    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kept);
    file.close();
    EXPECT_TRUE(test::waitFor([&checked] {
        return test::runTask(checked.sensor.probe()) == PolkitBiometrics::Found::registered;
    }, 20000));
}

TEST(RealPolkit, PolkitsAnswerDecidesTheCheck)
{
    RARIV_REQUIRE_REAL_POLKIT();
    polkit::answer(QStringLiteral("yes"));
    Checked checked;
    ASSERT_TRUE(checked.sensor.isAvailable());
    const HardwareKeys::Made made = test::runTask(checked.sensor.makeKey());
    EXPECT_TRUE(checked.opens(made));

    // No, and the person's own authentication with no agent to ask it: each its own reason, and
    // the key stays for a later check.
    const struct {
        const char* answer;
        BiometricError::Reason reason;
    } refusals[] = {
        {"no", BiometricError::Reason::refused},
        {"self", BiometricError::Reason::noAgent},
    };
    for (const auto& refusal : refusals) {
        polkit::answer(QString::fromLatin1(refusal.answer));
        EXPECT_EQ(reasonOf(checked.sensor.prompt({}, {})), refusal.reason) << refusal.answer;
    }
    polkit::answer(QStringLiteral("yes"));
    EXPECT_TRUE(checked.opens(made));

    // A pass opens one key once; a made-up one opens nothing.
    const BiometricPass pass = test::runTask(checked.sensor.prompt({}, {}));
    checked.sensor.rebuild(made.data, pass);
    EXPECT_THROW(checked.sensor.rebuild(made.data, pass), HardwareKeyError);
    EXPECT_THROW(checked.sensor.rebuild(made.data, BiometricPass {7, {}}), HardwareKeyError);
}

TEST(RealPolkit, TheKeyLivesInThisRunAlone)
{
    RARIV_REQUIRE_REAL_POLKIT();
    polkit::answer(QStringLiteral("yes"));
    Checked checked;
    const HardwareKeys::Made made = test::runTask(checked.sensor.makeKey());
    EXPECT_TRUE(checked.sensor.holds(made.data));
    // Another run of the application (a fresh holder) has nothing behind the same data, even with
    // polkit saying yes.
    Checked again;
    EXPECT_FALSE(again.sensor.holds(made.data));
    EXPECT_THROW(again.sensor.rebuild(made.data, test::runTask(again.sensor.prompt({}, {}))), HardwareKeyError);
    for (const QByteArray& damaged : {QByteArray(), made.data.left(3), QByteArray("\x01t\x00", 3) + made.data.mid(3)})
        EXPECT_FALSE(checked.sensor.holds(damaged));
}

TEST(RealPolkit, AnAnswerFromAnotherProgramIsNotBelieved)
{
    RARIV_REQUIRE_REAL_POLKIT();
    Checked checked;
    ASSERT_TRUE(checked.sensor.isAvailable());
    // A program of the user answers "authorized" with every serial, over and over, while the check
    // waits; polkit itself says no, a few seconds later.
    QProcess spoof;
    spoof.start(QStringLiteral("/usr/bin/python3"),
        {qEnvironmentVariable("RARIV_POLKIT_SPOOF"), QDBusConnection::systemBus().baseService()});
    ASSERT_TRUE(spoof.waitForStarted());
    QByteArray said;
    ASSERT_TRUE(test::waitFor([&] {
        said += spoof.readAllStandardOutput();
        return said.contains("ready") || spoof.state() != QProcess::Running;
    }, 10000));
    ASSERT_EQ(spoof.state(), QProcess::Running) << spoof.readAllStandardError().toStdString();
    polkit::answer(QStringLiteral("slow-no"));
    std::optional<BiometricError::Reason> reason;
    const auto ask = [&]() -> QCoro::Task<void> {
        try {
            co_await checked.sensor.prompt({}, {});
            reason = BiometricError::Reason::usePassword; // passed: marked so the test fails below
        } catch (const BiometricError& error) {
            reason = error.reason();
        }
    };
    auto asking = ask();
    spoof.write("go\n");
    ASSERT_TRUE(test::waitFor([&reason] { return reason.has_value(); }, 20000));
    spoof.write("stop\n");
    spoof.waitForFinished(10000);
    said += spoof.readAllStandardOutput();
    EXPECT_EQ(*reason, BiometricError::Reason::failed) << "the early answer is not polkit's; said: " << said.toStdString();
    polkit::answer(QStringLiteral("yes"));
}

// ---- stand-ins: fprintd's answers, an open prompt ----

TEST(SystemBus, ACancelEndsTheOpenPrompt)
{
    RARIV_REQUIRE_PRIVATE_SYSTEM_BUS();
    polkit::allow(true);
    polkit::fingers({QStringLiteral("right-index-finger")});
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
    polkit::hold(false);
}

TEST(SystemBus, ChangedFingersRefuseTheKey)
{
    RARIV_REQUIRE_PRIVATE_SYSTEM_BUS();
    polkit::allow(true);
    polkit::hold(false);
    polkit::fingers({QStringLiteral("right-index-finger")});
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

TEST(SystemBus, WithoutPolkitNothingIsAvailable)
{
    RARIV_REQUIRE_PRIVATE_SYSTEM_BUS();
    const QDBusConnection empty
        = QDBusConnection::connectToBus(qEnvironmentVariable("RARIV_EMPTY_BUS_ADDRESS"), QStringLiteral("empty"));
    ASSERT_TRUE(empty.isConnected());
    PolkitBiometrics sensor(empty);
    EXPECT_EQ(test::runTask(sensor.probe()), PolkitBiometrics::Found::noPolkit);
    EXPECT_FALSE(sensor.isAvailable());
    EXPECT_EQ(reasonOf(sensor.prompt({}, {})), BiometricError::Reason::unavailable);
    EXPECT_THROW(test::runTask(sensor.makeKey()), HardwareKeyError);
}
