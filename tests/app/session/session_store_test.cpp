// The session against the real test store: a refresh through the live server and sync ticks that
// load only when the server reports a change.
#include "SessionFixture.h"

using namespace sessiontest;
using test::runTask;

namespace {

// Counts the full listings while still passing them on to the live server. That tells a tick that
// loaded from one that only asked whether anything had changed.
class CountingServer : public LiveSessionServer {
public:
    int listings = 0;
    QCoro::Task<QList<VaultEntry>> everything(Account account) override
    {
        // Counted before the wait, so a listing that fails is counted as well.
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
    // One listing for each of the two refreshes above; the ticks below are measured from this 2.
    EXPECT_EQ(server->listings, 2);

    // Nothing changed since the cursor: no listing.
    runTask(session.syncTick());
    EXPECT_EQ(server->listings, 2);

    // A change made elsewhere (another sign-in of the same account) is seen by the next tick.
    const VaultSpace elsewhere = runTask(account->space(QStringLiteral("vault")));
    runTask(elsewhere.save(note(QStringLiteral("Second"))));
    // The second item was saved after the last tick moved on from the empty answer, so this one
    // hears of a change and goes on to a refresh: the third listing, now with both items.
    runTask(session.syncTick());
    EXPECT_EQ(server->listings, 3);
    EXPECT_EQ(session.snapshot().entries.size(), 2);

    session.lock();
    // The argument override is static and outlasts the test, so it is put back for tests that run
    // later in the same program.
    AppConfig::setArgumentsForTesting(std::nullopt);
}

TEST(SessionStore, LoadsTrustsLinksAndRequestsThroughTheAccount)
{
    QStandardPaths::setTestModeEnabled(true);
    AppConfig::setArgumentsForTesting(QStringList());
    AppConfig::resetDefaultsForTesting();
    test::TestStore store;
    // Two accounts act on each other so that each list is filled from the proper side. Ada trusts
    // Bob and makes a link; Bob asks Ada for an item. Opened for Ada, the session has to show the
    // trust as hers, the request under asked, and nothing under asking, because she has asked for
    // nothing.
    const Account ada = signUp(store, QStringLiteral("ada@example.org"));
    const Account bob = signUp(store, QStringLiteral("bob@example.org"));
    const VaultPerson bobSeen = runTask(ada->findPerson(QStringLiteral("bob@example.org")));
    runTask(ada->trust(bobSeen, 7));
    runTask(ada->makeLink(note(QStringLiteral("Door code")), QString(), QStringLiteral("for Bob")));
    runTask(bob->ask(runTask(bob->findPerson(QStringLiteral("ada@example.org"))), VaultRecord::Kind::wifi,
        QStringLiteral("the guest one"), std::nullopt));

    VaultSession::Hooks hooks;
    hooks.idle = std::make_shared<MemoryIdleClock>();
    hooks.server = std::make_shared<LiveSessionServer>();
    VaultSession session(hooks);
    session.open(ada);
    // Everything was set up through the accounts before the session opened, so this single refresh
    // has to bring in all three lists.
    runTask(session.refresh());
    ASSERT_EQ(session.snapshot().trustsMine.size(), 1);
    EXPECT_EQ(session.snapshot().trustsMine[0].person, bobSeen);
    ASSERT_EQ(session.snapshot().links.size(), 1);
    EXPECT_EQ(session.snapshot().links[0].label, std::optional<QString>(QStringLiteral("for Bob")));
    ASSERT_EQ(session.snapshot().asked.size(), 1);
    EXPECT_EQ(session.snapshot().asked[0].note, std::optional<QString>(QStringLiteral("the guest one")));
    EXPECT_TRUE(session.snapshot().asking.isEmpty());
    session.lock();
    AppConfig::setArgumentsForTesting(std::nullopt);
}
