/*
 * Drives the lock watchers and records the reasons they give for locking. For the D-Bus watcher,
 * FakeDesktop claims the logind and screensaver names on a second connection and sends their
 * signals, so they travel through the bus as real ones would. Heard connects before start(), and a
 * test waits for sessionResolved before it sends or checks anything, because the session is looked
 * up over the bus.
 */
#include "SessionBus.h"
#include "platform/locking/LockWatcher.h"

#include "WaitFor.h"
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <gtest/gtest.h>

namespace {

// The fake manager answers with this path, so a signal from it counts as ours and one from session
// _9 does not.
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_3");

// Stands in for logind's manager: our process belongs to one known session.
class FakeManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public Q_SLOTS:
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(sessionPath); }
};

// A second connection to the private bus that owns the stand-in names and sends their signals.
class FakeDesktop {
public:
    FakeDesktop()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-desktop")))
    {
        // The object is exported before the names are claimed, so whoever sees the logind name can
        // already call GetSessionByPID.
        m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &m_manager, QDBusConnection::ExportAllSlots);
        for (const char* name : {"org.freedesktop.login1", "org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"})
            m_bus.registerService(QString::fromLatin1(name));
    }
    ~FakeDesktop()
    {
        // Gives the names back, so that a later test on the same bus, such as
        // LockWatcherSkipsAbsentServices, finds them absent.
        for (const char* name : {"org.freedesktop.login1", "org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"})
            m_bus.unregisterService(QString::fromLatin1(name));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
    }

    void send(const QString& path, const QString& interface, const QString& name, const QVariantList& arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }

private:
    QDBusConnection m_bus;
    FakeManager m_manager;
};

// What a watcher said, in order.
struct Heard {
    // The lambdas capture this, so a Heard must not be copied or moved and must outlive any signal
    // its watcher sends.
    explicit Heard(DBusLockWatcher& watcher)
    {
        QObject::connect(&watcher, &LockWatcher::lockRequested, [this](LockReason r) { reasons << r; });
        QObject::connect(&watcher, &DBusLockWatcher::sessionResolved, [this](bool w) { resolved = w; });
    }
    QList<LockReason> reasons;
    // Empty until the watcher reports, which keeps "no answer yet" apart from an answer of false.
    std::optional<bool> resolved;
};

} // namespace

TEST(MemoryLockWatcher, PostedEventsBecomeLockRequests)
{
    MemoryLockWatcher watcher;
    QList<LockReason> heard;
    QObject::connect(&watcher, &LockWatcher::lockRequested, [&](LockReason r) { heard << r; });
    watcher.post(LockReason::screenLocked);
    // No event loop runs between post() and this line, so the request has to be emitted within the
    // call itself.
    EXPECT_EQ(heard, QList<LockReason> {LockReason::screenLocked});
}

TEST(SessionBus, LockWatcherHearsSleepScreenLockAndSessionChanges)
{
    RARIV_REQUIRE_PRIVATE_SESSION();
    FakeDesktop desktop;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // logind lives on the system bus; here both roles are the private session bus.
    DBusLockWatcher watcher(bus, bus);
    Heard heard(watcher);
    watcher.start();
    ASSERT_TRUE(test::waitFor([&] { return heard.resolved.has_value(); }));
    EXPECT_TRUE(*heard.resolved);
    // The comparison includes the order: the session comes last, under the path that the fake
    // manager returned.
    EXPECT_EQ(watcher.watched(),
        (QStringList {QStringLiteral("sleep"), QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("session ") + sessionPath}));

    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    const QString session = QStringLiteral("org.freedesktop.login1.Session");
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    // Waking up, the screensaver ending and the session becoming active again do not lock.
    desktop.send(QStringLiteral("/org/freedesktop/login1"), manager, QStringLiteral("PrepareForSleep"), {false});
    desktop.send(QStringLiteral("/org/freedesktop/login1"), manager, QStringLiteral("PrepareForSleep"), {true});
    desktop.send(QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
        QStringLiteral("ActiveChanged"), {false});
    desktop.send(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("ActiveChanged"), {true});
    desktop.send(sessionPath, session, QStringLiteral("Lock"), {});
    // The arguments are the interface whose properties changed, the changed values and the names
    // of invalidated ones. Only Active turning false is a reason to lock.
    desktop.send(sessionPath, properties, QStringLiteral("PropertiesChanged"),
        {session, QVariantMap {{QStringLiteral("Active"), true}}, QStringList()});
    desktop.send(sessionPath, properties, QStringLiteral("PropertiesChanged"),
        {session, QVariantMap {{QStringLiteral("Active"), false}}, QStringList()});
    // Another session's lock is not ours.
    desktop.send(QStringLiteral("/org/freedesktop/login1/session/_9"), session, QStringLiteral("Lock"), {});

    const QList<LockReason> expected
        = {LockReason::sleep, LockReason::screenLocked, LockReason::sessionLocked, LockReason::sessionInactive};
    // The result is not checked here: if a reason is missing, the comparison below shows which
    // ones did arrive. Eight signals were sent and four should count.
    test::waitFor([&] { return heard.reasons.size() >= expected.size(); });
    test::waitFor([] { return false; }, 200); // anything further would arrive now
    EXPECT_EQ(heard.reasons, expected);
}

TEST(SessionBus, LockWatcherSkipsAbsentServices)
{
    RARIV_REQUIRE_PRIVATE_SESSION();
    QDBusConnection bus = QDBusConnection::sessionBus();
    DBusLockWatcher watcher(bus, bus);
    Heard heard(watcher);
    watcher.start();
    ASSERT_TRUE(test::waitFor([&] { return heard.resolved.has_value(); }));
    // With no FakeDesktop nobody owns the names, yet the watcher must still report, with false, so
    // that whoever waits for it is not left hanging.
    EXPECT_FALSE(*heard.resolved);
    EXPECT_TRUE(watcher.watched().isEmpty());
}

#include "lock_watcher_test.moc"
