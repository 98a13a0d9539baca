/*
 * Asks the session bus afresh on each call and waits for the answer; a failed query counts as not
 * running.
 */
#include "platform/apps/RunningApps.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace RunningApps {

bool isRunning(const QString& appID)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("com.quenor.") + appID).value();
}

} // namespace RunningApps
