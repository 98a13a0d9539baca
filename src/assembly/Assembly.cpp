#include "assembly/Assembly.h"

#include "app/launch/AppLinksHost.h"
#include "bridge/BridgeLaunch.h"
#include "demo/DemoLaunch.h"
#include "detail/DetailLaunch.h"
#include "fill/FillLaunch.h"
#include "healthviews/HealthViewsLaunch.h"
#include "import/ImportLaunch.h"
#include "settings/SettingsLaunch.h"
#include "sharing/SharingLaunch.h"
#include "siblings/SiblingsLaunch.h"
#include "trash/TrashLaunch.h"
#include "update/QuenorUpdate.h"
#include "wallet/WalletLaunch.h"
#include "window/WindowLaunch.h"

namespace Assembly {

void install()
{
    // Lower folders first: a step that wraps an earlier step of the launch finds it in place.
    AppShell::installShell();
    FillLaunch::install();
    DetailLaunch::install();
    ImportLaunch::install();
    HealthViewsLaunch::install();
    TrashLaunch::install();
    SharingLaunch::install();
    BridgeLaunch::install();
    QuenorUpdate::plugIn();
    SettingsLaunch::install();
    SiblingsLaunch::install();
    WindowLaunch::install();
    WalletLaunch::install();
    DemoLaunch::install();
}

} // namespace Assembly
