/*
 * Follows files through the vault: choosing a safe and free name, locking, sending, fetching,
 * unlocking and moving the result into a folder. The fixture signs up an account on a fresh test
 * store and opens its vault space; tests then run the space's tasks to their end and look at the
 * returned entry, the target folder and the private temporary folder. That last folder is found
 * through a process-wide environment variable, so the redirection has to be in place before any
 * work starts and is undone afterwards. Failure tests break the stored copy, the record or the
 * server's answers and expect both folders to stay empty.
 */
#include "Files.h"
#include "core/files/VaultFiles.h"
#include "platform/Codec.h"
#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/crypto/Hash.h"
#include "support/Accounts.h"
#include "support/LocalServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <httplib.h>
#include <sys/stat.h>
#include <thread>

using test::runTask;

namespace {

using Json = nlohmann::ordered_json;

// Points the application's data folder (and with it the private temporary folder) at a fresh
// folder for one test, so that "nothing left behind" can be checked exactly.
class PrivateData {
public:
    // The old value is read in the initializer list, before the body overwrites the variable.
    // qgetenv returns empty bytes both for an unset and for an empty variable, so m_hadOld keeps
    // the two apart for the destructor.
    PrivateData()
        : m_old(qgetenv("XDG_DATA_HOME"))
        , m_hadOld(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
    }
    ~PrivateData()
    {
        if (m_hadOld)
            qputenv("XDG_DATA_HOME", m_old);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    // QDir leaves out dot files unless Hidden is given, so without that flag a hidden temporary
    // file would go unnoticed.
    QStringList leftovers() const
    {
        return QDir(Paths::privateTempFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_hadOld;
};

QByteArray pattern(qint64 size, int seed = 0)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 4099 + seed) & 0xff);
    return bytes;
}

QStringList names(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

using OddServer = test::LocalServer;

// An account with its vault space on a fresh test store.
class FilesInSpaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        me.emplace(test::signUp(store, QStringLiteral("ada@example.org"), QStringLiteral("correct horse battery")));
        vault.emplace(runTask(me->account->space(QStringLiteral("vault"))));
    }
    // Sources live in a folder of their own, so that listing the target shows nothing but what a
    // restore put there.
    QString source(const char* name, const QByteArray& bytes)
    {
        const QString path = m_sources.filePath(QString::fromUtf8(name));
        test::writeFile(path, bytes);
        return path;
    }

    // Members are built in this order and destroyed in reverse: the data folder is redirected
    // before the store and account exist and put back after they are gone.
    PrivateData data;
    test::TestStore store;
    std::optional<test::Signup> me;
    std::optional<VaultSpace> vault;
    QTemporaryDir target;

private:
    QTemporaryDir m_sources;
};

} // namespace

TEST(VaultFiles, SafeNames)
{
    const QString longStem(300, QLatin1Char('a'));
    const QString arabic = QString(200, QChar(0x0628)); // two UTF-8 bytes each
    // Names are trimmed, separators and control characters become dashes, and a result that is
    // empty or starts with a dot gets "Restored file" in front. The limit is 240 UTF-8 bytes with
    // the extension kept: ".txt" leaves 236 for the stem, and ".pdf" leaves 236 / 2 = 118 of the
    // two-byte letters.
    const struct {
        QString stored;
        QString written;
    } cases[] = {
        {QStringLiteral("Q3: budget/final.txt"), QStringLiteral("Q3- budget-final.txt")},
        {QStringLiteral(".profile"), QStringLiteral("Restored file.profile")},
        {QStringLiteral("   "), QStringLiteral("Restored file")},
        {QString(), QStringLiteral("Restored file")},
        {QStringLiteral(" \n report.pdf\t"), QStringLiteral("report.pdf")},
        {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b.txt"), QStringLiteral("a-b.txt")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("Restored file..-..-etc-passwd")},
        {longStem + QStringLiteral(".txt"), QString(236, QLatin1Char('a')) + QStringLiteral(".txt")},
        {arabic + QStringLiteral(".pdf"), QString(118, QChar(0x0628)) + QStringLiteral(".pdf")},
        {longStem, QString(240, QLatin1Char('a'))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VaultFiles::safeName(c.stored), c.written) << c.stored.toStdString();
        EXPECT_LE(VaultFiles::safeName(c.stored).toUtf8().size(), 240);
    }
}

TEST(VaultFiles, FreeNames)
{
    QTemporaryDir dir;
    for (const char* name : {"photo.jpg", "Photo 2.JPG", "Notes", ".hidden"})
        test::writeFile(dir.filePath(QString::fromLatin1(name)), "x");
    // Names are compared without regard to case. For "photo.jpg" the plain name is taken and
    // "photo 2.jpg" clashes with "Photo 2.JPG", so 3 is chosen. The number goes before the
    // extension, but a leading dot starts no extension, hence ".HIDDEN 2".
    const struct {
        const char* name;
        const char* chosen;
    } cases[] = {
        {"photo.jpg", "photo 3.jpg"},
        {"notes", "notes 2"},
        {"new.txt", "new.txt"},
        {".HIDDEN", ".HIDDEN 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            VaultFiles::freeName(QString::fromLatin1(c.name), dir.path()), dir.filePath(QString::fromLatin1(c.chosen)))
            << c.name;
    // A folder that can't be listed counts as empty.
    EXPECT_EQ(VaultFiles::freeName(QStringLiteral("a.txt"), dir.filePath(QStringLiteral("missing"))),
        dir.filePath(QStringLiteral("missing/a.txt")));
}

TEST(VaultFiles, MoveIntoNeverReplaces)
{
    QTemporaryDir from;
    QTemporaryDir to;
    test::writeFile(to.filePath(QStringLiteral("a.txt")), "kept");
    // Same file system: a rename that refuses to replace.
    test::writeFile(from.filePath(QStringLiteral("plain")), "new");
    EXPECT_EQ(VaultFiles::moveInto(from.filePath(QStringLiteral("plain")), to.path(), QStringLiteral("a.txt")),
        to.filePath(QStringLiteral("a 2.txt")));
    EXPECT_EQ(test::readFile(to.filePath(QStringLiteral("a.txt"))), "kept");
    EXPECT_EQ(test::readFile(to.filePath(QStringLiteral("a 2.txt"))), "new");
    EXPECT_FALSE(QFile::exists(from.filePath(QStringLiteral("plain"))));

    // Across file systems (memory-backed /dev/shm to the temporary folder, where they differ):
    // a copy into a newly created file, the source removed afterwards.
    struct stat shm {
    }, tmp {};
    // A rename can't cross file systems, so the copying path is reached only when the two device
    // numbers differ. The checks above have already run by the time the test skips.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(to.path()).constData(), &tmp) != 0
        || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    QTemporaryDir other(QStringLiteral("/dev/shm/rariv-test-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const QByteArray big = pattern(3 << 20);
    test::writeFile(other.filePath(QStringLiteral("plain")), big);
    // "a.txt" and "a 2.txt" are both there by now and match whatever the case, so the number is 3.
    // The spelling asked for, "A.TXT", is kept in the result.
    EXPECT_EQ(VaultFiles::moveInto(other.filePath(QStringLiteral("plain")), to.path(), QStringLiteral("A.TXT")),
        to.filePath(QStringLiteral("A 3.TXT")));
    EXPECT_EQ(test::readFile(to.filePath(QStringLiteral("A 3.TXT"))), big);
    EXPECT_EQ(test::readFile(to.filePath(QStringLiteral("a.txt"))), "kept");
    EXPECT_FALSE(QFile::exists(other.filePath(QStringLiteral("plain"))));
}

TEST_F(FilesInSpaces, SeveralPiecesUpAndBackIdentical)
{
    // Three pieces: two whole and a short last one.
    const QByteArray bytes = pattern(2 * VaultCrypto::chunkSize + 1000);
    const QString file = source("report.bin", bytes);

    QList<double> saving;
    bool onWaitingThread = true;
    // With no title given, the file's own name becomes the title. The callback also records
    // whether each report arrives on the application's main thread, which callers need if they
    // update widgets from it.
    const VaultEntry saved = runTask(vault->saveFile(file, std::nullopt, QStringLiteral("q3"), [&](double f) {
        saving << f;
        onWaitingThread = onWaitingThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }));
    EXPECT_TRUE(onWaitingThread);
    EXPECT_TRUE(saved.isFile());
    EXPECT_EQ(saved.record.title, QStringLiteral("report.bin"));
    EXPECT_EQ(saved.record.notes, QStringLiteral("q3"));
    EXPECT_EQ(saved.record.file, (VaultRecord::FileInfo {QStringLiteral("report.bin"), bytes.size()}));
    EXPECT_TRUE(saved.record.fields.isEmpty());
    // Locking reports up to 0.3; then the three steps of storing.
    ASSERT_GE(saving.size(), 4);
    EXPECT_EQ(saving.mid(saving.size() - 3), (QList<double> {0.35, 0.95, 1.0}));
    // Everything before the last three reports belongs to locking and may not go backwards or pass
    // 0.3. The size check above also keeps the index size - 4 below in range.
    for (qsizetype i = 0; i + 3 < saving.size(); ++i) {
        EXPECT_LE(saving[i], 0.3);
        if (i > 0) {
            EXPECT_GE(saving[i], saving[i - 1]);
        }
    }
    EXPECT_DOUBLE_EQ(saving[saving.size() - 4], 0.3);
    EXPECT_TRUE(data.leftovers().isEmpty()) << data.leftovers().join(u' ').toStdString();

    // Usage counts the locked file.
    const VaultUsage usage = runTask(me->account->usage());
    EXPECT_EQ(usage.files, 1);
    // For this file the locked size is 8388608 + 1000 plain bytes, 4 of magic and 3 * 28 of
    // overhead, 8389696 in all. Usage may be higher, so this is a lower bound.
    EXPECT_GE(usage.used, VaultCrypto::lockedSize(bytes.size()));

    QList<double> restoring;
    const QString written = runTask(me->account->restore(saved, target.path(), [&](double f) { restoring << f; }));
    EXPECT_EQ(written, target.filePath(QStringLiteral("report.bin")));
    EXPECT_EQ(test::readFile(written), bytes);
    EXPECT_EQ(QFileInfo(written).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    ASSERT_GE(restoring.size(), 3);
    EXPECT_EQ(restoring.first(), 0.6);
    EXPECT_EQ(restoring.last(), 1.0);
    // The first and last reports are checked on their own above, so the loop covers those in
    // between: they must not fall, and 1.0 is kept for the very end.
    for (qsizetype i = 1; i + 1 < restoring.size(); ++i) {
        EXPECT_GE(restoring[i], restoring[i - 1]);
        EXPECT_LE(restoring[i], 0.95);
    }
    EXPECT_TRUE(data.leftovers().isEmpty());

    // The same item fetched locked opens with its own id and key.
    const QString locked = runTask(vault->fetchLocked(saved));
    EXPECT_EQ(QFileInfo(locked).size(), VaultCrypto::lockedSize(bytes.size()));
    // The fetched file is still on disk once the task has finished, so the test removes it itself.
    QFile::remove(locked);
}

TEST_F(FilesInSpaces, SendAlreadyLockedFile)
{
    const QByteArray bytes = pattern(70000, 3);
    const QUuid id = QUuid::createUuid();
    const VaultCrypto::SymmetricKey key = VaultCrypto::newKey();
    const QString locked = target.filePath(QStringLiteral("mine.locked"));
    VaultCrypto::lockFile(source("backup.bin", bytes), locked, id, key);
    // The digest is taken over the locked bytes, since those are what is sent. The record below,
    // by contrast, carries the plain size, which a restore compares with the opened file.
    const QString digest = Codec::hex(Crypto::sha256(test::readFile(locked)));
    VaultRecord record(VaultRecord::Kind::file, QStringLiteral("Backup"), QList<VaultRecord::Field>(), QString(),
        VaultRecord::FileInfo {QStringLiteral("backup.bin"), bytes.size()});

    const VaultEntry sent = runTask(vault->sendLocked(locked, id, key, record, digest));
    // The entry must keep the id the file was locked with; under a new id the file would no longer
    // open.
    EXPECT_EQ(sent.id, id);
    EXPECT_EQ(sent.record, record);
    EXPECT_TRUE(QFile::exists(locked)); // still the caller's
    EXPECT_EQ(test::readFile(runTask(vault->restore(sent, target.path()))), bytes);

    // A digest that does not match what arrived is refused at "commit".
    const QUuid other = QUuid::createUuid();
    // Locking again under another id gives different bytes at the same path, so the digest from
    // the first locking no longer fits.
    VaultCrypto::lockFile(source("other.bin", bytes), locked, other, key);
    EXPECT_EQ(test::errorOf(vault->sendLocked(locked, other, key, record, digest)).status(), 400);
}

TEST_F(FilesInSpaces, RestoreBesideAFileOfTheSameName)
{
    const QByteArray bytes = pattern(5000, 7);
    const VaultEntry saved = runTask(vault->saveFile(source("Photo.JPG", bytes)));
    test::writeFile(target.filePath(QStringLiteral("photo.jpg")), "someone else's photo");
    test::writeFile(target.filePath(QStringLiteral("Photo 2.jpg")), "another");

    // "photo.jpg" and "Photo 2.jpg" block the first two choices despite their case, so the first
    // restore takes 3. Its result then blocks 3 for the second restore, which takes 4.
    const QString first = runTask(vault->restore(saved, target.path()));
    const QString second = runTask(vault->restore(saved, target.path()));
    EXPECT_EQ(first, target.filePath(QStringLiteral("Photo 3.JPG")));
    EXPECT_EQ(second, target.filePath(QStringLiteral("Photo 4.JPG")));
    EXPECT_EQ(test::readFile(first), bytes);
    EXPECT_EQ(test::readFile(second), bytes);
    EXPECT_EQ(test::readFile(target.filePath(QStringLiteral("photo.jpg"))), "someone else's photo");
    EXPECT_EQ(test::readFile(target.filePath(QStringLiteral("Photo 2.jpg"))), "another");
    EXPECT_TRUE(data.leftovers().isEmpty());
}

TEST_F(FilesInSpaces, EmptyFileAndTitles)
{
    const QString file = source("empty", {});
    // An empty title is a choice and is stored as it is, unlike std::nullopt, which takes the
    // file's name.
    const VaultEntry untitled = runTask(vault->saveFile(file, QString()));
    EXPECT_EQ(untitled.record.title, QString());
    EXPECT_EQ(untitled.record.file, (VaultRecord::FileInfo {QStringLiteral("empty"), 0}));
    EXPECT_EQ(VaultCrypto::lockedSize(0), 32);
    const QString written = runTask(vault->restore(untitled, target.path()));
    EXPECT_EQ(written, target.filePath(QStringLiteral("empty")));
    EXPECT_EQ(QFileInfo(written).size(), 0);

    // A name that would escape the folder or hide stays a plain visible name inside it.
    const VaultEntry dotted = runTask(vault->saveFile(source(".profile", "x"), QStringLiteral("Shell")));
    EXPECT_EQ(dotted.record.title, QStringLiteral("Shell"));
    EXPECT_EQ(runTask(vault->restore(dotted, target.path())), target.filePath(QStringLiteral("Restored file.profile")));

    // A file that is not there fails before anything is sent.
    EXPECT_THROW(runTask(vault->saveFile(target.filePath(QStringLiteral("missing")))), FileError);
    // A folder given as the source fails in the same way as a missing file. The count of 2 below
    // shows that neither attempt stored anything.
    EXPECT_THROW(runTask(vault->saveFile(target.path())), FileError);
    EXPECT_EQ(runTask(me->account->usage()).files, 2);
}

TEST_F(FilesInSpaces, CutDownloadFailsAndLeavesNothing)
{
    const VaultEntry saved = runTask(vault->saveFile(source("cut.bin", pattern(VaultCrypto::chunkSize + 10))));
    // Cut the stored copy short where the store keeps it.
    const QStringList blobs = names(store.dataFolder() + QStringLiteral("/blobs"));
    ASSERT_EQ(blobs.size(), 1);
    QFile blob(store.dataFolder() + QStringLiteral("/blobs/") + blobs[0]);
    // The last piece holds 10 plain bytes and takes 38 locked, so cutting 100 removes it whole and
    // 62 bytes of the first piece as well.
    ASSERT_TRUE(blob.resize(blob.size() - 100));

    EXPECT_EQ(test::errorOf(vault->restore(saved, target.path())), VaultError::damaged());
    EXPECT_TRUE(names(target.path()).isEmpty());
    EXPECT_TRUE(data.leftovers().isEmpty()) << data.leftovers().join(u' ').toStdString();

    // A record whose size is one byte off the opened file: damaged, nothing kept.
    const VaultEntry whole = runTask(vault->saveFile(source("whole.bin", pattern(1000))));
    VaultRecord wrong = whole.record;
    wrong.file->size += 1;
    // The stored file is untouched and still opens to 1000 bytes while the record now says 1001,
    // so the failure comes from comparing sizes after unlocking.
    const VaultEntry resaved = runTask(vault->save(wrong, whole));
    EXPECT_EQ(test::errorOf(vault->restore(resaved, target.path())), VaultError::damaged());
    EXPECT_TRUE(names(target.path()).isEmpty());
    EXPECT_TRUE(data.leftovers().isEmpty());

    // An item with no file information fails before any request: this client reaches no server.
    auto nowhere = std::make_shared<VaultAPI>(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("vault"));
    const VaultEntry login = runTask(vault->save(test::titledLogin(QStringLiteral("site"))));
    // The call goes to VaultFiles directly so that the unreachable client can be passed in. If a
    // request were made, the error would be about the connection instead of damaged().
    EXPECT_EQ(test::errorOf(VaultFiles::restore(login, nowhere, target.path())), VaultError::damaged());
}

TEST(VaultFilesTransfer, BrokenOffDownloadAndMissingUploadAddress)
{
    PrivateData data;
    OddServer server;
    // Announces a thousand bytes, sends ten, then drops the connection.
    server.http().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
        // The provider is called again with offset 10 after the first write; returning false there
        // makes httplib give up the response with 990 announced bytes unsent.
        res.set_content_provider(1000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0)
                return false;
            sink.write("0123456789", 10);
            return true;
        });
    });
    // "put" without an upload address.
    server.http().Post("/api/vault/put",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    auto api = std::make_shared<VaultAPI>(server.url(), QStringLiteral("vault"));
    EXPECT_EQ(test::errorOf(api->download(server.url().toString() + QStringLiteral("/cut"))),
        VaultError::server(0, QStringLiteral("The download didn't finish. Try again.")));
    EXPECT_TRUE(data.leftovers().isEmpty()) << data.leftovers().join(u' ').toStdString();

    QTemporaryDir dir;
    test::writeFile(dir.filePath(QStringLiteral("f")), "contents");
    // Building the space by hand with a new key avoids a sign-up, which this bare server could not
    // answer.
    const VaultSpace space(QStringLiteral("vault"), VaultCrypto::newKey(), api);
    // Locking comes before storing, so a locked copy has already been made when the answer turns
    // out to lack an address. The check below makes sure that copy is removed on this path too.
    EXPECT_EQ(test::errorOf(space.saveFile(dir.filePath(QStringLiteral("f")))),
        VaultError::server(0, QStringLiteral("Bad answer.")));
    EXPECT_TRUE(data.leftovers().isEmpty());
}
