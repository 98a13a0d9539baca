#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

// The demonstration end to end: scripts/demo starts Xvfb, two test stores and the application with
// --demo, takes every picture asked for and checks the run (its end, the tooltip total, every
// capture there and not blank, the self-check lines). These tests add what the script cannot see.
namespace {

// The whole tour, paced for its captures, stays well inside this.
constexpr int limitSeconds = 1200;

bool toolsMissing()
{
    for (const char* tool : {"Xvfb", "import", "identify"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return true;
    return false;
}

struct Demo {
    int exitCode = -1;
    QString output;
};

Demo runDemo(const QString& shots, const QStringList& options, const QProcessEnvironment& environment)
{
    const QString source = qEnvironmentVariable("RARIV_SOURCE");
    QProcess demo;
    demo.setProcessEnvironment(environment);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(QStringLiteral("bash"),
        QStringList {QDir(source).filePath(QStringLiteral("scripts/demo")), QStringLiteral("--shots"), shots,
            QStringLiteral("--limit"), QString::number(limitSeconds)}
            + options);
    demo.waitForFinished((limitSeconds + 120) * 1000);
    return {demo.exitStatus() == QProcess::NormalExit ? demo.exitCode() : -1, QString::fromUtf8(demo.readAll())};
}

} // namespace

// A normal instance holds its single-instance slot in the same runtime folder: the demonstration
// neither hands over to it nor stops it, and runs the opening and seeding to the end.
TEST(DemoDriver, SignsUpAndSeedsBesideARunningInstance)
{
    if (toolsMissing())
        GTEST_SKIP() << "Xvfb and ImageMagick are not installed (scripts/setup installs them)";
    ASSERT_FALSE(qEnvironmentVariable("RARIV_SOURCE").isEmpty()) << "run through ctest";
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    QProcess person;
    person.setProcessEnvironment(environment);
    person.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Its own server is a closed loopback port: nothing of it leaves the machine.
    person.start(qEnvironmentVariable("RARIV_APP"), {QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:9")});
    ASSERT_TRUE(person.waitForStarted());
    const QDir slotFolder(QDir(runtime.path()).filePath(QStringLiteral("quenor-rariv")));
    for (int i = 0; i < 300 && slotFolder.entryList({QStringLiteral("instance*")}, QDir::System | QDir::Files).isEmpty(); ++i)
        QThread::msleep(100);
    ASSERT_FALSE(slotFolder.entryList({QStringLiteral("instance*")}, QDir::System | QDir::Files).isEmpty())
        << "the normal instance did not claim its slot";

    QTemporaryDir shots;
    const Demo run = runDemo(shots.path(), {}, environment);
    const std::string output = run.output.toStdString();
    EXPECT_EQ(person.state(), QProcess::Running) << "the demonstration ended the person's instance";
    person.kill();
    person.waitForFinished();
    ASSERT_EQ(run.exitCode, 0) << output;

    // The window line comes first; the opening's captures follow in order, each of the main window
    // at its fixed frame, and each of those pictures has the size its line gives. (A capture while
    // a sheet shows names the sheet's window with the main window's frame, so later pictures may
    // be smaller than their line.)
    const QRegularExpression shotLine(QStringLiteral(R"(^SHOT (\d+)@(-?\d+),(-?\d+),(\d+),(\d+) \S+ (.*)$)"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch windowLine = QRegularExpression(QStringLiteral("^window: (\\d+)$"),
        QRegularExpression::MultilineOption).match(run.output);
    ASSERT_TRUE(windowLine.hasMatch()) << output;
    const qsizetype window = windowLine.capturedStart();
    QStringList names;
    for (auto it = shotLine.globalMatch(run.output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        EXPECT_LT(window, m.capturedStart()) << output;
        names << QFileInfo(m.captured(6)).baseName();
        const QImage picture(m.captured(6));
        ASSERT_FALSE(picture.isNull()) << m.captured(6).toStdString();
        if (names.size() > 4)
            continue;
        EXPECT_EQ(picture.size(), QSize(m.captured(4).toInt(), m.captured(5).toInt())) << m.captured(6).toStdString();
        EXPECT_EQ(m.captured(0).section(QLatin1Char(' '), 1, 1).section(QLatin1Char('@'), 1),
            QStringLiteral("120,120,1240,780"));
    }
    ASSERT_GE(names.size(), 4) << output;
    EXPECT_EQ(names.mid(0, 4),
        (QStringList {QStringLiteral("1-make-vault"), QStringLiteral("2-email-code"), QStringLiteral("3-emergency-kit"),
            QStringLiteral("3b-empty-overview")}));

    // The Emergency Kit the run writes holds the Secret Key: a PDF only its owner can read.
    QFile kit(QDir(shots.path()).filePath(QStringLiteral("3-emergency-kit.pdf")));
    ASSERT_TRUE(kit.open(QIODevice::ReadOnly)) << output;
    EXPECT_TRUE(kit.read(5).startsWith("%PDF-"));
    EXPECT_EQ(kit.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
        QFile::Permissions());
    // One A4 page with the account's e-mail and its Secret Key.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {kit.fileName()});
        info.waitForFinished();
        const QString facts = QString::fromUtf8(info.readAllStandardOutput());
        EXPECT_TRUE(facts.contains(QRegularExpression(QStringLiteral("Pages: +1\\n")))) << facts.toStdString();
        EXPECT_TRUE(facts.contains(QRegularExpression(QStringLiteral("Page size: +595 x 842 pts")))) << facts.toStdString();
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {kit.fileName(), QStringLiteral("-")});
        text.waitForFinished();
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(words.contains(QStringLiteral("maya@example.com"))) << words.toStdString();
        EXPECT_TRUE(words.contains(QRegularExpression(QStringLiteral("QV1-[0-9A-Z]{5}-")))) << words.toStdString();
    }
}

// The same tour with the interface in Arabic: every check of the script holds there too. The
// person's settings are left as they were: the shared suite (with a side-column account and an
// English language choice, which the demonstration does not follow) is not written, and the only
// file the run adds is its own suite.
TEST(DemoDriver, RunsInArabic)
{
    if (toolsMissing())
        GTEST_SKIP() << "Xvfb and ImageMagick are not installed (scripts/setup installs them)";
    ASSERT_FALSE(qEnvironmentVariable("RARIV_SOURCE").isEmpty()) << "run through ctest";
    ASSERT_FALSE(qEnvironmentVariable("XDG_CONFIG_HOME").isEmpty()) << "run through ctest";
    const QDir settings(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Quenor")));
    ASSERT_TRUE(settings.mkpath(QStringLiteral(".")));
    for (const QString& name : settings.entryList(QDir::Files))
        QFile::remove(settings.filePath(name));
    const QString sharedPath = settings.filePath(QStringLiteral("com.quenor.shared.ini"));
    {
        QSettings shared(sharedPath, QSettings::IniFormat);
        shared.setValue(QStringLiteral("account.vault"), QStringLiteral("someone@example.org"));
        shared.setValue(QStringLiteral("language"), QStringLiteral("en"));
    }
    QFile::setPermissions(sharedPath, QFile::ReadOwner | QFile::WriteOwner);
    QFile before(sharedPath);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray sharedBefore = before.readAll();

    QTemporaryDir shots;
    const Demo run = runDemo(shots.path(), {QStringLiteral("--language"), QStringLiteral("ar")},
        QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("demo: all checks passed (ar)"))) << run.output.toStdString();
    // The side-column check names the shelf in the language in use.
    const QRegularExpressionMatch shelf
        = QRegularExpression(QStringLiteral("^TAVIO search .* shelf=(.*)$"), QRegularExpression::MultilineOption)
              .match(run.output);
    if (shelf.hasMatch()) {
        EXPECT_TRUE(shelf.captured(1).contains(QRegularExpression(QStringLiteral("\\p{Arabic}"))))
            << run.output.toStdString();
    }

    QFile after(sharedPath);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), sharedBefore);
    EXPECT_EQ(settings.entryList(QDir::Files),
        (QStringList {QStringLiteral("com.quenor.shared.ini"), QStringLiteral("com.quenor.vault.demo.ini")}));
}

// Against anything but a loopback store the run refuses with one line, and the application goes on
// as usual: it does not quit, even when asked to.
TEST(DemoDriver, RefusesAStoreThatIsNotLocal)
{
    ASSERT_FALSE(qEnvironmentVariable("RARIV_APP").isEmpty()) << "run through ctest";
    const QStringList remote {QStringLiteral("--server"), QStringLiteral("https://vault.example.org")};
    for (const QStringList& server : {remote, QStringList()}) {
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(qEnvironmentVariable("RARIV_APP"), QStringList {QStringLiteral("--demo"), QStringLiteral("--quit")} + server);
        ASSERT_TRUE(app.waitForStarted());
        QByteArray output;
        for (int i = 0; i < 300 && !output.contains('\n') && app.state() == QProcess::Running; ++i) {
            app.waitForReadyRead(100);
            output += app.readAllStandardOutput();
        }
        EXPECT_EQ(output, "DEMO refuses: it only runs against the local test store\n") << server.join(' ').toStdString();
        EXPECT_FALSE(app.waitForFinished(3000)) << "the application quit";
        output += app.readAllStandardOutput();
        EXPECT_EQ(output.count('\n'), 1) << output.toStdString();
        app.kill();
        app.waitForFinished();
    }
}

// The driver holds each capture against the view its name stands for: a run that reports the make
// card where the locked door belongs fails, and says which capture showed what. A stand-in for the
// application prints the lines, so only the driver's own checks run.
TEST(DemoDriver, FailsWhenACaptureShowsAnotherScreen)
{
    if (toolsMissing())
        GTEST_SKIP() << "Xvfb and ImageMagick are not installed (scripts/setup installs them)";
    ASSERT_FALSE(qEnvironmentVariable("RARIV_SOURCE").isEmpty()) << "run through ctest";
    QTemporaryDir folder;
    const QString app = QDir(folder.path()).filePath(QStringLiteral("app.sh"));
    QFile script(app);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "while [ $# -gt 0 ]; do [ \"$1\" = --shots ] && shots=\"$2\"; shift; done\n"
                 "echo \"SHOT 1@0,0,64,64 door:make $shots/12-locked.png\"\n"
                 "echo \"SHOT 1@0,0,64,64 door:unlock $shots/12b-locked-touch-id.png\"\n"
                 "echo 'DEMO tooltips missing: 0'\n"
                 "echo 'DEMO done'\n");
    script.close();
    QFile::setPermissions(app, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RARIV_APP"), app);
    const Demo run = runDemo(QDir(folder.path()).filePath(QStringLiteral("shots")), {}, environment);
    EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("the capture 12-locked shows door:make, not door:unlock")))
        << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("the capture 12b-locked-touch-id shows")))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("the capture 4-everything was not asked for")))
        << run.output.toStdString();
}
