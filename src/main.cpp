#include "app/account/AccountSignIn.h"
#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/launch/Application.h"
#include "app/session/VaultSession.h"
#include "bridge/BridgeLaunch.h"
#include "settings/PlansSheet.h"
#include "settings/SettingsLaunch.h"
#include "sharing/PhoneLinkSheet.h"
#include "trash/TrashLaunch.h"
#include "update/QuenorUpdate.h"
#include "window/EmergencyKit.h"
#include "window/MainSeams.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

int main(int argc, char** argv)
{
    WelcomeView::makerEmail() = [] { return AccountSignIn::shared().email(); };
    AppShell::installShell();
    TrashLaunch::install();
    BridgeLaunch::install();
    QuenorUpdate::plugIn();
    PhoneLinkSheet::install();
    SettingsLaunch::install();
    PlansSheet::seams().saveKit
        = [](const QString& email, const SecretKey& key, QWidget* over) { EmergencyKit::save(email, key, over); };
    mainSeams().settings = [](QWidget* over) { PlansSheet::openOver(over); };
    mainSeams().plans = [](QWidget* over) { PlansSheet::openOver(over); };
    AppDelegate::setMainWindowFactory([] { return std::make_unique<VaultWindowController>(VaultSession::shared()); });
    return Application::run(argc, argv);
}
