#include "app/AccountSignIn.h"
#include "app/AppDelegate.h"
#include "app/AppLinksHost.h"
#include "app/Application.h"
#include "app/VaultSession.h"
#include "sharing/PhoneLinkSheet.h"
#include "trash/TrashLaunch.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

int main(int argc, char** argv)
{
    WelcomeView::makerEmail() = [] { return AccountSignIn::shared().email(); };
    AppShell::installShell();
    TrashLaunch::install();
    PhoneLinkSheet::install();
    AppDelegate::setMainWindowFactory([] { return std::make_unique<VaultWindowController>(VaultSession::shared()); });
    return Application::run(argc, argv);
}
