/*
 * Turns D-Bus signals into lockRequested(), one reason per kind of event. start() subscribes to
 * the sleep and screensaver signals at once, then finds the login session through one or two
 * asynchronous calls and subscribes to that as well. Each subscription that succeeds adds an entry
 * to m_watched, and the slots do no more than filter and emit. Listeners must be connected before
 * start() is called, since sessionResolved() can be emitted before it returns.
 */
#include "platform/locking/LockWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <unistd.h>

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// A name counts only while some process owns it, so a service that D-Bus could start on demand is
// not started by asking. The call waits for the bus to answer.
bool present(QDBusConnection& bus, const QString& name)
{
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(name).value();
}

} // namespace

DBusLockWatcher::DBusLockWatcher(QDBusConnection system, QDBusConnection session, QObject* parent)
    : LockWatcher(parent)
    , m_system(std::move(system))
    , m_session(std::move(session))
{ }

void DBusLockWatcher::start()
{
    // SLOT() is text matched at run time: after renaming a slot or changing its parameters this
    // still compiles but no longer connects.
    if (present(m_system, login1)
        && m_system.connect(
            login1, login1Path, managerInterface, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool))))
        m_watched << QStringLiteral("sleep");

    // Both names are common: desktops that follow freedesktop offer the first, GNOME the second.
    const QList<std::pair<QString, QString>> savers = {
        {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver")},
        {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver")},
    };
    for (const auto& [name, path] : savers) {
        // These services use their name as the interface name too, hence `name` twice. Where both
        // are registered both are connected, so one screen lock can be reported twice.
        if (present(m_session, name)
            && m_session.connect(
                name, path, name, QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActiveChanged(bool))))
            m_watched << name;
    }

    if (present(m_system, login1))
        resolveSession();
    else
        Q_EMIT sessionResolved(false);
}

void DBusLockWatcher::resolveSession()
{
    // Our own session is the one our process belongs to; a process started outside any session
    // (a service, a container) falls back to the session named in its environment.
    auto ask = [this](const QString& method, const QVariant& argument) {
        QDBusMessage call = QDBusMessage::createMethodCall(login1, login1Path, managerInterface, method);
        call << argument;
        return new QDBusPendingCallWatcher(m_system.asyncCall(call), this);
    };
    // The method takes an unsigned 32-bit number while pid_t is signed; without the cast the
    // argument would go out with the wrong D-Bus type.
    auto* byPid = ask(QStringLiteral("GetSessionByPID"), QVariant::fromValue(uint(::getpid())));
    // `ask` is captured by value because the reply arrives after resolveSession() has returned.
    connect(byPid, &QDBusPendingCallWatcher::finished, this, [this, ask](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (!reply.isError()) {
            watchSession(reply.value().path());
            return;
        }
        const QString id = qEnvironmentVariable("XDG_SESSION_ID");
        if (id.isEmpty()) {
            Q_EMIT sessionResolved(false);
            return;
        }
        auto* byId = ask(QStringLiteral("GetSession"), id);
        connect(byId, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w2) {
            w2->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply2 = *w2;
            if (reply2.isError())
                Q_EMIT sessionResolved(false);
            else
                watchSession(reply2.value().path());
        });
    });
}

void DBusLockWatcher::watchSession(const QString& path)
{
    const bool lock
        = m_system.connect(login1, path, sessionInterface, QStringLiteral("Lock"), this, SLOT(sessionLock()));
    const bool active = m_system.connect(login1, path, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"), this, SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    // Either subscription is enough to count as watching; the entry does not tell which of the two
    // succeeded.
    if (lock || active)
        m_watched << QStringLiteral("session ") + path;
    Q_EMIT sessionResolved(lock || active);
}

void DBusLockWatcher::prepareForSleep(bool starting)
{
    // The same signal says "false" on waking; only going to sleep locks.
    if (starting)
        Q_EMIT lockRequested(LockReason::sleep);
}

void DBusLockWatcher::screenSaverActiveChanged(bool active)
{
    if (active)
        Q_EMIT lockRequested(LockReason::screenLocked);
}

void DBusLockWatcher::sessionLock()
{
    Q_EMIT lockRequested(LockReason::sessionLocked);
}

void DBusLockWatcher::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    // logind sends the new value of Active with the change; a session switching back to us (true)
    // does not lock.
    if (interface != sessionInterface)
        return;
    // The map holds only what changed: if that is IdleHint alone, Active is not found and nothing
    // is emitted.
    const auto it = changed.constFind(QStringLiteral("Active"));
    if (it != changed.cend() && !it->toBool())
        Q_EMIT lockRequested(LockReason::sessionInactive);
}
