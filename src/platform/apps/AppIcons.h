#pragma once
// Where an installed application's icon comes from: the "Icon=" entry of its desktop file
// ("<desktop id>.desktop" in the applications folders of $XDG_DATA_HOME and $XDG_DATA_DIRS, the
// first found). It is an icon-theme name or an absolute file path.
#include <QString>
#include <QStringList>
#include <optional>

namespace AppIcons {

// The desktop file of an id, or none when no applications folder holds one.
std::optional<QString> desktopFile(const QString& desktopId, const QStringList& dataDirs);
// Its "Icon=" entry in the [Desktop Entry] group; none when the file has none.
std::optional<QString> iconOf(const QString& desktopFile);
// Both, over the environment's data folders.
std::optional<QString> iconFor(const QString& desktopId);

} // namespace AppIcons
