#include "import/ImportLaunch.h"

#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/session/VaultSession.h"
#include "import/daily/DailyScan.h"
#include "import/files/ExportBack.h"
#include "import/sheets/ImportSheet.h"
#include "import/sheets/NotesImportSheet.h"

namespace ImportLaunch {

namespace {

QWidget* mainWindow()
{
    return AppDelegate::shared() ? AppDelegate::shared()->mainWindow() : nullptr;
}

} // namespace

void install()
{
    AppShell::Features& features = AppShell::features();
    features.openImport = [] {
        if (VaultSession::shared().isUnlocked())
            ImportSheet::openOver(mainWindow());
    };
    features.openNotesImport = [] { NotesImportSheet::openOver(mainWindow()); };
    ImportSheet::seams().openNotes = [](QWidget* over) { NotesImportSheet::openOver(over); };
    AppDelegate::launchSteps().startDailyScan = [] { DailyScan::shared().start(); };
    features.exportFor = [](MainMenu::ExportStyle style) {
        ExportBack::run(style == MainMenu::ExportStyle::apple ? VaultImport::Style::apple : VaultImport::Style::google,
            mainWindow(), VaultSession::shared());
    };
}

} // namespace ImportLaunch
