#pragma once
// Looking at other people's folders without being led astray: entries are judged by the listing's
// own type or by lstat, so a symbolic link is never followed (to a file or a folder), and a file is
// read only when it is a regular file, opened without following a link and without blocking, and
// read to a cap. A FIFO, a link to a device, a file growing while read or a loop of links can
// neither stall nor swell a caller.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace SafeRead {

struct Entry {
    // `unknown` when lstat failed: the caller decides, and reading it is still guarded.
    enum class Type { folder, file, other, unknown };

    QString name;
    Type type = Type::unknown;
    std::optional<qint64> size; // regular files only

    bool operator==(const Entry&) const = default;
};

// The entries of a folder in the order the file system lists them, hidden ones included, without
// "." and "..". None when the path is no folder (a link to one included) or can't be listed.
std::optional<QList<Entry>> list(const QString& folder);

// The bytes of a regular file below `limit` bytes; none when it is anything else (a link, a FIFO,
// a device), can't be opened or read, or holds `limit` bytes or more by the time it is read.
std::optional<QByteArray> read(const QString& path, qint64 limit);

// A file someone names for us to read whole (a statement to unlock): opened without following a
// link as its last part and without blocking, then checked and read through that one descriptor,
// so the file that passed the checks is the file that is read.
struct Own {
    // link: the last part is a symbolic link; missing: it can't be opened; notFile: not a regular
    // file; otherOwner: another user's; size: outside [minBytes, maxBytes] or not read whole.
    enum class Problem { link, missing, notFile, otherOwner, size };
    std::optional<Problem> problem;
    QByteArray bytes;
};
Own readOwn(const QString& path, qint64 minBytes, qint64 maxBytes);

} // namespace SafeRead
