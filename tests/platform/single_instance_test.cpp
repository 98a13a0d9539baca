/*
 * Tests that one application instance at a time owns a run folder, and what a later start does
 * about it. A claim that returns true has taken the folder; one that returns false has passed its
 * link to the owner, which reports it through the activated signal. The tests set up an owner that
 * is alive, ended, crashed or about to leave, as well as a peer that connects and says nothing.
 * Claims and waits run the event loop, which lets both sides of the socket work in one process.
 */
#include "platform/instance/Relaunch.h"
#include "platform/instance/SingleInstance.h"
#include "support/RunTask.h"

#include "WaitFor.h"
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// A path that cannot be examined gives 0, which matches neither expected mode. The mask keeps the
// set-id and sticky bits, so those would fail the comparison too.
unsigned mode(const QString& path)
{
    struct stat info { };
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

TEST(SingleInstance, SecondStartHandsItsLinkToTheFirst)
{
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("run"));
    SingleInstance first(folder);
    ASSERT_TRUE(test::runTask(first.claim(std::nullopt)));
    QList<std::optional<QString>> heard;
    QObject::connect(&first, &SingleInstance::activated, [&](const std::optional<QString>& link) { heard << link; });

    // Only our own user may reach the socket.
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(first.socketPath()), 0600u);

    const std::optional<QString> cases[] = {
        QStringLiteral("quenor-vault://search?q=bank"), std::nullopt, QStringLiteral("https://example.org/not-ours")};
    // A link of another scheme still activates the first instance, but arrives as no link at all.
    const std::optional<QString> expected[]
        = {QStringLiteral("quenor-vault://search?q=bank"), std::nullopt, std::nullopt};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        SingleInstance second(folder);
        EXPECT_FALSE(test::runTask(second.claim(cases[i])));
        // The signal may come after the claim has returned. Round i waits for entry i, so round 0
        // needs one entry and round 2 needs three.
        ASSERT_TRUE(test::waitFor([&] { return heard.size() > i; }));
        EXPECT_EQ(heard.at(i), expected[i]);
    }
}

TEST(SingleInstance, TakesOverAfterTheFirstHasEnded)
{
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("run"));
    {
        // The inner block destroys the first instance, so the next claim meets a folder that was
        // given up in the ordinary way.
        SingleInstance first(folder);
        ASSERT_TRUE(test::runTask(first.claim(std::nullopt)));
    }
    SingleInstance next(folder);
    EXPECT_TRUE(test::runTask(next.claim(std::nullopt)));
}

TEST(SingleInstance, TakesOverFromOneThatCrashed)
{
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // What a killed instance leaves: its lock naming a process that is gone, and its socket file.
    QFile lock(QDir(folder).filePath(QStringLiteral("instance.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The lines are process number, application name and host name. The host has to be this one,
    // since a process number can only be looked up on its own machine.
    lock.write("2147483646\nquenor-rariv\n" + QHostInfo::localHostName().toUtf8() + "\n");
    lock.close();
    QFile socket(QDir(folder).filePath(QStringLiteral("instance.sock")));
    // An ordinary empty file sits where the new socket has to go, with nobody listening behind it.
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    SingleInstance next(folder);
    EXPECT_TRUE(test::runTask(next.claim(std::nullopt)));
}

TEST(SingleInstance, SilentPeerIsDropped)
{
    QTemporaryDir base;
    SingleInstance first(base.filePath(QStringLiteral("run")));
    ASSERT_TRUE(test::runTask(first.claim(std::nullopt)));
    QList<std::optional<QString>> heard;
    QObject::connect(&first, &SingleInstance::activated, [&](const std::optional<QString>& link) { heard << link; });
    QLocalSocket idle;
    idle.connectToServer(first.socketPath());
    // Makes sure the connection was really up, so that being unconnected later means it was
    // dropped.
    ASSERT_TRUE(idle.waitForConnected(2000));
    EXPECT_TRUE(test::waitFor([&] { return idle.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(heard.isEmpty());
}

TEST(SingleInstance, LinkFromArguments)
{
    EXPECT_EQ(SingleInstance::linkFromArguments({QStringLiteral("--demo"), QStringLiteral("quenor-vault://lock")}),
        QStringLiteral("quenor-vault://lock"));
    // The scheme is matched without regard to case and needs no slashes, and the link is returned
    // as it was typed.
    EXPECT_EQ(SingleInstance::linkFromArguments({QStringLiteral("QUENOR-VAULT:generate")}),
        QStringLiteral("QUENOR-VAULT:generate"));
    EXPECT_EQ(
        SingleInstance::linkFromArguments({QStringLiteral("--server"), QStringLiteral("https://x.org")}), std::nullopt);
}

TEST(SingleInstance, RelaunchWaitsForTheInstanceItFollows)
{
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("run"));
    // Held by pointer so that the timer below can destroy it while the new claim is still waiting.
    auto first = std::make_unique<SingleInstance>(folder);
    ASSERT_TRUE(test::runTask(first->claim(std::nullopt)));
    QList<std::optional<QString>> heard;
    QObject::connect(
        first.get(), &SingleInstance::activated, [&](const std::optional<QString>& link) { heard << link; });

    // The first is on its way out: it still holds the slot for a moment after the new one starts.
    QTimer::singleShot(400, [&first] { first.reset(); });
    // Has to be set before the claim: an ordinary second start would hand over its link and return
    // false.
    qputenv(Relaunch::afterVariable, "1");
    SingleInstance next(folder);
    // The claim runs the event loop, which is what lets the timer fire and free the slot.
    EXPECT_TRUE(test::runTask(next.claim(std::nullopt)));
    EXPECT_FALSE(first);
    // The old instance heard nothing, so the new one waited for the slot and did not activate it.
    EXPECT_TRUE(heard.isEmpty());
    // Read once: what it starts later does not inherit it.
    EXPECT_FALSE(qEnvironmentVariableIsSet(Relaunch::afterVariable));
}
