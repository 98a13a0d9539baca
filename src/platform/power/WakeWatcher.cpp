/*
 * Subscribes to logind's sleep signal and emits woke only when its argument is false, since logind
 * also sends it, with true, before sleep.
 */
#include "platform/power/WakeWatcher.h"

WakeWatcher::WakeWatcher(QDBusConnection system, QObject* parent)
    : QObject(parent)
{
    if (system.isConnected()) {
        system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
            SLOT(prepareForSleep(bool)));
    }
}

void WakeWatcher::prepareForSleep(bool starting)
{
    if (!starting)
        Q_EMIT woke();
}
