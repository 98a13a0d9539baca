// Placing a file or a folder on a file system that can neither rename without replacing nor link
// (the stand-in of plain_fs_shim.cpp): another program that makes a file under the final name
// just before the rename never loses it.
#include "core/files/VaultFiles.h"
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
    if (test::childRole() != "place")
        GTEST_SKIP() << "runs only as a child of NothingMadeUnderTheNameMeanwhileIsReplaced";
    const QString home = test::adoptChildHome();
    const QString folder = home + QStringLiteral("/Plain");
    put(folder + QStringLiteral("/.ours-file"), "ours");
    QDir().mkpath(folder + QStringLiteral("/.ours-folder/inner"));
    test::childReady();
    std::printf("%s\n", qPrintable(VaultFiles::renameInto(folder + QStringLiteral("/.ours-file"), folder, QStringLiteral("Report.pdf"))));
    std::printf("%s\n", qPrintable(VaultFiles::renameInto(folder + QStringLiteral("/.ours-folder"), folder, QStringLiteral("Photos"))));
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
