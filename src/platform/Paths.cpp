#include "platform/Paths.h"

#include "platform/FileError.h"
#include "platform/files/Descriptors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Paths {

namespace {

// One process's temporary folder below "tmp"; a note of a work folder elsewhere inside it.
const QString processPrefix = QStringLiteral("process-");
const QString notePrefix = QStringLiteral("away-");
// A note of a placeholder under a final name (notePlaceholder).
const QString placeholderPrefix = QStringLiteral("held-");
// Work folders beside a destination; also the name older versions gave their work folders and
// temporary files directly in "tmp".
const QString workPrefix = QStringLiteral(".rariv-work-");
const QStringList loosePrefixes
    = {QStringLiteral("quenor-vault-"), QStringLiteral("quenor-update-"), QStringLiteral(".rariv-work-")};
// Folders directly in the data folder where older versions kept plain copies handed to other apps.
const QStringList formerFolders = {QStringLiteral("handout")};

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes a tree without following any link in it.
void removeTree(const QString& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

// Where earlier versions kept every temporary folder, and where they still go without a runtime
// folder: on the person's disk, so a plain copy that outlives a kill lies there until the next start.
QString dataTempBase()
{
    return QDir(dataFolder()).filePath(QStringLiteral("tmp"));
}

// The runtime folder when the desktop gives one as the XDG rules have it (absolute, a real folder
// of this user's that only this user can open): a memory file system the desktop clears at logout.
QString runtimeFolder()
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return {};
    struct stat info { };
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return {};
    return folder;
}

QString tempBase()
{
    const QString runtime = runtimeFolder();
    const QString path
        = runtime.isEmpty() ? dataTempBase() : QDir(runtime).filePath(QStringLiteral("quenor-rariv-tmp"));
    makePrivateFolder(path);
    return path;
}

// Six letters and digits from the system's random source.
QString randomTag()
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw FileError(QStringLiteral("random"), QStringLiteral("no random bytes"));
    QString tag;
    for (unsigned char b : bytes)
        tag += QLatin1Char(alphabet[b % (sizeof alphabet - 1)]);
    return tag;
}

// This process's folder below `base`: made with mkdtemp and locked with flock on a descriptor kept
// open (close-on-exec, so no child holds the lock past our end). Another process's sweep may take
// the lock of a folder we have just made before we do and remove it; so the folder counts as ours
// only once the lock is held and the path still names the locked folder.
QString makeProcessFolder(const QString& base)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QByteArray pattern = QFile::encodeName(QDir(base).filePath(processPrefix + QStringLiteral("XXXXXX")));
        if (!::mkdtemp(pattern.data()))
            return {};
        const int fd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held { };
        struct stat named { };
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0
            && ::lstat(pattern.constData(), &named) == 0 && sameFile(held, named))
            return QFile::decodeName(pattern); // fd stays open until the process ends
        ::close(fd);
    }
    return {};
}

struct ProcessFolders {
    std::mutex lock;
    QHash<QString, QString> byBase; // a test may move the data folder while the process runs
};

ProcessFolders& processFolders()
{
    static ProcessFolders folders;
    return folders;
}

// A note's folder when it is one workFolderIn would make: absolute, named ".rariv-work-…", a real
// folder (not a link) of this user's. Anything else a note names is left alone.
bool isWorkFolder(const QString& path)
{
    if (!QDir::isAbsolutePath(path) || !QFileInfo(path).fileName().startsWith(workPrefix))
        return false;
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid();
}

QString noteText(const QString& notePath)
{
    QFile note(notePath);
    if (!note.open(QIODevice::ReadOnly))
        return {};
    return QFile::decodeName(note.read(8192));
}

// The placeholder a note names, if it is still one: an empty file or folder of this user's, made
// (its status last changed) no earlier than the note, less the two seconds a FAT file system
// rounds its times to, and not the item that was to replace it.
void removePlaceholder(const QString& notePath)
{
    struct stat noted { };
    if (::lstat(QFile::encodeName(notePath).constData(), &noted) != 0)
        return;
    const QStringList lines = noteText(notePath).split(u'\n');
    if (lines.size() != 2 || !QDir::isAbsolutePath(lines[1]))
        return;
    const QStringList id = lines[0].split(u' ');
    bool deviceRead = false;
    bool inodeRead = false;
    const quint64 device = id.value(0).toULongLong(&deviceRead);
    const quint64 inode = id.value(1).toULongLong(&inodeRead);
    const QByteArray path = QFile::encodeName(lines[1]);
    struct stat now { };
    if (!deviceRead || !inodeRead || ::lstat(path.constData(), &now) != 0 || now.st_uid != ::getuid()
        || (quint64(now.st_dev) == device && quint64(now.st_ino) == inode) || now.st_ctim.tv_sec + 2 < noted.st_mtim.tv_sec)
        return;
    if (S_ISDIR(now.st_mode))
        ::rmdir(path.constData()); // refused unless empty
    else if (S_ISREG(now.st_mode) && now.st_size == 0)
        ::unlink(path.constData());
}

// A process folder with the work folders and placeholders its notes name, those first.
void removeWithNotes(const QString& path)
{
    const QDir dir(path);
    for (const QString& name : dir.entryList({notePrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
        const QString away = noteText(dir.filePath(name));
        if (isWorkFolder(away))
            removeTree(away);
    }
    for (const QString& name : dir.entryList({placeholderPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
        removePlaceholder(dir.filePath(name));
    removeTree(path);
}

// A process folder nobody holds any more goes; one whose lock is held belongs to a live process.
void sweepProcessFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        removeWithNotes(path);
    ::close(fd);
}

// At a normal end the process's folders go with it; only a kill or a crash leaves them for the
// next clearLeftovers.
void removeProcessFolders()
{
    ProcessFolders& folders = processFolders();
    const std::lock_guard<std::mutex> guard(folders.lock);
    for (const QString& path : std::as_const(folders.byBase))
        removeWithNotes(path);
    folders.byBase.clear();
}

} // namespace

bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

namespace {

QString xdgHome(const char* variable, const QString& fallback)
{
    const QString folder = qEnvironmentVariable(variable);
    return folder.isEmpty() || !QDir::isAbsolutePath(folder) ? QDir::home().filePath(fallback) : folder;
}

} // namespace

QString configHome()
{
    return xdgHome("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString dataHome()
{
    return xdgHome("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString dataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString path = QDir(base).filePath(QStringLiteral("Quenor Rariv"));
    makePrivateFolder(path);
    return path;
}

QString privateTempFolder()
{
    const QString base = tempBase();
    ProcessFolders& folders = processFolders();
    const std::lock_guard<std::mutex> guard(folders.lock);
    const QString known = folders.byBase.value(base);
    if (!known.isEmpty() && QFileInfo(known).isDir())
        return known;
    const QString made = makeProcessFolder(base);
    if (made.isEmpty())
        return base; // still private; only a later start can't tell its files from a live process's
    static const bool atEnd = std::atexit(removeProcessFolders) == 0;
    Q_UNUSED(atEnd);
    folders.byBase.insert(base, made);
    return made;
}

void clearLeftovers()
{
    for (const QString& name : formerFolders)
        removeTree(QDir(dataFolder()).filePath(name));
    // The runtime folder's, and what runs before it used the runtime folder left on the disk.
    QStringList bases {tempBase()};
    if (!bases.contains(dataTempBase()))
        bases.append(dataTempBase());
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& base : std::as_const(bases)) {
        const QDir dir(base);
        for (const QString& name : dir.entryList(all)) {
            const QString path = dir.filePath(name);
            if (name.startsWith(processPrefix)) {
                sweepProcessFolder(path);
                continue;
            }
            for (const QString& prefix : loosePrefixes)
                if (name.startsWith(prefix)) {
                    removeTree(path);
                    break;
                }
        }
    }
}

namespace {

// Writes a note under a name no other note has; false when the name is taken. Throws FileError.
bool writeNote(const QString& notePath, const QByteArray& text)
{
    const int fd = ::open(QFile::encodeName(notePath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw FileError(notePath, systemReason());
    }
    const bool written = Descriptors::writeAll(fd, text.constData(), size_t(text.size()));
    ::close(fd);
    if (!written) {
        ::unlink(QFile::encodeName(notePath).constData());
        throw FileError(notePath, systemReason());
    }
    return true;
}

} // namespace

QString workFolderIn(const QString& folder)
{
    const QDir notes(privateTempFolder());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString tag = randomTag();
        const QString path = QDir(QDir(folder).absolutePath()).filePath(workPrefix + tag);
        const QString notePath = notes.filePath(notePrefix + tag);
        // The note goes first: a process ended at any later point leaves a folder the note names.
        const QByteArray text = QFile::encodeName(path);
        if (!writeNote(notePath, text))
            continue;
        if (::mkdir(text.constData(), 0700) == 0)
            return path;
        const int error = errno;
        ::unlink(QFile::encodeName(notePath).constData());
        if (error != EEXIST)
            throw FileError(folder, QString::fromLocal8Bit(std::strerror(error)));
    }
    throw FileError(folder, QStringLiteral("no free name for a work folder"));
}

void removeWorkFolder(const QString& path)
{
    removeTree(path);
    const QString tag = QFileInfo(path).fileName().mid(workPrefix.size());
    QFile::remove(QDir(privateTempFolder()).filePath(notePrefix + tag));
}

QString notePlaceholder(const QString& path, quint64 device, quint64 inode)
{
    const QDir notes(privateTempFolder());
    const QByteArray text = QByteArray::number(device) + ' ' + QByteArray::number(inode) + '\n' + QFile::encodeName(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString notePath = notes.filePath(placeholderPrefix + randomTag());
        if (writeNote(notePath, text))
            return notePath;
    }
    throw FileError(notes.path(), QStringLiteral("no free name for a note"));
}

void dropPlaceholderNote(const QString& note)
{
    ::unlink(QFile::encodeName(note).constData());
}

} // namespace Paths
