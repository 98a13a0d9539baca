#include "bridge/BridgeLaunch.h"

#include "app/AppDelegate.h"
#include "app/VaultSession.h"
#include "bridge/log/OstrimAccess.h"
#include "platform/Paths.h"

namespace BridgeLaunch {

LocalBridge::Hooks appHooks()
{
    LocalBridge::Hooks hooks;
    hooks.unlocked = [] { return VaultSession::shared().isUnlocked(); };
    hooks.entries = [] { return VaultSession::shared().snapshot().entries; };
    hooks.account = [] { return VaultSession::shared().account(); };
    hooks.touched = [] { VaultSession::shared().touched(); };
    hooks.refresh = [] { return VaultSession::shared().refresh(); };
    hooks.drives = std::make_shared<NoDrives>();
    hooks.ask = [](AskPanel::Question question) -> QCoro::Task<BridgeGate::Choice> {
        AppDelegate* delegate = AppDelegate::shared();
        if (delegate)
            delegate->showMain();
        co_return co_await AskPanel::ask(std::move(question), delegate ? delegate->mainWindow() : nullptr);
    };
    return hooks;
}

QCoro::Task<void> start()
{
    LibsecretStore secrets;
    OstrimAccess::setLog(co_await OstrimAccess::openLog(secrets, Paths::dataFolder()));
    LocalBridge& bridge = LocalBridge::shared();
    // Hooks are set before the first connection can arrive.
    bridge.setHooks(appHooks());
    bridge.start();
}

void install()
{
    AppDelegate::launchSteps().startBridge = [] {
        auto task = start();
        Q_UNUSED(task);
    };
}

} // namespace BridgeLaunch
