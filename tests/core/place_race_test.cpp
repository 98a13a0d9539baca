// Placing a file or a folder on a file system that can neither rename without replacing nor link
// (the stand-in of plain_fs_shim.cpp): another program that makes a file under the final name
// just before the rename never loses it.
#include "core/files/VaultFiles.h"
#include "platform/Paths.h"
#include "support/KillPoints.h"
#include "support/PlainFileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace placerace {

void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace placerace

using placerace::contents;
using placerace::put;

TEST(PlacePlain, Child)
{
    const QByteArray role = test::childRole();
    if (role != "place" && role != "start")
        GTEST_SKIP() << "runs only as a child of NothingMadeUnderTheNameMeanwhileIsReplaced";
    const QString home = test::adoptChildHome();
    if (role == "start") {
        Paths::clearLeftovers();
        return;
    }
    const QString folder = home + QStringLiteral("/Plain");
    put(folder + QStringLiteral("/.ours-file"), "ours");
    QDir().mkpath(folder + QStringLiteral("/.ours-folder/inner"));
    test::childReady();
    const auto file = [&] {
        std::printf("%s\n", qPrintable(VaultFiles::renameInto(folder + QStringLiteral("/.ours-file"), folder, QStringLiteral("Report.pdf"))));
    };
    const auto subfolder = [&] {
        std::printf("%s\n", qPrintable(VaultFiles::renameInto(folder + QStringLiteral("/.ours-folder"), folder, QStringLiteral("Photos"))));
    };
    if (qEnvironmentVariable("PLACE_FIRST") == QLatin1String("folder")) {
        subfolder();
        file();
    } else {
        file();
        subfolder();
    }
}

TEST(PlacePlain, NothingMadeUnderTheNameMeanwhileIsReplaced)
{
    if (!test::childRole().isEmpty())
        GTEST_SKIP();
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Plain"));
    QDir().mkpath(folder);
    const QString racer = home.filePath(QStringLiteral("racer.log"));
    QProcessEnvironment env = test::childEnvironment(home.path(), "place");
    test::usePlainFileSystem(env, folder);
    env.insert(QStringLiteral("RARIV_PLAIN_FS_RACER"), racer);
    ASSERT_TRUE(test::runChild(QStringLiteral("PlacePlain.Child"), env).finished);

    // The other program's files are all still its own; ours are whole beside them.
    for (const QString& made : QString::fromLocal8Bit(contents(racer)).split(u'\n', Qt::SkipEmptyParts))
        EXPECT_EQ(contents(made), "racer") << made.toStdString();
    QStringList ours;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString path = QDir(folder).filePath(name);
        if (contents(path) == "ours" || QFileInfo::exists(path + QStringLiteral("/inner")))
            ours.append(name);
    }
    ours.sort();
    EXPECT_EQ(ours, (QStringList {QStringLiteral("Photos"), QStringLiteral("Report.pdf")}));
}

// Killed in the moment between taking the name with an empty placeholder and renaming the item over
// it: the next start removes the placeholder, and the item itself is where it was.
TEST(PlacePlain, KilledAtTheRenameLeavesNoPlaceholderAfterTheNextStart)
{
    if (!test::childRole().isEmpty())
        GTEST_SKIP();
    for (const bool folderFirst : {false, true}) {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("Plain"));
        QDir().mkpath(folder);
        const auto environment = [&](const QByteArray& role) {
            QProcessEnvironment env = test::childEnvironment(home.path(), role);
            test::usePlainFileSystem(env, folder);
            env.insert(QStringLiteral("RARIV_PLAIN_FS_END_AT_RENAME"), QStringLiteral("1"));
            env.insert(QStringLiteral("PLACE_FIRST"), folderFirst ? QStringLiteral("folder") : QStringLiteral("file"));
            return env;
        };
        const test::ChildRun killed = test::runChild(QStringLiteral("PlacePlain.Child"), environment("place"));
        ASSERT_TRUE(killed.started);
        EXPECT_FALSE(killed.finished);
        // The kill came with the placeholder in place: an empty file, or an empty folder.
        const QFileInfo placeholder(QDir(folder).filePath(folderFirst ? QStringLiteral("Photos") : QStringLiteral("Report.pdf")));
        ASSERT_TRUE(folderFirst ? placeholder.isDir() : placeholder.isFile()) << folderFirst;
        EXPECT_TRUE(folderFirst ? QDir(placeholder.filePath()).isEmpty() : placeholder.size() == 0);

        EXPECT_TRUE(test::runChild(QStringLiteral("PlacePlain.Child"), environment("start")).finished);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList {QStringLiteral(".ours-file"), QStringLiteral(".ours-folder")})) << folderFirst;
        EXPECT_EQ(contents(QDir(folder).filePath(QStringLiteral(".ours-file"))), "ours");
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral(".ours-folder/inner"))));
    }
}
