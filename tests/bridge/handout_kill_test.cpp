// A handed-out plain file outlives neither its process nor the open vault: after a kill and the
// next start, or after a normal end, nothing of it is left anywhere in the home.
#include "bridge/answers/VaultHandout.h"
#include "platform/Paths.h"
#include "support/KillPoints.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A hand-out made as the bridge makes one: a private folder in the default base, the plain file
// written there and sealed.
QString handOutStatement(VaultHandout& handout)
{
    const QString folder = handout.newFolder();
    const QString file = QDir(folder).filePath(QStringLiteral("statement.pdf"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write("%PDF-1.4 the plain statement") <= 0)
        return {};
    out.close();
    handout.seal(file);
    return file;
}

} // namespace

TEST(HandoutKilled, Child)
{
    const QByteArray role = test::childRole();
    if (role != "handout" && role != "quit" && role != "start")
        GTEST_SKIP() << "runs only as a child of NothingLeftAfterAKillOrAQuit";
    test::adoptChildHome();
    if (role == "start") {
        Paths::clearLeftovers();
        return;
    }
    VaultHandout handout;
    ASSERT_FALSE(handOutStatement(handout).isEmpty());
    test::childReady();
    if (role == "handout")
        QThread::sleep(60); // killed long before this ends
}

TEST(HandoutKilled, NothingLeftAfterAKillOrAQuit)
{
    if (!test::childRole().isEmpty())
        GTEST_SKIP() << "RARIV_TEST_CHILD_ROLE is set: this is a child run, and only the parent starts children";
    const QString child = QStringLiteral("HandoutKilled.Child");
    {
        // Killed while the file is out, then started again.
        QTemporaryDir home;
        const test::ChildRun killed = test::runChild(child, test::childEnvironment(home.path(), "handout"), 100);
        EXPECT_TRUE(killed.started && !killed.finished);
        EXPECT_TRUE(test::runChild(child, test::childEnvironment(home.path(), "start")).finished);
        EXPECT_EQ(test::leftIn(home.path()), test::startFolders());
    }
    {
        // A normal end takes the file with it, before any next start.
        QTemporaryDir home;
        EXPECT_TRUE(test::runChild(child, test::childEnvironment(home.path(), "quit")).finished);
        EXPECT_EQ(test::leftIn(home.path()), test::startFolders());
    }
    {
        // A hand-out folder an older version left in the data folder goes at the next start.
        QTemporaryDir home;
        const QString former = home.filePath(QStringLiteral(".local/share/Quenor Rariv/handout/0F1E/statement.pdf"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(former).absolutePath()));
        QFile file(former);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_TRUE(test::runChild(child, test::childEnvironment(home.path(), "start")).finished);
        EXPECT_EQ(test::leftIn(home.path()), test::startFolders());
    }
}

TEST(Handout, ClearRemovesEveryHandoutAndKeepsTheBase)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("handout"));
    VaultHandout handout(base);
    const QString first = handOutStatement(handout);
    const QString second = handOutStatement(handout);
    ASSERT_TRUE(QFile::exists(first) && QFile::exists(second));
    handout.clear();
    EXPECT_TRUE(QDir(base).isEmpty());
    EXPECT_TRUE(QFileInfo(base).isDir());

    // A base that is a link is never emptied through it.
    const QString real = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(real + QStringLiteral("/keep")));
    const QString linked = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(real, linked));
    VaultHandout(linked).clear();
    EXPECT_TRUE(QFileInfo::exists(real + QStringLiteral("/keep")));
}
