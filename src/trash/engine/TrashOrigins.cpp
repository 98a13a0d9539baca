/*
 * Turns notes about a trashed item's past into a folder and a name, and decides whether such a
 * folder may receive the item again. The two parsers hand back what they find without consulting
 * the file system about it. safeFolder then tests a folder against the disk as it stands at the
 * time of the call, and gives back its canonical path.
 */
#include "trash/engine/TrashOrigins.h"

#include "trash/files/DSStore.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace TrashOrigins {

namespace {

// The largest ".DS_Store" read; the notes of a Trash are a few kilobytes.
constexpr qint64 maxDsStore = 64 << 20;

bool statOf(const QString& path, struct stat& info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

QMap<QString, Origin> read(const QString& dsStore)
{
    QMap<QString, Origin> origins;
    QFile file(dsStore);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxDsStore)
        return origins;
    for (const DSStore::Record& record : DSStore::records(file.readAll())) {
        if (record.value.kind != DSStore::Value::Kind::text)
            continue;
        // Folder and name come as separate records; operator[] creates the origin on the first and
        // completes it on the second, in either order. A repeated code overwrites the earlier
        // value.
        if (record.code == QLatin1String("ptbL")) {
            QString folder = record.value.text;
            while (folder.startsWith(QLatin1Char('/')))
                folder.remove(0, 1);
            while (folder.endsWith(QLatin1Char('/')))
                folder.chop(1);
            // Stripping first gives exactly one leading slash: "a/b/" and "/a/b" both become
            // "/a/b", and an empty text becomes "/".
            origins[record.name].folder = QLatin1Char('/') + folder;
        } else if (record.code == QLatin1String("ptbN")) {
            origins[record.name].name = record.value.text;
        }
    }
    return origins;
}

Origin fromPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    Origin origin;
    // "/a/b" splits into "/a" and "b", "/b" into "/" and "b"; "/a/" leaves the name unset.
    origin.folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    if (slash + 1 < path.size())
        origin.name = path.mid(slash + 1);
    return origin;
}

std::optional<QString> safeFolder(const QString& folder, const QString& home)
{
    if (!folder.startsWith(QLatin1Char('/')) || folder.contains(QChar(0)))
        return std::nullopt;
    // Must precede cleanPath, which would fold "/a/../b" into "/b" and hide the dots.
    for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return std::nullopt;
    const QString clean = QDir::cleanPath(folder);
    // A link anywhere along the path gives another canonical path.
    const QString canonical = QDir(clean).canonicalPath();
    if (canonical.isEmpty() || canonical != clean)
        return std::nullopt;
    struct stat info { };
    if (!statOf(canonical, info) || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || ::access(QFile::encodeName(canonical).constData(), W_OK | X_OK) != 0)
        return std::nullopt;
    const QString homeCanonical = QDir(home).canonicalPath();
    // The added slash keeps "/home/ab" from counting as inside "/home/a".
    if (!homeCanonical.isEmpty()
        && (canonical == homeCanonical || canonical.startsWith(homeCanonical + QLatin1Char('/'))))
        return canonical;
    // Outside home: the folder must sit on a mounted volume (not the root file system) whose top
    // folder belongs to this user, as removable disks mounted for them do.
    QString top = canonical;
    // Climbs while the parent is on the same device, so "/media/disk/a/b" stops at "/media/disk"
    // if the volume is mounted there.
    for (;;) {
        const qsizetype slash = top.lastIndexOf(QLatin1Char('/'));
        const QString parent = slash <= 0 ? QStringLiteral("/") : top.left(slash);
        struct stat up { };
        if (top == QLatin1String("/") || !statOf(parent, up) || up.st_dev != info.st_dev)
            break;
        top = parent;
    }
    struct stat root { };
    struct stat mount { };
    if (top == QLatin1String("/") || !statOf(QStringLiteral("/"), root) || root.st_dev == info.st_dev
        || !statOf(top, mount) || mount.st_uid != ::getuid())
        return std::nullopt;
    return canonical;
}

} // namespace TrashOrigins
