// The update archive is unpacked from a download (its digest checked against the signed feed, but
// the unpacker must hold even so): any bytes either refuse or unpack inside the folder alone, with
// no device, no set-user-id bit and no group or other write bit, and no link leading out.
#include "update/UpdateInstall.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

// A tmpfs when there is one: the target writes and removes a folder per input.
const QTemporaryDir& scratch()
{
    static const QTemporaryDir dir(QDir(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QDir::tempPath())
                                       .filePath(QStringLiteral("fuzz-unpack-XXXXXX")));
    return dir;
}

void checkTree(const std::filesystem::path& root)
{
    std::error_code error;
    const std::filesystem::path base = std::filesystem::weakly_canonical(root, error);
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        struct stat info { };
        if (::lstat(it->path().c_str(), &info) != 0)
            std::abort();
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode))
            std::abort();
        if (!S_ISLNK(info.st_mode) && (info.st_mode & (S_ISUID | S_ISGID | S_IWGRP | S_IWOTH)))
            std::abort();
        if (S_ISLNK(info.st_mode)) {
            std::error_code unresolved;
            const std::filesystem::path link = std::filesystem::read_symlink(it->path(), unresolved);
            if (link.is_absolute())
                std::abort();
            const std::filesystem::path target = std::filesystem::weakly_canonical(it->path().parent_path() / link, unresolved);
            if (unresolved)
                continue; // a loop of links inside the folder leads nowhere
            const auto [stop, rest] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
            if (stop != base.end())
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString base = scratch().path();
    const QString archive = QDir(base).filePath(QStringLiteral("update.zip"));
    const QString into = QDir(base).filePath(QStringLiteral("out/quenor-rariv-2.0"));
    QDir().mkpath(QDir(base).filePath(QStringLiteral("out")));
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QuenorUpdate::UnpackLimits limits;
    limits.bytes = 8 << 20;
    limits.entries = 2000;
    const std::optional<QString> failure = QuenorUpdate::unpack(archive, into, limits);
    // Nothing lands beside the folder, whatever the archive names.
    const QStringList beside = QDir(QDir(base).filePath(QStringLiteral("out")))
                                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (beside.size() > 1 || (beside.size() == 1 && beside.first() != QLatin1String("quenor-rariv-2.0")))
        std::abort();
    if (!failure)
        checkTree(QFile::encodeName(into).toStdString());
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(QDir(base).filePath(QStringLiteral("out"))).toStdString(), ignored);
    return 0;
}
