#pragma once
// Where a trashed item came from, and giving a backup back. Origins come from the item's
// .trashinfo, else from a ".DS_Store" standing in the Trash's items folder (a disk shared with
// another system). Both are outside input: a folder read from them is only used to put an item
// back after it has been checked (safeFolder).
#include <QMap>
#include <QString>
#include <optional>

namespace TrashOrigins {

struct Origin {
    std::optional<QString> folder; // absolute, no trailing "/"
    std::optional<QString> name;
    bool operator==(const Origin&) const = default;
};

// The put-back notes of a ".DS_Store" file ("ptbL" the folder, "ptbN" the name), by the item's
// name in the Trash. A missing or unreadable file gives none. Never fails.
QMap<QString, Origin> read(const QString& dsStore);
// The origin a .trashinfo path gives: its folder and its last part.
Origin fromPath(const QString& path);

// `folder` when an item may be put back into it: an absolute path with no "." or ".." parts and
// no symbolic link along the way, an existing folder of this user's that they can write to,
// inside `home` or on a mounted volume whose top folder is theirs. None otherwise.
std::optional<QString> safeFolder(const QString& folder, const QString& home);

} // namespace TrashOrigins
