// A logout's SIGTERM, Ctrl+C's SIGINT and a closed terminal's SIGHUP end the application as its
// Quit does: nothing handed out is left on any disk, and the private temporary folder lives in the
// runtime folder. The real executable, as main.cpp assembles it.
#include "support/KillPoints.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The process folder the application made in `base`, once its bridge has started. Its output is
// read meanwhile, so that it never waits on a full pipe.
QString processFolderIn(QProcess& app, const QString& base, int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs && app.state() == QProcess::Running) {
        const QStringList found = QDir(base).entryList({QStringLiteral("process-*")}, QDir::Dirs | QDir::Hidden);
        if (!found.isEmpty())
            return QDir(base).filePath(found.first());
        app.waitForReadyRead(100);
    }
    return {};
}

} // namespace

TEST(EndSignals, EndAsQuitDoesAndLeaveNoHandout)
{
    const QString app = qEnvironmentVariable("RARIV_APP");
    ASSERT_FALSE(app.isEmpty()) << "run through ctest";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir home;
        QTemporaryDir runtime; // a memory file system on a desktop; here a folder only we can open
        ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        // An older run's folder on the disk, killed while a file was out: it goes at the start.
        const QString oldBase = home.filePath(QStringLiteral(".local/share/Quenor Rariv/tmp"));
        const QString oldFile = oldBase + QStringLiteral("/process-Old123/handout/A/statement.pdf");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(oldFile).absolutePath()));
        QFile(oldFile).open(QIODevice::WriteOnly);

        QProcess person;
        person.setProcessEnvironment(env);
        person.setProcessChannelMode(QProcess::MergedChannels); // shown when the test fails
        // Its server is a closed loopback port: nothing of it leaves the machine.
        person.start(app, {QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:9")});
        ASSERT_TRUE(person.waitForStarted());
        const QString base = QDir(runtime.path()).filePath(QStringLiteral("quenor-rariv-tmp"));
        const QString own = processFolderIn(person, base, 30000);
        ASSERT_FALSE(own.isEmpty()) << "no private temporary folder in the runtime folder";

        // A plain statement handed out, laid out as the bridge lays one out.
        const QString folder = own + QStringLiteral("/handout/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile handed(folder + QStringLiteral("/statement.pdf"));
        ASSERT_TRUE(handed.open(QIODevice::WriteOnly));
        handed.write("%PDF-1.4 the plain statement");
        handed.close();

        ::kill(pid_t(person.processId()), signal);
        ASSERT_TRUE(person.waitForFinished(30000)) << "the application did not end";
        const std::string said = person.readAll().toStdString();
        EXPECT_EQ(person.exitStatus(), QProcess::NormalExit) << "ended by the signal, without its quit steps\n" << said;
        EXPECT_EQ(person.exitCode(), 0) << said;
        EXPECT_FALSE(QFileInfo::exists(own));
        EXPECT_FALSE(QFileInfo::exists(oldFile));
        const QStringList everywhere = test::everythingBelow(home.path()) + test::everythingBelow(runtime.path());
        for (const QString& path : everywhere) {
            EXPECT_FALSE(path.contains(QLatin1String("statement"))) << path.toStdString();
            EXPECT_FALSE(path.contains(QLatin1String("process-"))) << path.toStdString();
        }
    }
}
