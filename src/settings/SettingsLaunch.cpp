#include "settings/SettingsLaunch.h"

#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/main/MainSeams.h"
#include "app/session/VaultSession.h"
#include "settings/SettingsWindow.h"
#include "settings/SettingsPages.h"
#include "settings/drives/DriveSignIns.h"
#include "sharing/EmergencySheet.h"
#include "sharing/Family.h"

namespace SettingsLaunch {

void install()
{
    SettingsPages::install();
    // The drive sign-ins: the bridge's tokens and sign-in offer, the drives section's slots.
    DriveSignIns::install();
    AppShell::features().openSettings = [] {
        AppDelegate* delegate = AppDelegate::shared();
        if (delegate && VaultSession::shared().isUnlocked())
            SettingsWindow::openOver(delegate->mainWindow());
    };
    mainSeams().settings = [](QWidget* over) { SettingsWindow::openOver(over); };
    mainSeams().plans = [](QWidget* over) { SettingsWindow::openOver(over); };
    // The sharing sheets sit below the settings, which open them directly.
    SettingsWindow::seams().emergency = [](QWidget* over) { EmergencySheet::openOver(over); };
    SettingsPages::seams().family = [](QWidget* over) { FamilySheet::openOver(over); };
}

} // namespace SettingsLaunch
