// Giving a backup back into the folder it came from, or into Downloads.
#include "core/VaultError.h"
#include "core/files/VaultFiles.h"
#include "platform/Codec.h"
#include "platform/Paths.h"
#include "trash/engine/TrashOrigins.h"
#include "trash/engine/TrashBackup.h"
#include "trash/files/Archive.h"
#include "trash/files/Hashing.h"
#include "trash/files/Throttled.h"
#include "trash/files/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace {

// Unpacking may write a little more than the size the backup recorded (the folder may have grown
// between its scan and its zip); past that the archive is damaged.
constexpr qint64 unpackMargin = 1 << 20;

// The first top-level entry of an unpacked archive that is not a folder of resource forks.
QString topEntry(const QString& unpacked)
{
    const QStringList names
        = QDir(unpacked).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        if (name != QLatin1String("__MACOSX"))
            return QDir(unpacked).filePath(name);
    throw VaultError::damaged();
}

} // namespace

QCoro::Task<QString> TrashBackup::putBack(
    VaultEntry entry, std::shared_ptr<TrashCloud> cloud, QString downloads, bool toOriginal)
{
    if (!entry.record.trash)
        throw VaultError::damaged();
    const VaultRecord::TrashInfo details = *entry.record.trash;
    if (downloads.isEmpty())
        downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QString destination = downloads;
    if (toOriginal && details.originalFolder) {
        const QString home = QDir::homePath();
        if (const auto safe = TrashOrigins::safeFolder(*details.originalFolder, home))
            destination = *safe;
    }
    QDir().mkpath(destination);

    const VaultFiles::TemporaryFile locked(co_await cloud->fetch(entry));
    const QString name = VaultFiles::safeName(details.originalName);
    const QUuid id = entry.id;
    const VaultCrypto::SymmetricKey key = entry.key;
    const QString expected = details.sha256;
    const bool zipped = details.isFolder;
    const qint64 recorded = entry.record.file ? entry.record.file->size : 0;
    const QString lockedPath = locked.path();
    const auto job = [=]() -> QString {
        const WorkFolder work(Paths::privateTempFolder());
        const QString opened = work.file(QStringLiteral("opened"));
        VaultCrypto::unlockFile(lockedPath, opened, id, key);
        if (Codec::hex(Hashing::sha256(opened)) != expected)
            throw VaultError::damaged();
        if (!zipped)
            return VaultFiles::moveInto(opened, destination, name);
        // Zips are made with stored entries, so a whole one also bounds what it holds.
        const qint64 zipSize = QFileInfo(opened).size();
        const qint64 limit = std::max(recorded, zipSize) + unpackMargin;
        // Unpacked beside its destination, so the final step is a rename on one file system that
        // never replaces anything; the folder is private until then.
        const WorkFolder unpacked(destination, false);
        // Nor does a zip of ours hold more entries than its size allows: one that claims more,
        // each of them cheap to read and dear to write, was made some other way.
        Archive::unzip(opened, unpacked.path(), limit, Archive::mostEntries(zipSize));
        return VaultFiles::renameInto(topEntry(unpacked.path()), destination, name);
    };
    const QString placed = co_await Throttled::run(job);
    co_return placed;
}
