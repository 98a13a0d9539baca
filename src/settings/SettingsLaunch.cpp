#include "settings/SettingsLaunch.h"

#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/session/VaultSession.h"
#include "settings/PlansSheet.h"
#include "settings/SettingsPages.h"

namespace SettingsLaunch {

void install()
{
    SettingsPages::install();
    AppShell::features().openSettings = [] {
        AppDelegate* delegate = AppDelegate::shared();
        if (delegate && VaultSession::shared().isUnlocked())
            PlansSheet::openOver(delegate->mainWindow());
    };
}

} // namespace SettingsLaunch
