// One item's backup (zip a folder, lock, open again and compare, send), its removal from the
// Trash once verified, and the log of removals.
#include "core/VaultError.h"
#include "platform/Codec.h"
#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/files/SafeWrite.h"
#include "platform/trash/TrashFolder.h"
#include "trash/engine/TrashBackup.h"
#include "trash/files/Archive.h"
#include "trash/files/Hashing.h"
#include "trash/files/Throttled.h"
#include "trash/files/WorkFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <atomic>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Prepared {
    QString locked;
    QString plainSHA; // hex of the plain bytes (a folder's zip)
    QString lockedSHA; // hex of the locked file, as the store checks it
    qint64 size = 0; // locked
    qint64 plain = 0;
    bool zipped = false;
    QStringList leftOut;
};

qint64 sizeOf(const QString& path, bool regularOnly)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        throw FileError(path, QStringLiteral("can't be read"));
    if (regularOnly && !S_ISREG(info.st_mode))
        throw FileError(path, QStringLiteral("not a file, folder or link"));
    return qint64(info.st_size);
}

// A link's own content, the path it holds, as a file of the working folder. Its length is the
// size lstat gives the link, so the scan's size and the backup's agree.
QString linkText(const QString& path, const QString& folder)
{
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
    if (length < 0)
        throw FileError(path, QStringLiteral("can't be read"));
    target.truncate(qsizetype(length));
    const QString copy = QDir(folder).filePath(QStringLiteral("link"));
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly) || out.write(target) != target.size())
        throw FileError(copy, out.errorString());
    return copy;
}

// The blocking part, on the thread pool. A link is backed up as a file holding the path it points
// to, never followed: what it points to may not be the person's at all. `stop` is looked at
// between the steps and between the pieces of the encryption.
Prepared prepare(const TrashBackup::Item& item, const QString& folder, qint64 maxLocked, const QUuid& id,
    const VaultCrypto::SymmetricKey& key, const std::shared_ptr<std::atomic<bool>>& stop)
{
    const auto stopHere = [&stop] {
        if (*stop)
            throw TrashModel::Stopped();
    };
    Prepared p;
    struct stat info { };
    if (::lstat(QFile::encodeName(item.url).constData(), &info) != 0)
        throw FileError(item.url, QStringLiteral("can't be read"));
    QString source = item.url;
    p.zipped = S_ISDIR(info.st_mode);
    if (p.zipped) {
        source = QDir(folder).filePath(QStringLiteral("folder.zip"));
        p.leftOut = Archive::zip(item.url, source);
    } else if (S_ISLNK(info.st_mode)) {
        source = linkText(item.url, folder);
    }
    stopHere();
    p.plain = sizeOf(source, true);
    p.size = VaultCrypto::lockedSize(p.plain);
    if (p.size > maxLocked)
        throw TrashModel::TooBig();
    p.plainSHA = Codec::hex(Hashing::sha256(source));
    stopHere();
    p.locked = QDir(folder).filePath(QStringLiteral("locked"));
    VaultCrypto::lockFile(source, p.locked, id, key, [&stopHere](double) { stopHere(); });
    if (sizeOf(p.locked, true) != p.size)
        throw FileError(item.url, QStringLiteral("the file changed while it was being read"));
    stopHere();
    const QString check = QDir(folder).filePath(QStringLiteral("check"));
    VaultCrypto::unlockFile(p.locked, check, id, key);
    if (Codec::hex(Hashing::sha256(check)) != p.plainSHA)
        throw VaultError::damaged();
    QFile::remove(check);
    stopHere();
    p.lockedSHA = Codec::hex(Hashing::sha256(p.locked));
    return p;
}

} // namespace

QCoro::Task<qint64> TrashBackup::backUp(Item item, TrashRoom room)
{
    const QUuid id = QUuid::createUuid();
    const VaultCrypto::SymmetricKey key = VaultCrypto::newKey();
    // Removed with everything in it however this ends.
    const WorkFolder work(m_config.work);
    const qint64 maxLocked = m_config.maxLocked;
    const std::shared_ptr<TrashCloud> cloud = m_cloud;
    const std::shared_ptr<std::atomic<bool>> stop = m_stop;
    const auto job
        = [item, folder = work.path(), maxLocked, id, key, stop] { return prepare(item, folder, maxLocked, id, key, stop); };
    const Prepared p = co_await Throttled::run(job);
    // Switched off while the copy was made: nothing is sent.
    if (*stop)
        throw TrashModel::Stopped();
    if (!p.leftOut.isEmpty())
        log(QStringLiteral("left out of the backup of ") + item.name
            + QStringLiteral(" (not a file, folder or link): ") + p.leftOut.join(QStringLiteral(", ")));
    if (!room.unlimited && room.free < p.size)
        throw VaultError::server(413, TrashModel::fullMessage);

    VaultRecord record(VaultRecord::Kind::file, item.originalName, std::nullopt, QString(),
        VaultRecord::FileInfo {p.zipped ? item.originalName + QStringLiteral(".zip") : item.originalName,
            item.isFolder ? item.size : p.plain});
    record.trash = VaultRecord::TrashInfo {item.originalName, item.originalFolder, item.trashedAt, p.zipped, p.plainSHA};
    co_await cloud->send(p.locked, id, key, std::move(record), p.lockedSHA);
    co_return p.size;
}

void TrashBackup::remove(const Item& item, Report& report, Ledger& ledger)
{
    const std::optional<QString> now = identity(item.url, item.name);
    if (!now || *now != item.identity) {
        // Its copy went to the store, but the item now holds something else: it is backed up
        // again as new on the next run and stays where it is.
        ledger.entries.remove(item.identity);
        report.failed[item.name] = TrashModel::changedReason;
        return;
    }
    try {
        TrashFolder::removeForGood(m_config.trash, item.name);
    } catch (const FileError& error) {
        report.failed[item.name] = TrashModel::notRemovedPrefix + error.reason();
        return;
    }
    ledger.entries.remove(item.identity);
    report.removed.append(item.name);
    report.freed += item.size;
    log(QStringLiteral("removed from the Trash after a verified backup: ") + item.name + QStringLiteral(" (")
        + bytesText(item.size) + QStringLiteral(")"));
}

void TrashBackup::log(const QString& text) const
{
    // The log names the person's files: it stays in our private data folder, owner only.
    Paths::makePrivateFolder(m_config.support);
    const QString path = QDir(m_config.support).filePath(QStringLiteral("mac-trash.log"));
    QByteArray before;
    if (QFile old(path); old.open(QIODevice::ReadOnly))
        before = old.readAll();
    SafeWrite::write(path,
        before + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + ' ' + text.toUtf8().replace('\n', ' ')
            + '\n');
}
