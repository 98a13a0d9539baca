/*
 * Supplies the texts, app names, icons and initials that the connection views show. A text is
 * looked up by its English wording first and filled afterwards, since the table knows it with the
 * %@ still in place. App and account lookups fall back step by step, so a missing entry gives a
 * plainer result rather than a failure.
 */
#include "siblings/QNConnect.h"

#include "text/QNLanguage.h"
#include "design/tokens/AppLogo.h"
#include "platform/apps/AppIcons.h"
#include "siblings/QNTrust.h"

#include <QApplication>
#include <QStyle>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

namespace QNKitWords {

QString lookup(const QString& english)
{
    return QNLanguage::lookup(english, QStringLiteral("family"));
}

namespace {

// Names and addresses inside an Arabic sentence keep their own direction.
QString isolated(const QString& value)
{
    // U+2068 opens an isolate and U+2069 closes it; the two have to stay paired, or the rest of
    // the sentence would be drawn into it.
    return QNLanguage::isArabic() ? QChar(0x2068) + value + QChar(0x2069) : value;
}

} // namespace

QString fill(const QString& pattern, const QString& value)
{
    QString out = pattern;
    return out.replace(QStringLiteral("%@"), isolated(value));
}

QString fill(const QString& pattern, const QString& first, const QString& second)
{
    QString out = pattern;
    const qsizetype at = out.indexOf(QStringLiteral("%@"));
    if (at < 0)
        return out;
    const QString one = isolated(first);
    out.replace(at, 2, one);
    // The search resumes behind the inserted value, so a %@ in an app's name isn't taken for the
    // second place. In "Connect %@ to %@" the first sits at 8; with a one-letter value outside
    // Arabic the search goes on at 9.
    const qsizetype next = out.indexOf(QStringLiteral("%@"), at + one.size());
    if (next >= 0)
        out.replace(next, 2, isolated(second));
    return out;
}

} // namespace QNKitWords

QNConnectApp QNConnectApp::current()
{
    QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    return {name, QGuiApplication::windowIcon()};
}

std::optional<QIcon> QNConnectApp::iconOf(const QString& appID)
{
    const std::optional<QString> icon = AppIcons::iconFor(appID);
    if (!icon)
        return std::nullopt;
    const QIcon found = QFileInfo(*icon).isAbsolute() ? QIcon(*icon) : QIcon::fromTheme(*icon);
    if (found.isNull())
        return std::nullopt;
    return found;
}

QNConnectApp QNConnectApp::installed(const QString& appID, const std::optional<QString>& name)
{
    QNConnectApp app;
    app.name = name ? *name : QNTrust::name(appID).value_or(appID);
    if (const std::optional<QIcon> icon = iconOf(appID)) {
        app.icon = *icon;
        return app;
    }
    // Not installed here: the maker's own mark for its apps, else the generic application icon.
    for (const auto& [id, bundle] : QNTrust::ids()) {
        // The table runs from id to bundle, so it is searched backwards; a match without a picture
        // lets the search go on.
        if (bundle != appID)
            continue;
        if (const std::optional<QImage> mark = AppLogo::picture(id)) {
            app.icon = QIcon(QPixmap::fromImage(*mark));
            return app;
        }
    }
    app.icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (app.icon.isNull())
        app.icon = QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
    return app;
}

QString QNConnectAccount::initials() const
{
    QString source;
    if (name && !name->isEmpty()) {
        source = *name;
    } else {
        const QStringList pieces = email.split(u'@', Qt::SkipEmptyParts);
        source = pieces.isEmpty() ? QString() : pieces.first();
    }
    static const QRegularExpression breaks(QStringLiteral("[ ._-]"));
    // ab.cd gives AC and ab-cd-ef does too, while the single word abcd gives AB.
    const QStringList words = source.split(breaks, Qt::SkipEmptyParts);
    QString out;
    if (words.size() >= 2)
        out = words.at(0).left(1) + words.at(1).left(1);
    else
        out = source.left(2);
    return out.toUpper();
}
