#pragma once
// A real account on the real test store for the fill suites, signed up once per run, with one
// login for the mail site and two for the shop.
#include "FillDesk.h"

#include "app/session/VaultSession.h"
#include "platform/locking/IdleClock.h"
#include "support/Accounts.h"

namespace test {

// One account, signed up once, with one login for the mail site and two for the shop.
struct Account {
    TestStore store;
    Signup signup = signUp(store, QStringLiteral("unlock-here@example.org"), QStringLiteral("correct horse battery"));

    Account()
    {
        VaultSession::Hooks hooks;
        hooks.idle = std::make_shared<MemoryIdleClock>();
        VaultSession session(hooks);
        session.open(signup.account);
        const VaultSpace space = runTask(session.space());
        for (const auto& [title, user, site] : {std::tuple {"Mail", "ann", "mail.example.com"},
                 std::tuple {"Shop A", "bea", "shop.example.org"}, std::tuple {"Shop B", "cy", "shop.example.org"}})
            runTask(space.save(login(QString::fromLatin1(title), QString::fromLatin1(user), QStringLiteral("pw!"),
                QString::fromLatin1(site))
                                   .record));
        session.lock();
    }
    static Account& shared()
    {
        static Account account;
        return account;
    }
};

// A session of its own over the account, open.
struct OpenSession {
    Account& account = Account::shared();
    VaultSession session {[] {
        VaultSession::Hooks hooks;
        hooks.idle = std::make_shared<MemoryIdleClock>();
        return hooks;
    }()};
    OpenSession()
    {
        session.open(account.signup.account);
        runTask(session.refresh());
    }
    ~OpenSession() { session.lock(); }
};

} // namespace test
