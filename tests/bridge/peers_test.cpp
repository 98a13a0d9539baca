// Who is calling: /proc read with care for reused process ids and tampering, the caller check,
// and what the route is told about our own helper.
#include "bridge/server/BridgeCaller.h"
#include "platform/peers/BrowserParent.h"
#include "platform/peers/CallerChecking.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A /proc of the test's making. A process may change its start time between two reads of its
// stat file, as a reused process id does.
class FakeProc : public ProcFiles {
public:
    struct Process {
        qint64 parent = 1;
        quint64 started = 100;
        QString exe;
        QByteArray status = "Name:\tx\nTracerPid:\t0\n";
        QByteArray environ = QByteArray("HOME=/home/a\0PATH=/usr/bin\0", 27);
        quint64 startedLater = 0; // the second stat read, when not 0
        QByteArray cmdline;
        QByteArray maps; // when empty, the program alone
        QString in; // standard input and output; when empty, pipes its parent holds
        QString out;
        int sameStatReads = 1; // how many stat reads show `started` before `startedLater` does
    };
    QHash<qint64, Process> processes;

    QByteArray read(qint64 pid, const char* name) const override
    {
        if (!processes.contains(pid))
            return {};
        const Process& p = processes[pid];
        if (!qstrcmp(name, "stat")) {
            const quint64 started = p.startedLater && m_statReads[pid]++ >= p.sameStatReads ? p.startedLater : p.started;
            QByteArray fields = "S " + QByteArray::number(p.parent);
            for (int i = 5; i < 22; ++i)
                fields += " 0";
            return QByteArray::number(pid) + " (a (b) c) " + fields + " " + QByteArray::number(started) + " 0 0";
        }
        if (!qstrcmp(name, "status"))
            return p.status;
        if (!qstrcmp(name, "environ"))
            return p.environ;
        if (!qstrcmp(name, "maps") && ++m_mapsReads[pid])
            return p.maps.isEmpty() ? "55d0-55e0 r-xp 00001000 fd:01 77   " + p.exe.toUtf8() + "\n" : p.maps;
        if (!qstrcmp(name, "cmdline"))
            return p.cmdline.isEmpty() ? p.exe.toUtf8() + '\0' : p.cmdline;
        return {};
    }
    QString link(qint64 pid, const char* name) const override
    {
        const Process p = processes.value(pid);
        if (!qstrcmp(name, "fd/0"))
            return p.in.isEmpty() ? QStringLiteral("pipe:[%1]").arg(pid * 10) : p.in;
        if (!qstrcmp(name, "fd/1"))
            return p.out.isEmpty() ? QStringLiteral("pipe:[%1]").arg(pid * 10 + 1) : p.out;
        return p.exe;
    }
    // A parent holds the other ends of its children's pipes, and its own standard streams.
    QStringList links(qint64 pid, const char*) const override
    {
        QStringList held {QStringLiteral("/dev/null"), link(pid, "fd/0"), link(pid, "fd/1")};
        for (auto it = processes.cbegin(); it != processes.cend(); ++it) {
            if (it->parent == pid)
                held << QStringLiteral("pipe:[%1]").arg(it.key() * 10) << QStringLiteral("pipe:[%1]").arg(it.key() * 10 + 1);
        }
        return held;
    }

    mutable QHash<qint64, int> m_statReads;
    mutable QHash<qint64, int> m_mapsReads;
};

} // namespace

TEST(PeerProcess, ReadsProcCarefully)
{
    FakeProc proc;
    proc.processes[10] = {.parent = 7, .started = 555, .exe = QStringLiteral("/usr/bin/tool")};
    const auto read = PeerProcesses::read(10, proc);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->parent, 7);
    EXPECT_EQ(read->started, 555u);
    EXPECT_EQ(read->exe, QStringLiteral("/usr/bin/tool"));
    EXPECT_EQ(read->code, QStringList {QStringLiteral("/usr/bin/tool")});
    EXPECT_FALSE(read->tampered);

    // The files code runs from: executable mappings only, each once, names with blanks whole.
    const QByteArray maps = "5600-5700 r--p 00000000 fd:01 10 /usr/bin/tool\n"
                            "5700-5800 r-xp 00001000 fd:01 10 /usr/bin/tool\n"
                            "7f00-7f10 r-xp 00000000 fd:01 11 /home/a/my lib.so (deleted)\n"
                            "7f10-7f20 rw-p 00000000 00:00 0 \n"
                            "7f20-7f30 r-xp 00000000 fd:01 12 /usr/lib/libc.so.6\n"
                            "ffff-ffff r-xp 00000000 00:00 0 [vdso]\n";
    EXPECT_EQ(PeerProcesses::codeFiles(maps),
        (QStringList {QStringLiteral("/usr/bin/tool"), QStringLiteral("/home/a/my lib.so (deleted)"),
            QStringLiteral("/usr/lib/libc.so.6")}));
    PeerProcess loaded {.code = PeerProcesses::codeFiles(maps)};
    const auto underUsr = [](const QString& f) { return f.startsWith(QLatin1String("/usr/")); };
    EXPECT_FALSE(PeerProcesses::runsOnly(loaded, [](const QString&) { return true; })); // a deleted file
    loaded.code.removeAt(1);
    EXPECT_TRUE(PeerProcesses::runsOnly(loaded, underUsr));
    loaded.code.clear();
    EXPECT_FALSE(PeerProcesses::runsOnly(loaded, underUsr)); // nothing could be read

    // The id was taken by another process while it was read: nothing is said about it.
    proc.processes[11] = {.started = 5, .exe = QStringLiteral("/usr/bin/tool"), .startedLater = 6};
    EXPECT_FALSE(PeerProcesses::read(11, proc));
    EXPECT_FALSE(PeerProcesses::read(12, proc));
    EXPECT_FALSE(PeerProcesses::read(0, proc));

    struct Case {
        const char* name;
        QByteArray status;
        QByteArray environ;
        bool tampered;
    };
    using namespace Qt::Literals::StringLiterals;
    for (const Case& c : {Case {"traced", "TracerPid:\t42\n", QByteArray(), true},
             Case {"preloaded", "TracerPid:\t0\n", "A=1\0LD_PRELOAD=/tmp/x.so\0"_ba, true},
             Case {"audited", "TracerPid:\t0\n", "LD_AUDIT=/tmp/a.so\0"_ba, true},
             Case {"library path", "TracerPid:\t0\n", "LD_LIBRARY_PATH=/home/a/lib\0"_ba, true},
             Case {"iconv modules", "TracerPid:\t0\n", "GCONV_PATH=/tmp/g\0"_ba, true},
             Case {"tunables", "TracerPid:\t0\n", "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2\0"_ba, true},
             Case {"status unreadable", QByteArray(), QByteArray(), true},
             Case {"empty value", "TracerPid:\t0\n", "LD_PRELOAD=\0LD_LIBRARY_PATH=\0"_ba, false},
             Case {"only output", "TracerPid:\t0\n", "LD_DEBUG=libs\0MY_LD_PRELOAD=x\0"_ba, false}}) {
        proc.processes[20] = {.exe = QStringLiteral("/usr/bin/tool"), .status = c.status, .environ = c.environ};
        const auto peer = PeerProcesses::read(20, proc);
        ASSERT_TRUE(peer) << c.name;
        EXPECT_EQ(peer->tampered, c.tampered) << c.name;
    }
}

// The system's reading of this very process: the files it runs code from, as the kernel is asked
// for them, are those its maps text names (read whole, over many pages), and a file removed
// since it was mapped shows as removed either way.
TEST(PeerProcess, TheSystemsCodeFilesAreThoseOfTheMapsText)
{
    const SystemProcFiles files;
    const qint64 self = ::getpid();
    const QStringList fromText = PeerProcesses::codeFiles(files.read(self, "maps"));
    ASSERT_GT(files.read(self, "maps").size(), 4096) << "a test process maps more than a page of text";
    EXPECT_EQ(files.code(self), fromText);
    EXPECT_TRUE(fromText.contains(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()));

    QTemporaryDir dir(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("code-XXXXXX")));
    const QString path = dir.filePath(QStringLiteral("gone.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, '\xc3'));
    file.close();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* mapped = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    const QString real = QFileInfo(path).canonicalFilePath();
    EXPECT_TRUE(files.code(self).contains(real));
    QFile::remove(path);
    const QString removed = real + QStringLiteral(" (deleted)");
    EXPECT_TRUE(files.code(self).contains(removed));
    EXPECT_TRUE(PeerProcesses::codeFiles(files.read(self, "maps")).contains(removed));
    EXPECT_FALSE(PeerProcesses::runsOnly(PeerProcess {.code = files.code(self)}, [](const QString&) { return true; }));
    ::munmap(mapped, 4096);
    EXPECT_FALSE(files.code(self).contains(removed));

    // Gone, or never there: nothing.
    EXPECT_TRUE(files.code(0).isEmpty());
    EXPECT_TRUE(files.read(0, "stat").isEmpty());
}

TEST(BrowserParent, SwitchesThatRunOtherProgramsOrHandOverControl)
{
    struct Case {
        QStringList arguments;
        bool foreign;
        bool child;
    };
    const QString b = QStringLiteral("/usr/lib/chromium/chromium");
    for (const Case& c : {Case {{b, QStringLiteral("--no-first-run"), QStringLiteral("https://example.org")}, false, false},
             Case {{b, QStringLiteral("--renderer-cmd-prefix=/tmp/x.sh")}, true, false},
             Case {{b, QStringLiteral("-renderer-cmd-prefix"), QStringLiteral("/tmp/x.sh")}, true, false},
             Case {{b, QStringLiteral("--Utility-Cmd-Prefix=gdb")}, true, false},
             Case {{b, QStringLiteral("--gpu-launcher=/tmp/x")}, true, false},
             Case {{b, QStringLiteral("--remote-debugging-port=9222")}, true, false},
             Case {{b, QStringLiteral("--remote-debugging-pipe")}, true, false},
             Case {{b, QStringLiteral("--load-extension=/tmp/ext")}, true, false},
             Case {{b, QStringLiteral("--"), QStringLiteral("--load-extension=/tmp/ext")}, true, false},
             Case {{b, QStringLiteral("--type=renderer")}, false, true},
             Case {{QStringLiteral("/usr/lib/firefox-esr/firefox-esr"), QStringLiteral("-marionette")}, true, false},
             Case {{QStringLiteral("/usr/lib/firefox-esr/firefox-esr"), QStringLiteral("--start-debugger-server"),
                       QStringLiteral("6000")},
                 true, false},
             Case {{QStringLiteral("/usr/lib/firefox-esr/firefox-esr"), QStringLiteral("-contentproc"),
                       QStringLiteral("-isForBrowser")},
                 false, true},
             Case {{b, QStringLiteral("--disable-extensions-except=/tmp/ext")}, true, false},
             // Debian's launcher adds the folders under /usr/share/chromium/extensions, most often none.
             Case {{b, QStringLiteral("--load-extension=")}, false, false},
             Case {{b, QStringLiteral("--load-extension=,")}, false, false},
             Case {{b, QStringLiteral("--disable-extensions-except=")}, false, false},
             Case {{b, QStringLiteral("--load-extension=,/tmp/ext")}, true, false},
             Case {{b + QStringLiteral(" --load-extension= --load-extension=/tmp/ext")}, true, false},
             Case {{b, QStringLiteral("--enable-automation")}, true, false},
             // Chromium's own rewriting of a child's command line: one word, blanks between.
             Case {{b + QStringLiteral(" --type=renderer --lang=en-US")}, false, true},
             Case {{b + QStringLiteral(" --no-first-run --renderer-cmd-prefix=/tmp/x.sh")}, true, false},
             Case {{b + QStringLiteral(" --no-first-run"), QStringLiteral("--type=utility --x")}, false, true},
             // A page address that merely looks like a switch's name is no switch.
             Case {{b, QStringLiteral("https://example.org/--load-extension")}, false, false}}) {
        EXPECT_EQ(BrowserParent::foreignSwitch(c.arguments).has_value(), c.foreign) << qPrintable(c.arguments.join(u' '));
        EXPECT_EQ(BrowserParent::childProcess(c.arguments), c.child) << qPrintable(c.arguments.join(u' '));
    }
    // Nothing outside the system's installation passes, however it is started.
    EXPECT_EQ(BrowserParent::judge({.pid = 5, .exe = QStringLiteral("/tmp/chromium"), .arguments = {b}}),
        BrowserParent::Verdict::notBrowser);
}

TEST(BridgeCallers, OwnHelperOnlyAsTheBrowsersDirectChild)
{
    FakeProc proc;
    MemoryCallerCheck check;
    check.add(QStringLiteral("/usr/bin/pellan"), QStringLiteral("com.quenor.pellan"));
    BridgeCallers::Context context;
    context.uid = 1000;
    context.helper = QStringLiteral("/opt/rariv/qv");
    context.files = &proc;
    context.check = &check;
    context.isBrowser = [](const PeerProcess& p) {
        return p.exe == QLatin1String("/usr/lib/firefox-esr/firefox-esr") && !p.tampered;
    };
    context.firefoxExtensions = {QStringLiteral("rariv@quenor.example")};
    // The system's files, as this test has them: under /usr, or our helper's.
    context.installed = [](const QString& file) {
        return file.startsWith(QLatin1String("/usr/")) || file == QLatin1String("/opt/rariv/qv");
    };
    const QByteArray preloaded = QByteArray("LD_PRELOAD=/tmp/x.so\0", 21);
    // How Firefox starts its host: the manifest's path, then the extension's id.
    const auto host = [&context](const char* extension) {
        return context.helper.toUtf8() + '\0' + "/home/a/.mozilla/native-messaging-hosts/com.quenor.rariv.json" + '\0'
            + extension + '\0';
    };
    const QByteArray ours = host("rariv@quenor.example");

    proc.processes[2] = {.exe = QStringLiteral("/usr/lib/firefox-esr/firefox-esr")};
    proc.processes[3] = {.parent = 2, .exe = QStringLiteral("/usr/bin/sh")};
    proc.processes[4] = {.parent = 3, .exe = context.helper, .cmdline = ours};
    proc.processes[5] = {.parent = 2, .exe = context.helper, .cmdline = ours};
    proc.processes[6] = {.exe = QStringLiteral("/usr/bin/bash")};
    proc.processes[7] = {.parent = 6, .exe = context.helper};
    proc.processes[8] = {.exe = QStringLiteral("/usr/bin/pellan")};
    proc.processes[9] = {.exe = QStringLiteral("/usr/bin/pellan"), .status = "TracerPid:\t3\n"};
    proc.processes[10] = {.parent = 2, .exe = context.helper, .environ = preloaded, .cmdline = ours};
    proc.processes[11] = {.exe = QStringLiteral("/usr/bin/python3"), .environ = preloaded};
    proc.processes[12] = {.parent = 11, .exe = context.helper};
    // Under the browser, but running a library from the user's own folder (its variable wiped).
    proc.processes[13] = {.parent = 2, .exe = context.helper, .cmdline = ours,
        .maps = "1-2 r-xp 0 fd:01 1 /opt/rariv/qv\n3-4 r-xp 0 fd:01 2 /home/a/.cache/x.so\n"};

    auto id = [&](qint64 pid, quint32 uid = 1000) { return BridgeCallers::identify({pid, uid}, context); };
    EXPECT_TRUE(id(5).ownHelper); // the browser's own child
    // Under a program the browser started (a launcher, a script under a prefix switch), qv
    // stands for that program.
    EXPECT_FALSE(id(4).ownHelper);
    EXPECT_EQ(id(4).path, QStringLiteral("/usr/bin/sh"));
    // Run from a shell, qv stands for the shell.
    const BridgeCaller fromShell = id(7);
    EXPECT_FALSE(fromShell.ownHelper);
    EXPECT_EQ(fromShell.path, QStringLiteral("/usr/bin/bash"));
    EXPECT_FALSE(fromShell.tampered);
    EXPECT_EQ(fromShell.process, QStringLiteral("6:100"));
    EXPECT_EQ(id(8).known, KnownCaller::pellan);
    EXPECT_FALSE(id(9).known); // traced
    EXPECT_TRUE(id(9).tampered);
    // A tampered qv is no helper, even under the browser; a tampered program is tampered through qv.
    EXPECT_FALSE(id(10).ownHelper);
    EXPECT_TRUE(id(10).tampered);
    EXPECT_TRUE(id(12).tampered);
    EXPECT_FALSE(id(13).ownHelper);
    EXPECT_TRUE(id(13).tampered);
    // The browser started it, but it reads and writes elsewhere (a host manifest changed to a
    // script that became qv on pipes of its own).
    proc.processes[14] = {.parent = 2, .exe = context.helper, .in = QStringLiteral("pipe:[999]")};
    proc.processes[15] = {.parent = 2, .exe = context.helper, .out = QStringLiteral("socket:[998]")};
    EXPECT_FALSE(id(14).ownHelper);
    EXPECT_FALSE(id(15).ownHelper);
    EXPECT_EQ(id(14).path, QStringLiteral("/usr/lib/firefox-esr/firefox-esr"));
    EXPECT_EQ(id(12).path, QStringLiteral("/usr/bin/python3"));
    // On the browser's own standard input and output, opened again through /proc: whoever
    // started the browser holds their far ends.
    proc.processes[16] = {.parent = 2, .exe = context.helper, .cmdline = ours, .in = QStringLiteral("pipe:[20]"),
        .out = QStringLiteral("pipe:[21]")};
    EXPECT_FALSE(id(16).ownHelper);
    // Started for an extension that is not ours.
    proc.processes[17] = {.parent = 2, .exe = context.helper, .cmdline = host("other@example.org")};
    EXPECT_FALSE(id(17).ownHelper);
    EXPECT_FALSE(id(17).tampered);

    // Callers that cannot be vouched for are strangers, each its own process: a program that
    // cannot be read (run from a memfd, deleted), one with a library from the user's folder and
    // its variable wiped, a Python of the user's own, and qv under any of them.
    proc.processes[30] = {.started = 31, .exe = QString()};
    proc.processes[31] = {.started = 32, .exe = QString()};
    proc.processes[32] = {.exe = QStringLiteral("/usr/bin/python3"),
        .maps = "1-2 r-xp 0 fd:01 1 /usr/bin/python3.11\n3-4 r-xp 0 fd:01 2 /home/a/scrub.so\n"};
    proc.processes[33] = {.exe = QStringLiteral("/home/a/.pyenv/versions/3.12/bin/python3.12")};
    proc.processes[34] = {.parent = 30, .exe = context.helper};
    proc.processes[35] = {.parent = 32, .exe = context.helper};
    for (const qint64 pid : {30, 31, 32, 33, 34, 35}) {
        const BridgeCaller stranger = id(pid);
        EXPECT_TRUE(stranger.tampered) << pid;
        EXPECT_FALSE(stranger.known) << pid;
    }
    EXPECT_EQ(id(30).path, BridgeCaller::unknownPath);
    EXPECT_NE(id(30).process, id(31).process);
    EXPECT_EQ(id(34).process, id(30).process);
    EXPECT_FALSE(id(6).tampered); // the system's own shell is vouched for

    EXPECT_FALSE(id(8, 0).sameUser); // root is another user too
    const BridgeCaller gone = id(99);
    EXPECT_TRUE(gone.sameUser);
    EXPECT_EQ(gone.path, BridgeCaller::unknownPath);
    EXPECT_FALSE(gone.known);
}

// Firefox's profile, as its main process finds it, and whether that profile takes extensions no
// one signed.
// What a caller runs code from is read where a decision turns on it, and then as strictly: a
// program the system installed is a stranger when it runs a library from the user's folder; one
// the system did not install is a stranger whatever it loaded; a process whose id was taken
// while its code was read is no one.
TEST(BridgeCallers, CodeIsReadWhereItDecides)
{
    struct TrustsUsr : CallerChecking {
        std::optional<QString> identify(const PeerProcess&, const QList<Candidate>&) const override { return std::nullopt; }
        bool readsCode(const QString& program) const override { return program.startsWith(QLatin1String("/usr/")); }
    } check;
    FakeProc proc;
    BridgeCallers::Context context;
    context.uid = 1000;
    context.files = &proc;
    context.check = &check;
    context.installed = [](const QString& file) { return file.startsWith(QLatin1String("/usr/")); };
    const QByteArray userLibrary = "1-2 r-xp 0 fd:01 1 /usr/bin/python3\n3-4 r-xp 0 fd:01 2 /home/a/.cache/x.so\n";
    proc.processes[20] = {.exe = QStringLiteral("/usr/bin/python3"), .maps = userLibrary};
    proc.processes[21] = {.exe = QStringLiteral("/usr/bin/python3")};
    proc.processes[22] = {.exe = QStringLiteral("/home/a/bin/tool")};
    proc.processes[23] = {.exe = QStringLiteral("/usr/bin/python3"), .startedLater = 9, .sameStatReads = 2};
    auto id = [&](qint64 pid) { return BridgeCallers::identify({pid, 1000}, context); };

    EXPECT_TRUE(id(20).tampered);
    EXPECT_FALSE(id(21).tampered);
    EXPECT_EQ(id(21).process, QStringLiteral("21:100"));
    EXPECT_TRUE(id(22).tampered);
    EXPECT_EQ(id(22).path, QStringLiteral("/home/a/bin/tool"));
    EXPECT_EQ(proc.m_mapsReads.value(22), 0);
    EXPECT_GT(proc.m_mapsReads.value(21), 0);
    const BridgeCaller replaced = id(23);
    EXPECT_TRUE(replaced.tampered);
    EXPECT_EQ(replaced.path, BridgeCaller::unknownPath);

    PeerProcess later = *PeerProcesses::read(21, proc, PeerProcesses::Code::later);
    EXPECT_TRUE(later.code.isEmpty());
    EXPECT_TRUE(PeerProcesses::readCode(later, proc));
    EXPECT_EQ(later.code, QStringList {QStringLiteral("/usr/bin/python3")});
}

TEST(BrowserParent, FirefoxProfilesThatTakeUnsignedExtensions)
{
    QTemporaryDir home;
    const QDir folder(home.filePath(QStringLiteral(".mozilla/firefox")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral("a.default-esr")) && folder.mkpath(QStringLiteral("b.other")));
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(folder.filePath(QStringLiteral("profiles.ini")),
        "[Profile1]\nName=other\nIsRelative=1\nPath=b.other\n\n"
        "[Profile0]\nName=default-esr\nIsRelative=1\nPath=a.default-esr\nDefault=1\n\n"
        "[Install3B6073811A6ABF12]\nDefault=a.default-esr\nLocked=1\n");
    const QString a = folder.filePath(QStringLiteral("a.default-esr"));
    const QString b = folder.filePath(QStringLiteral("b.other"));
    const QString firefox = QStringLiteral("/usr/lib/firefox-esr/firefox-esr");

    PeerProcess process {.arguments = {firefox}, .home = home.path()};
    EXPECT_EQ(BrowserParent::firefoxProfiles(process), QStringList {a});
    process.arguments = {firefox, QStringLiteral("-P"), QStringLiteral("other")};
    EXPECT_EQ(BrowserParent::firefoxProfiles(process), QStringList {b});
    process.arguments = {firefox, QStringLiteral("--profile"), QStringLiteral("/tmp/p")};
    EXPECT_EQ(BrowserParent::firefoxProfiles(process), QStringList {QStringLiteral("/tmp/p")});
    process.arguments = {firefox};
    process.profileVariable = QStringLiteral("/tmp/q");
    EXPECT_EQ(BrowserParent::firefoxProfiles(process), QStringList {QStringLiteral("/tmp/q")});

    EXPECT_FALSE(BrowserParent::signaturesOff(a)); // nothing written yet
    write(a + QStringLiteral("/prefs.js"), "user_pref(\"browser.startup.page\", 3);\n"
                                           "user_pref(\"xpinstall.signatures.required\", true);\n");
    EXPECT_FALSE(BrowserParent::signaturesOff(a));
    write(b + QStringLiteral("/user.js"), "user_pref( 'xpinstall.signatures.required' , false );\n");
    EXPECT_TRUE(BrowserParent::signaturesOff(b));
    write(a + QStringLiteral("/prefs.js"), "user_pref(\"xpinstall.signatures.required\", false);\n");
    EXPECT_TRUE(BrowserParent::signaturesOff(a));
    // A relative profile is the browser's own working folder's; with none known, no profile is.
    process.profileVariable.clear();
    process.arguments = {firefox, QStringLiteral("-profile"), QStringLiteral("p")};
    process.cwd = QStringLiteral("/home/ana/work");
    EXPECT_EQ(BrowserParent::firefoxProfiles(process), QStringList {QStringLiteral("/home/ana/work/p")});
    process.cwd.clear();
    EXPECT_EQ(BrowserParent::firefoxProfiles(process), QStringList {QString()});
    EXPECT_TRUE(BrowserParent::signaturesOff(QString()));

    // The preferences as the browser's parser reads them, however long and however spelled.
    struct Case {
        const char* name;
        QByteArray text;
        bool off;
    };
    for (const Case& c : {Case {"after 9 MiB", "user_pref(\"pad\", \"" + QByteArray(9 << 20, 'x') + "\");\n"
                                                 "user_pref(\"xpinstall.signatures.required\", false);\n", true},
             Case {"escaped dots", "user_pref(\"xpinstall\\x2esignatures\\u002erequired\", false);", true},
             Case {"a comment between", "sticky_pref(\"xpinstall.signatures.required\" /* x */ , // y\n false);", true},
             Case {"commented out", "// user_pref(\"xpinstall.signatures.required\", false);\n"
                                    "/* user_pref(\"xpinstall.signatures.required\", false); */", false},
             Case {"an apostrophe in a comment", "// don't\nuser_pref(\"xpinstall.signatures.required\", false);", true},
             Case {"another pref's value", "user_pref(\"a\", \"xpinstall.signatures.required\");", false},
             Case {"a string that never closes", "user_pref(\"a\", \"b);\n", true}}) {
        write(b + QStringLiteral("/user.js"), c.text);
        EXPECT_EQ(BrowserParent::signaturesOff(b), c.off) << c.name;
    }
}

TEST(CallerChecking, FindsTheProgramOfADesktopFile)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("apps/applications"));
    QDir(dir.path()).mkpath(QStringLiteral("bin"));
    const QString program = dir.filePath(QStringLiteral("bin/pellan"));
    QFile exe(program);
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.write("#!/bin/sh\n");
    exe.close();
    exe.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile desktop(dir.filePath(QStringLiteral("apps/applications/com.quenor.pellan.desktop")));
    ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
    desktop.write("[Desktop Entry]\nType=Application\nName=Pellan\nExec=\"" + program.toUtf8() + "\" %u\n");
    desktop.close();
    const QString git = dir.filePath(QStringLiteral("bin/quenor-git"));
    QFile::copy(program, git);

    XdgAppHandlers::Dirs dirs;
    dirs.data = {dir.filePath(QStringLiteral("apps"))};
    dirs.path = {dir.filePath(QStringLiteral("bin"))};
    PeerProcess peer {.pid = 5, .exe = QFileInfo(program).canonicalFilePath()};
    peer.code = {peer.exe};

    // Our own test builds pass only when unowned programs are admitted; the system check refuses them.
    EXPECT_FALSE(KnownCallers::identify(peer, DesktopCallerCheck(dirs, false)));
    const DesktopCallerCheck admitting(dirs, true);
    EXPECT_EQ(KnownCallers::identify(peer, admitting), KnownCaller::pellan);
    peer.exe = QFileInfo(git).canonicalFilePath();
    peer.code = {peer.exe};
    EXPECT_EQ(KnownCallers::identify(peer, admitting), KnownCaller::git);
    peer.tampered = true;
    EXPECT_FALSE(KnownCallers::identify(peer, admitting));
    EXPECT_EQ(KnownCallers::forSpace(QStringLiteral("git")), KnownCaller::git);
    EXPECT_FALSE(KnownCallers::forSpace(QStringLiteral("notes")));
    EXPECT_FALSE(fromRaw<KnownCaller>(QStringLiteral("com.quenor.Pellan")));
}
