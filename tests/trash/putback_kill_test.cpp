// Putting back killed at many points: after the next start nothing of the work is left on disk,
// neither the opened (plain) copy nor a half-unpacked folder, only a whole item or nothing; also
// when Downloads lies on a file system without renames that refuse to replace or hard links.
#include "core/files/VaultFiles.h"
#include "platform/Codec.h"
#include "platform/Paths.h"
#include "support/KillPoints.h"
#include "support/PlainFileSystem.h"
#include "support/RunTask.h"
#include "trash/engine/TrashBackup.h"
#include "trash/files/Archive.h"
#include "trash/files/Hashing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Ties the locked file to the entry: makeBackup locks under this id and entryFor puts the same id
// into the entry that the child opens it with. The two run in different processes, so the id has
// to be a constant.
const QUuid itemId(QStringLiteral("{5b0c3f4e-8d7a-4c61-9f2e-1a2b3c4d5e6f}"));

// The parent locks with this key and the child builds it again for its entry, so it must come out
// the same in both processes; a random key would not.
VaultCrypto::SymmetricKey fixedKey()
{
    return VaultCrypto::SymmetricKey(QByteArray(32, '\x5a'));
}

// Bytes that can be computed again for comparison. The seed tells the files apart and i / 4099
// shifts the pattern as it goes on, so misplaced blocks tend to show. With seed 1, byte 0 is 7 and
// byte 1 is 131 + 7 = 138; with seed 2, byte 0 is 14.
QByteArray picture(int seed, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 4099 + seed * 7) & 0xff);
    return bytes;
}

// Returns void because the ASSERT macros need it; a failed one leaves only this function, and the
// caller goes on. The file is closed on return, so zipping and hashing afterwards read all of it.
void writeFixture(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that can't be opened reads as empty. No expected content is empty, so a missing file
// shows up as a mismatch.
QByteArray placedBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The store's side of a put-back, without a server: a private temporary copy of a locked file.
class FixtureCloud : public TrashCloud {
public:
    explicit FixtureCloud(QString locked)
        : m_locked(std::move(locked))
    { }
    // Not a coroutine, like the other unused members: the exception comes out of the call itself,
    // not out of the awaited task.
    QCoro::Task<TrashRoom> room() override { throw std::logic_error("unused"); }
    QCoro::Task<void> send(QString, QUuid, VaultCrypto::SymmetricKey, VaultRecord, QString) override
    {
        throw std::logic_error("unused");
    }
    QCoro::Task<QList<VaultEntry>> list() override { throw std::logic_error("unused"); }
    QCoro::Task<QString> fetch(VaultEntry) override
    {
        // A new name for each call, since QFile::copy refuses to overwrite. The locked fixture
        // itself stays in place for the later children.
        const QString copy = VaultFiles::temporaryPath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        if (!QFile::copy(m_locked, copy))
            throw std::runtime_error("no copy");
        co_return copy;
    }
    QCoro::Task<void> deleteEntry(VaultEntry) override { throw std::logic_error("unused"); }

private:
    QString m_locked;
};

// One backup lying locked in the fixtures folder, as the store would hand it back.
struct Backup {
    QString name;
    bool isFolder = false;
    QString locked;
    // Taken over the plain file before locking; for a folder that is the zip, not the pictures in
    // it.
    QString sha256;
    QMap<QString, QByteArray> files; // what a whole put-back places, by path below Downloads
};

// Builds the plain file (a zip for a folder), hashes it, then locks it. It runs twice for each
// kind in the same fixtures folder, so the second run meets the files of the first under the same
// names.
Backup makeBackup(const QString& fixtures, bool folder)
{
    Backup backup;
    backup.isFolder = folder;
    QString plain;
    if (folder) {
        backup.name = QStringLiteral("Album");
        // 24 pictures of 716,800 bytes, about 17 MB, so that unpacking has many steps to be killed
        // between. The single film is 24 << 20, about 25 MB.
        for (int i = 1; i <= 24; ++i) {
            const QString relative = QStringLiteral("Album/inner/p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            backup.files[relative] = picture(i, 700 * 1024);
            writeFixture(QDir(fixtures).filePath(QStringLiteral("source/") + relative), backup.files[relative]);
        }
        plain = QDir(fixtures).filePath(QStringLiteral("Album.zip"));
        Archive::zip(QDir(fixtures).filePath(QStringLiteral("source/Album")), plain);
    } else {
        backup.name = QStringLiteral("film.mov");
        backup.files[backup.name] = picture(99, 24 << 20);
        plain = QDir(fixtures).filePath(backup.name);
        writeFixture(plain, backup.files[backup.name]);
    }
    backup.sha256 = Codec::hex(Hashing::sha256(plain));
    backup.locked = QDir(fixtures).filePath(backup.name + QStringLiteral(".locked"));
    VaultCrypto::lockFile(plain, backup.locked, itemId, fixedKey());
    return backup;
}

// Made in the child from plain values, because only strings cross the process border in the
// environment.
VaultEntry entryFor(const QString& name, bool folder, const QString& sha256)
{
    VaultEntry entry;
    entry.id = itemId;
    entry.key = fixedKey();
    // The record's kind is file for a folder too; only trash.isFolder tells them apart.
    entry.record = VaultRecord(VaultRecord::Kind::file, name);
    VaultRecord::TrashInfo trash;
    trash.originalName = name;
    trash.isFolder = folder;
    trash.sha256 = sha256;
    entry.record.trash = trash;
    return entry;
}

} // namespace

// The child's part: one put-back into the home's Downloads, or the application's next start.
TEST(PutBackKilled, Child)
{
    const QByteArray role = test::childRole();
    if (role != "putBack" && role != "start")
        GTEST_SKIP() << "runs only as a child of LeavesNothingAfterTheNextStart";
    const QString home = test::adoptChildHome();
    // Stands for the next start: it only clears leftovers and must return before any put-back
    // begins.
    if (role == "start") {
        Paths::clearLeftovers();
        return;
    }
    const VaultEntry entry = entryFor(qEnvironmentVariable("PUTBACK_NAME"),
        qEnvironmentVariable("PUTBACK_FOLDER") == QLatin1String("1"), qEnvironmentVariable("PUTBACK_SHA256"));
    auto cloud = std::make_shared<FixtureCloud>(qEnvironmentVariable("PUTBACK_LOCKED"));
    // Called once the entry and the store are prepared, so what follows the signal is the put-back
    // itself.
    test::childReady();
    test::runTask(TrashBackup::putBack(entry, cloud, home + QStringLiteral("/Downloads"), false));
}

TEST(PutBackKilled, LeavesNothingAfterTheNextStart)
{
    // Inside a child this test would start children of its own.
    if (!test::childRole().isEmpty())
        GTEST_SKIP();
    QTemporaryDir fixtures;
    for (const auto& [folder, plain] : {std::pair(true, false), {false, false}, {true, true}, {false, true}}) {
        const Backup backup = makeBackup(fixtures.path(), folder);
        const std::string run = backup.name.toStdString() + (plain ? " on a plain file system" : "");
        const auto environment = [&](const QString& home, const QByteArray& role) {
            QProcessEnvironment env = test::childEnvironment(home, role);
            env.insert(QStringLiteral("PUTBACK_NAME"), backup.name);
            env.insert(QStringLiteral("PUTBACK_FOLDER"), folder ? QStringLiteral("1") : QStringLiteral("0"));
            env.insert(QStringLiteral("PUTBACK_SHA256"), backup.sha256);
            env.insert(QStringLiteral("PUTBACK_LOCKED"), backup.locked);
            // Only the put-back gets the plain file system; the start that cleans up runs on the
            // normal one.
            if (plain && role != "start")
                test::usePlainFileSystem(env, QDir(home).filePath(QStringLiteral("Downloads")));
            return env;
        };

        // The item whole in Downloads, or nothing; the private folder empty; nothing else.
        const auto look = [&](const QString& home, const QString& when) {
            QStringList expected = test::startFolders();
            const QDir downloads(QDir(home).filePath(QStringLiteral("Downloads")));
            // The kill may come before or after Downloads is made, so the folder itself is allowed
            // but not required.
            if (downloads.exists())
                expected.append(QStringLiteral("Downloads"));
            // Once the item's name exists, every file of it must be there with the right bytes; a
            // half-placed folder fails here.
            if (QFileInfo::exists(downloads.filePath(backup.name))) {
                for (auto it = backup.files.begin(); it != backup.files.end(); ++it) {
                    EXPECT_EQ(placedBytes(downloads.filePath(it.key())), it.value())
                        << it.key().toStdString() << ", " << run << ", " << when.toStdString();
                    // Climbs from the file to its top folder: Album/inner/p01.jpg, then
                    // Album/inner, then Album, and stops at the dot that QFileInfo::path gives for
                    // a bare name.
                    for (QString part = it.key(); part != QLatin1String("."); part = QFileInfo(part).path())
                        expected.append(QStringLiteral("Downloads/") + part);
                }
            }
            // The 24 pictures each add Album and Album/inner, but the listing is compared as one
            // text, where a repeated line would be a difference.
            expected.removeDuplicates();
            expected.sort();
            EXPECT_EQ(test::leftIn(home).join(u'\n').toStdString(), expected.join(u'\n').toStdString())
                << run << ", " << when.toStdString();
        };
        // The name must match the child test above; the runner finds it by this string.
        const int killedMidway = test::killAtPoints(QStringLiteral("PutBackKilled.Child"), environment, "putBack", look);
        // The kills landed inside the work, not only after it.
        EXPECT_GE(killedMidway, 3) << run;
    }
}
