#pragma once
// The desktop events that must lock an open vault: the machine going to sleep, the screen being
// locked, and this login session being locked or giving the screen to another session. Each
// watcher reports them as one signal; the session decides what locking means.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

enum class LockReason { sleep, screenLocked, sessionLocked, sessionInactive };

class LockWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void lockRequested(LockReason reason);
};

// Tests and the demo post the events themselves.
class MemoryLockWatcher : public LockWatcher {
    Q_OBJECT
public:
    using LockWatcher::LockWatcher;
    void post(LockReason reason) { Q_EMIT lockRequested(reason); }
};

// Listens on D-Bus: logind on the system bus (PrepareForSleep; this session's Lock signal and its
// Active property) and the screensavers on the session bus (org.freedesktop.ScreenSaver and
// org.gnome.ScreenSaver, ActiveChanged). A service that is not running is simply not watched.
class DBusLockWatcher : public LockWatcher {
    Q_OBJECT
public:
    // `system` is where logind is looked for; tests hand in a private bus with a stand-in.
    DBusLockWatcher(QDBusConnection system, QDBusConnection session, QObject* parent = nullptr);

    // Connects to whatever is present. This session's logind object is looked up asynchronously;
    // sessionResolved() says when that has ended, either way.
    void start();

    // What is being watched now ("sleep", "org.gnome.ScreenSaver", "session <path>"), for a start-up
    // line and tests.
    QStringList watched() const { return m_watched; }

Q_SIGNALS:
    void sessionResolved(bool watching);

private Q_SLOTS:
    void prepareForSleep(bool starting);
    void screenSaverActiveChanged(bool active);
    void sessionLock();
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void resolveSession();
    void watchSession(const QString& path);

    QDBusConnection m_system;
    QDBusConnection m_session;
    QStringList m_watched;
};
