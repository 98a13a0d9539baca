#include "app/launch/Application.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "text/QNLanguage.h"
#include "text/VaultL.h"
#include "platform/SharedSettings.h"
#include "platform/instance/EndSignals.h"
#include "platform/instance/SingleInstance.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <QTimer>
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

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppConfig::appName());
    QApplication::setOrganizationName(QStringLiteral("Quenor"));
    QApplication::setApplicationVersion(QStringLiteral(RARIV_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quenor-rariv"));

    // A demonstration keeps the suite shared with the maker's apps and this application's own suite
    // in memory, so nothing it does reaches the person's settings files. The shared suite starts as
    // a copy of the person's (what the side-column app was told stays readable), without the
    // language choice: a demonstration follows the desktop's language.
    if (QApplication::arguments().contains(QStringLiteral("--demo"))) {
        auto shared = std::make_shared<MemorySettingsStore>();
        const QString domain = QString::fromUtf16(SharedSettings::sharedDomain);
        if (QFile::exists(SharedSettings::pathFor(domain))) {
            if (const auto real = SharedSettings::domain(domain)) {
                const QVariantMap values = real->all();
                for (auto it = values.begin(); it != values.end(); ++it)
                    if (it.key() != QNLanguage::key)
                        shared->setValue(it.key(), it.value());
            }
        }
        QNLanguage::setShared(std::move(shared));
        QNLanguage::setOwn(std::make_shared<MemorySettingsStore>());
    }
    // The language before anything shows a text, so every later text comes out in it, and the
    // digit shaping with it.
    QNLanguage::applyAtLaunch(QStringLiteral("appLanguage"));
    VaultL::setShape(&QNLanguage::digits);
    QApplication::setLayoutDirection(QNLanguage::direction());
    translateQt(app);

    const AppOptions options = AppOptions::parse(QApplication::arguments().mid(1));
    for (const QString& warning : options.warnings)
        std::fprintf(stderr, "quenor-rariv: %s\n", qPrintable(warning));

    AppDelegate delegate;
    delegate.willFinishLaunching();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::willTerminate);
    // A logout's SIGTERM, Ctrl+C and a closed terminal end the application as Quit does.
    if (!EndSignals::quitOnEndSignals())
        std::fprintf(stderr, "quenor-rariv: the end signals can't be watched; they end the application at once\n");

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
