/*
 * Tests how separate parts of the application share settings and tell each other about changes.
 * The settings tests open two stores on one INI file and check that a write or removal through one
 * is seen by the other at once, and that the file stays private to its owner. The notice tests
 * post to observers by name, first inside one object and then over a throwaway D-Bus daemon, and
 * compare everything heard with one expected list, so a missing, extra or misplaced delivery
 * fails.
 */
#include "platform/Notices.h"
#include "platform/SharedSettings.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SettingsStores, IniFileIsReadAfreshEachTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("com.quenor.shared.ini");
    IniSettingsStore ours(path);
    IniSettingsStore theirs(path); // another app with the same domain
    EXPECT_FALSE(ours.contains("language"));
    theirs.setValue("language", "ar");
    EXPECT_EQ(ours.value("language"), "ar");
    theirs.setValue("space.tavio", 320);
    // Converted before comparing, so it does not matter whether the file gives back a number or
    // text.
    EXPECT_EQ(ours.value("space.tavio").toInt(), 320);
    ours.setValue("languages", QStringList {"ar", "en"});
    EXPECT_EQ(theirs.value("languages").toStringList(), QStringList({"ar", "en"}));
    theirs.remove("language");
    EXPECT_FALSE(ours.contains("language"));

    // Volatile values never reach the file or value().
    ours.setVolatileValue("rightToLeft", true);
    // Kept by the one store object only: a second store on the same path does not see it either.
    EXPECT_FALSE(ours.contains("rightToLeft"));
    EXPECT_FALSE(theirs.volatileValue("rightToLeft").isValid());
}

TEST(SettingsStores, DomainsLiveUnderTheConfigFolder)
{
    // Test mode moves Qt's standard locations to a separate place, so the real configuration is
    // not touched; it holds for the whole process and is switched back at the end.
    QStandardPaths::setTestModeEnabled(true);
    const QString path = SharedSettings::pathFor("com.quenor.shared");
    EXPECT_TRUE(path.endsWith("/Quenor/com.quenor.shared.ini")) << qPrintable(path);
    EXPECT_TRUE(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));

    // The file holds the e-mail address and the device id: the folder and the file are the owner's.
    const auto store = SharedSettings::domain("com.quenor.shared");
    ASSERT_TRUE(store);
    store->setValue("email", "someone@example.com");
    // Qt's permission flags are hex digits for owner, user, group and other. The mask drops the
    // owner digit, so 0x0700 means full access for the user and none for group or other.
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x0777, QFileDevice::Permissions(0x0700));
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0777, QFileDevice::Permissions(0x0600));
    store->clear();
    QStandardPaths::setTestModeEnabled(false);
}

TEST(Notices, InProcessDeliveryAndCancelling)
{
    InProcessNoticeCenter center;
    QStringList heard;
    NoticeObservation a = center.observe(
        "com.quenor.languageChanged", [&](const std::optional<QString>& o) { heard << "a:" + o.value_or("-"); });
    {
        // This observation lasts only until the block ends, which is why "b" hears the first
        // notice and not the later one.
        NoticeObservation b = center.observe(
            "com.quenor.languageChanged", [&](const std::optional<QString>& o) { heard << "b:" + o.value_or("-"); });
        center.post("com.quenor.languageChanged", QString("ar"));
        center.post("com.quenor.spaceChanged", QString("x"));
    }
    // A notice without an object arrives as nullopt, written here as "-".
    center.post("com.quenor.languageChanged");
    a.cancel();
    center.post("com.quenor.languageChanged", QString("en"));
    EXPECT_EQ(heard, QStringList({"a:ar", "b:ar", "a:-"}));
}

// Starts a private session bus; none when dbus-daemon is not installed.
struct PrivateBus {
    // An empty address is the sign that the bus did not start, and the test using it then skips
    // itself.
    QProcess daemon;
    QString address;

    PrivateBus()
    {
        // Without forking, the daemon stays our own child, so killing it in the destructor ends
        // the bus; descriptor 1 is the output that readLine reads the address from.
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
            return;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon.kill();
        daemon.waitForFinished(3000);
    }
};

TEST(Notices, TravelBetweenProcessesOnTheSessionBus)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon could not start a session bus";
    // Two connection names give two separate connections, so a notice has to pass through the
    // daemon although both ends are in this process.
    DBusNoticeCenter sender(QDBusConnection::connectToBus(bus.address, "rariv-sender"));
    DBusNoticeCenter receiver(QDBusConnection::connectToBus(bus.address, "rariv-receiver"));
    ASSERT_TRUE(sender.isConnected());
    ASSERT_TRUE(receiver.isConnected());

    QStringList heard;
    NoticeObservation watch = receiver.observe(
        "com.quenor.languageChanged", [&](const std::optional<QString>& o) { heard << o.value_or("<none>"); });
    NoticeObservation other
        = receiver.observe("com.quenor.spaceChanged", [&](const std::optional<QString>&) { heard << "wrong"; });
    // The match rule is in place once the bus has answered a round trip.
    QDBusConnection::connectToBus(bus.address, "rariv-receiver").interface()->serviceOwner("org.freedesktop.DBus");
    sender.post("com.quenor.languageChanged", QString("ar"));
    sender.post("com.quenor.languageChanged");
    QElapsedTimer timer;
    timer.start();
    // Deliveries arrive through the event loop, so it is run by hand until both are in or five
    // seconds have passed.
    while (heard.size() < 2 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(heard, QStringList({"ar", "<none>"}));
    QDBusConnection::disconnectFromBus("rariv-sender");
    QDBusConnection::disconnectFromBus("rariv-receiver");
}

} // namespace
