#pragma once
// The bridge fixture with a real vault behind it: Ada's account on the real test store, opened in a
// session of the test's own, whose entries and lock state the bridge reads.
#include "BridgeFixture.h"

#include "app/session/VaultSession.h"
#include "core/account/VaultSpace.h"
#include "design/messages/QNAlert.h"
#include "design/windows/OffScreen.h"
#include "platform/locking/IdleClock.h"
#include "support/Accounts.h"

namespace bridgetest {

class SessionBridgeTest : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        accounts = std::make_unique<test::TestStore>();
        ada.emplace(test::signUp(*accounts, QStringLiteral("ada@example.org"), QStringLiteral("first light 42!")));
        VaultSession::Hooks sessionHooks;
        sessionHooks.clock = clock;
        sessionHooks.idle = std::make_shared<MemoryIdleClock>();
        session = std::make_unique<VaultSession>(sessionHooks);
        session->open(ada->account);
        LocalBridge::Hooks hooks = bridge->hooks();
        hooks.unlocked = [this] { return session->isUnlocked(); };
        hooks.entries = [this] { return session->snapshot().entries; };
        bridge->setHooks(hooks);
    }

    void TearDown() override
    {
        // A refresh ends by checking this computer in, a task that may outlive the test: the
        // session it belongs to stays, locked, until the process ends.
        session->lock();
        static std::vector<std::unique_ptr<VaultSession>> done;
        done.push_back(std::move(session));
        BridgeTest::TearDown();
    }

    // Saves a record in the person's own space and reloads the session.
    VaultEntry save(const VaultRecord& record)
    {
        const VaultSpace space = test::runTask(session->space());
        VaultEntry saved = test::runTask(space.save(record));
        test::runTask(session->refresh());
        return saved;
    }

    // A request that may wait for the person: started now, answered while the test plays along.
    std::unique_ptr<Client> start(const QString& command, const QStringList& args, std::optional<QString> via = {})
    {
        return std::make_unique<Client>(socket, QList<QByteArray> {request(command, args, via)});
    }
    Json finish(Client& client)
    {
        EXPECT_TRUE(test::waitFor([&] { return client.done(); }, 20000));
        return client.json();
    }
    // The alert waiting for an answer, built off screen (an answered one goes away).
    QNAlertDialog* waitingAlert()
    {
        auto waiting = [] {
            auto* shown = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet());
            return shown && !shown->isAnswered() ? shown : nullptr;
        };
        test::waitFor([&] { return waiting() != nullptr; }, 20000);
        return waiting();
    }

    std::unique_ptr<test::TestStore> accounts;
    std::optional<test::Signup> ada;
    std::unique_ptr<VaultSession> session;
};

} // namespace bridgetest
