#include "platform/peers/PeerProcess.h"

#include "platform/peers/InstalledFiles.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <cstdio>
#include <climits>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

std::optional<PeerCredentials> peerCredentials(int socketDescriptor)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (socketDescriptor < 0 || ::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return std::nullopt;
    return PeerCredentials {qint64(credentials.pid), quint32(credentials.uid)};
}

namespace {

QString procPath(qint64 pid, const char* name)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QString::fromLatin1(name));
}

} // namespace

QByteArray SystemProcFiles::read(qint64 pid, const char* name) const
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/%s", static_cast<long long>(pid), name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // /proc files report no size. Most are a line or a page (stat, status, cmdline); a program's
    // maps or environment may run to a few hundred kilobytes, and a hostile environment further.
    // The buffer starts at a page and doubles while the file goes on, up to the cap, and the
    // kernel writes straight into it; a short read is no end, only an empty one is.
    constexpr qsizetype cap = 4 << 20;
    QByteArray out;
    qsizetype used = 0;
    for (;;) {
        if (used == out.size()) {
            if (used >= cap)
                break;
            out.resize(used == 0 ? 4096 : qMin(cap, used * 2));
        }
        const ssize_t n = ::read(fd, out.data() + used, size_t(out.size() - used));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += n;
    }
    ::close(fd);
    out.truncate(used);
    return out;
}

namespace {

// The link's own text: /proc's links to pipes and sockets ("pipe:[4242]") are no paths, and
// must not be read as paths relative to their folder.
QString readLink(const QString& path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    if (n <= 0 || n == ssize_t(sizeof buffer))
        return {};
    return QFile::decodeName(QByteArray(buffer, n));
}

} // namespace

QString SystemProcFiles::link(qint64 pid, const char* name) const
{
    const QString target = readLink(procPath(pid, name));
    // A program replaced or removed since it started shows as "<path> (deleted)".
    if (target.endsWith(QLatin1String(" (deleted)")))
        return {};
    return target;
}

QStringList SystemProcFiles::links(qint64 pid, const char* name) const
{
    QStringList out;
    const QDir folder(procPath(pid, name));
    for (const QString& entry : folder.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        out.append(readLink(folder.filePath(entry)));
    return out;
}

QStringList ProcFiles::code(qint64 pid) const
{
    return PeerProcesses::codeFiles(read(pid, "maps"));
}

std::optional<bool> ProcFiles::ourNamespaces(qint64) const
{
    return std::nullopt;
}

std::optional<FileIdentity> ProcFiles::identity(qint64, const char*) const
{
    return std::nullopt;
}

std::optional<FileIdentity> ProcFiles::identityAt(const QString&) const
{
    return std::nullopt;
}

std::optional<QList<MappedFile>> ProcFiles::mappedCode(qint64) const
{
    return std::nullopt;
}

std::optional<bool> ProcFiles::othersHold(const QStringList&, const QList<qint64>&) const
{
    return std::nullopt;
}

std::optional<bool> SystemProcFiles::ourNamespaces(qint64 pid) const
{
    // Each link reads "mnt:[<inode>]": the same text is the same namespace.
    static const QString ownMount = readLink(QStringLiteral("/proc/self/ns/mnt"));
    static const QString ownUser = readLink(QStringLiteral("/proc/self/ns/user"));
    const QString mount = readLink(procPath(pid, "ns/mnt"));
    const QString user = readLink(procPath(pid, "ns/user"));
    return !ownMount.isEmpty() && !ownUser.isEmpty() && mount == ownMount && user == ownUser;
}

std::optional<FileIdentity> SystemProcFiles::identity(qint64 pid, const char* name) const
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/%s", static_cast<long long>(pid), name);
    struct stat info { };
    if (::stat(path, &info) != 0)
        return FileIdentity {};
    return FileIdentity {quint64(info.st_dev), quint64(info.st_ino)};
}

std::optional<FileIdentity> SystemProcFiles::identityAt(const QString& path) const
{
    return InstalledFiles::identityAt(path);
}

std::optional<bool> SystemProcFiles::othersHold(const QStringList& targets, const QList<qint64>& except) const
{
    // Every process's descriptors, read as bytes into one buffer: a desktop runs hundreds of
    // processes with thousands of descriptors between them, and this runs for each of the
    // browser's requests.
    constexpr int mostProcesses = 32768;
    constexpr int mostDescriptors = 1 << 18;
    QList<QByteArray> wanted;
    for (const QString& target : targets)
        wanted.append(QFile::encodeName(target));
    DIR* all = ::opendir("/proc");
    if (!all)
        return true;
    int processes = 0;
    int descriptors = 0;
    bool held = false;
    char link[64];
    while (const dirent* entry = ::readdir(all)) {
        char* end = nullptr;
        const long long pid = std::strtoll(entry->d_name, &end, 10);
        if (pid <= 0 || !end || *end != '\0' || except.contains(qint64(pid)))
            continue;
        if (++processes > mostProcesses) {
            held = true;
            break;
        }
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%lld/fd", pid);
        const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            continue; // gone, or not ours to read
        DIR* open = ::fdopendir(folder);
        if (!open) {
            ::close(folder);
            continue;
        }
        while (const dirent* fd = ::readdir(open)) {
            if (fd->d_name[0] == '.')
                continue;
            if (++descriptors > mostDescriptors) {
                held = true;
                break;
            }
            const ssize_t n = ::readlinkat(::dirfd(open), fd->d_name, link, sizeof link);
            if (n <= 0 || n == ssize_t(sizeof link))
                continue;
            const QByteArrayView target(link, n);
            if (std::any_of(wanted.cbegin(), wanted.cend(), [&target](const QByteArray& w) { return target == w; })) {
                held = true;
                break;
            }
        }
        ::closedir(open);
        if (held)
            break;
    }
    ::closedir(all);
    return held;
}

namespace {

// The query of one mapping through /proc/<pid>/maps (Linux 6.11 and later, linux/fs.h), spelled
// out here for the system headers that predate it.
struct MappingQuery {
    quint64 size = sizeof(MappingQuery);
    quint64 flags = 0;
    quint64 address = 0;
    quint64 start = 0;
    quint64 end = 0;
    quint64 vmaFlags = 0;
    quint64 pageSize = 0;
    quint64 offset = 0;
    quint64 inode = 0;
    quint32 devMajor = 0;
    quint32 devMinor = 0;
    quint32 nameSize = 0;
    quint32 buildIdSize = 0;
    quint64 nameAddress = 0;
    quint64 buildIdAddress = 0;
};
static_assert(sizeof(MappingQuery) == 104);
constexpr unsigned long queryMapping = _IOWR('f', 17, MappingQuery);
constexpr quint64 executable = 0x04;
constexpr quint64 coveringOrNext = 0x10;
constexpr quint64 fileBacked = 0x20;

// The executable file mappings by the kernel's query, in address order, each file once; none when
// the kernel has no such query (the caller then reads the text).
std::optional<QList<MappedFile>> queriedCode(int maps)
{
    QList<MappedFile> out;
    char name[PATH_MAX + 16];
    MappingQuery query;
    QSet<QString> seen;
    quint64 next = 0;
    for (;;) {
        query = MappingQuery {};
        query.flags = coveringOrNext | executable | fileBacked;
        query.address = next;
        query.nameAddress = quint64(reinterpret_cast<quintptr>(name));
        query.nameSize = sizeof name;
        if (::ioctl(maps, queryMapping, &query) != 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOENT)
                return out; // no mapping after the last one
            return std::nullopt;
        }
        if (query.nameSize == 0 || query.nameSize > sizeof name || query.end <= next)
            return std::nullopt;
        next = query.end;
        // The name as the text has it: the path, " (deleted)" after a file removed since.
        const QString path = QFile::decodeName(QByteArray(name, qstrnlen(name, query.nameSize)));
        if (path.startsWith(QLatin1Char('/')) && !seen.contains(path)) {
            seen.insert(path);
            out.append({path, {quint64(makedev(query.devMajor, query.devMinor)), query.inode}});
        }
    }
}

} // namespace

QStringList SystemProcFiles::code(qint64 pid) const
{
    QStringList out;
    const std::optional<QList<MappedFile>> mapped = mappedCode(pid);
    for (const MappedFile& file : *mapped)
        out.append(file.path);
    return out;
}

std::optional<QList<MappedFile>> SystemProcFiles::mappedCode(qint64 pid) const
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/maps", static_cast<long long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QList<MappedFile> {};
    const std::optional<QList<MappedFile>> queried = queriedCode(fd);
    ::close(fd);
    return queried ? *queried : PeerProcesses::codeMappings(read(pid, "maps"));
}

namespace PeerProcesses {

const ProcFiles& system()
{
    static const SystemProcFiles files;
    return files;
}

std::optional<Stat> parseStat(const QByteArray& stat)
{
    // "pid (comm) state ppid …": the name ends at the last ")".
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // After the name: state is field 3, parent 4, start time 22 → indexes 0, 1 and 19 here.
    if (fields.size() < 20)
        return std::nullopt;
    bool parentOk = false;
    bool startOk = false;
    Stat out;
    out.parent = fields.at(1).toLongLong(&parentOk);
    out.started = fields.at(19).toULongLong(&startOk);
    if (!parentOk || !startOk)
        return std::nullopt;
    return out;
}

namespace {

bool traced(const QByteArray& status)
{
    const QByteArrayView text(status);
    const qsizetype at = text.startsWith("TracerPid:") ? 0 : text.indexOf("\nTracerPid:");
    // Without the line the process cannot be vouched for.
    if (at < 0)
        return true;
    const qsizetype from = at + (at == 0 ? 10 : 11);
    const qsizetype end = text.indexOf('\n', from);
    return text.sliced(from, (end < 0 ? text.size() : end) - from).trimmed() != "0";
}

// Each NAME=value entry of an environment text, in order, without copying any.
template <class Visit> void eachEntry(const QByteArray& environ, Visit&& visit)
{
    const QByteArrayView text(environ);
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf('\0', from);
        if (end < 0)
            end = text.size();
        if (visit(text.sliced(from, end - from)))
            return;
        from = end + 1;
    }
}

QStringList arguments(const QByteArray& cmdline)
{
    QStringList out;
    for (const QByteArray& word : cmdline.split('\0'))
        out.append(QString::fromLocal8Bit(word));
    // The command line ends in a NUL, which leaves one empty word behind.
    if (!out.isEmpty() && out.back().isEmpty())
        out.removeLast();
    return out;
}

} // namespace

bool loaderChanged(const QByteArray& environ)
{
    // Each of these chooses code to load: libraries put first or searched first, auditing
    // libraries, another kernel's or processor's library folders, iconv modules, and the C
    // library's tunables (which pick processor-specific library variants).
    static const char* const names[] = {"LD_PRELOAD", "LD_AUDIT", "LD_LIBRARY_PATH", "LD_ASSUME_KERNEL",
        "LD_HWCAP_MASK", "LD_DYNAMIC_WEAK", "LD_ORIGIN_PATH", "GCONV_PATH", "GLIBC_TUNABLES"};
    bool changed = false;
    eachEntry(environ, [&changed](QByteArrayView entry) {
        const qsizetype equals = entry.indexOf('=');
        if (equals <= 0 || equals + 1 == entry.size())
            return false;
        const QByteArrayView name = entry.first(equals);
        for (const char* loader : names) {
            if (name == loader)
                return changed = true;
        }
        return false;
    });
    return changed;
}

QStringList codeFiles(const QByteArray& maps)
{
    QStringList out;
    // A caller may map tens of thousands of files; a list searched for each would take seconds.
    QSet<QString> seen;
    for (const QByteArray& line : maps.split('\n')) {
        // "start-end perms offset dev inode   path": the path is all that follows the fifth field.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1).size() < 3 || fields.at(1).at(2) != 'x')
            continue;
        qsizetype at = line.indexOf('/');
        if (at < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(at));
        if (!seen.contains(path)) {
            seen.insert(path);
            out.append(path);
        }
    }
    return out;
}

QList<MappedFile> codeMappings(const QByteArray& maps)
{
    QList<MappedFile> out;
    QSet<QString> seen;
    for (const QByteArray& line : maps.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1).size() < 3 || fields.at(1).at(2) != 'x')
            continue;
        const qsizetype at = line.indexOf('/');
        if (at < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(at));
        if (seen.contains(path))
            continue;
        seen.insert(path);
        // "fd:01": the device's major and minor numbers in hexadecimal; then the inode in decimal.
        const QList<QByteArray> device = fields.at(3).split(':');
        bool majorOk = false, minorOk = false, inodeOk = false;
        const uint major = device.size() == 2 ? device.at(0).toUInt(&majorOk, 16) : 0;
        const uint minor = device.size() == 2 ? device.at(1).toUInt(&minorOk, 16) : 0;
        const quint64 inode = fields.at(4).toULongLong(&inodeOk);
        out.append({path, majorOk && minorOk && inodeOk ? FileIdentity {quint64(makedev(major, minor)), inode} : FileIdentity {}});
    }
    return out;
}

std::optional<QByteArray> environmentValue(const QByteArray& environ, const QByteArray& name)
{
    const QByteArray prefix = name + '=';
    std::optional<QByteArray> value;
    eachEntry(environ, [&](QByteArrayView entry) {
        if (!entry.startsWith(prefix))
            return false;
        value = entry.sliced(prefix.size()).toByteArray();
        return true;
    });
    return value;
}

bool talksOnlyTo(const PeerProcess& process, const PeerProcess& other, const ProcFiles& files)
{
    const QString in = files.link(process.pid, "fd/0");
    const QString out = files.link(process.pid, "fd/1");
    if (!in.startsWith(QLatin1String("pipe:")) || !out.startsWith(QLatin1String("pipe:")) || in == out)
        return false;
    for (const char* stream : {"fd/0", "fd/1", "fd/2"}) {
        const QString own = files.link(other.pid, stream);
        if (own == in || own == out)
            return false;
    }
    const QStringList held = files.links(other.pid, "fd");
    if (!held.contains(in) || !held.contains(out))
        return false;
    // Anyone else holding either pipe. The walk is bounded: past its bounds nothing is vouched for.
    if (files.othersHold({in, out}, {process.pid, other.pid}).value_or(false))
        return false;
    // Both were read while the two processes were the ones first seen: a process id taken over
    // since shows another start time (or none, when it is gone).
    const auto stillThere = [&files](const PeerProcess& p) {
        const auto now = parseStat(files.read(p.pid, "stat"));
        return now && now->started == p.started && now->parent == p.parent;
    };
    return stillThere(process) && stillThere(other);
}

bool runsOnly(const PeerProcess& process, const std::function<bool(const QString&)>& installed)
{
    if (process.code.isEmpty())
        return false;
    for (const QString& file : process.code) {
        if (file.endsWith(QLatin1String(" (deleted)")) || !installed(file))
            return false;
    }
    return true;
}

namespace {

// The files a process runs code from. A mapping whose file is not the one at its path as we see
// it (another mount namespace's, or a file mounted over since) makes the process a stranger. The
// inode alone is compared: some file systems (btrfs, overlays on older kernels) give mappings
// another device number than stat gives the same file.
void fillCode(PeerProcess& process, const ProcFiles& files)
{
    const auto mapped = files.mappedCode(process.pid);
    if (!mapped) {
        process.code = files.code(process.pid);
        return;
    }
    process.code.clear();
    for (const MappedFile& file : *mapped) {
        process.code.append(file.path);
        if (file.path.endsWith(QLatin1String(" (deleted)")))
            continue;
        const auto here = files.identityAt(file.path);
        if (!file.file.known() || (here && here->inode != file.file.inode))
            process.tampered = true;
    }
}

// Whether what the process names is what we see: it shares our namespaces, and its program is the
// file at its program's path.
bool seenAsWeSee(const PeerProcess& process, const ProcFiles& files)
{
    if (const auto ours = files.ourNamespaces(process.pid); ours && !*ours)
        return false;
    if (process.exe.isEmpty())
        return true;
    const auto running = files.identity(process.pid, "exe");
    if (!running)
        return true;
    const auto here = files.identityAt(process.exe);
    return running->known() && here && *here == *running;
}

} // namespace

// What only a decision that may vouch for the process needs: the files it runs code from, whether
// it names the files we see, and its working folder.
void readDeeper(PeerProcess& process, const ProcFiles& files)
{
    if (!seenAsWeSee(process, files))
        process.tampered = true;
    process.cwd = files.link(process.pid, "cwd");
    fillCode(process, files);
}

bool readCode(PeerProcess& process, const ProcFiles& files)
{
    readDeeper(process, files);
    const auto after = parseStat(files.read(process.pid, "stat"));
    if (after && after->started == process.started && after->parent == process.parent)
        return true;
    process.code.clear();
    return false;
}

std::optional<PeerProcess> read(qint64 pid, const ProcFiles& files, Code code)
{
    if (pid <= 0)
        return std::nullopt;
    const auto before = parseStat(files.read(pid, "stat"));
    if (!before)
        return std::nullopt;
    PeerProcess process;
    process.pid = pid;
    process.parent = before->parent;
    process.started = before->started;
    process.exe = files.link(pid, "exe");
    const QByteArray status = files.read(pid, "status");
    const QByteArray environ = files.read(pid, "environ");
    process.arguments = arguments(files.read(pid, "cmdline"));
    process.tampered = status.isEmpty() || traced(status) || loaderChanged(environ);
    if (code == Code::read)
        readDeeper(process, files);
    const auto variable = [&environ](const char* name) {
        return QFile::decodeName(environmentValue(environ, name).value_or(QByteArray()));
    };
    process.home = variable("HOME");
    process.configHome = variable("XDG_CONFIG_HOME");
    process.profileVariable = variable("XRE_PROFILE_PATH");
    const auto after = parseStat(files.read(pid, "stat"));
    if (!after || after->started != before->started || after->parent != before->parent)
        return std::nullopt;
    return process;
}

} // namespace PeerProcesses
