/*
 * Runs a VaultSession against scripted surroundings. For each test the fixture builds a new
 * session whose hooks lead to a ScriptedServer, a test clock and the fixture's own counters and
 * lists; the test sets answers, lets the event loop run and then reads what was recorded. The
 * store and its two accounts are shared by the tests of a suite, so changes made to them carry
 * over from one test to the next.
 */
#pragma once
// A session under test: a settable clock and desktop idle time, a server whose answers the test
// writes (and can hold back until it opens a gate), and recorders for what the session reports.
// Accounts are real ones, signed up once against the test store.
#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "core/VaultError.h"
#include "platform/Clock.h"
#include "platform/TimerWait.h"
#include "support/RunTask.h"
#include "support/TestStore.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTimer>
#include <QUrlQuery>
#include <deque>
#include <gtest/gtest.h>

namespace sessiontest {

using Account = std::shared_ptr<VaultAccount>;

// Low rounds keep sign-up quick; the store accepts them.
inline std::shared_ptr<VaultAPI> client(const test::TestStore& store)
{
    return std::make_shared<VaultAPI>(store.url(), QStringLiteral("vault"));
}

// Goes through the whole two-step sign-up: registration yields a pending account, the code mailed
// to it is read back from the store's test mailbox, and finish() trades the code for the account.
// Each step runs to its end before the next, so the store must already be up.
inline Account signUp(const test::TestStore& store, const QString& email)
{
    VaultAccount::Pending pending = test::runTask(VaultAccount::registerAccount(
        email, QStringLiteral("correct horse battery"), sessiontest::client(store), VaultAccount::minRounds));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("email"), pending.email);
    const QString code = store.get(QStringLiteral("/test/mail?") + query.toString(QUrl::FullyEncoded))
                             .json()
                             .value(QStringLiteral("code"))
                             .toString();
    return test::runTask(pending.finish(code));
}

inline VaultEntry item(const QString& space, VaultRecord::Kind kind, const QString& title)
{
    VaultEntry entry;
    // A new id on each call, so two items with the same title are still different entries.
    entry.id = QUuid::createUuid();
    entry.space = space;
    entry.record = VaultRecord(kind, title, std::nullopt, QString(), std::nullopt);
    return entry;
}

// Opens when the test says so: a coroutine waiting on it resumes from the event loop.
struct Gate {
    QTimer timer;
    Gate() { timer.setSingleShot(true); }
    // The timeout comes from the event loop, not from inside this call, so the test's next lines
    // run before the waiting coroutine does. Opening again before it has fired restarts the timer
    // and still gives one timeout.
    void open() { timer.start(0); }
};

// Several rounds, because handling one event may queue another. With the default, five rounds of
// at most about 20 ms each bound it near 100 ms. It does not wait for work that has not been
// queued yet.
inline void settle(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Answers the session's questions from what the test put in. A load named in `failing` throws;
// an everything() answer may wait for its gate.
class ScriptedServer : public SessionServer {
public:
    struct Listing {
        QList<VaultEntry> all;
        // Not owned: the gate must outlive any call that is waiting on it.
        Gate* gate = nullptr;
    };
    std::deque<Listing> listings; // one per everything() call; the last one repeats
    SessionTypes::Changes changeAnswer;
    // While set, it holds back each changes() call, not just the next one.
    Gate* changesGate = nullptr;
    SessionTypes::Shares sharesAnswer;
    SessionTypes::Trusts trustsAnswer;
    SessionTypes::Requests requestsAnswer;
    QList<SessionTypes::ConnectedApp> appsAnswer;
    bool travel = false;
    VaultUsage usageAnswer;
    // Names as throwIf() is given them, some shorter than the method: "apps", "links", "travel".
    // removeDevice() and leaks() do not look here, so they cannot be made to fail.
    QSet<QString> failing;
    QStringList calls; // every call, by name, in order
    std::deque<SessionTypes::CheckIn> checkIns; // answers in turn; fine when empty
    QList<int> checkInSizes; // the size of the item list each check-in was given
    QList<SessionTypes::DeviceEntry> deviceList;

    QCoro::Task<VaultSpace> vaultSpace(Account account) override
    {
        calls << QString::fromLatin1("vaultSpace");
        throwIf(QString::fromLatin1("vaultSpace"));
        // Built with the account's own key and client, so what the session does with this space
        // uses real key material.
        co_return VaultSpace(QString::fromLatin1("vault"), account->accountKey(), account->client());
    }
    QCoro::Task<SessionTypes::Changes> changes(Account, std::optional<QString> since) override
    {
        // The marker is part of the logged name: a call without one reads "changes:-", one with
        // marker 7 reads "changes:7".
        calls << QString::fromLatin1("changes:") + since.value_or(QString::fromLatin1("-"));
        // The call is logged before the wait, but failure and answer are read after it. A test can
        // see that the call has arrived, then still change either one before opening the gate.
        if (changesGate)
            co_await nextTimeout(&changesGate->timer);
        throwIf(QString::fromLatin1("changes"));
        co_return changeAnswer;
    }
    QCoro::Task<QList<VaultEntry>> everything(Account) override
    {
        calls << QString::fromLatin1("everything");
        // The listing is copied and taken off the queue before the wait, so two overlapping calls
        // get one each. With A and B queued, the calls receive A, B, B, B; with nothing queued, an
        // empty list. A call that then throws has used up its listing all the same.
        Listing listing = listings.empty() ? Listing {} : listings.front();
        if (listings.size() > 1)
            listings.pop_front();
        if (listing.gate)
            co_await nextTimeout(&listing.gate->timer);
        throwIf(QString::fromLatin1("everything"));
        co_return listing.all;
    }
    QCoro::Task<SessionTypes::Shares> shares(Account) override
    {
        calls << QString::fromLatin1("shares");
        throwIf(QString::fromLatin1("shares"));
        co_return sharesAnswer;
    }
    QCoro::Task<VaultUsage> usage(Account) override
    {
        calls << QString::fromLatin1("usage");
        throwIf(QString::fromLatin1("usage"));
        co_return usageAnswer;
    }
    QCoro::Task<QList<SessionTypes::ConnectedApp>> connectedApps(Account) override
    {
        calls << QString::fromLatin1("apps");
        throwIf(QString::fromLatin1("apps"));
        co_return appsAnswer;
    }
    QCoro::Task<SessionTypes::Requests> requests(Account) override
    {
        calls << QString::fromLatin1("requests");
        throwIf(QString::fromLatin1("requests"));
        co_return requestsAnswer;
    }
    QCoro::Task<QList<SentLink>> sentLinks(Account) override
    {
        calls << QString::fromLatin1("links");
        throwIf(QString::fromLatin1("links"));
        co_return QList<SentLink> {};
    }
    QCoro::Task<SessionTypes::Trusts> trusts(Account) override
    {
        calls << QString::fromLatin1("trusts");
        throwIf(QString::fromLatin1("trusts"));
        co_return trustsAnswer;
    }
    QCoro::Task<bool> travelMode(Account) override
    {
        calls << QString::fromLatin1("travel");
        throwIf(QString::fromLatin1("travel"));
        co_return travel;
    }
    // Answered directly from the list, without a coroutine and without an entry in calls.
    QList<SessionTypes::DeviceEntry> devices(const QList<VaultEntry>&) const override { return deviceList; }
    QCoro::Task<SessionTypes::CheckIn> checkIn(SessionTypes::Device, QList<VaultEntry> all, VaultSpace, double) override
    {
        calls << QString::fromLatin1("checkIn");
        checkInSizes << int(all.size());
        // Throws before an answer is taken, so a failed check-in leaves the queue as it was,
        // though its size has been recorded.
        throwIf(QString::fromLatin1("checkIn"));
        SessionTypes::CheckIn answer = SessionTypes::CheckIn::fine;
        if (!checkIns.empty()) {
            answer = checkIns.front();
            checkIns.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<void> removeDevice(VaultEntry, VaultSpace, double) override
    {
        calls << QString::fromLatin1("removeDevice");
        co_return;
    }
    QCoro::Task<void> forgetRemoved(QString, QList<VaultEntry>, VaultSpace) override
    {
        calls << QString::fromLatin1("forgetRemoved");
        throwIf(QString::fromLatin1("forgetRemoved"));
        co_return;
    }
    QCoro::Task<QSet<QString>> leaks(QSet<QString> passwords) override
    {
        calls << QString::fromLatin1("leaks");
        // Reports each password it was asked about as leaked.
        co_return passwords;
    }

    // Matches whole names, so changes() calls must be counted with their marker, as in
    // "changes:-"; plain "changes" finds none.
    int count(const QString& name) const { return int(calls.count(name)); }

private:
    void throwIf(const QString& name) const
    {
        if (failing.contains(name))
            throw VaultError::server(500, name + QString::fromLatin1(" failed"));
    }
};

class SessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Comes first, so that the standard paths already point to the test locations when the
        // store and the accounts are made.
        QStandardPaths::setTestModeEnabled(true);
        store = new test::TestStore;
        ada = new Account(signUp(*store, QStringLiteral("ada@example.org")));
        bob = new Account(signUp(*store, QStringLiteral("bob@example.org")));
    }
    static void TearDownTestSuite()
    {
        // The accounts hold clients that talk to the store, so they are let go before it.
        delete ada;
        delete bob;
        delete store;
    }

    void SetUp() override
    {
        // An empty argument list and reset defaults, set before the session exists, keep the real
        // command line and an earlier test's settings out of it.
        AppConfig::setArgumentsForTesting(QStringList());
        AppConfig::resetDefaultsForTesting();
        server = std::make_shared<ScriptedServer>();
        idle = std::make_shared<MemoryIdleClock>();
        VaultSession::Hooks hooks;
        hooks.clock = clock;
        hooks.idle = idle;
        hooks.server = server;
        hooks.report = [this](const TavioStatus::Report& r) { reports.append(r); };
        hooks.clearClipboard = [this] { ++clipboardClears; };
        // Reads the field when the hook runs, so a test can switch quick unlock on or off midway.
        hooks.quickUnlockOn = [this](QString) -> QCoro::Task<bool> { co_return quickUnlock; };
        hooks.quickUnlockOff = [this](QString email) -> QCoro::Task<void> {
            quickOff << email;
            co_return;
        };
        hooks.warn = [this](const QString& text) { warnings << text; };
        session = std::make_unique<VaultSession>(hooks);
        // Connected after construction, so notices counts changes from here on and not any made by
        // the constructor.
        QObject::connect(session.get(), &VaultSession::VaultSessionChanged, [this] { ++notices; });
    }
    void TearDown() override
    {
        // The hooks write into reports, warnings and other fields declared after session. C++
        // would destroy those fields first, so the session is ended here, while they still exist.
        session.reset();
        AppConfig::setArgumentsForTesting(std::nullopt);
    }

    // Pointers, so that nothing is created or signed up before SetUpTestSuite() runs.
    static inline test::TestStore* store = nullptr;
    static inline Account* ada = nullptr;
    static inline Account* bob = nullptr;

    TestClock clock {1000};
    std::shared_ptr<ScriptedServer> server;
    std::shared_ptr<MemoryIdleClock> idle;
    std::unique_ptr<VaultSession> session;
    QList<TavioStatus::Report> reports;
    int clipboardClears = 0;
    int notices = 0;
    bool quickUnlock = false;
    QStringList quickOff;
    QStringList warnings;
};

} // namespace sessiontest
