#include "platform/files/SafeRead.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeRead {

std::optional<QList<Entry>> list(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // O_NOFOLLOW on the folder itself: a given folder that is a link is not walked either.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    QList<Entry> out;
    while (const dirent* item = ::readdir(dir)) {
        const char* name = item->d_name;
        if ((name[0] == '.' && name[1] == 0) || (name[0] == '.' && name[1] == '.' && name[2] == 0))
            continue;
        Entry entry;
        entry.name = QFile::decodeName(name);
        // The listing itself names a folder (never a link to one) on most file systems; only
        // files need their size, and the others lstat.
        struct stat info {};
        if (item->d_type == DT_DIR) {
            entry.type = Entry::Type::folder;
        } else if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(info.st_mode)) {
                entry.type = Entry::Type::folder;
            } else if (S_ISREG(info.st_mode)) {
                entry.type = Entry::Type::file;
                entry.size = qint64(info.st_size);
            } else {
                entry.type = Entry::Type::other;
            }
        }
        out << entry;
    }
    ::closedir(dir);
    return out;
}

std::optional<QByteArray> read(const QString& path, qint64 limit)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || qint64(info.st_size) >= limit) {
        ::close(fd);
        return std::nullopt;
    }
    // The buffer starts at the size fstat gave and grows only for a file that grows; reading as far
    // as the cap itself tells a file that grew to the cap after fstat.
    QByteArray bytes;
    qint64 total = 0;
    bool failed = false;
    for (qint64 room = std::min<qint64>(limit, qint64(info.st_size) + 1);;) {
        bytes.resize(qsizetype(room));
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(room - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        total += n;
        if (total >= limit)
            break;
        if (total == room)
            room = std::min<qint64>(limit, room * 2);
    }
    ::close(fd);
    if (failed || total >= limit)
        return std::nullopt;
    bytes.truncate(qsizetype(total));
    return bytes;
}

Own readOwn(const QString& path, qint64 minBytes, qint64 maxBytes)
{
    Own own;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        own.problem = errno == ELOOP ? Own::Problem::link : Own::Problem::missing;
        return own;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        own.problem = Own::Problem::notFile;
    else if (info.st_uid != ::geteuid())
        own.problem = Own::Problem::otherOwner;
    else if (qint64(info.st_size) < minBytes || qint64(info.st_size) > maxBytes)
        own.problem = Own::Problem::size;
    if (!own.problem) {
        own.bytes.resize(qsizetype(info.st_size));
        ssize_t n = 0;
        do
            n = ::read(fd, own.bytes.data(), size_t(info.st_size));
        while (n < 0 && errno == EINTR);
        if (n != ssize_t(info.st_size)) {
            own.problem = Own::Problem::size;
            own.bytes.clear();
        }
    }
    ::close(fd);
    return own;
}

} // namespace SafeRead
