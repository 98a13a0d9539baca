/*
 * Looks up an icon in two steps, from id to desktop file and from there to its icon entry, and
 * gives none as soon as either step fails. Ids here come without the ".desktop" ending, unlike
 * those in SchemeHandler.
 */
#include "platform/apps/AppIcons.h"

#include "platform/apps/AppHandlers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AppIcons {

std::optional<QString> desktopFile(const QString& desktopId, const QStringList& dataDirs)
{
    // A slash would let the id point outside the applications folder.
    if (desktopId.isEmpty() || desktopId.contains(u'/'))
        return std::nullopt;
    for (const QString& data : dataDirs) {
        const QString path = QDir(data).filePath(QStringLiteral("applications/") + desktopId + QStringLiteral(".desktop"));
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

std::optional<QString> iconOf(const QString& path)
{
    QFile file(path);
    // A desktop file is a few kilobytes; a larger one is not read.
    if (file.size() > 256 * 1024 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Icon lines in other groups, such as those of desktop actions, are passed over.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QLatin1String("Icon="))) {
            // Five is the length of "Icon=". The first such line decides: an empty value gives
            // none without reading on.
            const QString icon = line.mid(5).trimmed();
            return icon.isEmpty() ? std::nullopt : std::optional<QString>(icon);
        }
    }
    return std::nullopt;
}

std::optional<QString> iconFor(const QString& desktopId)
{
    const auto file = desktopFile(desktopId, XdgAppHandlers::Dirs::fromEnvironment().data);
    return file ? iconOf(*file) : std::nullopt;
}

} // namespace AppIcons
