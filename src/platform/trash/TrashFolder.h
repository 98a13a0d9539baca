#pragma once
// The desktop's Trash as file managers keep it: a folder (~/.local/share/Trash) whose "files"
// holds the trashed items and whose "info" holds one "<name>.trashinfo" per item with the path it
// was trashed from (percent-encoded) and when (local time). Nothing here follows a symbolic link
// inside the Trash. Tests point every call at a Trash of their own in a temporary home.
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

namespace TrashFolder {

// $XDG_DATA_HOME/Trash, by default ~/.local/share/Trash.
QString home();
// Where the items lie.
QString files(const QString& trash);
QString infoFile(const QString& trash, const QString& name);

struct Info {
    std::optional<QString> path; // absolute path the item was trashed from
    std::optional<QDateTime> deleted;
    bool operator==(const Info&) const = default;
};

// Reads a .trashinfo text. Only the "[Trash Info]" group counts and the first value of a key
// wins. A path that is not absolute, holds a broken percent escape or a NUL is left out; so is
// a date that does not read. Bytes that are not UTF-8 come through as the file system's names do.
Info parseInfo(QByteArrayView text);
// The info of one item; none when its info file can't be read.
std::optional<Info> readInfo(const QString& trash, const QString& name);

// Deletes an item for good (a folder with everything in it; links are removed, never followed),
// then its info file. Throws FileError with the system's reason when the item stays.
void removeForGood(const QString& trash, const QString& name);

// Moves `path` into the Trash under a free name and writes its info, as file managers do.
// Returns the name in the Trash. For tests and the demo. Throws FileError.
QString put(const QString& trash, const QString& path, const QDateTime& when);

} // namespace TrashFolder
