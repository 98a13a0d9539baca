/*
 * Gives a look choice its menu text, applies it to the application, and builds the version line.
 * Texts go through localized() at each call, so no translated string is kept here. appVersion()
 * and appBuild() supply the parts that versionLine() joins.
 */
#include "design/tokens/QNLook.h"

#include "text/QNLanguage.h"
#include "design/tokens/QNColor.h"
#include "platform/Appearance.h"

#include <QCoreApplication>
#include <QFile>

namespace QN {

namespace {
QString localized(const QString& english)
{
    return QNLanguage::lookup(english, QStringLiteral("Localizable"));
}
} // namespace

QString title(Look look)
{
    switch (look) {
    case Look::light:
        return localized(QStringLiteral("Light"));
    case Look::dark:
        return localized(QStringLiteral("Dark"));
    case Look::system:
        break;
    }
    return localized(QStringLiteral("Same as my computer"));
}

void apply(Look look)
{
    installAppearance();
    switch (look) {
    case Look::system:
        Appearance::shared().setForced(std::nullopt);
        break;
    case Look::light:
        Appearance::shared().setForced(Appearance::Scheme::light);
        break;
    case Look::dark:
        Appearance::shared().setForced(Appearance::Scheme::dark);
        break;
    }
}

bool isDark(const QWidget* view)
{
    return (view ? effectiveLook(view) : appLook()) == QNLook::dark;
}

QString appVersion()
{
    QString version = QCoreApplication::applicationVersion();
    // A version set on the application wins; otherwise the first line of the resource file is
    // used, trimmed of its line end. If both are empty the caller gets a dash.
    if (version.isEmpty()) {
        QFile file(QStringLiteral(":/version.txt"));
        if (file.open(QIODevice::ReadOnly))
            version = QString::fromUtf8(file.readLine()).trimmed();
    }
    return version.isEmpty() ? QStringLiteral("\u2013") : version;
}

std::optional<QString> appBuild()
{
    const QVariant build = QCoreApplication::instance() ? qApp->property("build") : QVariant();
    // The property must hold a QString: a build set as the int 45 counts as no build.
    if (build.typeId() != QMetaType::QString)
        return std::nullopt;
    return build.toString();
}

QString versionLine(const QString& version, const std::optional<QString>& build)
{
    // The placeholder is filled after the lookup, so a translation can put the version anywhere in
    // its text.
    QString line = localized(QStringLiteral("Version %@")).replace(QStringLiteral("%@"), version);
    if (build && *build != version)
        line += QStringLiteral(" (") + *build + u')';
    return line;
}

QString appVersionLine()
{
    return versionLine(appVersion(), appBuild());
}

} // namespace QN
