/*
 * Starts the Qt application, shows one main window and runs the event loop until it ends. With the
 * demo option, a timer fires inside that loop and prints lines on stdout that tell a driver which
 * window to capture and where the picture goes. A second timer then prints a closing line and, if
 * asked, quits.
 */
#include "app/Application.h"

#include "core/VaultDomains.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

namespace Application {

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    // Stdout to a pipe is block-buffered, so without the flush the driver would see the lines much
    // too late.
    std::fflush(stdout);
}

void startDemo(QMainWindow& window, const AppOptions& options)
{
    const QString shots = options.shots.value_or(QDir::tempPath());
    QDir().mkpath(shots);
    say(QStringLiteral("window: %1").arg(window.winId()));
    say(shotLine({&window}, QDir(shots).filePath(QStringLiteral("0-skeleton.png"))));
    // Give the driver time to take the picture before the run ends.
    QTimer::singleShot(1400, &window, [quit = options.quit] {
        say(QStringLiteral("DEMO done"));
        if (quit)
            QApplication::quit();
    });
}

} // namespace

QString shotLine(const QList<QWidget*>& windows, const QString& path)
{
    QStringList groups;
    for (QWidget* w : windows) {
        const QRect r = w->geometry();
        // The geometry leaves out the window frame. Window 7 at 40,40 sized 1100 by 720 gives
        // 7@40,40,1100,720.
        groups << QStringLiteral("%1@%2,%3,%4,%5").arg(w->winId()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return QStringLiteral("SHOT %1 %2").arg(groups.join(QLatin1Char(';')), path);
}

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenor Rariv"));
    QApplication::setOrganizationName(QStringLiteral("Quenor"));
    QApplication::setDesktopFileName(QStringLiteral("quenor-rariv"));

    const AppOptions options = AppOptions::parse(QApplication::arguments().mid(1));
    for (const QString& warning : options.warnings)
        std::fprintf(stderr, "quenor-rariv: %s\n", qPrintable(warning));

    // Sites are told apart by the public-suffix list shipped with the application; read it once.
    VaultDomains::load(QString::fromLatin1(VaultDomains::bundledList));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quenor Rariv"));
    window.resize(1100, 720);
    window.move(40, 40);
    window.show();

    // Both references stay valid, since exec() returns before window and options go out of scope.
    if (options.demo)
        QTimer::singleShot(300, &window, [&window, &options] { startDemo(window, options); });
    return app.exec();
}

} // namespace Application
