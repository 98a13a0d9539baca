#include "trash/files/Archive.h"

#include "core/VaultError.h"
#include "platform/FileError.h"
#include "platform/files/ArchiveName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Archive {

namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;
using Entry = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

// Warnings (a name the locale can't translate, say) still write the entry as it is.
bool ok(int status)
{
    return status == ARCHIVE_OK || status == ARCHIVE_WARN;
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

class Zipper {
public:
    explicit Zipper(archive* out)
        : m_out(out)
        , m_buffer(1 << 20, Qt::Uninitialized)
    { }

    QStringList leftOut;

    // `path` on disk, `name` its path inside the archive (bytes as the file system has them).
    void add(const QByteArray& path, const QByteArray& name)
    {
        struct stat info { };
        if (::lstat(path.constData(), &info) != 0)
            throw FileError(QFile::decodeName(path), systemReason());
        Entry entry(archive_entry_new(), &archive_entry_free);
        archive_entry_copy_pathname(entry.get(), name.constData());
        archive_entry_set_perm(entry.get(), info.st_mode & 07777 & ~06000);
        archive_entry_set_mtime(entry.get(), info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
        if (S_ISDIR(info.st_mode)) {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            header(entry.get(), path);
            for (const QByteArray& child : children(path))
                add(path + '/' + child, name + '/' + child);
        } else if (S_ISLNK(info.st_mode)) {
            QByteArray target(4096, '\0');
            const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
            if (length < 0)
                throw FileError(QFile::decodeName(path), systemReason());
            target.truncate(length);
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_copy_symlink(entry.get(), target.constData());
            header(entry.get(), path);
        } else if (S_ISREG(info.st_mode)) {
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_size(entry.get(), info.st_size);
            header(entry.get(), path);
            data(path, info.st_size);
        } else {
            leftOut.append(QFile::decodeName(name));
        }
    }

private:
    void header(archive_entry* entry, const QByteArray& path)
    {
        if (!ok(archive_write_header(m_out, entry)))
            throw FileError(QFile::decodeName(path), QString::fromUtf8(archive_error_string(m_out)));
    }

    void data(const QByteArray& path, qint64 size)
    {
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            throw FileError(QFile::decodeName(path), systemReason());
        qint64 done = 0;
        while (done < size) {
            const ssize_t read = ::read(fd, m_buffer.data(), size_t(std::min<qint64>(m_buffer.size(), size - done)));
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0) {
                ::close(fd);
                throw FileError(QFile::decodeName(path), QStringLiteral("the file changed while it was being read"));
            }
            if (archive_write_data(m_out, m_buffer.data(), size_t(read)) != read) {
                ::close(fd);
                throw VaultError::damaged();
            }
            done += read;
        }
        ::close(fd);
    }

    // Sorted, so the same folder always gives the same archive.
    static QList<QByteArray> children(const QByteArray& path)
    {
        QList<QByteArray> names;
        DIR* dir = ::opendir(path.constData());
        if (!dir)
            throw FileError(QFile::decodeName(path), systemReason());
        while (const dirent* d = ::readdir(dir)) {
            const QByteArray name(d->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

    archive* m_out;
    QByteArray m_buffer;
};

// A stored path that stays inside the folder; an entry with no such path (no hard link) passes.
bool staysInside(const char* path)
{
    return !path || ArchiveName::staysInside(QFile::decodeName(path));
}

} // namespace

QStringList zip(const QString& source, const QString& zipPath)
{
    Writer out(archive_write_new(), &archive_write_free);
    // Entries are stored, not deflated: the zip is encrypted next, much of what lands in a Trash is
    // compressed already (pictures, films, archives, documents), and a deflate state per entry
    // made a folder of small files many times slower to back up.
    if (archive_write_set_format_zip(out.get()) != ARCHIVE_OK
        || archive_write_zip_set_compression_store(out.get()) != ARCHIVE_OK
        || archive_write_open_filename(out.get(), QFile::encodeName(zipPath).constData()) != ARCHIVE_OK)
        throw VaultError::damaged();
    const QFileInfo info(source);
    Zipper zipper(out.get());
    QByteArray top = QFile::encodeName(QDir::cleanPath(info.absoluteFilePath()));
    zipper.add(top, QFile::encodeName(info.fileName()));
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        throw VaultError::damaged();
    return zipper.leftOut;
}

void readForms(archive* reader)
{
    archive_read_support_format_zip(reader);
}

bool acceptable(archive_entry* entry)
{
    if (!staysInside(archive_entry_pathname(entry)) || !staysInside(archive_entry_hardlink(entry)))
        return false;
    // The backup only ever zips files, folders and links: an archive naming a device, a pipe or a
    // socket was not made here, and with enough rights unpacking it would make one.
    const auto type = archive_entry_filetype(entry);
    return type == AE_IFREG || type == AE_IFDIR || type == AE_IFLNK;
}

bool linkStaysInside(QStringView path, QStringView target)
{
    if (target.isEmpty() || target.startsWith(u'/'))
        return false;
    QList<QStringView> at;
    for (QStringView part : path.tokenize(u'/', Qt::SkipEmptyParts))
        at.append(part);
    if (at.size() < 2)
        return false; // a link at the top would point beside the folder it is put back into
    const QStringView top = at.first();
    at.removeLast(); // the link's own folder
    for (QStringView part : target.tokenize(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            at.removeLast();
            if (at.isEmpty())
                return false;
        } else {
            at.append(part);
        }
    }
    return at.first() == top;
}

void unzip(const QString& zipPath, const QString& folder, qint64 maxBytes, qint64 maxEntries)
{
    const auto open = [&zipPath] {
        Reader in(archive_read_new(), &archive_read_free);
        readForms(in.get());
        if (archive_read_open_filename(in.get(), QFile::encodeName(zipPath).constData(), 1 << 16) != ARCHIVE_OK)
            throw VaultError::damaged();
        return in;
    };
    // Entries are counted first: reading a header costs little, making a file far more.
    {
        const Reader count = open();
        archive_entry* entry = nullptr;
        for (qint64 entries = 0; ok(archive_read_next_header(count.get(), &entry)); ++entries) {
            if (entries == maxEntries)
                throw VaultError::damaged();
        }
    }
    const Reader in = open();
    Writer out(archive_write_disk_new(), &archive_write_free);
    archive_write_disk_set_options(out.get(),
        ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT
            | ARCHIVE_EXTRACT_NO_OVERWRITE);
    const QByteArray base = QFile::encodeName(QDir(folder).absolutePath()) + '/';
    qint64 written = 0;
    for (qint64 entries = 0;; ++entries) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(in.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        // An archive that grew since it was counted.
        if (entries == maxEntries)
            throw VaultError::damaged();
        if (!ok(next))
            throw VaultError::damaged();
        if (!acceptable(entry))
            throw VaultError::damaged();
        if (archive_entry_filetype(entry) == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target
                || !linkStaysInside(QFile::decodeName(archive_entry_pathname(entry)), QFile::decodeName(target))) {
                if (!ok(archive_read_data_skip(in.get())))
                    throw VaultError::damaged();
                continue;
            }
        }
        // The entry's length counts as its recorded size or its furthest block, whichever is
        // greater (a file is made that long even where nothing is written), so neither a size
        // claimed in the header nor blocks at far offsets get past the limit.
        qint64 length = archive_entry_size_is_set(entry) ? qint64(archive_entry_size(entry)) : 0;
        if (length < 0 || length > maxBytes - written)
            throw VaultError::damaged();
        archive_entry_copy_pathname(entry, (base + archive_entry_pathname(entry)).constData());
        if (const char* link = archive_entry_hardlink(entry))
            archive_entry_copy_hardlink(entry, (base + link).constData());
        if (!ok(archive_write_header(out.get(), entry)))
            throw VaultError::damaged();
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int read = archive_read_data_block(in.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (!ok(read) || offset < 0 || qint64(size) > maxBytes - written - offset)
                throw VaultError::damaged();
            length = std::max(length, qint64(offset) + qint64(size));
            if (!ok(int(archive_write_data_block(out.get(), block, size, offset))))
                throw VaultError::damaged();
        }
        written += length;
        if (!ok(archive_write_finish_entry(out.get())))
            throw VaultError::damaged();
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        throw VaultError::damaged();
}

} // namespace Archive
