#include "core/files/VaultFiles.h"

#include "core/account/AnswerJson.h"
#include "core/account/VaultAPI.h"
#include "core/VaultError.h"
#include "platform/BlockingPool.h"
#include "platform/FileError.h"
#include "platform/files/Descriptors.h"
#include "platform/Paths.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace VaultFiles {

namespace {

using Json = nlohmann::ordered_json;

// Linux allows 255 bytes in one file name. A safe name stays well under that, so that the " 12"
// a free variant adds still fits.
constexpr qsizetype maxNameBytes = 240;
// An extension longer than this is not kept apart when a name is cut.
constexpr qsizetype maxExtensionBytes = 32;
// How often a move looks for a fresh name when the one it chose was taken meanwhile.
constexpr int moveAttempts = 100;

using Job = std::function<void(const VaultCrypto::Progress&)>;

// Runs a file job on the pool. The job's progress goes to the future; its failure, if any, is
// the future's one result.
QFuture<std::exception_ptr> inPool(Job job)
{
    return QtConcurrent::run(&BlockingPool::shared(), [job = std::move(job)](QPromise<std::exception_ptr>& promise) {
        promise.setProgressRange(0, progressSteps);
        try {
            job([&promise](double fraction) {
                promise.setProgressValue(int(std::clamp(fraction, 0.0, 1.0) * progressSteps));
            });
            promise.addResult(std::exception_ptr());
        } catch (...) {
            promise.addResult(std::current_exception());
        }
    });
}

// A watcher on the waiting thread that turns a pool job's steps into fractions for `progress`
// and keeps the last step it passed on. Dropping it stops the reports, so none arrives after the
// wait is over.
std::unique_ptr<QFutureWatcher<std::exception_ptr>> watchProgress(
    const QFuture<std::exception_ptr>& job, Progress progress, double base, double span, std::shared_ptr<int> lastStep)
{
    auto watcher = std::make_unique<QFutureWatcher<std::exception_ptr>>();
    if (progress)
        QObject::connect(watcher.get(), &QFutureWatcherBase::progressValueChanged, watcher.get(),
            [progress = std::move(progress), base, span, lastStep](int value) {
                *lastStep = value;
                progress(base + span * double(value) / double(progressSteps));
            });
    watcher->setFuture(job);
    return watcher;
}

void report(const Progress& progress, double fraction)
{
    if (progress)
        progress(fraction);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

enum class Moved { done, taken, otherFileSystem, plainFileSystem };

// rename(2) that fails with EEXIST instead of replacing; link(2) and unlink(2) where the file
// system has no such rename. A file system with neither (FAT, exFAT, many FUSE and network
// mounts) is told apart, so the caller can take the one safe way left there (renameIfFree).
Moved renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return Moved::done;
    int error = errno;
    if (error == EEXIST)
        return Moved::taken;
    if (error == EXDEV)
        return Moved::otherFileSystem;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return Moved::done;
        }
        error = errno;
        if (error == EEXIST)
            return Moved::taken;
        if (error == EXDEV)
            return Moved::otherFileSystem;
        // A directory can't be linked anywhere; a file system without hard links says so.
        if (error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS)
            return Moved::plainFileSystem;
    }
    throw FileError(QString::fromLocal8Bit(to), systemReason(error));
}

// The last way on a file system that can neither rename without replacing nor link: the final
// name is first taken by an empty file or folder of our own, made only where nothing is (O_EXCL,
// mkdir), and `from` (on the same file system, whole, under a name of ours) is renamed over that
// placeholder, seen to be still the one we made just before. So a file or folder that anyone else
// makes under the name is never replaced: the name is already ours then. A kill between the two
// steps leaves the empty placeholder, never part of a file; noted first, it goes at the next start.
Moved renameIfFree(const QByteArray& from, const QByteArray& to)
{
    struct stat source { };
    if (::lstat(from.constData(), &source) != 0)
        throw FileError(QString::fromLocal8Bit(from), systemReason(errno));
    const bool folder = S_ISDIR(source.st_mode);
    const QString note = Paths::notePlaceholder(QFile::decodeName(to), quint64(source.st_dev), quint64(source.st_ino));
    const auto dropNote = qScopeGuard([&note] { Paths::dropPlaceholderNote(note); });
    struct stat made { };
    if (folder) {
        if (::mkdir(to.constData(), 0700) != 0 || ::lstat(to.constData(), &made) != 0) {
            if (errno == EEXIST)
                return Moved::taken;
            throw FileError(QString::fromLocal8Bit(to), systemReason(errno));
        }
    } else {
        const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                return Moved::taken;
            throw FileError(QString::fromLocal8Bit(to), systemReason(errno));
        }
        const bool seen = ::fstat(fd, &made) == 0;
        ::close(fd);
        if (!seen)
            throw FileError(QString::fromLocal8Bit(to), systemReason(errno));
    }
    // Whether the name still holds the placeholder we made (and nothing put there since).
    const auto ours = [&to, &made] {
        struct stat now { };
        return ::lstat(to.constData(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino;
    };
    if (!ours())
        return Moved::taken;
    if (::rename(from.constData(), to.constData()) == 0)
        return Moved::done;
    const int error = errno;
    if (ours())
        folder ? ::rmdir(to.constData()) : ::unlink(to.constData());
    throw FileError(QString::fromLocal8Bit(to), systemReason(error));
}

// Copies into a file that this call creates (O_EXCL: an existing name is never opened), then
// removes the source. A failed copy removes what it wrote.
Moved copyNoReplace(const QByteArray& from, const QByteArray& to)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw FileError(QString::fromLocal8Bit(from), systemReason(errno));
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        if (error == EEXIST)
            return Moved::taken;
        throw FileError(QString::fromLocal8Bit(to), systemReason(error));
    }
    std::vector<char> buffer(1 << 20);
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !Descriptors::writeAll(out, buffer.data(), size_t(n)))) {
            error = errno ? errno : EIO;
            break;
        }
        if (n == 0)
            break;
    }
    if (!error && ::fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && !error)
        error = errno;
    ::close(in);
    if (error) {
        ::unlink(to.constData());
        throw FileError(QString::fromLocal8Bit(to), systemReason(error));
    }
    ::unlink(from.constData());
    return Moved::done;
}

// Renames `from` to a free variant of `name` in `folder`, never onto anything there. When the
// rename can't cross file systems, `copyBeside` (asked once; empty: a failure) gives a whole copy
// on the folder's file system to rename instead. A name taken between the listing and the rename
// is answered with the next free one.
QString placeUnderFreeName(
    QByteArray from, const QString& folder, const QString& name, std::function<QByteArray()> copyBeside)
{
    for (int attempt = 0; attempt < moveAttempts; ++attempt) {
        const QString target = freeName(name, folder);
        const QByteArray to = QFile::encodeName(target);
        Moved moved = renameNoReplace(from, to);
        if (moved == Moved::otherFileSystem && copyBeside) {
            from = std::exchange(copyBeside, nullptr)();
            moved = renameNoReplace(from, to);
        }
        if (moved == Moved::plainFileSystem)
            moved = renameIfFree(from, to);
        if (moved == Moved::otherFileSystem)
            throw FileError(target, systemReason(EXDEV));
        if (moved == Moved::done)
            return target;
    }
    throw FileError(QDir(folder).filePath(name), QStringLiteral("no free name was found"));
}

// The name cut to at most `bytes` UTF-8 bytes, never inside a character.
QString cutToBytes(const QString& text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype width = text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const qsizetype size = text.mid(end, width).toUtf8().size();
        if (used + size > bytes)
            break;
        used += size;
        end += width;
    }
    return text.left(end);
}

// Stem and extension: the extension is what follows the last full stop, unless that stop starts
// the name or ends it.
std::pair<QString, QString> splitExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

} // namespace

TemporaryFile::~TemporaryFile()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path); // a failure to remove is of no use to anyone
}

QString temporaryPath(const QString& suffix)
{
    return QDir(Paths::privateTempFolder()).filePath(QStringLiteral("quenor-vault-") + suffix);
}

QFuture<std::exception_ptr> lockInPool(QString source, QString destination, QUuid id, VaultCrypto::SymmetricKey key)
{
    return inPool([source, destination, id, key](const VaultCrypto::Progress& progress) {
        VaultCrypto::lockFile(source, destination, id, key, progress);
    });
}

QFuture<std::exception_ptr> unlockInPool(QString source, QString destination, QUuid id, VaultCrypto::SymmetricKey key)
{
    return inPool([source, destination, id, key](const VaultCrypto::Progress& progress) {
        VaultCrypto::unlockFile(source, destination, id, key, progress);
    });
}

QCoro::Task<void> finish(QFuture<std::exception_ptr> job, Progress progress, double base, double span)
{
    auto lastStep = std::make_shared<int>(-1);
    auto watcher = watchProgress(job, progress, base, span, lastStep);
    const std::exception_ptr failure = co_await job;
    watcher.reset();
    if (failure)
        std::rethrow_exception(failure);
    // A job that ended before its reports were delivered still ends at its last fraction.
    if (progress && *lastStep != progressSteps)
        progress(base + span);
}

QString safeName(const QString& name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('-'));
    safe.replace(QLatin1Char(':'), QLatin1Char('-'));
    safe.replace(QChar(u'\0'), QLatin1Char('-'));
    safe = safe.trimmed();
    if (safe.isEmpty() || safe.startsWith(QLatin1Char('.')))
        safe = QStringLiteral("Restored file") + safe;
    if (safe.toUtf8().size() <= maxNameBytes)
        return safe;
    const auto [stem, extension] = splitExtension(safe);
    const qsizetype extensionBytes = extension.toUtf8().size();
    if (!extension.isEmpty() && extensionBytes <= maxExtensionBytes)
        return cutToBytes(stem, maxNameBytes - extensionBytes - 1).trimmed() + QLatin1Char('.') + extension;
    return cutToBytes(safe, maxNameBytes).trimmed();
}

QString freeName(const QString& name, const QString& folder)
{
    const QDir dir(folder);
    QSet<QString> taken;
    for (const QString& entry :
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted))
        taken.insert(entry.toLower());
    const auto [stem, extension] = splitExtension(name);
    QString candidate = name;
    for (qint64 n = 2; taken.contains(candidate.toLower()); ++n) {
        candidate = stem + QLatin1Char(' ') + QString::number(n);
        if (!extension.isEmpty())
            candidate += QLatin1Char('.') + extension;
    }
    return dir.filePath(candidate);
}

QString moveInto(const QString& file, const QString& folder, const QString& name)
{
    const QByteArray source = QFile::encodeName(file);
    // Across file systems the bytes are copied first into a work folder beside the target, noted
    // so that the next start removes it should the copy be cut short; only a whole copy is then
    // renamed into place.
    std::optional<QString> work;
    const auto dropWork = qScopeGuard([&work] {
        if (work)
            Paths::removeWorkFolder(*work);
    });
    return placeUnderFreeName(source, folder, name, [&] {
        work = Paths::workFolderIn(folder);
        const QByteArray copy = QFile::encodeName(QDir(*work).filePath(QStringLiteral("file")));
        copyNoReplace(source, copy);
        return copy;
    });
}

QString renameInto(const QString& from, const QString& folder, const QString& name)
{
    return placeUnderFreeName(QFile::encodeName(from), folder, name, {});
}

QCoro::Task<QString> restore(VaultEntry entry, std::shared_ptr<VaultAPI> api, QString folder, Progress progress)
{
    if (!entry.record.file)
        throw VaultError::damaged();
    const VaultRecord::FileInfo info = *entry.record.file;

    Json body = Json::object();
    body["id"] = VaultCrypto::idText(entry.id).toStdString();
    const Json answer = co_await api->call(QString::fromLatin1("download"), std::move(body));
    const QString address = AnswerJson::text(answer, "url").value_or(QString());
    const TemporaryFile locked(co_await api->download(address));
    report(progress, 0.6);

    TemporaryFile plain(temporaryPath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    QFuture<std::exception_ptr> opening = unlockInPool(locked.path(), plain.path(), entry.id, entry.key);
    co_await finish(opening, progress, 0.6, 0.35);

    const QFileInfo opened(plain.path());
    if (!opened.exists())
        throw FileError(plain.path(), QString::fromLatin1("the opened file is missing"));
    if (opened.size() != info.size)
        throw VaultError::damaged();

    const QString target = moveInto(plain.path(), folder, safeName(info.name));
    plain.release();
    report(progress, 1.0);
    co_return target;
}

} // namespace VaultFiles
