/*
 * Finds a freshly saved export by polling: each tick() lists the folders and filters by name,
 * type, time and size before a file is opened. What is left goes to readIfExport(), which notes
 * the file's stamp, reads it whole and tries it as an import. The start mark and the done set stay
 * as given, while m_passed grows from tick to tick, so one object has to be kept for the whole
 * watch. The first hit ends the tick.
 */
#include "import/files/ExportWatch.h"

#include "core/import/VaultImport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name needs something before the ending: “a.csv” (5 characters) counts, a bare “.csv” (4)
// does not.
bool csvName(const char* name)
{
    const size_t length = std::strlen(name);
    return length > 4 && ::strcasecmp(name + length - 4, ".csv") == 0;
}

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

ExportWatch::ExportWatch(QStringList folders, qint64 since, QSet<QString> done)
    : m_folders(std::move(folders))
    , m_since(since)
    , m_done(std::move(done))
{
}

QStringList ExportWatch::exportFolders()
{
    QStringList out;
    for (const auto location : {QStandardPaths::DownloadLocation, QStandardPaths::DesktopLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        // Without XDG user folders both can fall back to the home folder itself: look there once.
        if (!path.isEmpty() && QFileInfo(path).isDir() && !out.contains(path))
            out << path;
    }
    return out;
}

std::optional<ExportWatch::Found> ExportWatch::tick()
{
    for (int i = 0; i < m_folders.size(); ++i) {
        const QByteArray folder = QFile::encodeName(m_folders[i]);
        std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.constData()));
        if (!dir)
            continue; // a folder that can't be listed counts as empty
        const int dirFd = ::dirfd(dir.get());
        while (const dirent* entry = ::readdir(dir.get())) {
            // Only names are looked at until one ends in .csv: most of a Downloads folder is other files.
            if ((entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) || !csvName(entry->d_name))
                continue;
            // Some file systems leave d_type as DT_UNKNOWN, so the type is settled here.
            struct stat st {};
            if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                continue;
            const qint64 modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            if (modifiedMs <= m_since || st.st_size > largest)
                continue;
            // The start mark is compared in milliseconds, but the stamp keeps nanoseconds, so that
            // two writes within one millisecond can still be told apart.
            const Stamp stamp {st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
            if (std::optional<QString> text = readIfExport(i, entry->d_name, stamp))
                return Found {QDir(m_folders[i]).filePath(QFile::decodeName(entry->d_name)), std::move(*text)};
        }
    }
    return std::nullopt;
}

std::optional<QString> ExportWatch::readIfExport(int folder, const char* name, const Stamp& stamp)
{
    const QString path = QDir(m_folders[folder]).filePath(QFile::decodeName(name));
    if (m_done.contains(path))
        return std::nullopt;
    if (const auto seen = m_passed.constFind(path); seen != m_passed.cend() && *seen == stamp)
        return std::nullopt;
    // Noted before the reading, whatever comes of it: a file caught half-written is passed over
    // now and read again once it has grown. A file that is returned is noted too, so it is offered
    // again only after it changes.
    m_passed.insert(path, stamp);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    struct stat st {};
    // The file is judged again through the open handle: it may have been swapped since the listing.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= largest) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + at, size_t(bytes.size() - at));
            if (got <= 0)
                break;
            at += got;
        }
        // The file may end earlier than fstat() said; only the bytes that were read are kept.
        bytes.truncate(at);
    }
    ::close(fd);
    // Stateless makes a character cut off at the end count as an error instead of waiting for its
    // other bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError() || text.isEmpty() || VaultImport::read(text).isEmpty())
        return std::nullopt;
    return text;
}
