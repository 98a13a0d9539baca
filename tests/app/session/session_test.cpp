/*
 * Drives a session from opening to locking against a scripted server and a clock moved by hand.
 * Tests queue the server's answers, some of them held behind a gate, start a refresh or sync tick
 * in the background, let it run up to the gate, and then open gates in a chosen order to decide
 * which answer arrives first. Results are read from the snapshot, from the server's list of calls,
 * and from the fixture's records of notices, reports and warnings. The main rule under test is
 * that late, failed or overtaken work leaves the session's state as it was.
 */
#include "SessionFixture.h"
#include "support/Entries.h"

#include <QSettings>

using namespace sessiontest;
using test::runTask;
using Kind = VaultRecord::Kind;
using test::titles;

namespace {

// Runs the task to its end and hands back the VaultError it threw, so a test can look at its kind
// or message. A task that ends normally is marked as a test failure; damaged() is returned then
// only because the function must return something.
VaultError errorOf(QCoro::Task<void> task)
{
    try {
        runTask(std::move(task));
    } catch (const VaultError& e) {
        return e;
    }
    ADD_FAILURE() << "expected a VaultError";
    return VaultError::damaged();
}

// A refresh or sync tick left running in the background, and how it ended.
struct Running {
    bool done = false;
    // Means something only once done is true; still empty then, the task ended without an error.
    std::optional<VaultError::Case> failure;
};

// Takes the task by value so that the coroutine keeps it alive across its waits. The outcome is
// written through the pointer, so the Running has to outlive the returned task. The failure is
// stored before done is set, which lets a caller that sees done read failure straight away.
QCoro::Task<void> inBackground(QCoro::Task<void> task, Running* running)
{
    try {
        co_await std::move(task);
    } catch (const VaultError& e) {
        running->failure = e.kind();
    }
    running->done = true;
}

// Gives the work at most 100 turns of settle(1), so a task that never ends cannot hang the test.
// Running out of turns is not reported here; callers check done or failure themselves.
void waitFor(const Running& running)
{
    for (int i = 0; i < 100 && !running.done; ++i)
        settle(1);
}

// The email doubles as the id, which keeps made-up people apart without inventing ids.
VaultPerson person(const QString& email)
{
    VaultPerson p;
    p.id = email;
    p.email = email;
    return p;
}

} // namespace

TEST(VaultSessionRule, LocksOnlyWhenBothIdleTimesExceedTheLimit)
{
    struct Case {
        double vault, desktop;
        bool locks;
    };
    // The limit of 600 has to be passed, not reached, by both times. 600.5 with 900 locks, while
    // 600 with 900 does not. 900 with 600 stays open because the desktop time is only at the
    // limit, and 700 with 10 because the desktop was used a moment ago.
    for (const Case c : {Case {600, 900, false}, Case {600.5, 900, true}, Case {900, 600, false}, Case {601, 601, true},
             Case {700, 10, false}}) {
        EXPECT_EQ(VaultSession::shouldLock(c.vault, c.desktop), c.locks) << c.vault << " " << c.desktop;
    }
}

TEST_F(SessionTest, OpenStartsBothTimersAndNotesTheEmail)
{
    session->open(*ada);
    EXPECT_TRUE(session->isUnlocked());
    EXPECT_TRUE(session->idleTimerRunning());
    EXPECT_TRUE(session->syncTimerRunning());
    EXPECT_EQ(VaultSession::email(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(notices, 0); // opening loads nothing and tells nobody
    EXPECT_TRUE(server->calls.isEmpty());

    // Clearing the email removes the stored setting altogether instead of leaving an empty one
    // behind.
    VaultSession::setEmail(std::nullopt);
    EXPECT_EQ(VaultSession::email(), std::nullopt);
    EXPECT_FALSE(AppConfig::defaults().contains(QStringLiteral("lastEmail")));
}

TEST_F(SessionTest, UnderDemoOnlyTheIdleTimerRuns)
{
    // Set before open(), since that is the call that starts the timers.
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--demo")});
    session->open(*ada);
    EXPECT_TRUE(session->idleTimerRunning());
    EXPECT_FALSE(session->syncTimerRunning());
}

TEST_F(SessionTest, IdleCheckLocksAfterTenIdleMinutes)
{
    struct Case {
        const char* name;
        double vaultIdle;
        std::optional<double> desktopIdle;
        bool locked;
    };
    const Case cases[] = {
        {"both idle past the limit", 601, 601, true},
        {"typing in another application", 700, 3, false},
        {"equal is not past", 600, 900, false},
        {"just past", 600.5, 900, true},
        {"desktop idle unknown: the vault's own use decides", 601, std::nullopt, true},
        {"desktop idle unknown, vault in use", 30, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Opening again starts the idle time from zero. Were it carried over, the third case would
        // stand at 601 + 700 + 600 = 1901 and lock, although it is there to show that exactly 600
        // does not.
        session->open(*ada);
        clock.advance(c.vaultIdle);
        idle->set(c.desktopIdle);
        session->idleCheck();
        EXPECT_EQ(!session->isUnlocked(), c.locked) << c.name;
        session->lock();
    }
}

TEST_F(SessionTest, UseKeepsTheVaultOpen)
{
    session->open(*ada);
    idle->set(10000);
    // By the check, 590 + 590 = 1180 seconds have passed since opening but only 590 since
    // touched(). The desktop is far past the limit, so it is the vault's own use that keeps it
    // open.
    clock.advance(590);
    session->touched();
    clock.advance(590);
    session->idleCheck();
    EXPECT_TRUE(session->isUnlocked());
}

TEST_F(SessionTest, RefreshAppliesEverythingAndFilters)
{
    VaultEntry kept = item(QStringLiteral("vault"), Kind::login, QStringLiteral("Mail"));
    VaultEntry device = item(QStringLiteral("vault"), Kind::appData, QStringLiteral("desk"));
    VaultEntry backup = item(QStringLiteral("mac-trash"), Kind::file, QStringLiteral("backup"));
    // These details are what bring a backup into macTrash. bareBackup has none and is left out.
    backup.record.trash = VaultRecord::TrashInfo {QStringLiteral("a.txt"), std::nullopt, 1, false, QString()};
    VaultEntry trashedBackup = backup;
    // A fresh id makes this an item of its own, so it is not left out merely for repeating the id
    // of backup; what sets it apart is that it is trashed.
    trashedBackup.id = QUuid::createUuid();
    trashedBackup.trashed = 5;
    VaultEntry bareBackup = item(QStringLiteral("mac-trash"), Kind::file, QStringLiteral("no details"));
    VaultEntry other = item(QStringLiteral("kadle"), Kind::note, QStringLiteral("From an app"));
    server->listings.push_back({{kept, device, backup, trashedBackup, bareBackup, other}, nullptr});
    server->changeAnswer = {0, QStringLiteral("cursor-1")};
    server->appsAnswer
        = {{QStringLiteral("g1"), QStringLiteral("kadle"), 1}, {QStringLiteral("g2"), QStringLiteral("mac-trash"), 1}};
    server->travel = true;
    server->usageAnswer.used = 42;
    server->requestsAnswer.incoming
        = {{.id = QStringLiteral("r1"), .kind = VaultRecord::Kind::card, .person = person(QStringLiteral("x@example.org"))}};

    session->open(*ada);
    runTask(session->refresh());

    const auto& s = session->snapshot();
    // Two of the six listed items remain. The appData item goes to the device check-in, and the
    // three from the mac-trash space do not count as entries whether or not they have details.
    EXPECT_EQ(titles(s.entries), (QStringList {QStringLiteral("Mail"), QStringLiteral("From an app")}));
    EXPECT_EQ(titles(s.macTrash), QStringList {QStringLiteral("backup")});
    // Two grants were answered but one is shown: mac-trash is not offered as an app, just as its
    // items are not offered as entries.
    ASSERT_EQ(s.apps.size(), 1);
    EXPECT_EQ(s.apps[0].app, QStringLiteral("kadle"));
    EXPECT_TRUE(s.travelling);
    EXPECT_EQ(s.usage->used, 42);
    EXPECT_EQ(s.lastSynced, clock.since2001());
    EXPECT_EQ(session->syncedUpTo(), QStringLiteral("cursor-1"));
    EXPECT_EQ(notices, 1);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].text, QStringLiteral("1 request to answer"));
    // The cursor is asked for first, with the far-future cursor; the device check-in gets the
    // vault space's appData items, where device records live.
    EXPECT_EQ(server->calls.mid(0, 2),
        (QStringList {QStringLiteral("vaultSpace"), QStringLiteral("changes:") + VaultSession::future}));
    EXPECT_EQ(server->checkInSizes, QList<int> {1});
}

TEST_F(SessionTest, TheEightLoadsRunAtOnce)
{
    Gate gate;
    // If the loads were awaited one after another, those placed after the listing would still
    // stand at 0 calls while this gate is shut, and the loop below would fail.
    server->listings.push_back({{item(QStringLiteral("vault"), Kind::note, QStringLiteral("n"))}, &gate});
    session->open(*ada);
    Running refresh;
    auto task = inBackground(session->refresh(), &refresh);
    settle();
    // everything() is held back, yet every other load has been asked already.
    for (const char* load : {"everything", "shares", "usage", "apps", "requests", "links", "trusts", "travel"})
        EXPECT_EQ(server->count(QString::fromLatin1(load)), 1) << load;
    EXPECT_FALSE(refresh.done);
    gate.open();
    waitFor(refresh);
    EXPECT_TRUE(refresh.done);
    EXPECT_EQ(session->snapshot().entries.size(), 1);
}

TEST_F(SessionTest, ASlowOlderRefreshNeverReplacesANewerSnapshot)
{
    Gate first;
    Gate second;
    // Listings are handed out in the order they are asked for, so "old" goes to the refresh
    // started first and "new" to the second.
    server->listings.push_back({{item(QStringLiteral("vault"), Kind::note, QStringLiteral("old"))}, &first});
    server->listings.push_back({{item(QStringLiteral("vault"), Kind::note, QStringLiteral("new"))}, &second});
    session->open(*ada);
    Running olderRun;
    auto older = inBackground(session->refresh(), &olderRun);
    // Lets the first refresh get as far as its gate before the second begins; this settles which
    // of them is the older and which listing each one takes.
    settle();
    Running newerRun;
    auto newer = inBackground(session->refresh(), &newerRun);
    settle();
    second.open();
    waitFor(newerRun);
    EXPECT_EQ(titles(session->snapshot().entries), QStringList {QStringLiteral("new")});
    first.open();
    waitFor(olderRun);
    // Being overtaken is not an error: the older refresh ends normally, its result is dropped, and
    // no second notice goes out.
    EXPECT_TRUE(olderRun.done && !olderRun.failure);
    EXPECT_EQ(titles(session->snapshot().entries), QStringList {QStringLiteral("new")});
    EXPECT_EQ(notices, 1);
}

TEST_F(SessionTest, RefreshesInTurnEachApply)
{
    server->listings.push_back({{item(QStringLiteral("vault"), Kind::note, QStringLiteral("one"))}, nullptr});
    server->listings.push_back({{item(QStringLiteral("vault"), Kind::note, QStringLiteral("two"))}, nullptr});
    session->open(*ada);
    runTask(session->refresh());
    // The counterpart of the overtaking test: a refresh begun after the last one was applied must
    // not be mistaken for a late one.
    runTask(session->refresh());
    EXPECT_EQ(titles(session->snapshot().entries), QStringList {QStringLiteral("two")});
    EXPECT_EQ(notices, 2);
}

TEST_F(SessionTest, AFailedRequiredLoadChangesNothing)
{
    server->listings.push_back({{item(QStringLiteral("vault"), Kind::note, QStringLiteral("first"))}, nullptr});
    server->changeAnswer = {0, QStringLiteral("c1")};
    server->trustsAnswer.mine = {{person(QStringLiteral("t@example.org")), 1, VaultTrust::State::trusted}};
    session->open(*ada);
    runTask(session->refresh());
    const double synced = *session->snapshot().lastSynced;

    // The first failure in the await order is the one thrown.
    server->failing = {QStringLiteral("usage"), QStringLiteral("apps")};
    // The only queued listing stays at the front after use, so it is changed in place and serves
    // both refreshes that follow.
    server->listings.front().all = {item(QStringLiteral("vault"), Kind::note, QStringLiteral("second"))};
    server->changeAnswer = {0, QStringLiteral("c2")};
    // The time moves on so that a lastSynced written by the failing refresh would differ from the
    // value saved above.
    clock.advance(50);
    const VaultError error = errorOf(session->refresh());
    EXPECT_EQ(error.message(), QStringLiteral("usage failed"));
    EXPECT_EQ(titles(session->snapshot().entries), QStringList {QStringLiteral("first")});
    EXPECT_EQ(session->syncedUpTo(), QStringLiteral("c1"));
    EXPECT_EQ(session->snapshot().lastSynced, synced);
    EXPECT_EQ(notices, 1);

    // Trusts and Travel Mode are not required: the old trusts stay, Travel Mode counts as off.
    server->failing = {QStringLiteral("trusts"), QStringLiteral("travel"), QStringLiteral("changes")};
    runTask(session->refresh());
    EXPECT_EQ(titles(session->snapshot().entries), QStringList {QStringLiteral("second")});
    EXPECT_EQ(session->snapshot().trustsMine.size(), 1);
    EXPECT_FALSE(session->snapshot().travelling);
    EXPECT_EQ(session->syncedUpTo(), QStringLiteral("c1")); // a failed cursor request keeps the old one
}

TEST_F(SessionTest, LockedOrReplacedWhileLoadingAppliesNothing)
{
    // With no account open, refresh() gives up before anything is asked of the server.
    EXPECT_EQ(errorOf(session->refresh()).kind(), VaultError::Case::locked);
    EXPECT_TRUE(server->calls.isEmpty());
    EXPECT_THROW(runTask(session->space()), VaultError);

    for (const bool replace : {false, true}) {
        Gate gate;
        // The queue outlives a round but the gate does not, so a listing left from the first round
        // would point at a gate that no longer exists.
        server->listings.clear();
        server->listings.push_back({{item(QStringLiteral("vault"), Kind::note, QStringLiteral("late"))}, &gate});
        session->open(*ada);
        Running refresh;
        auto task = inBackground(session->refresh(), &refresh);
        settle();
        // With bob's account open the session is unlocked again, so checking for an open vault is
        // not enough. The refresh has to notice that the account is no longer the one it started
        // with; it ends as locked in both rounds.
        if (replace)
            session->open(*bob);
        else
            session->lock();
        gate.open();
        waitFor(refresh);
        EXPECT_EQ(refresh.failure, VaultError::Case::locked) << replace;
        EXPECT_TRUE(session->snapshot().entries.isEmpty()) << replace;
        session->lock();
    }
}

TEST_F(SessionTest, LockEmptiesEverythingOnce)
{
    VaultEntry login = item(QStringLiteral("vault"), Kind::login, QStringLiteral("Mail"));
    login.record.fields = {{QStringLiteral("Password"), QStringLiteral("hunter2"), true}};
    server->listings.push_back({{login}, nullptr});
    server->changeAnswer = {0, QStringLiteral("c1")};
    server->sharesAnswer.outgoing = {{login.id, person(QStringLiteral("p@example.org")), false, std::nullopt}};
    server->trustsAnswer.theirs = {{person(QStringLiteral("t@example.org")), 1, VaultTrust::State::trusted}};
    server->appsAnswer = {{QStringLiteral("g"), QStringLiteral("kadle"), 1}};
    server->travel = true;
    int healthRuns = 0;
    // The health function is given at construction, so the test builds a second session from the
    // fixture's hooks. The notice connection belonged to the old object and has to be made again.
    VaultSession::Hooks hooks = session->hooks();
    // Gives a finding only when there are both entries and leaked passwords, so a problem on the
    // login shows that checkLeaks() passed its result on to the health run.
    hooks.health = [&](const QList<VaultEntry>& entries, const QSet<QString>& leaked, double) {
        ++healthRuns;
        QList<VaultHealth::Finding> found;
        if (!entries.isEmpty() && !leaked.isEmpty())
            found.append({VaultHealth::Problem::leaked, entries});
        return found;
    };
    session = std::make_unique<VaultSession>(hooks);
    QObject::connect(session.get(), &VaultSession::VaultSessionChanged, [this] { ++notices; });

    session->open(*ada);
    runTask(session->refresh());
    // A static switch that outlasts the session, which is why the test turns it off again at its
    // end.
    VaultSession::setLeakCheckOn(true);
    runTask(session->checkLeaks());
    ASSERT_EQ(session->problems(login), QList<VaultHealth::Problem> {VaultHealth::Problem::leaked});
    EXPECT_EQ(session->people(login).size(), 1);
    EXPECT_EQ(session->snapshot().leaked, QSet<QString> {QStringLiteral("hunter2")});
    // Emptied so that the counts below belong to lock() alone and not to the refresh before it.
    reports.clear();
    notices = 0;

    session->lock();
    const auto& s = session->snapshot();
    EXPECT_FALSE(session->isUnlocked());
    EXPECT_EQ(session->account(), nullptr);
    EXPECT_TRUE(s.entries.isEmpty() && s.outgoing.isEmpty() && s.trustsTheirs.isEmpty() && s.apps.isEmpty());
    EXPECT_TRUE(s.findings.isEmpty() && s.leaked.isEmpty() && !s.usage && s.devices.isEmpty());
    EXPECT_TRUE(session->problems(login).isEmpty());
    EXPECT_EQ(session->syncedUpTo(), std::nullopt);
    EXPECT_FALSE(session->idleTimerRunning());
    EXPECT_FALSE(session->syncTimerRunning());
    EXPECT_TRUE(s.travelling); // kept, as is lastSynced
    EXPECT_TRUE(s.lastSynced);
    EXPECT_EQ(clipboardClears, 1);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], TavioStatus::Report {});
    EXPECT_EQ(notices, 1);

    // Locking a locked session does nothing: no second notice, no second report, and the clipboard
    // is not cleared again, which could wipe something copied since.
    session->lock();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(clipboardClears, 1);
    VaultSession::setLeakCheckOn(false);
}

TEST_F(SessionTest, SyncTickRefreshesOnlyWhenSomethingChanged)
{
    server->listings.push_back({{item(QStringLiteral("vault"), Kind::note, QStringLiteral("n"))}, nullptr});
    server->changeAnswer = {0, QStringLiteral("c1")};
    session->open(*ada);

    // No cursor yet: the tick refreshes.
    runTask(session->syncTick());
    EXPECT_EQ(server->count(QStringLiteral("everything")), 1);
    EXPECT_EQ(session->syncedUpTo(), QStringLiteral("c1"));

    // Nothing changed: the cursor moves, lastSynced moves, nothing is loaded.
    server->changeAnswer = {0, QStringLiteral("c2")};
    // Moved on so that a lastSynced left untouched by the tick would be noticed.
    clock.advance(8);
    runTask(session->syncTick());
    EXPECT_EQ(server->count(QStringLiteral("everything")), 1);
    EXPECT_TRUE(server->calls.contains(QStringLiteral("changes:c1")));
    EXPECT_EQ(session->syncedUpTo(), QStringLiteral("c2"));
    EXPECT_EQ(session->snapshot().lastSynced, clock.since2001());

    // Nothing changed and no cursor in the answer: the cursor stays, lastSynced still moves.
    server->changeAnswer = {0, std::nullopt};
    clock.advance(8);
    runTask(session->syncTick());
    EXPECT_EQ(session->syncedUpTo(), QStringLiteral("c2"));
    EXPECT_EQ(session->snapshot().lastSynced, clock.since2001());

    // Three changes: a refresh, which takes its own cursor.
    server->changeAnswer = {3, QStringLiteral("c3")};
    runTask(session->syncTick());
    EXPECT_EQ(server->count(QStringLiteral("everything")), 2);
    EXPECT_FALSE(session->isSyncing());

    // A failing change check changes nothing.
    server->failing = {QStringLiteral("changes")};
    const auto before = session->syncedUpTo();
    // runTask() would pass an error on to the test, so getting past this line shows that the tick
    // keeps the failure to itself. It must also clear its syncing mark, or later ticks would
    // return at once.
    runTask(session->syncTick());
    EXPECT_EQ(session->syncedUpTo(), before);
    EXPECT_EQ(server->count(QStringLiteral("everything")), 2);
    EXPECT_FALSE(session->isSyncing());
}

TEST_F(SessionTest, SyncTicksDoNotOverlapAndALockDropsTheAnswer)
{
    server->changeAnswer = {0, QStringLiteral("c1")};
    session->open(*ada);
    runTask(session->refresh());
    // Cleared so that the list below holds only what the ticks ask for.
    server->calls.clear();

    Gate gate;
    server->changesGate = &gate;
    // Five changes would normally lead to a refresh. No listing after the lock therefore means
    // that the answer was dropped, not that there was nothing to load.
    server->changeAnswer = {5, QStringLiteral("c9")};
    Running tick;
    auto first = inBackground(session->syncTick(), &tick);
    settle();
    EXPECT_TRUE(session->isSyncing());
    runTask(session->syncTick()); // returns at once
    // Two ticks were started but only one change check went out, because the second found the
    // first still waiting.
    EXPECT_EQ(server->calls, QStringList {QStringLiteral("changes:c1")});

    session->lock();
    gate.open();
    waitFor(tick);
    EXPECT_TRUE(tick.done);
    EXPECT_FALSE(session->isSyncing());
    EXPECT_EQ(server->count(QStringLiteral("everything")), 0);
}

// A tick's or a refresh's task runs on its own, so the session can go while the server is still
// answering: the task then ends without touching the session it began in.
TEST_F(SessionTest, WorkWaitingOnTheServerOutlivesItsSession)
{
    struct Case {
        const char* name;
        bool tick; // a sync tick waiting on the change check, else a refresh waiting on its listing
    };
    for (const Case& c : {Case {"sync tick", true}, Case {"refresh", false}}) {
        SCOPED_TRACE(c.name);
        // Called by hand because the round before destroyed the session, and this one needs a new
        // one.
        SetUp();
        server->changeAnswer = {5, QStringLiteral("c1")};
        session->open(*ada);
        // Gives the session its cursor. Without one the tick would go on to a refresh instead of
        // waiting on its own change check.
        runTask(session->refresh());

        Gate gate;
        if (c.tick)
            server->changesGate = &gate;
        else
            server->listings = {ScriptedServer::Listing {{}, &gate}};
        Running work;
        auto task = inBackground(c.tick ? session->syncTick() : session->refresh(), &work);
        settle();
        ASSERT_FALSE(work.done);

        // Destroys the session while its work is parked at the gate. Opening the gate resumes a
        // coroutine whose session is gone, so reading any member from there on would touch freed
        // memory.
        session.reset();
        gate.open();
        waitFor(work);
        EXPECT_TRUE(work.done);
        // Only the refresh has to say that it applied nothing; of a tick the test asks no more
        // than that it ends.
        if (!c.tick) {
            EXPECT_EQ(work.failure, VaultError::Case::locked);
        }
    }
}

TEST_F(SessionTest, ARemovedComputerWithQuickUnlockLocksAndWarns)
{
    server->checkIns = {SessionTypes::CheckIn::removed};
    // Quick unlock decides what a removed computer does. With it the vault locks, quick unlock is
    // turned off for this email and one warning is given; the removal is not forgotten, so no new
    // record is made.
    quickUnlock = true;
    session->open(*ada);
    runTask(session->refresh());
    EXPECT_FALSE(session->isUnlocked());
    EXPECT_EQ(quickOff, QStringList {QStringLiteral("ada@example.org")});
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_EQ(server->count(QStringLiteral("forgetRemoved")), 0);
}

TEST_F(SessionTest, ARemovedComputerOpenedWithThePasswordRecordsItselfAgain)
{
    server->checkIns = {SessionTypes::CheckIn::removed};
    session->open(*ada);
    runTask(session->refresh());
    EXPECT_TRUE(session->isUnlocked());
    EXPECT_TRUE(warnings.isEmpty());
    // Forget, check in with no items (a new record), then one more refresh with its own check-in.
    EXPECT_EQ(server->count(QStringLiteral("forgetRemoved")), 1);
    // The sizes of the first and last check-in are 0 because no listing was queued, so there are
    // no appData items to pass on.
    EXPECT_EQ(server->checkInSizes, (QList<int> {0, 0, 0}));
    EXPECT_EQ(server->count(QStringLiteral("everything")), 2);
}

TEST_F(SessionTest, AFailedForgetMakesNoNewRecord)
{
    server->checkIns = {SessionTypes::CheckIn::removed};
    // The chain stops at the failed forget: one check-in and one listing, against three and two in
    // the test above.
    server->failing = {QStringLiteral("forgetRemoved")};
    session->open(*ada);
    runTask(session->refresh());
    EXPECT_EQ(server->count(QStringLiteral("checkIn")), 1);
    EXPECT_EQ(server->count(QStringLiteral("everything")), 1);
}

TEST_F(SessionTest, NoCheckInUnderDemoAndRemoveDeviceNeedsAnOpenVault)
{
    EXPECT_EQ(errorOf(session->removeDevice(VaultEntry {})).kind(), VaultError::Case::locked);
    EXPECT_TRUE(server->calls.isEmpty());

    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--demo")});
    session->open(*ada);
    runTask(session->refresh());
    EXPECT_EQ(server->count(QStringLiteral("checkIn")), 0);
}

TEST(VaultSessionDevice, ThisComputerKeepsOneId)
{
    QStandardPaths::setTestModeEnabled(true);
    AppConfig::setArgumentsForTesting(QStringList());
    AppConfig::resetDefaultsForTesting();
    // Removed so that the first call has to make an id; the second call then shows that it was
    // kept and not made anew.
    AppConfig::defaults().remove(QStringLiteral("deviceID"));
    const SessionTypes::Device first = VaultSession::thisComputer();
    EXPECT_EQ(first.id.size(), 36);
    EXPECT_EQ(first.id, first.id.toLower());
    EXPECT_FALSE(first.name.isEmpty());
    EXPECT_EQ(VaultSession::thisComputer().id, first.id);
    AppConfig::setArgumentsForTesting(std::nullopt);
}
