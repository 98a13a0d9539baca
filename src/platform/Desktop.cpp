/*
 * Answers two questions about the desktop: one at once from a stat call, the other through a
 * callback fed by an asynchronous property read on the session bus.
 */
#include "platform/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFile>
#include <sys/stat.h>

bool Desktop::isRegularFile(const QString& path)
{
    struct stat info {};
    // A path that is missing or cannot be reached, or a dangling link, fails here and counts as
    // not regular.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode);
}

void Desktop::assistiveOn(std::function<void(bool)> answer)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Without a bus the callback runs before this function returns; otherwise it runs later,
        // from the event loop.
        answer(false);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, 2000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
        [watcher, answer = std::move(answer)] {
            QDBusPendingReply<QDBusVariant> reply = *watcher;
            answer(!reply.isError() && reply.value().variant().toBool());
            // This runs inside the watcher's own signal, so its deletion has to wait for the event
            // loop.
            watcher->deleteLater();
        });
}
