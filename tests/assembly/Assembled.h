#pragma once
// The install sequence of main(), run once for the whole suite: steps that wrap an earlier step
// must not wrap themselves.
#include "app/launch/AppDelegate.h"
#include "assembly/Assembly.h"
#include "platform/locking/LockWatcher.h"

namespace test {

inline void assembled()
{
    static const bool once = [] {
        Assembly::install();
        return true;
    }();
    (void)once;
}

// The assembled application launched with the steps that reach outside the test (hot keys, the
// bridge, the maker's apps, sign-on, backups, scans, updates) left out, and a lock watcher of its own.
inline AppDelegate* launchedQuietly()
{
    assembled();
    // The quiet steps stand in for this launch only: the installed ones stay for the wiring walk.
    AppDelegate::LaunchSteps& steps = AppDelegate::launchSteps();
    const AppDelegate::LaunchSteps installed = steps;
    for (auto* still : {&steps.installHotKeys, &steps.startBridge, &steps.tellTavio, &steps.startSingleSignOn,
             &steps.startTrashBackup, &steps.startDailyScan, &steps.startUpdater})
        *still = [] {};
    steps.refreshAccountSignIn = []() -> QCoro::Task<void> { co_return; };
    auto* made = new AppDelegate;
    made->setLockWatcher(new MemoryLockWatcher(made));
    made->willFinishLaunching();
    made->didFinishLaunching();
    steps = installed;
    return made;
}

} // namespace test
