/*
 * Supplies the default actions behind the settings pages and registers the three page builders
 * with the settings window. The defaults are made on the first call of seams() and can be replaced
 * through the reference it returns; slots not set there stay empty.
 */
#include "settings/SettingsPages.h"

#include "bridge/commands/BrowserFamilies.h"
#include "bridge/sheets/ActivityLogSheet.h"
#include "bridge/sheets/QuenorAppsSheet.h"
#include "design/windows/OffScreen.h"
#include "platform/SeamSlots.h"
#include "platform/apps/FileManager.h"
#include "settings/SettingsWindow.h"
#include "settings/SettingsPagesKit.h"

namespace SettingsPages {

namespace {

// Asks the file manager to show the folder selected, without holding up the window for its answer.
void revealInFileManager(const QString& path)
{
    // Off screen there is no one to show a folder to, so no file manager is started.
    if (OffScreen::on())
        return;
    FileManager::showItem(path);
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

// Must run before a SettingsWindow is made: its constructor builds the pages, and an empty slot
// leaves a page with only its title.
void install()
{
    SettingsWindow::Seams& pages = SettingsWindow::seams();
    pages.passwordsPage = passwordsSection;
    pages.codesPage = codesSection;
    pages.appsPage = appsSection;
}

} // namespace SettingsPages

RARIV_INSTALLED(SettingsPages::seams())
