#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

// scripts/run as a person starts it on a desktop: the store it starts outlives the application,
// because the application opens itself again after a change of language and the new window must
// still reach the store. Ctrl+C ends the run: the store and the window that talks to it go.
namespace {

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Running and not a zombie waiting to be reaped.
bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
}

bool answers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(2000);
}

qint64 slotHolder(const QString& runtime)
{
    QFile lock(QDir(runtime).filePath(QStringLiteral("quenor-rariv/instance.lock")));
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    return lock.readLine().trimmed().toLongLong();
}

QStringList commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray& part : file.readAll().split('\0'))
        if (!part.isEmpty())
            out << QString::fromLocal8Bit(part);
    return out;
}

} // namespace

TEST(RunScript, StoreOutlivesTheApplicationUntilCtrlC)
{
    const QString source = qEnvironmentVariable("RARIV_SOURCE");
    const QString app = qEnvironmentVariable("RARIV_APP");
    ASSERT_FALSE(source.isEmpty() || app.isEmpty()) << "run through ctest";
    QTemporaryDir home;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RARIV_RUN_PREBUILT"), QStringLiteral("1"));
    environment.insert(QStringLiteral("RARIV_BUILD_DIR"), QFileInfo(app).absolutePath());
    // A display as far as the script can tell; the application draws off screen.
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4242"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("bash"),
        {QDir(source).filePath(QStringLiteral("scripts/run")), home.filePath(QStringLiteral("store-data"))});
    ASSERT_TRUE(run.waitForStarted());
    QString output;
    const auto read = [&] {
        run.waitForReadyRead(50);
        output += QString::fromUtf8(run.readAll());
    };
    const QRegularExpression storeLine(QStringLiteral("run: test store on http://127\\.0\\.0\\.1:(\\d+)"));
    quint16 port = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            read();
            const QRegularExpressionMatch m = storeLine.match(output);
            port = m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
            return port != 0;
        },
        30000))
        << output.toStdString();

    qint64 first = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            read();
            first = slotHolder(runtime.path());
            return first > 0 && alive(first);
        },
        60000))
        << "the application never took its slot\n"
        << output.toStdString();
    const QStringList again = commandLine(first);
    ASSERT_GE(again.size(), 3);
    EXPECT_TRUE(again.contains(QStringLiteral("http://127.0.0.1:%1").arg(port))) << again.join(' ').toStdString();

    // The application opens itself again, as after a change of language: a new process with the
    // same arguments, told which one it follows, then the old one quits.
    QProcess follower;
    QProcessEnvironment followerEnvironment = environment;
    followerEnvironment.insert(QStringLiteral("QUENOR_RARIV_AFTER"), QString::number(first));
    follower.setProcessEnvironment(followerEnvironment);
    follower.setProgram(again.first());
    follower.setArguments(again.mid(1));
    qint64 second = 0;
    ASSERT_TRUE(follower.startDetached(&second));
    ::kill(pid_t(first), SIGTERM);

    ASSERT_TRUE(waitFor(
        [&] {
            read();
            return output.contains(QStringLiteral("run: the application ended"));
        },
        30000))
        << output.toStdString();
    ASSERT_TRUE(waitFor([&] { return slotHolder(runtime.path()) == second; }, 30000))
        << "the new window did not take over";
    // The new window's store is still there, and stays.
    QThread::msleep(500);
    EXPECT_EQ(run.state(), QProcess::Running) << output.toStdString();
    EXPECT_TRUE(answers(port));
    EXPECT_TRUE(alive(second));

    // Ctrl+C ends the run, its store and the window left talking to it.
    ::kill(pid_t(run.processId()), SIGINT);
    EXPECT_TRUE(run.waitForFinished(30000)) << output.toStdString();
    EXPECT_FALSE(answers(port));
    EXPECT_TRUE(waitFor([&] { return !alive(second); }, 10000));
    if (alive(second))
        ::kill(pid_t(second), SIGKILL);
}

// Without a display the script saves one picture of the main window and ends: the picture shows
// the window, with nothing unpainted over its top left, and nothing the run started outlives it.
TEST(RunScript, WithoutADisplayThePictureIsTheWindowWhole)
{
    const QString source = qEnvironmentVariable("RARIV_SOURCE");
    const QString app = qEnvironmentVariable("RARIV_APP");
    ASSERT_FALSE(source.isEmpty() || app.isEmpty()) << "run through ctest";
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RARIV_RUN_PREBUILT"), QStringLiteral("1"));
    environment.insert(QStringLiteral("RARIV_BUILD_DIR"), QFileInfo(app).absolutePath());
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("bash"),
        {QDir(source).filePath(QStringLiteral("scripts/run")), home.filePath(QStringLiteral("store-data"))});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString output = QString::fromUtf8(run.readAll());
    ASSERT_EQ(run.exitCode(), 0) << output.toStdString();
    const QString shot = output.trimmed().split(QLatin1Char('\n')).last().trimmed();
    QImage picture(shot);
    ASSERT_FALSE(picture.isNull()) << output.toStdString();
    int black = 0;
    const QRect corner = QRect(0, 0, 600, 100).intersected(picture.rect());
    for (int y = corner.top(); y <= corner.bottom(); ++y)
        for (int x = corner.left(); x <= corner.right(); ++x)
            black += (picture.pixel(x, y) & 0xffffff) == 0;
    EXPECT_LT(black, corner.width() * corner.height() / 20) << "black pixels at the top left: " << black;
}
