#include "app/launch/Application.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "core/QNLanguage.h"
#include "core/VaultL.h"
#include "platform/instance/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace Application {

namespace {

// Qt's own texts (the file dialog's, the standard buttons') in the interface's language, from the
// translations the system's Qt ships.
void translateQt(QApplication& app)
{
    if (!VaultL::isArabic())
        return;
    auto* qt = new QTranslator(&app);
    if (qt->load(QLocale(QLocale::Arabic), QStringLiteral("qt"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qt);
    else
        delete qt;
}

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The demonstration run until the scripted tour exists: one picture of the main window.
void startDemo(WindowController* main)
{
    QWidget* window = main ? main->window() : nullptr;
    if (!window || !AppConfig::isDemo())
        return;
    const AppOptions options = AppConfig::options();
    QTimer::singleShot(300, window, [window, options] {
        const QString shots = options.shots.value_or(QDir::tempPath());
        QDir().mkpath(shots);
        say(QStringLiteral("window: %1").arg(window->winId()));
        say(shotLine({window}, QDir(shots).filePath(QStringLiteral("0-skeleton.png"))));
        // Give the driver time to take the picture before the run ends.
        QTimer::singleShot(1400, window, [quit = options.quit] {
            say(QStringLiteral("DEMO done"));
            if (quit)
                QApplication::quit();
        });
    });
}

// Claims the single-instance slot, then launches; a second start hands its link over and leaves.
QCoro::Task<void> claimAndLaunch(AppDelegate* delegate, SingleInstance* instance)
{
    bool first = true;
    try {
        first = co_await instance->claim(SingleInstance::linkFromArguments(QCoreApplication::arguments()));
    } catch (const std::exception& error) {
        // Without the slot the application still runs; links from later starts just don't reach it.
        std::fprintf(stderr, "quenor-rariv: %s\n", error.what());
    }
    if (!first) {
        QCoreApplication::exit(0);
        co_return;
    }
    delegate->didFinishLaunching();
    if (const auto link = SingleInstance::linkFromArguments(QCoreApplication::arguments()))
        delegate->openLink(QUrl(*link));
}

} // namespace

QString shotLine(const QList<QWidget*>& windows, const QString& path)
{
    QStringList groups;
    for (QWidget* w : windows) {
        const QRect r = w->geometry();
        groups << QStringLiteral("%1@%2,%3,%4,%5").arg(w->winId()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return QStringLiteral("SHOT %1 %2").arg(groups.join(QLatin1Char(';')), path);
}

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppConfig::appName());
    QApplication::setOrganizationName(QStringLiteral("Quenor"));
    QApplication::setApplicationVersion(QStringLiteral(RARIV_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quenor-rariv"));

    // The language before anything shows a text, so every later text comes out in it, and the
    // digit shaping with it.
    QNLanguage::applyAtLaunch(QStringLiteral("appLanguage"));
    VaultL::setShape(&QNLanguage::digits);
    QApplication::setLayoutDirection(QNLanguage::direction());
    translateQt(app);

    const AppOptions options = AppOptions::parse(QApplication::arguments().mid(1));
    for (const QString& warning : options.warnings)
        std::fprintf(stderr, "quenor-rariv: %s\n", qPrintable(warning));

    AppDelegate::LaunchSteps& steps = AppDelegate::launchSteps();
    if (!steps.runDemoIfAsked)
        steps.runDemoIfAsked = &startDemo;

    AppDelegate delegate;
    delegate.willFinishLaunching();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::willTerminate);

    // A demonstration run keeps to a slot of its own, so it never hands links to the person's
    // application, nor takes theirs.
    SingleInstance instance(
        SingleInstance::defaultFolder(), options.demo ? QStringLiteral("demo") : QStringLiteral("instance"));
    QObject::connect(&instance, &SingleInstance::activated, &delegate, [&delegate](const std::optional<QString>& link) {
        if (link)
            delegate.openLink(QUrl(*link));
        else
            delegate.showMain();
    });
    // From inside the event loop, so that a second start's exit is heard.
    QTimer::singleShot(0, &delegate, [&delegate, &instance] { claimAndLaunch(&delegate, &instance); });
    return app.exec();
}

} // namespace Application
