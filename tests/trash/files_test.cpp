// Reading the Trash's notes (.trashinfo and .DS_Store), zips, and where an item may be put back.
#include "DsStoreBuilder.h"
#include "platform/trash/TrashFolder.h"
#include "trash/engine/TrashOrigins.h"
#include "trash/files/Archive.h"
#include "trash/files/DSStore.h"
#include "core/VaultError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using DSStore::Record;
using DSStore::Value;
using namespace test;

namespace {

QList<Record> records(const QByteArray& data)
{
    return DSStore::records(data);
}

QByteArray longValue(quint32 v)
{
    return be32(v);
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(DsStoreReader, ValuesOfEveryType)
{
    const QList<Record> got = records(dsFile({dsText("a", "ptbL", "Users/me/Desktop/"),
        dsRecord("a", "flag", "bool", QByteArray(1, '\1')), dsRecord("a", "size", "long", be32(0xffffffff)),
        dsRecord("a", "shrt", "shor", be32(7)), dsRecord("a", "modD", "comp", be32(1) + be32(2)),
        dsRecord("a", "blb1", "blob", be32(3) + "abc"), dsRecord("a", "bad1", "ustr", be32(1) + QByteArray("\xdc\x00", 2)),
        dsRecord(QString(QChar(0xdc00)), "nm00", "long", be32(1))}));
    const QList<Record> expected = {{"a", "ptbL", Value::ofText("Users/me/Desktop/")}, {"a", "flag", Value::ofFlag(true)},
        {"a", "size", Value::ofNumber(4294967295LL)}, {"a", "shrt", Value::ofNumber(7)},
        {"a", "modD", Value::ofNumber(4294967298LL)}, {"a", "blb1", Value::ofBlob("abc")},
        {"a", "bad1", Value::ofText({})}, {"", "nm00", Value::ofNumber(1)}};
    EXPECT_EQ(got, expected);
}

TEST(DsStoreReader, DamagedAndHostileFiles)
{
    const QByteArray good = dsFile({dsText("a", "ptbN", "a")});
    EXPECT_EQ(records(good).size(), 1);
    EXPECT_TRUE(records(good.left(36)).isEmpty());
    QByteArray foreign = good;
    foreign.replace(4, 4, "Bud2");
    EXPECT_TRUE(records(foreign).isEmpty());

    DsBuilder tooMany;
    tooMany.blocks = {be32(1), dsNode(0, 1, dsText("a", "ptbN", "a"))};
    tooMany.count = 1000000;
    EXPECT_TRUE(records(tooMany.build()).isEmpty());
    DsBuilder most = tooMany;
    most.count = 999999;
    EXPECT_EQ(records(most.build()).size(), 1);

    DsBuilder noTree;
    noTree.blocks = {be32(1), dsNode(0, 1, dsText("a", "ptbN", "a"))};
    noTree.toc = {{"XXXX", 0}};
    EXPECT_TRUE(records(noTree.build()).isEmpty());
    DsBuilder late = noTree; // "DSDB" only as the 65th entry is never looked at
    late.toc.clear();
    for (int i = 0; i < 64; ++i)
        late.toc.append({"XXXX", 0});
    late.toc.append({"DSDB", 0});
    EXPECT_TRUE(records(late.build()).isEmpty());
    DsBuilder twice = noTree; // the later "DSDB" holds
    twice.blocks.append(be32(3));
    twice.blocks.append(dsNode(0, 1, dsText("b", "ptbN", "b")));
    twice.toc = {{"DSDB", 0}, {"DSDB", 2}};
    ASSERT_EQ(records(twice.build()).size(), 1);
    EXPECT_EQ(records(twice.build())[0].name, "b");
    DsBuilder cut = noTree; // the 3rd entry runs past the end
    cut.toc = {{"DSDB", 0}, {"XXXX", 0}, {"XXXX", 0}};
    const QByteArray cutFile = cut.build();
    EXPECT_TRUE(records(cutFile.left(cutFile.size() - 3)).isEmpty());

    // An internal node naming itself as a child is read once.
    DsBuilder loop;
    loop.blocks = {be32(1), dsNode(1, 1, be32(1) + dsText("a", "ptbN", "a"))};
    EXPECT_EQ(records(loop.build()).size(), 1);

    // A leaf claiming 20,000 records gives its first 10,000.
    QByteArray many;
    for (int i = 0; i < 20000; ++i)
        many += dsRecord("x", "long", "long", longValue(quint32(i)));
    DsBuilder big;
    big.blocks = {be32(1), dsNode(0, 20000, many)};
    EXPECT_EQ(records(big.build()).size(), 10000);

    // An unknown type ends its node; the rest of the tree is still read.
    DsBuilder unknown;
    unknown.blocks = {be32(1),
        dsNode(3, 1, be32(2) + dsText("m", "ptbN", "m")),
        dsNode(0, 5,
            dsText("a", "ptbN", "a") + dsText("b", "ptbN", "b") + dsText("c", "ptbN", "c")
                + dsRecord("d", "what", "abcd", be32(0)) + dsText("e", "ptbN", "e")),
        dsNode(0, 1, dsText("z", "ptbN", "z"))};
    QStringList names;
    for (const Record& r : records(unknown.build()))
        names.append(r.name);
    EXPECT_EQ(names, QStringList({"a", "b", "c", "m", "z"}));

    // A name of 4,096 code units fails and ends its node.
    EXPECT_TRUE(records(dsFile({be32(4096) + QByteArray(8192, 'a') + "ptbNustr" + be32(0)})).isEmpty());

    // A tree 33 levels deep: the records of the first 32 levels only.
    // Each of levels 0 to 31 is an internal node with one record (its child before the record is
    // an empty leaf, block 34) and the next level as its rightmost child; level 32 is a leaf.
    DsBuilder deep;
    deep.blocks = {be32(1)};
    for (int level = 0; level < 32; ++level)
        deep.blocks.append(dsNode(quint32(level + 2), 1, be32(34) + dsText(QString::number(level), "ptbN", "n")));
    deep.blocks.append(dsNode(0, 1, dsText("32", "ptbN", "n")));
    deep.blocks.append(dsNode(0, 0, {}));
    EXPECT_EQ(records(deep.build()).size(), 32);
}

TEST(PutBackNotes, FolderAndNameFromTheNotes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(".DS_Store");
    EXPECT_TRUE(TrashOrigins::read(path).isEmpty());
    write(path, dsFile({dsText("report.pdf", "ptbL", "Users/me/Desktop/"), dsText("report.pdf", "ptbN", "Report.pdf"),
        dsText("only-name", "ptbN", "Old"), dsRecord("number", "ptbL", "long", be32(5)), dsText("root", "ptbL", "/")}));
    const auto origins = TrashOrigins::read(path);
    EXPECT_EQ(origins.value("report.pdf"), (TrashOrigins::Origin {"/Users/me/Desktop", "Report.pdf"}));
    EXPECT_EQ(origins.value("only-name"), (TrashOrigins::Origin {std::nullopt, "Old"}));
    EXPECT_FALSE(origins.contains("number"));
    EXPECT_EQ(origins.value("root").folder, "/");
}

TEST(TrashInfoFile, OddEncodings)
{
    using TrashFolder::parseInfo;
    const QDateTime when(QDate(2024, 8, 31), QTime(22, 32, 8));
    struct Case {
        QByteArray text;
        std::optional<QString> path;
        bool dated;
    } cases[] = {
        {"[Trash Info]\nPath=/home/me/foo%20bar.txt\nDeletionDate=2024-08-31T22:32:08\n", "/home/me/foo bar.txt", true},
        {"[Trash Info]\r\nPath=/home/me/%D8%B3%D9%84%D8%A9\r\nDeletionDate=2024-08-31T22:32:08\r\n",
            QString::fromUtf8("/home/me/سلة"), true},
        {"[Trash Info]\nPath=/a%2\n", std::nullopt, false}, // cut escape
        {"[Trash Info]\nPath=/a%zz\n", std::nullopt, false},
        {"[Trash Info]\nPath=/a%00b\n", std::nullopt, false}, // NUL
        {"[Trash Info]\nPath=relative/name\n", std::nullopt, false},
        {"Path=/outside/the/group\n[Trash Info]\nDeletionDate=yesterday\n", std::nullopt, false},
        {"[Trash Info]\nPath=/first\nPath=/second\n[Other]\nPath=/third\n", "/first", false},
    };
    for (const Case& c : cases) {
        const TrashFolder::Info info = parseInfo(c.text);
        EXPECT_EQ(info.path, c.path) << c.text.constData();
        EXPECT_EQ(info.deleted.has_value(), c.dated) << c.text.constData();
        if (c.dated) {
            EXPECT_EQ(*info.deleted, when);
        }
    }
}

TEST(PutBackTarget, RefusesLinksEscapesAndOthersFolders)
{
    QTemporaryDir home;
    const QString real = home.filePath("Documents");
    QDir().mkpath(real);
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(home.filePath("link")).constData()), 0);
    write(home.filePath("a-file"), "x");
    EXPECT_EQ(TrashOrigins::safeFolder(real, home.path()), QDir(real).canonicalPath());
    for (const QString& bad : {home.filePath("link"), home.filePath("Documents/../Documents"), home.filePath("a-file"),
             home.filePath("missing"), QStringLiteral("relative/path"), QStringLiteral("/etc"), QStringLiteral("/")})
        EXPECT_FALSE(TrashOrigins::safeFolder(bad, home.path())) << bad.toStdString();
    // Outside home on the root file system: refused, even where this user may write.
    EXPECT_FALSE(TrashOrigins::safeFolder(QStringLiteral("/var/tmp"), home.path()));
}

TEST(ArchiveZip, KeepsLinksLeavesOutPipesAndRefusesEscapes)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Photos");
    QDir().mkpath(folder + "/inner");
    write(folder + "/inner/a.txt", "hello");
    ASSERT_EQ(::symlink("/etc/passwd", QFile::encodeName(folder + "/passwd").constData()), 0);
    ASSERT_EQ(::symlink("../../elsewhere", QFile::encodeName(folder + "/inner/up").constData()), 0);
    ASSERT_EQ(::symlink("../inner/a.txt", QFile::encodeName(folder + "/inner/same").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0600), 0);
    const QString zip = dir.filePath("folder.zip");
    EXPECT_EQ(Archive::zip(folder, zip), QStringList({"Photos/pipe"}));

    // Links are kept in the zip as they are; unpacking makes only those pointing inside the folder.
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    Archive::unzip(zip, out, QFileInfo(zip).size(), Archive::mostEntries(QFileInfo(zip).size()));
    QFile a(out + "/Photos/inner/a.txt");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "hello");
    EXPECT_EQ(QFileInfo(out + "/Photos/inner/same").symLinkTarget(), QFileInfo(out + "/Photos/inner/a.txt").absoluteFilePath());
    for (const char* outward : {"/Photos/passwd", "/Photos/inner/up"})
        EXPECT_FALSE(QFileInfo(out + outward).isSymLink()) << outward;
    EXPECT_FALSE(QFileInfo::exists(out + "/Photos/pipe"));

    // More content than the limit: damaged, whether in one file or in all of them together.
    write(folder + "/inner/b.bin", QByteArray(64 * 1024, 'b'));
    const QString big = dir.filePath("big.zip");
    Archive::zip(folder, big);
    for (const qint64 limit : {qint64(1000), qint64(64 * 1024)}) {
        QTemporaryDir small;
        EXPECT_THROW(Archive::unzip(big, small.path(), limit, 1 << 20), VaultError) << limit;
    }
    QTemporaryDir enough;
    EXPECT_NO_THROW(Archive::unzip(big, enough.path(), 64 * 1024 + 5, 1 << 20));

    // A zip whose entry climbs out ("../evil"), made by another tool: refused, nothing outside.
    const QByteArray evil = QByteArray::fromBase64(
        "UEsDBBQAAAAAAAAAIQB+/4a0BAAAAAQAAAAHAAAALi4vZXZpbGJhZCFQSwECFAMUAAAAAAAAACEAfv+GtAQAAAAEAAAABwAAAAAAAAAAAAAA"
        "gAEAAAAALi4vZXZpbFBLBQYAAAAAAQABADUAAAApAAAAAAA=");
    write(dir.filePath("evil.zip"), evil);
    const QString jail = dir.filePath("jail");
    QDir().mkpath(jail);
    EXPECT_THROW(Archive::unzip(dir.filePath("evil.zip"), jail, 1 << 20, 1 << 20), VaultError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("evil")));
}

namespace {

// A zip of `count` empty files under "t/", written as plainly as the format allows: no extra
// fields, so each entry takes fewer bytes than zip() ever writes for one.
QByteArray plainZip(int count)
{
    QByteArray local;
    QByteArray central;
    QDataStream l(&local, QIODevice::WriteOnly);
    QDataStream c(&central, QIODevice::WriteOnly);
    l.setByteOrder(QDataStream::LittleEndian);
    c.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "t/" + QByteArray::number(i).rightJustified(5, '0');
        const quint32 offset = quint32(local.size());
        l << quint32(0x04034b50) << quint16(20) << quint16(0) << quint16(0) << quint16(0) << quint16(0x21)
          << quint32(0) << quint32(0) << quint32(0) << quint16(name.size()) << quint16(0);
        l.writeRawData(name.constData(), int(name.size()));
        c << quint32(0x02014b50) << quint16(0x031e) << quint16(20) << quint16(0) << quint16(0) << quint16(0)
          << quint16(0x21) << quint32(0) << quint32(0) << quint32(0) << quint16(name.size()) << quint16(0)
          << quint16(0) << quint16(0) << quint16(0) << quint32(0100644u << 16) << offset;
        c.writeRawData(name.constData(), int(name.size()));
    }
    QByteArray end;
    QDataStream e(&end, QIODevice::WriteOnly);
    e.setByteOrder(QDataStream::LittleEndian);
    e << quint32(0x06054b50) << quint16(0) << quint16(0) << quint16(count) << quint16(count)
      << quint32(central.size()) << quint32(local.size()) << quint16(0);
    return local + central + end;
}

} // namespace

// An archive of zip()'s holds no more entries than its size over the fewest bytes zip() spends on
// one; an archive with more than that was made otherwise and is refused before anything is
// written.
TEST(ArchiveZip, HoldsNoMoreEntriesThanItsSizeAllows)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("d");
    QDir().mkpath(folder);
    for (int i = 0; i < 400; ++i)
        write(folder + "/" + QString::number(i, 36), {});
    const QString ours = dir.filePath("ours.zip");
    Archive::zip(folder, ours);
    const qint64 size = QFileInfo(ours).size();
    EXPECT_GE(size / 401, Archive::leastEntryBytes);
    QTemporaryDir back;
    EXPECT_NO_THROW(Archive::unzip(ours, back.path(), size, Archive::mostEntries(size)));
    EXPECT_EQ(QDir(back.path() + "/d").entryList(QDir::Files).size(), 400);

    write(dir.filePath("plain.zip"), plainZip(3000));
    const qint64 plain = QFileInfo(dir.filePath("plain.zip")).size();
    ASSERT_LT(Archive::mostEntries(plain), 3000);
    QTemporaryDir refused;
    EXPECT_THROW(Archive::unzip(dir.filePath("plain.zip"), refused.path(), plain, Archive::mostEntries(plain)), VaultError);
    EXPECT_TRUE(QDir(refused.path()).isEmpty());
    // The same archive reads whole where so many entries are allowed: it is the count that refuses it.
    QTemporaryDir whole;
    EXPECT_NO_THROW(Archive::unzip(dir.filePath("plain.zip"), whole.path(), plain, 3000));
    EXPECT_EQ(QDir(whole.path() + "/t").entryList(QDir::Files).size(), 3000);
}

TEST(ArchiveZip, LinksStayInsideTheirTopFolder)
{
    struct Case {
        const char* path;
        const char* target;
        bool inside;
    };
    for (const Case& c : {Case {"Top/a/link", "b", true}, Case {"Top/a/link", "../b/c", true},
             Case {"Top/a/link", "..", true}, Case {"Top/link", ".", true}, Case {"Top/a/link", "./../../Top/x", false},
             Case {"Top/link", "..", false}, Case {"Top/link", "../Other/x", false}, Case {"Top/link", "/etc", false},
             Case {"Top/link", "", false}, Case {"link", "Top", false}, Case {"Top/a/link", "../../../x", false}})
        EXPECT_EQ(Archive::linkStaysInside(QString::fromUtf8(c.path), QString::fromUtf8(c.target)), c.inside)
            << c.path << " -> " << c.target;
}
