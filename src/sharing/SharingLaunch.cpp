#include "sharing/SharingLaunch.h"

#include "app/launch/AppLinksHost.h"
#include "app/main/MainSeams.h"
#include "design/display/DigitTiles.h"
#include "detail/DetailSeams.h"
#include "sharing/Family.h"
#include "sharing/LinkPanel.h"
#include "sharing/LinkSheet.h"
#include "sharing/OncePanel.h"
#include "sharing/PhoneLinkSheet.h"
#include "sharing/ProjectsSheet.h"
#include "sharing/RequestSheets.h"
#include "sharing/SharingParts.h"

namespace SharingLaunch {

void install()
{
    DetailSeams& detail = detailSeams();
    // The pane's rows send their sheets and toasts over the main window.
    detail.onceRows = [](const OnceShare& share) { return OncePanel::rows(share, SharingParts::mainWindow()); };
    detail.requestRows = [](const VaultRequest& request, bool mine) {
        return RequestPanel::rows(request, mine, SharingParts::mainWindow());
    };
    detail.linkRows = [](const SentLink& link) { return LinkPanel::rows(link, SharingParts::mainWindow()); };
    detail.digitsSuit = [](const QString& value) { return DigitTiles::suits(value); };
    detail.digitTiles = [](const QString& value, qreal size) -> QWidget* { return new DigitTiles(value, size); };
    detail.familyEmails = [] { return Family::emails(); };
    detail.setFamily = [](VaultEntry entry, bool on) { return Family::set(std::move(entry), on); };
    // The share sheet's "One-time link" (and the pane's) opens the sheet that makes the link.
    detail.linkSheet = [](const VaultEntry& entry, QWidget* over) { LinkSheet::present(entry, over); };

    AppShell::Features& features = AppShell::features();
    features.ask = [] { AskSheet::present(SharingParts::mainWindow()); };
    features.openRequest = [](const QUrl& link) { RequestLink::handle(link, SharingParts::mainWindow()); };
    PhoneLinkSheet::install();

    MainSeams& main = mainSeams();
    main.familyEmails = [] { return Family::emails(); };
    main.sortProjects = [](QWidget* over) { ProjectsSheet::openOver(over); };
    main.askSomeone = [](QWidget* over) { AskSheet::present(over); };
}

} // namespace SharingLaunch
