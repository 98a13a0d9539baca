/*
 * Turns the session bus's notices about one service name into calls of a single callback; only
 * changes are reported, so an app already running at the start causes no call.
 */
#include "platform/apps/AppWatch.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

AppWatch::AppWatch(const QString& appID, std::function<void(bool running)> changed, QObject* parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_watcher = new QDBusServiceWatcher(QStringLiteral("com.quenor.") + appID, bus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    // Using this object as context ends the callbacks when it is destroyed.
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [changed](const QString&) { changed(true); });
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [changed](const QString&) { changed(false); });
}
