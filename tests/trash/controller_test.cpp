// The controller against the real test store, a real session and a Trash in a private home: the
// question, the backup of what lands in the Trash, Pause and Resume, locking in the middle of a
// run, the retry after the server went away, and putting back.
#include "HookedCloud.h"
#include "TrashHome.h"
#include "Wait.h"
#include "app/session/VaultSession.h"
#include "core/VaultError.h"
#include "platform/SharedSettings.h"
#include "platform/locking/IdleClock.h"
#include "platform/trash/TrashFolder.h"
#include "support/Accounts.h"
#include "trash/control/TrashBackupControl.h"
#include "trash/control/VaultLockGate.h"
#include "trash/engine/Ledger.h"
#include "trash/services/FlagStore.h"
#include "trash/services/TrashWatcher.h"
#include "trash/services/VaultTrashCloud.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>

using test::HookedCloud;
using test::waitUntil;
using test::runTask;
using Phase = TrashBackup::Phase;

namespace {

// The real store, but its usage says the account's Trash backups don't count against the plan.
class UnlimitedServer : public LiveSessionServer {
public:
    // Asks the real store first and changes one flag, so the other figures stay true. The base
    // class has to be named in the call; without it the override would call itself without end.
    QCoro::Task<VaultUsage> usage(Account account) override
    {
        VaultUsage usage = co_await LiveSessionServer::usage(account);
        usage.macTrashUnlimited = true;
        co_return usage;
    }
};

// Never gives a reason to pause, so the state of the machine running the tests can't hold up a
// run. The pauses seen below come from the user's hold, a locked vault or a failed call.
class NoReasons : public TrashConditions {
public:
    std::optional<QString> pauseReason() const override { return std::nullopt; }
};

// SetUp leaves the vault locked and the controller started. A test then prepares settings, Trash
// and hooks, and calls open() to set things going. Most hooks capture the fixture and read its
// members when called, so a test can still change those members afterwards.
class TrashController : public ::testing::Test {
protected:
    void SetUp() override
    {
        me.emplace(
            test::signUp(store, QStringLiteral("controller@example.org"), QStringLiteral("correct horse battery")));
        VaultSession::Hooks sessionHooks;
        sessionHooks.idle = std::make_shared<MemoryIdleClock>();
        session = std::make_unique<VaultSession>(sessionHooks);
        config = {home.file(".local/share/Trash"), home.file(".local/share/Quenor Rariv"),
            home.file(".cache/Quenor Rariv/mac-trash")};
        QDir().mkpath(TrashFolder::files(config.trash));

        hooks.session = session.get();
        // Hands out the fixture's own settings, so what a test writes there is what the controller
        // reads, and the other way round.
        hooks.defaults = [this]() -> SettingsStore& { return settings; };
        hooks.config = [this] { return config; };
        hooks.conditions = [] { return std::make_shared<NoReasons>(); };
        // Every cloud the controller asks for is a new wrapper around the real one, but all of
        // them count into the fixture's `sends`. That keeps one count across a lock and a new
        // engine.
        hooks.cloud = [this](const VaultSpace& space) -> std::shared_ptr<TrashCloud> {
            auto cloud = std::make_shared<HookedCloud>(std::make_shared<VaultTrashCloud>(space));
            cloud->beforeSend = [this] {
                // Counted before the test's own hook runs, so `sends == 1` inside that hook means
                // the first item is on its way and has not reached the store yet.
                ++sends;
                if (beforeSend)
                    beforeSend();
            };
            // The first cloud made takes all queued failures and leaves the list empty, so a cloud
            // made later doesn't fail again.
            cloud->roomFailures = std::exchange(roomFailures, {});
            return cloud;
        };
        hooks.allowed = [] { return true; };
        // Null unless a test makes a window.
        hooks.mainWindow = [this]() -> QWidget* { return window.get(); };
        // Only counts the question and gives no answer, so the backup stays off until a test calls
        // set().
        hooks.ask = [this](QWidget*) { ++asked; };
        hooks.explainAccess = [this](QWidget*) { ++explained; };
        hooks.downloads = home.file("Downloads");
        // This and the retry time below are kept short so that what follows them happens well
        // within the 20 seconds waitUntil allows.
        hooks.quiet = 0.3;
        hooks.retryMs = 300;
        controller = std::make_unique<TrashBackupControl>(hooks);
        controller->startAtLaunch();
    }

    void TearDown() override
    {
        // The run has to end before the session is locked and the fixture goes, because its hooks
        // reach into the fixture's members.
        waitUntil([this] { return !controller->isRunning(); });
        session->lock();
    }

    // The order matters: the account is opened and the refresh finished before the controller
    // hears of it, so it decides with the session's data already fetched. Calling open() again
    // after a lock goes the same way.
    void open()
    {
        session->open(me->account);
        runTask(session->refresh());
        runTask(controller->vaultOpened(nullptr));
    }

    // Writes a file below the home and moves it into the Trash; returns its name there.
    QString trash(const QString& relative, const QByteArray& content, int minutesAgo = 10)
    {
        const QString path = home.write(relative, content);
        // `minutesAgo` sets the time of deletion, for example 30 gives 1800 seconds before now.
        // The tests with two items rely on it: the one trashed longer ago is sent first.
        return TrashFolder::put(config.trash, path, QDateTime::currentDateTime().addSecs(-60 * minutesAgo));
    }
    bool inTrash(const QString& name) const { return QFileInfo::exists(TrashFolder::files(config.trash) + "/" + name); }
    // Both halves are needed, as a run that was paused or had no access to the Trash has stopped
    // too.
    bool finished() const { return !controller->isRunning() && controller->phase().kind == Phase::Kind::finished; }

    // Declared first, so the environment points into the temporary folder before any other member
    // is built, and is restored only after they are gone.
    test::TrashHome home;
    test::TestStore store;
    std::optional<test::Signup> me;
    std::unique_ptr<VaultSession> session;
    MemorySettingsStore settings;
    TrashBackup::Config config;
    std::unique_ptr<QWidget> window;
    std::function<void()> beforeSend;
    QList<std::exception_ptr> roomFailures;
    int sends = 0;
    int asked = 0;
    int explained = 0;
    TrashBackupControl::Hooks hooks;
    // Declared last and so destroyed first, while the session, settings and hooks it works with
    // still exist.
    std::unique_ptr<TrashBackupControl> controller;
};

} // namespace

TEST_F(TrashController, AsksOnceBacksUpWhatArrivesAndPutsBack)
{
    // Trashed before the backup is on, to show that switching on also takes what already lies in
    // the Trash.
    const QString early = trash("Desktop/early.txt", "before the backup was on");
    open();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(controller->isOn());
    EXPECT_EQ(controller->line(), TrashBackupControl::offLine());
    runTask(controller->vaultOpened(nullptr));
    EXPECT_EQ(asked, 1) << "asked once per launch";
    // With the question unanswered there is no engine at all, not just an idle one.
    EXPECT_FALSE(controller->engine());

    controller->set(true);
    EXPECT_EQ(settings.value(TrashBackupControl::settingKey), QVariant(true));
    ASSERT_TRUE(waitUntil([this] { return finished(); }));
    EXPECT_FALSE(inTrash(early));
    ASSERT_TRUE(controller->watcher() && controller->watcher()->isRunning());
    controller->set(true);
    EXPECT_EQ(sends, 1) << "a second switch on makes no second engine or run";

    // Something trashed while the backup runs, the way the desktop's own tools do it, is backed up
    // after a quiet spell, and the list of backups follows.
    const QString notesPath = home.write("Documents/notes.md", "# notes\n");
    QString later = QStringLiteral("notes.md");
    // QProcess::execute gives a negative number when the program can't be started, so a machine
    // without gio takes the fallback, as does one where gio fails.
    if (QProcess::execute(QStringLiteral("gio"), {QStringLiteral("trash"), notesPath}) != 0)
        later = TrashFolder::put(config.trash, notesPath, QDateTime::currentDateTime());
    ASSERT_TRUE(inTrash(later));
    // finished() still holds from the first run, so waiting for it alone could end before the new
    // item was touched. The item must have left the Trash as well.
    ASSERT_TRUE(waitUntil([&] { return !inTrash(later) && finished(); }));
    // The session's list catches up after the run, so it gets a wait of its own. The two entries
    // are early.txt and notes.md.
    ASSERT_TRUE(waitUntil([this] { return session->snapshot().macTrash.size() == 2; }));
    EXPECT_EQ(controller->progress()->finished, true);

    // Copied out of the snapshot, because putting the item back changes that list while the entry
    // is still in use.
    const VaultEntry notes = *std::find_if(session->snapshot().macTrash.begin(), session->snapshot().macTrash.end(),
        [](const VaultEntry& e) { return e.record.title == "notes.md"; });
    // A download leaves the backup in place, so the same entry can be put back next. Only that
    // second step takes the list from 2 to 1.
    const QString copy = runTask(controller->download(notes));
    EXPECT_EQ(copy, home.file("Downloads/notes.md"));
    EXPECT_EQ(runTask(controller->putBack(notes)), home.file("Documents/notes.md"));
    QFile back(home.file("Documents/notes.md"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), "# notes\n");
    ASSERT_EQ(session->snapshot().macTrash.size(), 1) << "a put-back item is no longer kept";
    runTask(controller->deleteNow(session->snapshot().macTrash.first()));
    EXPECT_TRUE(session->snapshot().macTrash.isEmpty());

    // Switching off drops the engine and the watcher and clears the phase, so nothing of the
    // finished run is left to show.
    controller->set(false);
    EXPECT_FALSE(controller->engine());
    EXPECT_FALSE(controller->watcher());
    EXPECT_EQ(controller->phase(), Phase::idle());
    EXPECT_EQ(controller->line(), TrashBackupControl::offLine());
}

TEST_F(TrashController, PauseStopsAfterTheItemAndResumeCarriesOn)
{
    // With the setting already on, open() starts the backup without a call to set().
    settings.setValue(TrashBackupControl::settingKey, true);
    const QString first = trash("a.txt", "first", 30);
    const QString second = trash("b.txt", "second", 20);
    // Pauses from inside the first send, when that item is neither stored nor emptied. The check
    // for 1 keeps the second send, after the resume, from pausing again.
    beforeSend = [this] {
        if (sends == 1)
            controller->pause();
    };
    open();
    ASSERT_TRUE(
        waitUntil([this] { return !controller->isRunning() && controller->phase().kind == Phase::Kind::paused; }));
    // Compares the reason too: a pause by the user must not look like one from a lock or a lost
    // server.
    EXPECT_EQ(controller->phase(), Phase::paused(TrashBackup::heldReason()));
    EXPECT_FALSE(inTrash(first)) << "the item under way was finished";
    EXPECT_TRUE(inTrash(second));
    ASSERT_TRUE(controller->progress());
    EXPECT_FALSE(controller->progress()->finished);
    EXPECT_EQ(controller->progress()->doneItems, 1);

    controller->resume();
    EXPECT_FALSE(controller->isHeld());
    ASSERT_TRUE(waitUntil([this] { return finished(); }));
    EXPECT_FALSE(inTrash(second));
    EXPECT_TRUE(controller->progress()->finished);
    EXPECT_EQ(controller->progress()->doneItems, 2) << "one total across the pause";
    // One send for each file: the resumed run doesn't send the first one again.
    EXPECT_EQ(sends, 2);

    // Pausing while nothing runs says so at once.
    controller->pause();
    EXPECT_EQ(controller->phase(), Phase::paused(TrashBackup::heldReason()));
    controller->resume();
}

TEST_F(TrashController, LockingPausesBeforeTheNextItemAndLosesNothing)
{
    settings.setValue(TrashBackupControl::settingKey, true);
    const QString first = trash("one.txt", "one", 30);
    const QString second = trash("two.txt", "two", 20);
    // Locks the vault in the middle of the first send. That item must still be stored and emptied
    // from the Trash; only the second has to wait.
    beforeSend = [this] {
        if (sends == 1)
            session->lock();
    };
    open();
    ASSERT_TRUE(waitUntil([this] { return !controller->isRunning(); }));
    EXPECT_EQ(controller->phase(), Phase::paused(VaultLockGate::lockedReason()));
    // The lock takes away the engine and the watcher, but the phase above keeps its reason, so
    // there is still something to tell the user.
    EXPECT_FALSE(controller->engine());
    EXPECT_FALSE(controller->watcher());
    EXPECT_FALSE(inTrash(first));
    EXPECT_TRUE(inTrash(second));
    // Read afresh from the file in the support folder, so it shows what is on disk. An entry left
    // here would mean an item whose backup was not carried through.
    EXPECT_EQ(Ledger(Ledger::fileIn(config.support)).entries.size(), 0) << "the verified item was emptied";

    // Nothing runs while locked, even when asked.
    controller->backUpNow();
    // Lets a start that was merely queued come through; without this the check below could pass
    // too early.
    QApplication::processEvents();
    EXPECT_FALSE(controller->isRunning());

    beforeSend = nullptr;
    open();
    ASSERT_TRUE(waitUntil([this] { return finished(); }));
    EXPECT_FALSE(inTrash(second));
    // The engine is a new one since the lock, yet the total goes on from 1 to 2.
    EXPECT_EQ(controller->progress()->doneItems, 2);
    EXPECT_EQ(sends, 2);
}

TEST_F(TrashController, AnUnreachableServerIsTriedAgainLater)
{
    settings.setValue(TrashBackupControl::settingKey, true);
    const QString item = trash("later.txt", "later");
    // Has to be queued before open(), as the cloud takes the list when it is made. It holds a
    // single failure, so the first room() call throws and the retry reaches the real store.
    roomFailures.append(std::make_exception_ptr(VaultError::unreachable(QStringLiteral("Connection refused"))));
    open();
    // Waits for the retry to be pending, since the paused phase lasts only until it fires, 300 ms
    // later.
    ASSERT_TRUE(waitUntil([this] { return controller->retryPending(); }));
    EXPECT_EQ(controller->phase(), Phase::paused(TrashBackup::unreachableReason()));
    EXPECT_TRUE(inTrash(item));
    // Nothing is called in between: the retry alone has to bring the run to its end.
    ASSERT_TRUE(waitUntil([this] { return finished(); }));
    EXPECT_FALSE(inTrash(item));
    EXPECT_FALSE(controller->retryPending());
}

TEST_F(TrashController, AnUnreadableTrashIsExplainedOnceWhileTheWindowShows)
{
    settings.setValue(TrashBackupControl::settingKey, true);
    // Made before open(), so that the mainWindow hook has a window to give when the Trash turns
    // out to be unreadable.
    window = std::make_unique<QWidget>();
    // A file where the items folder should be can't be opened as one, whoever runs the test.
    const QString files = TrashFolder::files(config.trash);
    // The folder has to go first, because a file can't be written where a folder of that name
    // stands.
    QDir(files).removeRecursively();
    home.write(".local/share/Trash/files", "not a folder");
    open();
    ASSERT_TRUE(
        waitUntil([this] { return controller->phase().kind == Phase::Kind::needsAccess && !controller->isRunning(); }));
    EXPECT_EQ(explained, 1);
    // The flag is kept in the settings and not just in the controller, so it outlasts this
    // controller.
    EXPECT_TRUE(DefaultsFlags(settings).flag(ExplainOnce::key));
    // Meets the same obstacle again, so a count still at 1 shows that the flag is respected.
    controller->backUpNow();
    ASSERT_TRUE(waitUntil([this] { return !controller->isRunning(); }));
    EXPECT_EQ(explained, 1) << "explained the first time only";
}

TEST_F(TrashController, BackupsThatDontCountAreSwitchedOnWithoutAsking)
{
    // SetUp's session talks to the plain server, so session and controller are both replaced by
    // ones that see UnlimitedServer's usage.
    session->lock();
    VaultSession::Hooks sessionHooks;
    sessionHooks.idle = std::make_shared<MemoryIdleClock>();
    sessionHooks.server = std::make_shared<UnlimitedServer>();
    session = std::make_unique<VaultSession>(sessionHooks);
    // The hooks hold a plain pointer to the session, so it must be renewed before the new
    // controller is built from them. The other hooks go through the fixture and still hold.
    hooks.session = session.get();
    controller = std::make_unique<TrashBackupControl>(hooks);
    controller->startAtLaunch();
    const QString item = trash("kept.txt", "kept");
    open();
    EXPECT_EQ(asked, 0);
    // No test code wrote the setting here: the flag in the usage alone switched the backup on,
    // where the plain server led to the question.
    EXPECT_EQ(controller->isOn(), true);
    ASSERT_TRUE(waitUntil([this] { return finished(); }));
    EXPECT_FALSE(inTrash(item));
}
