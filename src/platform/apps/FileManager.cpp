#include "platform/apps/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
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

namespace {

// Asks the FileManager1 service to show `path` by `method`; xdg-open of `fallback` when the bus
// or the service does not answer.
void ask(const QString& method, const QString& path, const QString& fallback)
{
    if (opener()) {
        opener()(path);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        xdgOpen(fallback);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"), method);
    call << QStringList {QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [fallback](QDBusPendingCallWatcher* done) {
        if (QDBusPendingReply<>(*done).isError())
            xdgOpen(fallback);
        done->deleteLater();
    });
}

} // namespace

void showFolder(const QString& folder)
{
    ask(QStringLiteral("ShowFolders"), folder, folder);
}

void showItem(const QString& file)
{
    ask(QStringLiteral("ShowItems"), file, QFileInfo(file).absolutePath());
}

void setOpenerForTesting(std::function<void(const QString&)> opener)
{
    ::opener() = std::move(opener);
}

} // namespace FileManager
