#include "settings/SettingsPages.h"

#include "bridge/commands/BrowserFamilies.h"
#include "bridge/sheets/ActivityLogSheet.h"
#include "bridge/sheets/QuenorAppsSheet.h"
#include "design/OffScreen.h"
#include "settings/PlansSheet.h"
#include "settings/SettingsPagesKit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QUrl>

namespace SettingsPages {

namespace {

// Asks the file manager to show the folder selected; without one that answers, opens the folder.
void revealInFileManager(const QString& path)
{
    if (OffScreen::on())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList {QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

} // namespace

Seams& seams()
{
    static Seams seams = [] {
        Seams made;
        made.passwordSaving = [] { return BrowserFamilies::installed(); };
        made.reveal = revealInFileManager;
        made.activity = [](QWidget* over) { ActivityLogSheet::openOver(over); };
        made.quenorApps = [](QWidget* over) { QuenorAppsSheet::openOver(over); };
        made.qvPath = ToolLinks::installedQv;
        return made;
    }();
    return seams;
}

void install()
{
    PlansSheet::Seams& pages = PlansSheet::seams();
    pages.passwordsPage = passwordsSection;
    pages.codesPage = codesSection;
    pages.appsPage = appsSection;
}

} // namespace SettingsPages
