// Putting a folder back unzips the archive kept in the backup: its digest is checked first, but
// the unzip must hold on its own. Any bytes either refuse or unpack inside the folder alone, within
// the size limit, with no link pointing out of the unpacked top folder.
#include "core/VaultError.h"
#include "platform/FileError.h"
#include "trash/files/Archive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

const QTemporaryDir& scratch()
{
    static const QTemporaryDir dir(QDir(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QDir::tempPath())
                                       .filePath(QStringLiteral("fuzz-unzip-XXXXXX")));
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString base = scratch().path();
    const QString zip = QDir(base).filePath(QStringLiteral("opened"));
    const QString out = QDir(base).filePath(QStringLiteral("out"));
    const QString into = QDir(out).filePath(QStringLiteral("unpacked"));
    QDir().mkpath(into);
    {
        QFile file(zip);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const qint64 limit = qint64(size) + (1 << 20); // as put-back sets it for an archive of this size
    try {
        Archive::unzip(zip, into, limit, Archive::mostEntries(qint64(size)));
    } catch (const VaultError&) {
    } catch (const FileError&) {
    }
    const QStringList beside = QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (beside != QStringList {QStringLiteral("unpacked")})
        std::abort();
    // A link points inside its top folder; a device, a pipe or a socket is never made; no more
    // than the limit is written.
    std::error_code error;
    qint64 written = 0;
    for (std::filesystem::recursive_directory_iterator it(QFile::encodeName(into).toStdString(), error), end;
         !error && it != end; it.increment(error)) {
        struct stat info { };
        if (::lstat(it->path().c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))
            std::abort();
        if (S_ISREG(info.st_mode))
            written += qint64(info.st_size);
        if (S_ISLNK(info.st_mode)) {
            const QString relative = QDir(into).relativeFilePath(QFile::decodeName(it->path().c_str()));
            const QString target = QFile::decodeName(std::filesystem::read_symlink(it->path(), error).c_str());
            if (!Archive::linkStaysInside(relative, target))
                std::abort();
        }
    }
    if (written > limit)
        std::abort();
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(out).toStdString(), ignored);
    return 0;
}
