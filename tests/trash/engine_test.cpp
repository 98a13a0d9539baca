// The engine against the real test store and a Trash in a private home: back up, verify, delete,
// put back; and the ways a run must keep the person's files when something goes wrong.
#include "HookedCloud.h"
#include "TrashHome.h"
#include "Wait.h"
#include "core/VaultError.h"
#include "platform/Codec.h"
#include "platform/trash/TrashFolder.h"
#include "support/Accounts.h"
#include "trash/engine/TrashBackup.h"
#include "trash/files/WorkFolder.h"
#include "trash/services/TrashWatcher.h"
#include "trash/services/VaultTrashCloud.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using test::HookedCloud;
using test::waitUntil;
using test::runTask;
using Report = TrashBackup::Report;
using Phase = TrashBackup::Phase;

namespace {

class SetConditions : public TrashConditions {
public:
    std::optional<QString> reason;
    std::optional<QString> pauseReason() const override { return reason; }
};

std::exception_ptr unreachable()
{
    return std::make_exception_ptr(VaultError::unreachable(QStringLiteral("QNetworkReply 1, Connection refused")));
}

QByteArray engineBytes(qint64 size, int seed)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        out[i] = char((i * 31 + seed) & 0xff);
    return out;
}

QByteArray read(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// An answer that does not come until *released. It keeps what it reads in its own arguments:
// the hook that made it is dropped while it waits, and with it anything the hook captured.
QCoro::Task<void> answerOnceReleased(const bool* released)
{
    while (!*released)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
}

class TrashEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<test::TestStore>();
        me.emplace(test::signUp(*store, QStringLiteral("trash@example.org"), QStringLiteral("correct horse battery")));
        vault = std::make_shared<VaultTrashCloud>(runTask(me->account->space(VaultTrashCloud::space)));
        cloud = std::make_shared<HookedCloud>(vault);
        config = {home.file(".local/share/Trash"), home.file(".local/share/Quenor Rariv"),
            home.file(".cache/Quenor Rariv/mac-trash")};
        QDir().mkpath(TrashFolder::files(config.trash));
    }

    std::unique_ptr<TrashBackup> engine()
    {
        auto made = std::make_unique<TrashBackup>(config, cloud, conditions);
        made->observe([this](const Phase& phase) { phases.append(phase); });
        return made;
    }

    // Writes a file below the home and moves it into the Trash; returns its name there.
    QString trash(const QString& relative, const QByteArray& content, int minutesAgo = 10)
    {
        const QString path = home.write(relative, content);
        return TrashFolder::put(config.trash, path, QDateTime::currentDateTime().addSecs(-60 * minutesAgo));
    }

    QString inTrash(const QString& name) const { return QDir(TrashFolder::files(config.trash)).filePath(name); }

    test::TrashHome home;
    std::unique_ptr<test::TestStore> store;
    std::optional<test::Signup> me;
    std::shared_ptr<VaultTrashCloud> vault;
    std::shared_ptr<HookedCloud> cloud;
    std::shared_ptr<SetConditions> conditions = std::make_shared<SetConditions>();
    TrashBackup::Config config;
    QList<Phase> phases;
};

} // namespace

TEST_F(TrashEngine, BacksUpVerifiesEmptiesAndPutsBack)
{
    const QByteArray report = engineBytes(70000, 1);
    trash("Desktop/report.pdf", report, 30);
    home.write("Documents/Photos/a.jpg", engineBytes(5000, 2));
    home.write("Documents/Photos/inner/b.jpg", engineBytes(3000, 3));
    ASSERT_EQ(::symlink("/etc/hostname", QFile::encodeName(home.file("Documents/Photos/host")).constData()), 0);
    const QString photos = TrashFolder::put(config.trash, home.file("Documents/Photos"), QDateTime::currentDateTime());
    trash("Desktop/empty.txt", {}, 20);

    auto backup = engine();
    const Report done = runTask(backup->run());
    // Oldest trashed first.
    EXPECT_EQ(done.removed, QStringList({"report.pdf", "empty.txt", "Photos"}));
    EXPECT_EQ(done.freed, 70000 + 5000 + 3000 + QByteArray("/etc/hostname").size());
    EXPECT_TRUE(done.failed.isEmpty() && done.skipped.isEmpty());
    EXPECT_EQ(phases.last(), Phase::finished(done));
    EXPECT_TRUE(entries(TrashFolder::files(config.trash)).isEmpty());
    EXPECT_TRUE(entries(config.trash + "/info").isEmpty());
    EXPECT_TRUE(Ledger(Ledger::fileIn(config.support)).entries.isEmpty());
    EXPECT_TRUE(entries(config.work).isEmpty());
    ASSERT_TRUE(backup->progress());
    EXPECT_TRUE(backup->progress()->finished);
    EXPECT_EQ(backup->progress()->doneItems, 3);

    const QString log = QString::fromUtf8(read(config.support + "/mac-trash.log"));
    EXPECT_EQ(log.count('\n'), 3);
    EXPECT_TRUE(log.contains("removed from the Trash after a verified backup: empty.txt (0 KB)"));
    EXPECT_EQ(QFile(config.support + "/mac-trash.log").permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    QList<VaultEntry> stored = runTask(cloud->list());
    ASSERT_EQ(stored.size(), 3);
    const auto find = [&](const QString& title) {
        return *std::find_if(stored.begin(), stored.end(), [&](const VaultEntry& e) { return e.record.title == title; });
    };
    const VaultEntry folder = find("Photos");
    EXPECT_EQ(folder.record.file->name, "Photos.zip");
    EXPECT_EQ(folder.record.file->size, done.freed - 70000);
    EXPECT_TRUE(folder.record.trash->isFolder);
    EXPECT_EQ(folder.record.trash->originalFolder, home.file("Documents"));
    const VaultEntry file = find("report.pdf");
    EXPECT_EQ(file.record.trash->originalFolder, home.file("Desktop"));
    EXPECT_FALSE(file.record.trash->isFolder);

    // Back where it came from, then beside itself under a free name; on request into Downloads.
    const QString downloads = home.file("Downloads");
    EXPECT_EQ(runTask(TrashBackup::putBack(file, cloud, downloads)), home.file("Desktop/report.pdf"));
    EXPECT_EQ(read(home.file("Desktop/report.pdf")), report);
    EXPECT_EQ(runTask(TrashBackup::putBack(file, cloud, downloads)), home.file("Desktop/report 2.pdf"));
    EXPECT_EQ(runTask(TrashBackup::putBack(file, cloud, downloads, false)), downloads + "/report.pdf");
    EXPECT_EQ(runTask(TrashBackup::putBack(folder, cloud, downloads)), home.file("Documents/Photos"));
    EXPECT_EQ(read(home.file("Documents/Photos/inner/b.jpg")), engineBytes(3000, 3));
    // The folder's link to a file elsewhere on this computer is kept in the backup but not made again.
    EXPECT_FALSE(QFileInfo(home.file("Documents/Photos/host")).isSymLink());
    EXPECT_TRUE(entries(home.file("Documents")) == QStringList {"Photos"});

    // A folder that is gone, now a link, or outside home sends the item to Downloads.
    VaultEntry moved = file;
    for (const QString& origin : {home.file("Gone"), QStringLiteral("/etc"), home.file("Link")}) {
        ::symlink(QFile::encodeName(home.file("Desktop")).constData(), QFile::encodeName(home.file("Link")).constData());
        moved.record.trash->originalFolder = origin;
        EXPECT_TRUE(runTask(TrashBackup::putBack(moved, cloud, downloads)).startsWith(downloads + "/report "))
            << origin.toStdString();
    }

    // A copy that does not match its digest: refused, nothing written, nothing left behind.
    VaultEntry wrong = file;
    wrong.record.trash->sha256 = QString(64, '0');
    const QStringList before = entries(downloads);
    EXPECT_THROW(runTask(TrashBackup::putBack(wrong, cloud, downloads, false)), VaultError);
    EXPECT_EQ(entries(downloads), before);
    VaultEntry bare = file;
    bare.record.trash.reset();
    EXPECT_THROW(runTask(TrashBackup::putBack(bare, cloud, downloads)), VaultError);
}

TEST_F(TrashEngine, AnItemChangedDuringItsBackupIsKept)
{
    const QString name = trash("Desktop/notes.txt", "first draft");
    cloud->beforeSend = [&] {
        QFile f(inTrash(name));
        f.open(QIODevice::Append);
        f.write(" and more");
    };
    Report report = runTask(engine()->run());
    EXPECT_TRUE(report.removed.isEmpty());
    EXPECT_EQ(report.failed.value(name), TrashModel::changedReason);
    EXPECT_TRUE(report.skipped.isEmpty());
    EXPECT_EQ(read(inTrash(name)), "first draft and more");
    EXPECT_TRUE(Ledger(Ledger::fileIn(config.support)).entries.isEmpty());

    // The next run takes it as new and backs up what it holds now.
    cloud->beforeSend = nullptr;
    report = runTask(engine()->run());
    EXPECT_EQ(report.removed, QStringList {name});
    EXPECT_EQ(cloud->sends, 2);
}

TEST_F(TrashEngine, NothingIsLostWhenTheServerDoesNotConfirmOrTheEngineStops)
{
    const QString name = trash("Desktop/tax.pdf", engineBytes(9000, 4));
    cloud->afterSend = [] { throw VaultError::server(502, QStringLiteral("The answer got lost.")); };
    Report report = runTask(engine()->run());
    EXPECT_TRUE(report.removed.isEmpty());
    EXPECT_EQ(report.failed.value(name), VaultError::server(502, "The answer got lost.").description());
    EXPECT_TRUE(QFileInfo::exists(inTrash(name)));
    EXPECT_TRUE(Ledger(Ledger::fileIn(config.support)).entries.isEmpty());

    // Stopped after the verified mark reached the ledger and before the item was deleted: the next
    // run empties it without a second upload.
    cloud->afterSend = nullptr;
    Ledger ledger(Ledger::fileIn(config.support));
    ledger.entries.insert(*TrashBackup::identity(inTrash(name), name), Ledger::State::verifiedState());
    ledger.save();
    report = runTask(engine()->run());
    EXPECT_EQ(report.removed, QStringList {name});
    EXPECT_EQ(cloud->sends, 1);
    EXPECT_EQ(phases.last(), Phase::finished(report));
}

TEST_F(TrashEngine, SwitchedOffTheRunTakesNoFurtherItemAndKeepsWhatWasSent)
{
    const QStringList names {trash("one.txt", engineBytes(3000, 1), 40), trash("two.txt", "two", 30),
        trash("three.txt", "three", 20), trash("four.txt", "four", 10)};
    auto backup = engine();
    // Switched off while the first item is on its way to the store.
    cloud->beforeSend = [&] { backup->cancel(); };
    Report report = runTask(backup->run());
    EXPECT_EQ(report, Report {});
    EXPECT_EQ(cloud->sends, 1);
    for (const QString& name : names)
        EXPECT_TRUE(QFileInfo::exists(inTrash(name))) << name.toStdString();
    // The store kept it: the ledger says so, so nothing is sent twice later.
    const Ledger ledger(Ledger::fileIn(config.support));
    EXPECT_EQ(ledger.entries.keys(), QStringList {*TrashBackup::identity(inTrash(names[0]), names[0])});
    EXPECT_EQ(phases.last(), Phase::idle());
    EXPECT_FALSE(backup->progress()->finished) << "switching on again carries the totals on";
    EXPECT_EQ(runTask(backup->run()), Report {}) << "a switched-off engine never runs again";
    EXPECT_TRUE(entries(config.work).isEmpty());

    // Switched on again: the first is emptied without a second upload, the rest backed up.
    cloud->beforeSend = nullptr;
    report = runTask(engine()->run());
    EXPECT_EQ(report.removed.size(), 4);
    EXPECT_EQ(cloud->sends, 4);
    EXPECT_TRUE(entries(TrashFolder::files(config.trash)).isEmpty());
    EXPECT_TRUE(Ledger(Ledger::fileIn(config.support)).entries.isEmpty());
    EXPECT_EQ(runTask(cloud->list()).size(), 4);
}

TEST_F(TrashEngine, KilledWhileSwitchingOffTheNextRunAgreesWithTheTrash)
{
    const QString first = trash("first.txt", "first", 20);
    const QString second = trash("second.txt", "second", 10);
    auto killed = engine();
    // The store keeps the first item; the switch goes off; the program dies before the answer
    // reaches the engine, so nothing after that is written.
    bool dead = false;
    bool released = false;
    cloud->answering = [&] {
        killed->cancel();
        dead = true;
        return answerOnceReleased(&released);
    };
    QCoro::Task<Report> frozen = killed->run();
    ASSERT_TRUE(waitUntil([&] { return dead; }));
    EXPECT_TRUE(QFileInfo::exists(inTrash(first)));
    EXPECT_TRUE(QFileInfo::exists(inTrash(second)));

    // The next start: every item is backed up (the first a second time, as nothing recorded that
    // the store had it) and emptied, and the ledger holds nothing for items no longer there.
    cloud->answering = nullptr;
    const Report report = runTask(engine()->run());
    EXPECT_EQ(report.removed, QStringList({first, second}));
    EXPECT_TRUE(entries(TrashFolder::files(config.trash)).isEmpty());
    EXPECT_TRUE(Ledger(Ledger::fileIn(config.support)).entries.isEmpty());
    QStringList titles;
    for (const VaultEntry& e : runTask(cloud->list()))
        titles << e.record.title;
    titles.sort();
    EXPECT_EQ(titles, QStringList({"first.txt", "first.txt", "second.txt"})) << "nothing lost";
    // Let the frozen run end so the test leaves nothing behind; it removes nothing more.
    released = true;
    EXPECT_TRUE(waitUntil([&] { return frozen.isReady(); }));
    EXPECT_TRUE(entries(TrashFolder::files(config.trash)).isEmpty());
}

TEST_F(TrashEngine, ALinkIsBackedUpAsTheLinkItself)
{
    const QString target = home.write("Documents/secret.txt", "not for the backup");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(inTrash("secret-link")).constData()), 0);
    ASSERT_EQ(::symlink("/etc", QFile::encodeName(inTrash("etc-link")).constData()), 0);
    const Report report = runTask(engine()->run());
    EXPECT_EQ(report.removed.size(), 2);
    EXPECT_TRUE(report.failed.isEmpty()) << report.failed.first().toStdString();
    EXPECT_TRUE(entries(TrashFolder::files(config.trash)).isEmpty());
    EXPECT_EQ(read(target), "not for the backup") << "what a link points to is left alone";
    for (const VaultEntry& e : runTask(cloud->list())) {
        const QByteArray pointsTo = e.record.title == "etc-link" ? QByteArray("/etc") : QFile::encodeName(target);
        ASSERT_TRUE(e.record.file && e.record.trash);
        EXPECT_EQ(e.record.file->name, e.record.title) << "a file, not a zip";
        EXPECT_EQ(e.record.file->size, pointsTo.size());
        EXPECT_FALSE(e.record.trash->isFolder);
        EXPECT_EQ(e.record.trash->sha256, Codec::hex(QCryptographicHash::hash(pointsTo, QCryptographicHash::Sha256)));
    }
}

TEST_F(TrashEngine, AVanishedServerPausesAndTheRunCarriesOn)
{
    trash("a.txt", "a", 30);
    trash("b.txt", "b", 20);
    trash("c.txt", "c", 10);
    cloud->roomFailures = {unreachable()};
    auto backup = engine();
    EXPECT_EQ(runTask(backup->run()), Report {});
    EXPECT_EQ(phases.last(), Phase::paused(TrashBackup::unreachableReason()));

    // Gone during the second upload and at the probe: the first is done, the second neither
    // failed nor counted.
    int sent = 0;
    cloud->beforeSend = [&] {
        if (++sent == 2) {
            cloud->roomFailures = {unreachable()};
            throw VaultError::unreachable(QStringLiteral("QNetworkReply 1, Connection refused"));
        }
    };
    Report report = runTask(backup->run());
    EXPECT_EQ(report.removed, QStringList {"a.txt"});
    EXPECT_TRUE(report.failed.isEmpty());
    EXPECT_EQ(phases.last(), Phase::paused(TrashBackup::unreachableReason()));
    EXPECT_EQ(backup->progress()->doneItems, 1);
    EXPECT_FALSE(backup->progress()->finished);

    // Back again: the next run carries the same progress on to the end.
    cloud->beforeSend = nullptr;
    report = runTask(backup->run());
    EXPECT_EQ(report.removed, QStringList({"b.txt", "c.txt"}));
    EXPECT_EQ(backup->progress()->totalItems, 3);
    EXPECT_EQ(backup->progress()->doneItems, 3);
    EXPECT_TRUE(backup->progress()->finished);

    // An unreachable upload whose probe answers is a plain failure.
    trash("d.txt", "d");
    cloud->beforeSend = [] { throw VaultError::unreachable(QStringLiteral("QNetworkReply 2, closed")); };
    report = runTask(backup->run());
    EXPECT_TRUE(report.failed.contains("d.txt"));
    EXPECT_EQ(phases.last(), Phase::finished(report));
}

TEST_F(TrashEngine, SizeLimitSkipsAndAManualRunRetries)
{
    trash("small.bin", engineBytes(100, 5), 20);
    trash("large.bin", engineBytes(101, 6), 10);
    config.maxLocked = VaultCrypto::lockedSize(100); // exactly the limit passes
    Report report = runTask(engine()->run());
    EXPECT_EQ(report.removed, QStringList {"small.bin"});
    EXPECT_EQ(report.skipped.value("large.bin"), TrashModel::tooBigReason);
    EXPECT_EQ(Ledger(Ledger::fileIn(config.support)).entries.first(), Ledger::State::skipped(TrashModel::tooBigReason));

    report = runTask(engine()->run());
    EXPECT_EQ(report.skipped.value("large.bin"), TrashModel::tooBigReason);
    EXPECT_EQ(cloud->sends, 1);

    config.maxLocked = TrashModel::Config {}.maxLocked;
    report = runTask(engine()->run(true));
    EXPECT_EQ(report.removed, QStringList {"large.bin"});
}

TEST_F(TrashEngine, HoldsConditionsAndAMissingTrash)
{
    trash("keep.txt", "keep");
    auto backup = engine();
    backup->hold(true);
    EXPECT_EQ(runTask(backup->run()), Report {});
    EXPECT_EQ(phases.last(), Phase::paused(TrashBackup::heldReason()));
    backup->hold(false);
    conditions->reason = QStringLiteral("on battery");
    EXPECT_EQ(runTask(backup->run()), Report {});
    EXPECT_EQ(phases.last(), Phase::paused("on battery"));
    EXPECT_FALSE(QFile::exists(Ledger::fileIn(config.support)));
    conditions->reason.reset();

    // A second run asked for while one is going returns at once and changes nothing.
    QCoro::Task<Report> first = backup->run();
    const qsizetype seen = phases.size();
    EXPECT_EQ(runTask(backup->run()), Report {});
    EXPECT_EQ(phases.size(), seen);
    EXPECT_EQ(runTask(std::move(first)).removed, QStringList {"keep.txt"});

    QDir(config.trash).removeRecursively();
    EXPECT_EQ(runTask(backup->run()), Report {});
    EXPECT_EQ(phases.last(), Phase::idle());
    EXPECT_EQ(TrashBackup::access(config.trash), TrashModel::Access::missing);
}

TEST_F(TrashEngine, ScanListsTheTrashAsItIs)
{
    const QString env = trash("project/.env", "KEY=1");
    QDir().mkpath(home.file("Empty"));
    TrashFolder::put(config.trash, home.file("Empty"), QDateTime::currentDateTime());
    ::symlink("/etc", QFile::encodeName(inTrash("etc-link")).constData());
    home.write(".local/share/Trash/files/.DS_Store", "not one");
    const auto items = engine()->scan();
    ASSERT_EQ(items.size(), 3);
    for (const TrashBackup::Item& item : items) {
        if (item.name == env) {
            EXPECT_EQ(item.originalFolder, home.file("project"));
        } else if (item.name == "Empty") {
            EXPECT_TRUE(item.isFolder);
            EXPECT_EQ(item.size, 0);
        } else {
            EXPECT_EQ(item.name, "etc-link");
            EXPECT_FALSE(item.isFolder); // a link to a folder is not a folder
            EXPECT_EQ(item.originalName, "etc-link");
            EXPECT_FALSE(item.originalFolder);
        }
    }
}

TEST_F(TrashEngine, StaleWorkingCopiesGoAtTheNextStart)
{
    {
        WorkFolder left(config.work);
        home.write(QDir(home.path()).relativeFilePath(left.file("locked")), "plain bytes");
        QDir(config.work).mkdir(".rariv-work-crashed");
    }
    QDir(config.work).mkdir(".rariv-work-crashed");
    home.write(QDir(home.path()).relativeFilePath(config.work + "/.rariv-work-crashed/check"), "plain");
    home.write(QDir(home.path()).relativeFilePath(config.work + "/unrelated"), "kept");
    engine();
    EXPECT_EQ(entries(config.work), QStringList {"unrelated"});
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(config.work).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700);
}

TEST(TrashWatcherQuiet, ABurstGivesOneBatchAndStopDropsIt)
{
    QTemporaryDir folder;
    int batches = 0;
    TrashWatcher watcher(folder.path(), 0.3, [&] { ++batches; });
    watcher.start();
    watcher.start();
    const auto touch = [&](const char* name) {
        QFile f(folder.filePath(name));
        f.open(QIODevice::WriteOnly);
    };
    const auto spin = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    touch("a");
    spin(100);
    touch("b");
    spin(150);
    EXPECT_EQ(batches, 0);
    spin(600);
    EXPECT_EQ(batches, 1);
    touch("c");
    spin(100);
    watcher.stop();
    watcher.stop();
    spin(600);
    EXPECT_EQ(batches, 1);
}

TEST(TrashWatcherQuiet, ATrashThatDoesNotExistYetIsWaitedFor)
{
    QTemporaryDir home;
    const QString files = home.filePath("share/Trash/files");
    int batches = 0;
    TrashWatcher watcher(files, 0.2, [&] { ++batches; });
    watcher.start();
    EXPECT_TRUE(watcher.isRunning());
    const auto spin = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    // The first trashing makes the folders one after another, then puts the item in.
    QDir().mkpath(home.filePath("share/Trash"));
    spin(100);
    QDir().mkpath(files);
    spin(100);
    QFile item(files + "/a.txt");
    item.open(QIODevice::WriteOnly);
    item.close();
    spin(600);
    EXPECT_GE(batches, 1);
    const int before = batches;
    QFile other(files + "/b.txt");
    other.open(QIODevice::WriteOnly);
    other.close();
    spin(600);
    EXPECT_EQ(batches, before + 1) << "the Trash itself is watched once it exists";
}
