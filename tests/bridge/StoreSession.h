#pragma once
// A session open on the real test store for a new account, and the browser hooks that read and
// write through it. Settings are the test run's own, cleared first.
#include "app/launch/AppConfig.h"
#include "app/session/SessionServer.h"
#include "app/session/VaultSession.h"
#include "bridge/commands/BrowserFamilies.h"
#include "core/account/VaultSpace.h"
#include "platform/locking/IdleClock.h"
#include "support/Accounts.h"

#include <memory>

namespace bridgetest {

struct StoreSession {
    explicit StoreSession(const QString& email)
    {
        AppConfig::setArgumentsForTesting(QStringList());
        AppConfig::resetDefaultsForTesting();
        VaultSession::Hooks hooks;
        hooks.idle = std::make_shared<MemoryIdleClock>();
        hooks.server = std::make_shared<LiveSessionServer>();
        session = std::make_unique<VaultSession>(hooks);
        session->open(test::signUp(teststore, email, QStringLiteral("long enough pw")).account);
        test::runTask(session->refresh());
    }
    ~StoreSession()
    {
        session->lock();
        AppConfig::setArgumentsForTesting(std::nullopt);
    }

    // Open while `open` says so and the session is; entries, the vault space and refresh of the session.
    void fill(BrowserHooks& browser, const bool& open)
    {
        VaultSession* s = session.get();
        browser.unlocked = [s, &open] { return open && s->isUnlocked(); };
        browser.entries = [s] { return s->snapshot().entries; };
        browser.vaultSpace = [s] { return s->space(QStringLiteral("vault")); };
        browser.refresh = [s] { return s->refresh(); };
    }

    test::TestStore teststore;
    std::unique_ptr<VaultSession> session;
};

} // namespace bridgetest
