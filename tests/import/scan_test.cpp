// The folder scan on trees made in a temporary folder: which files are candidates (depth, the
// limit, the size boundary, skipped and hidden folders, .env files, .example and .sample), what a
// scan finds in them (placeholders, a password export, rich text, the order of the results, the
// progress calls) and the hostile entries a home folder can hold (a FIFO, links, a loop of links,
// a file that grows while read).
#include "import/VaultScan.h"
#include "platform/files/SafeRead.h"
#include "support/English.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Scan : public test::English {
protected:
    QTemporaryDir tmp;

    QString path(const QString& relative) const { return tmp.filePath(relative); }

    QString write(const QString& relative, const QByteArray& bytes = "x")
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }

    // The candidates of the temporary folder, relative to it and sorted (listing order is not fixed).
    QStringList found(int depth = VaultScan::defaultDepth, int limit = VaultScan::defaultLimit) const
    {
        QStringList out;
        for (const QString& file : VaultScan::candidates({tmp.path()}, depth, limit))
            out << QDir(tmp.path()).relativeFilePath(file);
        out.sort();
        return out;
    }
};

const QByteArray stripeLine = "STRIPE_SECRET_KEY=sk_live_" + QByteArray(24, '7') + "\n";

TEST_F(Scan, CandidatesByNameSizeAndFolder)
{
    write(QStringLiteral("app/.env"));
    write(QStringLiteral("app/.env.local"));
    write(QStringLiteral("app/.env.example"));
    write(QStringLiteral("settings.sample.json"));
    write(QStringLiteral("Notes.TXT"));
    write(QStringLiteral("photo.png"));
    write(QStringLiteral("node_modules/pkg/keys.json"));
    write(QStringLiteral("a/.git/config.ini"));
    write(QStringLiteral("build/out.txt"));
    write(QStringLiteral(".config/tool/settings.toml"));
    write(QStringLiteral(".ssh/id.pem"));
    write(QStringLiteral("a/b/c/level4.md"));
    write(QStringLiteral("a/b/c/d/level5.md"));
    write(QStringLiteral("big.txt"), QByteArray(VaultScan::maxFileBytes, 'a'));
    write(QStringLiteral("fits.txt"), QByteArray(VaultScan::maxFileBytes - 1, 'a'));
    EXPECT_EQ(found(),
        (QStringList {".config/tool/settings.toml", "Notes.TXT", "a/b/c/level4.md", "app/.env", "app/.env.local",
            "fits.txt"}));
    EXPECT_EQ(found(1), (QStringList {"Notes.TXT", "fits.txt"}));
    EXPECT_TRUE(VaultScan::candidates({path(QStringLiteral("missing"))}).isEmpty());
}

TEST_F(Scan, TheLimitStopsTheWalk)
{
    for (int i = 0; i < VaultScan::defaultLimit + 5; ++i)
        write(QStringLiteral("many/%1.txt").arg(i), QByteArray());
    write(QStringLiteral("zzz/after.txt"));
    EXPECT_EQ(VaultScan::candidates({tmp.path()}).size(), VaultScan::defaultLimit);
    EXPECT_EQ(VaultScan::candidates({tmp.path(), tmp.path()}, 4, 10).size(), 10);
}

TEST_F(Scan, FindsAndTheirOrder)
{
    const QString one = write(QStringLiteral("one.txt"), "Wi-Fi:\npassword: letmein99\n");
    const QString three = write(QStringLiteral("proj/.env"),
        stripeLine + "OPENAI_API_KEY=sk-proj-" + QByteArray(32, 'q') + "\nGITHUB_TOKEN=ghp_" + QByteArray(36, 'a')
            + "\n");
    const QString export_ = write(QStringLiteral("passwords.csv"),
        "name,url,username,password\nShop,https://shop.example,ann,hunter22x\nBank,https://bank.example,bob,"
        "s3cret-pass\nMail,https://mail.example,cat,pa55word99\n");
    const QString rtf = write(QStringLiteral("old.rtf"),
        "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\pard Gym:\\par password: lift1234\\par}");
    const QString placeholder = write(QStringLiteral("cfg.yaml"), "API_KEY: your-api-key-goes-here-now\n");
    const QString nothing = write(QStringLiteral("readme.md"), "Nothing to see here.\n");
    const QString latin1 = write(QStringLiteral("latin.txt"), "password: caf\xe9\xe9\xe9\xe9\n");

    QList<int> positions;
    const auto exposed = VaultScan::scan({one, three, placeholder, nothing, export_, rtf, latin1},
        [&](int position, const QString&) { positions << position; });
    EXPECT_EQ(positions, (QList<int> {1, 2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(exposed.size(), 4);
    EXPECT_EQ(exposed.at(0).file, three);
    EXPECT_EQ(exposed.at(1).file, export_);
    EXPECT_EQ(exposed.at(2).file, one);
    EXPECT_EQ(exposed.at(3).file, rtf);

    // A .env file's keys are named after its folder.
    for (const VaultNotes::Found& f : exposed.at(0).found) {
        EXPECT_EQ(f.note, QStringLiteral("proj"));
        EXPECT_EQ(f.record.kind, VaultRecord::Kind::secret);
    }
    // A password export: one find per row, the file's full name as note, user and masked password.
    ASSERT_EQ(exposed.at(1).found.size(), 3);
    EXPECT_EQ(exposed.at(1).found.at(0).note, QStringLiteral("passwords.csv"));
    EXPECT_EQ(exposed.at(1).found.at(0).hint, QStringLiteral("ann · hu•••••••"));
    EXPECT_EQ(exposed.at(2).found.at(0).note, QStringLiteral("one"));
    EXPECT_EQ(exposed.at(3).found.at(0).record.title, QStringLiteral("Gym"));

    // The same settings file with a real value is exposed.
    write(QStringLiteral("cfg.yaml"), "API_KEY: Zq81mXv0PdL3kTr9Yw2s\n");
    EXPECT_EQ(VaultScan::scan({placeholder}).size(), 1);
}

TEST_F(Scan, Placeholders)
{
    for (const char* value : {"changeme", "PASSWORD", "xxx", "Null", "your_token", "<key>", "sk-example-1",
             "PLACEHOLDER", "abcxxxxdef"})
        EXPECT_TRUE(VaultScan::isPlaceholder(QString::fromUtf8(value))) << value;
    for (const char* value : {"hunter22x", "xx", "passwords", "yours"})
        EXPECT_FALSE(VaultScan::isPlaceholder(QString::fromUtf8(value))) << value;
}

TEST_F(Scan, RichTextStrip)
{
    EXPECT_EQ(VaultScan::stripRtf(QStringLiteral("{\\rtf1\\ansi\\deff0 {\\fonttbl}Hi\\par there\\pard\\b-12 x}")),
        QStringLiteral("Hi\n there\nx"));
}

TEST_F(Scan, StopsBetweenFiles)
{
    const QString a = write(QStringLiteral("a.txt"), "Wi-Fi:\npassword: letmein99\n");
    const QString b = write(QStringLiteral("b.txt"), "Wi-Fi:\npassword: letmein98\n");
    int calls = 0;
    const auto exposed = VaultScan::scan({a, b}, [&](int, const QString&) { ++calls; }, [&] { return calls >= 1; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(exposed.size(), 1);
}

TEST_F(Scan, HostileEntriesNeitherStallNorSwell)
{
    const QString secret = write(QStringLiteral("real/notes.txt"), "Wi-Fi:\npassword: letmein99\n");
    const QString fifo = path(QStringLiteral("notes.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = path(QStringLiteral("zero.txt"));
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    const QString linked = path(QStringLiteral("linked.txt"));
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(linked).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("real"))).constData(),
                  QFile::encodeName(path(QStringLiteral("folderlink"))).constData()),
        0);
    ASSERT_EQ(::symlink("loop", QFile::encodeName(path(QStringLiteral("loop"))).constData()), 0);

    // Only the real file is a candidate: links and the FIFO are passed over by lstat.
    EXPECT_EQ(found(), QStringList {"real/notes.txt"});
    // Handed over directly, none of them is read, and nothing blocks.
    const auto exposed = VaultScan::scan({fifo, zero, linked, path(QStringLiteral("loop")), secret});
    ASSERT_EQ(exposed.size(), 1);
    EXPECT_EQ(exposed.first().file, secret);
    // A file whose size the system reports as 0 but that reads on and on (as a growing file
    // would) is cut at the cap and left out.
    EXPECT_FALSE(SafeRead::read(QStringLiteral("/proc/self/maps"), 16));
    EXPECT_TRUE(SafeRead::read(QStringLiteral("/proc/self/maps"), 1 << 20));
    EXPECT_FALSE(SafeRead::list(path(QStringLiteral("folderlink"))));
}

} // namespace

namespace {

TEST(ScanRoots, TheUserFoldersResolvedAndOnce)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("real-docs"));
    QDir(home.path()).mkpath(QStringLiteral("Desktop"));
    ASSERT_EQ(::symlink("real-docs", QFile::encodeName(home.filePath(QStringLiteral("Documents"))).constData()), 0);
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    const QStringList folders = VaultScan::defaultFolders();
    qputenv("HOME", oldHome);
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    const QString root = QFileInfo(home.path()).canonicalFilePath();
    EXPECT_EQ(folders, (QStringList {root + QStringLiteral("/Desktop"), root + QStringLiteral("/real-docs")}));
}

} // namespace
