#pragma once
// Who is on the other end of a local socket: the credentials the kernel recorded when the peer
// connected (SO_PEERCRED), and what /proc says about that process. A process id can be reused the
// moment its process ends, so the process's start time is read before and after everything else;
// when the two differ, or the process is gone, nothing is reported about it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// A file as the kernel knows it, whatever path names it: its device and inode.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool known() const { return inode != 0; }
    bool operator==(const FileIdentity&) const = default;
};

// One file a process runs code from, as its mapping names it, with the file behind the mapping.
struct MappedFile {
    QString path;
    FileIdentity file;
    bool operator==(const MappedFile&) const = default;
};

struct PeerCredentials {
    qint64 pid = 0;
    quint32 uid = 0;
    bool operator==(const PeerCredentials&) const = default;
};

// The peer of a connected Unix-domain socket, as the kernel saw it at connect time.
std::optional<PeerCredentials> peerCredentials(int socketDescriptor);

struct PeerProcess {
    qint64 pid = 0;
    QString exe; // the program it runs, links resolved; empty when it cannot be read
    qint64 parent = 0;
    quint64 started = 0; // clock ticks after boot, as /proc/<pid>/stat has it
    QStringList arguments; // its command line as it started, the program's name first
    // The files it runs code from (its program and every library), as /proc/<pid>/maps names
    // them: a loader variable can be wiped from the environment by the code it loaded, but that
    // code stays mapped. A file replaced or removed since shows with " (deleted)".
    QStringList code;
    // Traced by a debugger, or started with a variable that makes the loader run other code
    // (LD_PRELOAD, LD_AUDIT, LD_LIBRARY_PATH, …): its program may not be running the code its
    // file holds, so it is never taken for any particular program.
    bool tampered = false;
    // Where it finds its settings, from its environment (empty when unset): HOME, XDG_CONFIG_HOME
    // and XRE_PROFILE_PATH, the profile Firefox is told to use.
    QString home;
    QString configHome;
    QString profileVariable;
    // Its working folder (links resolved), against which the relative paths it was given are read.
    QString cwd;
    bool operator==(const PeerProcess&) const = default;
};

// The files of /proc that the reading below needs; tests give their own.
class ProcFiles {
public:
    virtual ~ProcFiles() = default;
    // The bytes of /proc/<pid>/<name>; empty when it cannot be read.
    virtual QByteArray read(qint64 pid, const char* name) const = 0;
    // The target of the link /proc/<pid>/<name>; empty when it cannot be read.
    virtual QString link(qint64 pid, const char* name) const = 0;
    // The targets of the links in the folder /proc/<pid>/<name> ("fd": what the process has open).
    virtual QStringList links(qint64 pid, const char* name) const = 0;
    // The files the process runs code from, as PeerProcesses::codeFiles finds them in its maps.
    virtual QStringList code(qint64 pid) const;

    // What the sources below tell is none where a source does not tell it (tests' own /proc).
    // Whether the process lives in our mount and user namespaces: a path it names names the same
    // file for us only then.
    virtual std::optional<bool> ourNamespaces(qint64 pid) const;
    // The file behind the link /proc/<pid>/<name> ("exe"); an unknown identity when it cannot be read.
    virtual std::optional<FileIdentity> identity(qint64 pid, const char* name) const;
    // The file at a path as we see it; an unknown identity when there is none.
    virtual std::optional<FileIdentity> identityAt(const QString& path) const;
    // The files the process runs code from with the file behind each mapping.
    virtual std::optional<QList<MappedFile>> mappedCode(qint64 pid) const;
    // Whether any process but those in `except` holds one of the descriptor links `targets`
    // ("pipe:[4242]"), as far as the processes whose descriptors can be read show; true as well
    // when there are more processes or descriptors than a walk takes.
    virtual std::optional<bool> othersHold(const QStringList& targets, const QList<qint64>& except) const;
};

class SystemProcFiles : public ProcFiles {
public:
    QByteArray read(qint64 pid, const char* name) const override;
    QString link(qint64 pid, const char* name) const override;
    QStringList links(qint64 pid, const char* name) const override;
    // Asks the kernel for the executable file mappings alone where it can, rather than having it
    // write out every mapping of the process for the few that run code.
    QStringList code(qint64 pid) const override;
    std::optional<bool> ourNamespaces(qint64 pid) const override;
    std::optional<FileIdentity> identity(qint64 pid, const char* name) const override;
    std::optional<FileIdentity> identityAt(const QString& path) const override;
    std::optional<QList<MappedFile>> mappedCode(qint64 pid) const override;
    std::optional<bool> othersHold(const QStringList& targets, const QList<qint64>& except) const override;
};

namespace PeerProcesses {

const ProcFiles& system();

// Whether reading a process reads the files it runs code from too, or leaves them to readCode.
enum class Code { read, later };

// The process, or none when it is gone, cannot be read, or was replaced while it was read.
std::optional<PeerProcess> read(qint64 pid, const ProcFiles& files = system(), Code code = Code::read);

// Reads the files a process read with Code::later runs code from, with what else only vouching
// for it needs (whether it lives in our namespaces and runs the file at its program's path, which
// else makes it tampered; its working folder); false, with no code kept, when the process is gone
// or another has taken its id since it was read. A process read with Code::later is vouched for
// by nothing until then.
bool readCode(PeerProcess& process, const ProcFiles& files = system());

// Fields of /proc/<pid>/stat after the command name (which may itself hold blanks and
// brackets): the parent (field 4) and the start time (field 22). None when the text is not a stat line.
struct Stat {
    qint64 parent = 0;
    quint64 started = 0;
};
std::optional<Stat> parseStat(const QByteArray& stat);

// Whether an environment (/proc/<pid>/environ: NUL-separated NAME=value) sets a variable with
// which the dynamic loader, or the C library's own module loading, runs code the program's file
// does not hold. An empty value changes nothing and does not count.
bool loaderChanged(const QByteArray& environ);

// The executable file mappings of a maps text, each file once, in the order first seen.
QStringList codeFiles(const QByteArray& maps);

// The executable file mappings of a maps text with the device and inode each line gives, each
// file once, in the order first seen.
QList<MappedFile> codeMappings(const QByteArray& maps);

// A variable's value in an environment text; none when it is not set.
std::optional<QByteArray> environmentValue(const QByteArray& environ, const QByteArray& name);

// Whether the process's standard input and output are pipes whose other ends `other` holds: what
// a browser gives the native host it starts, and what no one else can put between them. Pipes
// that are `other`'s own standard streams are not made for the process: whoever started `other`
// holds their far ends and could have the process opened on them through /proc. And no third
// process may hold either pipe (one that opened it through /proc/<pid>/fd writes what it likes
// into the process's input): every process whose descriptors can be read is looked at, and a
// walk that runs past its bounds says no.
bool talksOnlyTo(const PeerProcess& process, const PeerProcess& other, const ProcFiles& files = system());

// Whether every file the process runs code from passes `installed`; false when none could be read
// or one has been replaced or removed since it was loaded.
bool runsOnly(const PeerProcess& process, const std::function<bool(const QString&)>& installed);

} // namespace PeerProcesses
