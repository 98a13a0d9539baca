#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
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
    const QRegularExpression shotLine(QStringLiteral(R"(^SHOT (\d+)@(-?\d+),(-?\d+),(\d+),(\d+) (.*)$)"),
        QRegularExpression::MultilineOption);
    const qsizetype window = run.output.indexOf(QRegularExpression(QStringLiteral("^window: \\d+$"),
        QRegularExpression::MultilineOption));
    ASSERT_GE(window, 0) << output;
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
}

// The same tour with the interface in Arabic: every check of the script holds there too.
TEST(DemoDriver, RunsInArabic)
{
    if (toolsMissing())
        GTEST_SKIP() << "Xvfb and ImageMagick are not installed (scripts/setup installs them)";
    ASSERT_FALSE(qEnvironmentVariable("RARIV_SOURCE").isEmpty()) << "run through ctest";
    QTemporaryDir shots;
    const Demo run = runDemo(shots.path(), {QStringLiteral("--language"), QStringLiteral("ar")},
        QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("demo: all checks passed (ar)"))) << run.output.toStdString();
}
