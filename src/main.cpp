#include "app/account/AccountSignIn.h"
#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/launch/Application.h"
#include "app/session/VaultSession.h"
#include "bridge/BridgeLaunch.h"
#include "fill/FillLaunch.h"
#include "sharing/PhoneLinkSheet.h"
#include "trash/TrashLaunch.h"
#include "update/QuenorUpdate.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

int main(int argc, char** argv)
{
    WelcomeView::makerEmail() = [] { return AccountSignIn::shared().email(); };
    AppShell::installShell();
    TrashLaunch::install();
    BridgeLaunch::install();
    FillLaunch::install();
    QuenorUpdate::plugIn();
    PhoneLinkSheet::install();
    AppDelegate::setMainWindowFactory([] { return std::make_unique<VaultWindowController>(VaultSession::shared()); });
    return Application::run(argc, argv);
}
