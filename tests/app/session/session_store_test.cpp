// The session against the real test store: a refresh through the live server and sync ticks that
// load only when the server reports a change.
#include "SessionFixture.h"

using namespace sessiontest;
using test::runTask;

namespace {

class CountingServer : public LiveSessionServer {
public:
    int listings = 0;
    QCoro::Task<QList<VaultEntry>> everything(Account account) override
    {
        ++listings;
        co_return co_await LiveSessionServer::everything(account);
    }
};

VaultRecord note(const QString& title)
{
    return VaultRecord(VaultRecord::Kind::note, title, std::nullopt, QStringLiteral("body"), std::nullopt);
}

} // namespace

TEST(SessionStore, RefreshAndSyncAgainstTheStore)
{
    QStandardPaths::setTestModeEnabled(true);
    AppConfig::setArgumentsForTesting(QStringList());
    AppConfig::resetDefaultsForTesting();
    test::TestStore store;
    const Account account = signUp(store, QStringLiteral("sync@example.org"));

    auto server = std::make_shared<CountingServer>();
    VaultSession::Hooks hooks;
    hooks.idle = std::make_shared<MemoryIdleClock>();
    hooks.server = server;
    VaultSession session(hooks);
    session.open(account);

    // The first refresh makes the vault space; then an item saved into it shows after the next.
    runTask(session.refresh());
    EXPECT_TRUE(session.snapshot().entries.isEmpty());
    EXPECT_TRUE(session.syncedUpTo());
    EXPECT_TRUE(session.snapshot().usage);
    const VaultSpace space = runTask(session.space());
    runTask(space.save(note(QStringLiteral("First"))));
    runTask(session.refresh());
    ASSERT_EQ(session.snapshot().entries.size(), 1);
    EXPECT_EQ(session.snapshot().entries[0].record.title, QStringLiteral("First"));
    EXPECT_FALSE(session.snapshot().travelling);
    EXPECT_EQ(server->listings, 2);

    // Nothing changed since the cursor: no listing.
    runTask(session.syncTick());
    EXPECT_EQ(server->listings, 2);

    // A change made elsewhere (another sign-in of the same account) is seen by the next tick.
    const VaultSpace elsewhere = runTask(account->space(QStringLiteral("vault")));
    runTask(elsewhere.save(note(QStringLiteral("Second"))));
    runTask(session.syncTick());
    EXPECT_EQ(server->listings, 3);
    EXPECT_EQ(session.snapshot().entries.size(), 2);

    session.lock();
    AppConfig::setArgumentsForTesting(std::nullopt);
}
