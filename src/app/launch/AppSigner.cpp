/*
 * Decides whether the application that would receive a reply link may be given a grant. check()
 * asks the current AppHandlers who opens the scheme, then tests the desktop id, then where the
 * application was installed, and stops at the first failure with a sentence for the person. The
 * handlers sit in one replaceable shared pointer, so a test can stand in for the desktop.
 */
#include "app/launch/AppSigner.h"

#include "app/launch/AppConfig.h"
#include "text/VaultL.h"

#include <QFileInfo>

namespace AppSigner {

namespace {

std::shared_ptr<AppHandlers>& current()
{
    static std::shared_ptr<AppHandlers> handlers = std::make_shared<XdgAppHandlers>();
    return handlers;
}

} // namespace

AppHandlers& handlers()
{
    // The reference is good until setHandlers() replaces the object, unless its supplier still
    // holds it.
    return *current();
}

void setHandlers(std::shared_ptr<AppHandlers> handlers)
{
    // Passing null brings back the real desktop's answers, so current() is not left empty.
    current() = handlers ? std::move(handlers) : std::make_shared<XdgAppHandlers>();
}

bool signedByQuenor(const QUrl& app)
{
    return app.isLocalFile() && handlers().isSystemInstalled(app.toLocalFile());
}

QString signedDetail(const QString& fileName)
{
    return VaultL::t(QStringLiteral("Checked: ") + fileName + QStringLiteral(" is installed by the system."),
        QStringLiteral("تم التحقق: ") + fileName + QStringLiteral(" مثبَّت من النظام."));
}

Check check(const QString& replyScheme, const QString& app)
{
    const QString display = AppConfig::appName(app);
    // A malformed scheme is not looked up and ends as if no application answered.
    const auto handler = AppHandlers::isValidScheme(replyScheme) ? handlers().handlerFor(replyScheme) : std::nullopt;
    if (!handler || handler->desktopFile.isEmpty())
        return {false,
            VaultL::t(
                QStringLiteral("No app on this computer answers for ") + display + QStringLiteral(", so it can't connect."),
                QStringLiteral("لا يوجد تطبيق على هذا الحاسوب يستجيب لـ ") + display
                    + QStringLiteral("، لذا لا يمكنه الاتصال.")),
            std::nullopt};

    const QUrl url = QUrl::fromLocalFile(handler->desktopFile);
    const QString name = QFileInfo(handler->desktopFile).fileName();
    QString identifier = handler->desktopId;
    // Cuts eight characters unchecked; the condition below reads the result only if the suffix was
    // there. Without the cut, "com.quenor.desktop" would pass the prefix test, whereas
    // "com.quenor" lacks the final dot and fails.
    identifier.chop(QStringLiteral(".desktop").size());
    if (!handler->desktopId.endsWith(QLatin1String(".desktop")) || !identifier.startsWith(QLatin1String("com.quenor.")))
        return {false,
            VaultL::t(
                QStringLiteral("The app that would receive this, ") + name + QStringLiteral(", isn't a Quenor app."),
                QStringLiteral("التطبيق الذي سيستلم هذا، ") + name + QStringLiteral("، ليس من تطبيقات Quenor.")),
            url};

    if (signedByQuenor(url))
        return {true, signedDetail(name), url};

    // Reached only with a matching desktop id, and needs both the local store and the option.
    if (AppConfig::isLocalStore() && AppConfig::options().allowTestApps)
        return {true,
            VaultL::t(
                QStringLiteral("Test build of ") + name + QStringLiteral(", allowed on the local test store only."),
                QStringLiteral("نسخة تجريبية من ") + name
                    + QStringLiteral("، مسموح بها على متجر الاختبار المحلي فقط.")),
            url};

    return {false,
        VaultL::t(name + QStringLiteral(" isn't installed by the system, so it can't connect."),
            name + QStringLiteral(" غير مثبَّت من النظام، لذا لا يمكنه الاتصال.")),
        url};
}

} // namespace AppSigner
