// Listing the Trash: its items with their sizes, origins, times and identities. Nothing here
// follows a symbolic link: a link is an item of its own, whatever it points to.
#include "platform/Clock.h"
#include "text/VaultTime.h"
#include "platform/trash/TrashFolder.h"
#include "trash/engine/TrashOrigins.h"
#include "trash/engine/TrashBackup.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whole milliseconds since the Unix epoch; the division drops the rest, so 5 s and 1,999,999 ns
// give 5001.
qint64 milliseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000 + qint64(t.tv_nsec) / 1000000;
}

struct FolderWalk {
    qint64 size = 0; // everything but folders themselves
    qint64 newest = 0; // the newest modification time of the folder and anything in it, in ms
};

// Sums sizes and finds the newest time in a single pass over the tree. An iteration error ends the
// pass, and the totals gathered so far are returned; a path that can't be read gives zeros.
FolderWalk walk(const QString& path)
{
    FolderWalk out;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path top(QFile::encodeName(path).toStdString());
    struct stat info { };
    // The iterator yields only what is inside the folder, so the folder's own time is taken first;
    // an empty folder still gets one.
    if (::lstat(top.c_str(), &info) == 0)
        out.newest = milliseconds(info.st_mtim);
    // A subfolder that denies access is passed over instead of ending the walk. Links to folders
    // aren't entered, because following them has to be asked for with another option.
    fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (::lstat(it->path().c_str(), &info) != 0)
            continue;
        if (!S_ISDIR(info.st_mode))
            out.size += qint64(info.st_size);
        out.newest = std::max(out.newest, milliseconds(info.st_mtim));
    }
    return out;
}

} // namespace

// Opens the folder for real instead of judging its permission bits. Only ENOENT counts as missing;
// every other failure is reported as denied.
TrashBackup::Access TrashBackup::access(const QString& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return errno == ENOENT ? Access::missing : Access::denied;
    ::closedir(dir);
    return Access::granted;
}

qint64 TrashBackup::folderSize(const QString& path)
{
    return walk(path).size;
}

// Joins name, inode, size and modification time with bars: "a.txt", inode 12, 300 bytes, changed
// at 5.001 s gives "a.txt|12|300|5001". Empty when the item can't be examined.
std::optional<QString> TrashBackup::identity(const QString& path, const QString& name)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    qint64 size = qint64(info.st_size);
    qint64 modified = milliseconds(info.st_mtim);
    // A file edited deep inside a folder changes neither the folder's own time nor, always, the
    // sum of sizes; the newest time inside catches it.
    if (S_ISDIR(info.st_mode)) {
        const FolderWalk w = walk(path);
        size = w.size;
        modified = w.newest;
    }
    return name + QLatin1Char('|') + QString::number(quint64(info.st_ino)) + QLatin1Char('|') + QString::number(size)
        + QLatin1Char('|') + QString::number(modified);
}

QString TrashBackup::folderOfItems() const
{
    return TrashFolder::files(m_config.trash);
}

// Collects the names and closes the folder before looking at any item. A folder that can't be
// opened gives the same empty list as an empty Trash; access() tells the two apart.
QList<TrashBackup::Item> TrashBackup::scan() const
{
    QList<Item> items;
    const QString folder = folderOfItems();
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return items;
    QList<QByteArray> names;
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray name(d->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);

    const QMap<QString, TrashOrigins::Origin> notes = TrashOrigins::read(QDir(folder).filePath(QStringLiteral(".DS_Store")));
    // Taken once, so items without a usable time all get the same one.
    const double now = VaultTime::now();
    for (const QByteArray& raw : names) {
        const QString name = QFile::decodeName(raw);
        if (name == QLatin1String(".DS_Store") || name == QLatin1String(".localized"))
            continue;
        const QString path = QDir(folder).filePath(name);
        struct stat info { };
        // The item may have gone since its name was read.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        Item item;
        item.url = path;
        item.name = name;
        item.isFolder = S_ISDIR(info.st_mode);
        item.size = item.isFolder ? folderSize(path) : qint64(info.st_size);
        const std::optional<TrashFolder::Info> trashInfo = TrashFolder::readInfo(m_config.trash, name);
        // A path in the item's own trash info wins over the .DS_Store note. With neither, the
        // origin is a default one and the current name stands in for the original.
        TrashOrigins::Origin origin = trashInfo && trashInfo->path ? TrashOrigins::fromPath(*trashInfo->path) : notes.value(name);
        item.originalName = origin.name.value_or(name);
        item.originalFolder = origin.folder;
        // Uses the first that exists: the recorded deletion time, the modification time, the time
        // of this scan.
        if (trashInfo && trashInfo->deleted)
            item.trashedAt = VaultTime::fromDateTime(*trashInfo->deleted);
        else if (info.st_mtim.tv_sec > 0 || info.st_mtim.tv_nsec > 0)
            item.trashedAt = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9 - Clock::unixOffset;
        else
            item.trashedAt = now;
        // The class name is needed here, since the new variable hides the method of the same name.
        // An item that vanished meanwhile is dropped.
        const std::optional<QString> identity = TrashBackup::identity(path, name);
        if (!identity)
            continue;
        item.identity = *identity;
        items.append(std::move(item));
    }
    return items;
}
