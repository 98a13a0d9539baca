#include "platform/apps/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QUrl>

namespace {

std::function<void(const QString&)>& opener()
{
    static std::function<void(const QString&)> replaced;
    return replaced;
}

void xdgOpen(const QString& folder)
{
    // An argument, never a shell line: the path reaches xdg-open as it is.
    QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

} // namespace

namespace FileManager {

void showFolder(const QString& folder)
{
    if (opener()) {
        opener()(folder);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        xdgOpen(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowFolders"));
    call << QStringList {QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* done) {
        if (QDBusPendingReply<>(*done).isError())
            xdgOpen(folder);
        done->deleteLater();
    });
}

void setOpenerForTesting(std::function<void(const QString&)> opener)
{
    ::opener() = std::move(opener);
}

} // namespace FileManager
