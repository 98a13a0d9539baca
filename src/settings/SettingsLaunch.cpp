#include "settings/SettingsLaunch.h"

#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/main/MainSeams.h"
#include "app/session/VaultSession.h"
#include "settings/PlansSheet.h"
#include "settings/SettingsPages.h"
#include "sharing/EmergencySheet.h"
#include "sharing/Family.h"

namespace SettingsLaunch {

void install()
{
    SettingsPages::install();
    AppShell::features().openSettings = [] {
        AppDelegate* delegate = AppDelegate::shared();
        if (delegate && VaultSession::shared().isUnlocked())
            PlansSheet::openOver(delegate->mainWindow());
    };
    mainSeams().settings = [](QWidget* over) { PlansSheet::openOver(over); };
    mainSeams().plans = [](QWidget* over) { PlansSheet::openOver(over); };
    // The sharing sheets sit below the settings, which open them directly.
    PlansSheet::seams().emergency = [](QWidget* over) { EmergencySheet::openOver(over); };
    SettingsPages::seams().family = [](QWidget* over) { FamilySheet::openOver(over); };
}

} // namespace SettingsLaunch
