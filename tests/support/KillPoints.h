#pragma once
// Killing work part-way: the test executable runs itself again as a child that does one piece of
// work in a private home, kills it with SIGKILL at a chosen moment, then starts a fresh child as
// the application's next start would, and the test looks at what is left on disk.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>

namespace test {

// Set in a child's environment to the part it plays; a test body that sees another role (or
// none) in it skips, so the children never run in an ordinary test run.
inline constexpr char childRoleVariable[] = "RARIV_TEST_CHILD_ROLE";

inline QByteArray childRole()
{
    return qgetenv(childRoleVariable);
}

// Tells the parent that the work starts now.
inline void childReady()
{
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
}

struct ChildRun {
    bool started = false; // printed "ready"
    bool finished = false; // ended by itself
    qint64 workMs = 0; // from "ready" to its end
};

// The environment of a child living in `home`. The test main points the XDG folders at a
// temporary folder of its own, so the child takes its home from here (adoptChildHome); its
// temporary folder is inside `home` too, so a killed child leaves nothing outside it.
inline QProcessEnvironment childEnvironment(const QString& home, const QByteArray& role)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RARIV_TEST_CHILD_HOME"), home);
    env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/.test-tmp"));
    // Without a runtime folder the private temporary folder lies in the home's data folder, where
    // what a kill leaves shows; a test of the runtime folder's gives one of its own.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QDir().mkpath(home + QStringLiteral("/.test-tmp"));
    env.insert(QString::fromLatin1(childRoleVariable), QString::fromLatin1(role));
    return env;
}

// In a child: HOME and the XDG folders point into the home the parent gave.
inline QString adoptChildHome()
{
    const QByteArray home = qgetenv("RARIV_TEST_CHILD_HOME");
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    return QString::fromLocal8Bit(home);
}

// Runs this executable's test `testName` (Suite.Name) as a child with `env`. With `killAfterMs`
// at or above 0 the child is killed with SIGKILL that long after it printed "ready".
inline ChildRun runChild(const QString& testName, const QProcessEnvironment& env, int killAfterMs = -1)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    ChildRun run;
    if (!child.waitForStarted(60000))
        return run;
    QByteArray said;
    while (!said.contains("ready\n") && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(1000);
        said += child.readAllStandardOutput();
    }
    said += child.readAllStandardOutput();
    run.started = said.contains("ready\n");
    QElapsedTimer clock;
    clock.start();
    // Here a fixed pause is the point: it picks where in the work the kill lands. A child that ends
    // within it is not killed, and its length is then the work's own.
    if (killAfterMs >= 0 && child.state() != QProcess::NotRunning && !child.waitForFinished(killAfterMs))
        child.kill();
    child.waitForFinished(180000);
    run.workMs = clock.elapsed();
    run.finished = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    return run;
}

// Every file, folder and link below `root` (relative paths), links not followed.
inline QStringList everythingBelow(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    found.sort();
    return found;
}

// What a home holds apart from the test's own temporary folder, as everythingBelow gives it.
inline QStringList leftIn(const QString& home)
{
    QStringList left = everythingBelow(home);
    left.removeIf([](const QString& path) { return path.startsWith(QLatin1String(".test-tmp")); });
    return left;
}

// The folders any start leaves: the data folder with its private temporary folder, empty.
inline QStringList startFolders()
{
    return {QStringLiteral(".local"), QStringLiteral(".local/share"), QStringLiteral(".local/share/Quenor Rariv"),
        QStringLiteral(".local/share/Quenor Rariv/tmp")};
}

using ChildEnvironment = std::function<QProcessEnvironment(const QString& home, const QByteArray& role)>;

// Runs `testName` as a child in the role `work` once whole (failing the test unless it ends by
// itself), then again in a fresh home for each of `points` kills spread over the whole run's
// length; after each kill a child in the role "start" does what the next start does, and `look`
// examines the home. Returns how many kills landed before the work ended.
inline int killAtPoints(const QString& testName, const ChildEnvironment& environment, const QByteArray& work,
    const std::function<void(const QString& home, const QString& when)>& look, int points = 10)
{
    // The work's length is the shorter of two whole runs: one slowed by a busy moment would spread
    // the kills past the end of the runs that follow.
    qint64 workMs = 0;
    for (int run = 0; run < 2; ++run) {
        QTemporaryDir whole;
        const ChildRun full = runChild(testName, environment(whole.path(), work));
        EXPECT_TRUE(full.started && full.finished);
        look(whole.path(), QStringLiteral("run whole"));
        workMs = run == 0 ? full.workMs : std::min(workMs, full.workMs);
    }
    int killedMidway = 0;
    for (int point = 0; point < points; ++point) {
        QTemporaryDir home;
        const int delay = int(workMs * point / (points - 1));
        const ChildRun killed = runChild(testName, environment(home.path(), work), delay);
        EXPECT_TRUE(killed.started);
        killedMidway += killed.finished ? 0 : 1;
        // A run that ended before its kill shows the work shorter than the whole runs did (they
        // may have met a busy machine): the kills that follow spread over the shorter length.
        if (killed.finished)
            workMs = std::min(workMs, killed.workMs);
        EXPECT_TRUE(runChild(testName, environment(home.path(), "start")).finished);
        look(home.path(), QStringLiteral("killed at %1 ms of %2").arg(delay).arg(workMs));
    }
    return killedMidway;
}

} // namespace test
