#include "platform/peers/PeerProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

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
    QFile file(procPath(pid, name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // /proc files report no size; environ and status are small, but a hostile environment is not,
    // and a large program's maps run to a few hundred kilobytes.
    return file.read(4 << 20);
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
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed() != "0";
    }
    // Without the line the process cannot be vouched for.
    return true;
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
    for (const QByteArray& entry : environ.split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals <= 0 || equals + 1 == entry.size())
            continue;
        const QByteArray name = entry.left(equals);
        for (const char* loader : names) {
            if (name == loader)
                return true;
        }
    }
    return false;
}

QStringList codeFiles(const QByteArray& maps)
{
    QStringList out;
    for (const QByteArray& line : maps.split('\n')) {
        // "start-end perms offset dev inode   path": the path is all that follows the fifth field.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1).size() < 3 || fields.at(1).at(2) != 'x')
            continue;
        qsizetype at = line.indexOf('/');
        if (at < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(at));
        if (!out.contains(path))
            out.append(path);
    }
    return out;
}

std::optional<QByteArray> environmentValue(const QByteArray& environ, const QByteArray& name)
{
    const QByteArray prefix = name + '=';
    for (const QByteArray& entry : environ.split('\0')) {
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    }
    return std::nullopt;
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
    const bool both = held.contains(in) && held.contains(out);
    // Both were read while the two processes were the ones first seen.
    const auto again = read(process.pid, files);
    const auto otherAgain = read(other.pid, files);
    return both && again && again->started == process.started && otherAgain && otherAgain->started == other.started;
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

std::optional<PeerProcess> read(qint64 pid, const ProcFiles& files)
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
    process.code = codeFiles(files.read(pid, "maps"));
    process.tampered = status.isEmpty() || traced(status) || loaderChanged(environ);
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
