/*
 * Connects the import, export and daily scan features to the slots through which the app shell,
 * the settings and the main view start them. install() only stores functions and calls
 * KeysSheet::install(); sheets open and scans start when a slot is called. App shell features open
 * over the main window, while the main view's slots pass on the widget their caller gives.
 */
#include "import/ImportLaunch.h"

#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/main/MainSeams.h"
#include "app/session/VaultSession.h"
#include "detail/Logo.h"
#include "import/KeysSheet.h"
#include "import/daily/DailyScan.h"
#include "import/files/ExportBack.h"
#include "import/sheets/ImportSheet.h"
#include "import/sheets/NextSteps.h"
#include "import/sheets/NotesImportSheet.h"
#include "settings/SettingsPages.h"

namespace ImportLaunch {

namespace {

// Looked up at each call, not once in install(), so the sheets get the window of that moment. Null
// when there is no AppDelegate yet.
QWidget* mainWindow()
{
    return AppDelegate::shared() ? AppDelegate::shared()->mainWindow() : nullptr;
}

} // namespace

void install()
{
    AppShell::Features& features = AppShell::features();
    features.openImport = [] {
        // Asked when the command is used, so a locked vault makes it do nothing.
        if (VaultSession::shared().isUnlocked())
            ImportSheet::openOver(mainWindow());
    };
    features.openNotesImport = [](bool scan) { NotesImportSheet::openOver(mainWindow(), scan); };
    ImportSheet::seams().openNotes = [](QWidget* over) { NotesImportSheet::openOver(over); };
    AppDelegate::launchSteps().startDailyScan = [] { DailyScan::shared().start(); };
    SettingsPages::seams().startDailyScan = [] { DailyScan::shared().start(); };
    // Every style other than apple is exported as google, so a new ExportStyle value needs its own
    // case here.
    features.exportFor = [](MainMenu::ExportStyle style) {
        ExportBack::run(style == MainMenu::ExportStyle::apple ? VaultImport::Style::apple : VaultImport::Style::google,
            mainWindow(), VaultSession::shared());
    };

    KeysSheet::install();
    MainSeams& main = mainSeams();
    main.bringIn = [](QWidget* over) { ImportSheet::openOver(over); };
    main.bringInKeys = [](QWidget* over) { KeysSheet::openOver(over); };
    main.bringInNotes = [](QWidget* over) { NotesImportSheet::openOver(over); };
    main.scanComputer = [](QWidget* over) { NotesImportSheet::openOver(over, true); };
    // The sheets show the brands of the services and apps they bring in from.
    KeysSheet::seams().serviceLogo
        = [](const QString& provider, int side) -> std::optional<QPixmap> { return Logo::service(provider, side); };
    ImportSheet::seams().sourceLogo
        = [](ImportSheet::Source source, int side) -> std::optional<QPixmap> { return Logo::source(source, side); };
    // Sorting into projects is offered only where the main view has the sheet for it.
    NextSteps::seams().canSortProjects = [] { return bool(mainSeams().sortProjects); };
}

} // namespace ImportLaunch
