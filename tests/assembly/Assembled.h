#pragma once
// The install sequence of main(), run once for the whole suite: steps that wrap an earlier step
// must not wrap themselves.
#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "assembly/Assembly.h"
#include "platform/locking/LockWatcher.h"
#include "support/Accounts.h"
#include "support/RunTask.h"
#include "support/TestStore.h"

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

// An account made on the test store for the application to open, as after its own sign-up: the
// application talks to that store, keeps the Secret Key, and the door asks for that account.
inline Signup signedUpForTheApplication(TestStore& store, const QString& email)
{
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString(),
        QStringLiteral("--account-server"), store.url().toString()});
    Signup signup = signUp(store, email, QStringLiteral("correct horse battery"));
    runTask(SecretKeyStore::shared().save(signup.secretKey.bytes().toByteArray(), signup.email));
    VaultSession::setEmail(signup.email);
    return signup;
}

} // namespace test
