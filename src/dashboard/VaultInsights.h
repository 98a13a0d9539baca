#pragma once
// What the open vault holds, counted for the dashboard's two insight cards: the stored files by
// type (bytes and number) and the other items by what they are. Pure: each function is given every
// entry and chooses which to count (none in the trash, none shared by someone else).
#include "core/records/VaultEntry.h"

#include <QList>
#include <QString>

namespace VaultInsights {

enum class FileType { documents, pictures, video, code, archives, spreadsheets, audio, other };
inline constexpr FileType allFileTypes[] = {FileType::documents, FileType::pictures, FileType::video,
    FileType::code, FileType::archives, FileType::spreadsheets, FileType::audio, FileType::other};

// The type of a file name: by the extension after the last dot, in lower case; none is other.
FileType typeOf(const QString& fileName);
QString name(FileType type); // in the interface language
QString symbol(FileType type);

struct FileTotal {
    FileType type = FileType::other;
    qint64 bytes = 0;
    int files = 0;
    bool operator==(const FileTotal&) const = default;
};
struct ItemTotal {
    QString name;
    QString symbol;
    int count = 0;
    bool operator==(const ItemTotal&) const = default;
};

// File totals, largest first; only types with a file appear.
QList<FileTotal> bytesByType(const QList<VaultEntry>& entries);
// Item totals, most numerous first, ties by name in code-point order.
QList<ItemTotal> recordsByKind(const QList<VaultEntry>& entries);

} // namespace VaultInsights
