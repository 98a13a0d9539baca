// Who may speak for a browser, with real processes and the bridge's own caller check: qv started
// as a native-messaging host by a browser installed as the system installs one (a stand-in, in a
// root of the test's own) reaches the browser families; the same qv under a browser started with
// a switch that runs other programs or loads extensions, under a script the browser ran, under a
// tampered browser, or started by a shell is refused. A tampered caller, and one that hides what
// it runs (a preloaded library that wipes its variable, a program run from a memfd or deleted),
// inherits no allowance. Then the real browsers: Debian's chromium, given the test extension on
// its command line (loaded, or kept as the only one) or a renderer prefix that leaves qv under the
// renderer, and firefox-esr with a profile that takes unsigned extensions: each is refused.
#include "BridgeFixture.h"
#include "support/Folders.h"

#include "bridge/commands/BrowserFamilies.h"
#include "bridge/commands/BrowserManifests.h"
#include "core/records/VaultRecord.h"
#include "platform/peers/BrowserParent.h"
#include "platform/peers/PeerProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <tuple>
#include <unistd.h>

using namespace bridgetest;

namespace {

QString built(const QString& name)
{
    return QFileInfo(test::built(name)).canonicalFilePath();
}

QString source(const QString& path)
{
    return qEnvironmentVariable("RARIV_SOURCE") + QLatin1Char('/') + path;
}

// Each caller's parent as the bridge judged it: its program, the verdict, and whether the caller
// talks only to it.
using JudgedParents = std::vector<std::tuple<QString, BrowserParent::Verdict, bool>>;

// Identifies as the bridge does, noting the parent of every caller that has one.
std::function<BridgeCaller(const PeerCredentials&)> noteParents(JudgedParents& parents, BridgeCallers::Context context)
{
    return [&parents, context = std::move(context)](const PeerCredentials& peer) {
        const auto process = PeerProcesses::read(peer.pid);
        const auto parent = process ? PeerProcesses::read(process->parent) : std::nullopt;
        if (parent)
            parents.emplace_back(parent->exe, BrowserParent::judge(*parent), PeerProcesses::talksOnlyTo(*process, *parent));
        return BridgeCallers::identify(peer, context);
    };
}

// The extension the stand-in browser names, as the build's ids would.
const QString standInExtension = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");

class HostCallers : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        VaultEntry login;
        login.id = QUuid::createUuid();
        login.space = QStringLiteral("vault");
        login.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Example"),
            QList<VaultRecord::Field> {{QStringLiteral("Website"), QStringLiteral("https://example.org")},
                {QStringLiteral("Username"), QStringLiteral("ana")},
                {QStringLiteral("Password"), QStringLiteral("never shown"), true}});
        entries = {login};
        BrowserHooks hooks;
        hooks.unlocked = [this] { return open; };
        hooks.entries = [this] { return entries; };
        hooks.clock = clock;
        hooks.unlocksWithFingerprint = [] { return false; };
        hooks.unlocking = [] { return false; };
        hooks.unlockHere = [] { };
        hooks.settings = [this]() -> SettingsStore& { return *settings; };
        BrowserFamilies::install(hooks);

        // The bridge's own check, with the qv of this build as our helper and the browsers
        // installed under the case's root.
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUENOR_RARIV_SOCKET"), socket);
        environment.insert(QStringLiteral("QUENOR_RARIV_CHROMIUM_EXTENSIONS"), standInExtension);
        useRoot(QStringLiteral("/"));
    }
    void useRoot(const QString& root)
    {
        BridgeCallers::Context context = BridgeCallers::live(root);
        context.helper = built(QStringLiteral("qv"));
        context.chromiumExtensions = {standInExtension};
        callers = context;
    }

    // A system installation of its own: the stand-in browser copied to where Chromium lives,
    // in a root only root can write to (as the system's own folders are). Empty, with the reason
    // in `whyNot`, when it cannot be made.
    QString installStandIn(std::string& whyNot)
    {
        if (::getuid() != 0) {
            whyNot = "only root can install the stand-in browser as the system would";
            return {};
        }
        const QString standIn = built(QStringLiteral("tests/standin-browser"));
        if (standIn.isEmpty()) {
            whyNot = "the stand-in browser is not built (target standin-browser, under RARIV_BUILD="
                + qEnvironmentVariable("RARIV_BUILD").toStdString() + ")";
            return {};
        }
        root = std::make_unique<QTemporaryDir>(test::built(QStringLiteral("browser-root-XXXXXX")));
        if (!root->isValid() || !QDir(root->path()).mkpath(QStringLiteral("usr/lib/chromium"))) {
            whyNot = "no folder could be made for the stand-in browser's root: " + root->errorString().toStdString();
            return {};
        }
        const QString program = root->filePath(QStringLiteral("usr/lib/chromium/chromium"));
        if (!QFile::copy(standIn, program)) {
            whyNot = "the stand-in browser could not be copied into its root at " + program.toStdString();
            return {};
        }
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
        for (QString dir = root->path(); dir != QLatin1String("/"); dir = QFileInfo(dir).path())
            QFile::setPermissions(dir, QFile::permissions(dir) & ~(QFileDevice::WriteGroup | QFileDevice::WriteOther));
        useRoot(root->path());
        return QFileInfo(program).canonicalFilePath();
    }

    // The stand-in's installation, or a failure (under CI) or a skip with the reason.
    void standIn(QString& browser)
    {
        std::string whyNot;
        browser = installStandIn(whyNot);
        if (!browser.isEmpty())
            return;
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "a system installation of the stand-in browser could not be made: " << whyNot;
        GTEST_SKIP() << whyNot << ": the check did not run";
    }

    QString script(const QString& name, const QByteArray& body)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return path;
    }

    void TearDown() override
    {
        BrowserFamilies::remove();
        BridgeTest::TearDown();
    }

    // Runs a program to its end while the bridge serves, feeding it `input`; its standard output.
    QByteArray run(const QString& program, const QStringList& args, const QByteArray& input = {})
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, args);
        EXPECT_TRUE(process.waitForStarted(10000)) << qPrintable(program);
        QByteArray out;
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] { out += process.readAllStandardOutput(); });
        if (!input.isEmpty())
            process.write(input);
        // qv as a host runs until its input ends: close it once a whole framed reply is in.
        const auto framedReplyIn = [&] {
            if (out.size() < 4)
                return false;
            quint32 length = 0;
            std::memcpy(&length, out.constData(), sizeof length);
            return out.size() >= 4 + qsizetype(length);
        };
        EXPECT_TRUE(waitFor([&] {
            if (!input.isEmpty() && framedReplyIn())
                process.closeWriteChannel();
            return process.state() == QProcess::NotRunning;
        }, 30000));
        return out + process.readAllStandardOutput();
    }

    std::unique_ptr<QTemporaryDir> root;
    QProcessEnvironment environment;
};

const QByteArray peekMessage = R"({"command":"peek","args":["example.org"],"id":7})";
// The peek document rides in "out" as text, with the message's id beside it.
const Json peekAnswer = {{"id", 7}, {"out", R"({"logins":[{"title":"Example","username":"ana"}]})"}};

QByteArray framed(const QByteArray& json)
{
    const quint32 length = quint32(json.size());
    return QByteArray(reinterpret_cast<const char*>(&length), sizeof length) + json;
}

Json unframed(const QByteArray& bytes)
{
    if (bytes.size() < 4)
        return Json();
    return Json::parse(bytes.mid(4).toStdString(), nullptr, false);
}

void stopBrowser(QProcess& browser)
{
    browser.terminate();
    if (!browser.waitForFinished(10000))
        browser.kill();
    browser.waitForFinished(5000);
}

// The system's Chromium; empty when it is not installed, which fails the test under CI, where
// scripts/setup installs it.
QString systemChromium()
{
    const QString chromium = QStringLiteral("/usr/bin/chromium");
    if (QFileInfo::exists(chromium))
        return chromium;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << "chromium is missing; scripts/setup installs it";
    return {};
}

// The extension id a browser derives from a manifest's public key: the first 16 bytes of its
// SHA-256, each hex digit written as a letter from a to p.
QString extensionId(const QByteArray& publicKeyBase64)
{
    const QByteArray digest
        = QCryptographicHash::hash(QByteArray::fromBase64(publicKeyBase64), QCryptographicHash::Sha256).left(16).toHex();
    QString id;
    for (const char c : digest)
        id += QChar(u'a' + QByteArray(1, c).toInt(nullptr, 16));
    return id;
}

} // namespace

TEST_F(HostCallers, OnlyQvStartedByACleanBrowserSpeaksForIt)
{
    QString browser;
    standIn(browser);
    if (browser.isEmpty())
        return;
    const QString qv = built(QStringLiteral("qv"));
    const QString message = QString::fromUtf8(peekMessage);

    // Started by the browser's main process: the families answer, with titles and user names only.
    const Json answer = Json::parse(run(browser, {qv, message}).toStdString(), nullptr, false);
    EXPECT_EQ(answer, peekAnswer) << answer.dump();

    // Any program of the user can start the browser; none of these is the browser asking.
    const QString runs = script(QStringLiteral("runs.sh"), "\"$@\"");
    const QString becomes = script(QStringLiteral("becomes.sh"), "exec \"$@\"");
    const QString host = script(QStringLiteral("host.sh"), "\"" + qv.toUtf8() + "\" \"$@\"");
    // Becomes qv in the browser's place as its child, but with a pipe of its own for its input:
    // here it passes the browser's message on; it could as well pass anything.
    const QByteArray fifo = dir.filePath(QStringLiteral("host.fifo")).toUtf8();
    const QString swapped = script(QStringLiteral("swapped.sh"),
        "mkfifo \"" + fifo + "\"\nexec 3<&0\n{ head -c " + QByteArray::number(4 + peekMessage.size())
            + " <&3; sleep 10; } > \"" + fifo + "\" &\nexec 3<&-\nexec \"" + qv.toUtf8() + "\" \"$@\" < \"" + fifo + "\"");
    struct Case {
        const char* name;
        QStringList args;
        QStringList environment;
    };
    for (const Case& c : {
             Case {"a script under a prefix switch", {QStringLiteral("--renderer-cmd-prefix=") + runs, qv, message}, {}},
             Case {"a prefix that becomes qv", {QStringLiteral("--renderer-cmd-prefix=") + becomes, qv, message}, {}},
             Case {"a script the browser ran as its host", {host, message}, {}},
             Case {"a host that becomes qv on pipes of its own", {swapped, message}, {}},
             Case {"remote debugging", {QStringLiteral("--remote-debugging-port=0"), qv, message}, {}},
             Case {"an extension from the command line", {QStringLiteral("--load-extension=/tmp/x"), qv, message}, {}},
             Case {"one of its child processes", {QStringLiteral("--type=utility"), qv, message}, {}},
             Case {"a loader-changed browser", {qv, message}, {QStringLiteral("LD_LIBRARY_PATH"), dir.path()}},
         }) {
        QProcessEnvironment saved = environment;
        if (!c.environment.isEmpty())
            environment.insert(c.environment.at(0), c.environment.at(1));
        const Json refused = Json::parse(run(browser, c.args).toStdString(), nullptr, false);
        EXPECT_EQ(text(refused, "error"), "Not allowed.") << c.name << ": " << refused.dump();
        environment = saved;
    }

    // qv as a host under a shell that no browser started.
    const QByteArray shellOut = run(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("\"$0\" chrome-extension://abcdefghijklmnopabcdefghijklmnop/; exit $?"), qv},
        framed(peekMessage));
    EXPECT_EQ(text(unframed(shellOut), "error"), "Not allowed.") << shellOut.constData();
}

// A program allowed for ten minutes, started again with its loader changed or its code put first,
// is a stranger: it is asked again, with no ten-minute choice, and the allowance stays its
// untampered self's.
TEST_F(HostCallers, ATamperedCallerInheritsNoAllowance)
{
    VaultEntry bank;
    bank.id = QUuid::createUuid();
    bank.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Bank"),
        QList<VaultRecord::Field> {{QStringLiteral("Password"), QStringLiteral("pw-7c1e"), true}});
    entries = {bank};
    const QString qv = built(QStringLiteral("qv"));
    const QStringList get {QStringLiteral("get"), QStringLiteral("Bank")};
    // qv stands for the program that ran it: the system's shell, which the bridge can vouch for
    // (this test program, built in the user's folder, it cannot).
    const QString sh = QStringLiteral("/bin/sh");
    const QStringList shellGet = QStringList {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\"; exit $?"), qv} + get;

    answers = {BridgeGate::Choice::tenMinutes, BridgeGate::Choice::no};
    EXPECT_EQ(run(sh, shellGet), "pw-7c1e\n");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked.back().stranger);
    // Asked through qv, which the panel says.
    EXPECT_TRUE(asked.back().throughHelper);
    EXPECT_EQ(run(sh, shellGet), "pw-7c1e\n");
    EXPECT_EQ(asked.size(), 1u);

    // The C library, put first, changes nothing but the verdict.
    QString libc;
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (line.contains("/libc.so"))
            libc = QString::fromUtf8(line.mid(line.indexOf('/')));
    }
    ASSERT_FALSE(libc.isEmpty());
    QList<std::pair<QString, QString>> loaders {{QStringLiteral("LD_LIBRARY_PATH"), dir.path()}};
    // A sanitizer build's qv refuses to start with any library loaded before the sanitizer's own.
    // (This program's own code may be built without the sanitizer; its run time shows in the map.)
    if (!maps.seek(0) || !maps.readAll().contains("/libasan.so"))
        loaders.prepend({QStringLiteral("LD_PRELOAD"), libc});
    for (const auto& [name, value] : loaders) {
        clock.advance(11); // past the pause after the last "Don't allow"
        const size_t before = asked.size();
        environment.insert(name, value);
        EXPECT_EQ(run(sh, shellGet), "") << qPrintable(name);
        environment.remove(name);
        ASSERT_EQ(asked.size(), before + 1) << qPrintable(name);
        EXPECT_TRUE(asked.back().stranger);
        QList<BridgeGate::Choice> buttons;
        for (const auto& b : AskPanel::texts(asked.back()).buttons)
            buttons.append(b.second);
        EXPECT_EQ(buttons, (QList<BridgeGate::Choice> {BridgeGate::Choice::once, BridgeGate::Choice::no}));
    }
    // Under a tracer, as "strace -f" runs it (where this machine lets a process be traced).
    if (QProcess::execute(QStringLiteral("/usr/bin/strace"), {QStringLiteral("-o"), QStringLiteral("/dev/null"),
            QStringLiteral("/bin/true")}) == 0) {
        clock.advance(11);
        const size_t before = asked.size();
        EXPECT_EQ(run(QStringLiteral("/usr/bin/strace"), QStringList {QStringLiteral("-f"), QStringLiteral("-o"),
                                                             QStringLiteral("/dev/null"), qv} + get),
            "");
        ASSERT_EQ(asked.size(), before + 1);
        EXPECT_TRUE(asked.back().stranger);
    }
    // Even a ten-minute answer given to a stranger is kept for no one.
    clock.advance(11);
    answers = {BridgeGate::Choice::tenMinutes};
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), dir.path());
    EXPECT_EQ(run(sh, shellGet), "pw-7c1e\n");
    const size_t before = asked.size();
    EXPECT_EQ(run(sh, shellGet), "pw-7c1e\n");
    EXPECT_EQ(asked.size(), before + 1);
}

// Callers that hide what they run, each after the system's shell was allowed for ten minutes: the
// shell with a preloaded library that wiped its own variable, the shell run from a memfd, and a
// copy of it that deletes its own file. Each is asked about every time, with no ten-minute choice,
// and none shares an allowance with the shell or with another of its kind.
TEST_F(HostCallers, ACallerThatHidesWhatItRunsIsAStrangerEveryTime)
{
    VaultEntry bank;
    bank.id = QUuid::createUuid();
    bank.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Bank"),
        QList<VaultRecord::Field> {{QStringLiteral("Password"), QStringLiteral("pw-7c1e"), true}});
    entries = {bank};
    const QString qv = built(QStringLiteral("qv"));
    const QStringList get = {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\"; exit $?"), qv, QStringLiteral("get"),
        QStringLiteral("Bank")};
    answers = {BridgeGate::Choice::tenMinutes};
    EXPECT_EQ(run(QStringLiteral("/bin/sh"), get), "pw-7c1e\n");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked.back().stranger);

    const QString scrub = built(QStringLiteral("tests/librariv-scrub.so"));
    const QString memfd = built(QStringLiteral("tests/memfd-run"));
    ASSERT_FALSE(scrub.isEmpty());
    ASSERT_FALSE(memfd.isEmpty());
    const QString copy = dir.filePath(QStringLiteral("sh-copy"));
    struct Case {
        const char* name;
        QString program;
        QStringList args;
        bool preload = false;
    };
    const QStringList selfDeleting = {QStringLiteral("-c"), QStringLiteral("rm -f \"$0\"; \"$@\"; exit $?"), copy, qv,
        QStringLiteral("get"), QStringLiteral("Bank")};
    for (const Case& c : {Case {"a library that wiped its variable", QStringLiteral("/bin/sh"), get, true},
             Case {"run from a memfd", memfd, QStringList {QStringLiteral("/bin/sh"), QStringLiteral("sh")} + get},
             Case {"run from a memfd again", memfd, QStringList {QStringLiteral("/bin/sh"), QStringLiteral("sh")} + get},
             Case {"its file deleted", copy, selfDeleting}, Case {"its file deleted again", copy, selfDeleting}}) {
        if (c.program == copy) {
            QFile::remove(copy);
            ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sh"), copy));
        }
        if (c.preload)
            environment.insert(QStringLiteral("LD_PRELOAD"), scrub);
        const size_t before = asked.size();
        EXPECT_EQ(run(c.program, c.args), "pw-7c1e\n") << c.name;
        environment.remove(QStringLiteral("LD_PRELOAD"));
        ASSERT_EQ(asked.size(), before + 1) << c.name;
        EXPECT_TRUE(asked.back().stranger) << c.name;
        QList<BridgeGate::Choice> buttons;
        for (const auto& b : AskPanel::texts(asked.back()).buttons)
            buttons.append(b.second);
        EXPECT_EQ(buttons, (QList<BridgeGate::Choice> {BridgeGate::Choice::once, BridgeGate::Choice::no})) << c.name;
        if (c.program != QLatin1String("/bin/sh")) {
            EXPECT_EQ(asked.back().name, BridgeCaller::unknownPath) << c.name;
        }
    }
    EXPECT_FALSE(QFile::exists(copy));
}

// The real thing: chromium starts qv from the host manifest in its profile for the extension,
// whose id is the build's, but the extension was given on the command line, as it is loaded or as
// the one kept when all others are turned off: whoever started the browser wrote it.
TEST_F(HostCallers, ChromiumReachesTheBridgeThroughQv)
{
    const QString chromium = systemChromium();
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed (apt-get install chromium): the real-browser check did not run";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());

    // The listener the extension reports to.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QByteArray reported;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = listener.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&, peer] {
            reported += peer->readAll();
            const qsizetype bodyAt = reported.indexOf("\r\n\r\n");
            if (bodyAt < 0 || reported.startsWith("OPTIONS"))
                return;
            peer->write("HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n");
            peer->disconnectFromHost();
        });
    });

    // The extension, with the listener's address.
    const QString extension = work.filePath(QStringLiteral("extension"));
    ASSERT_TRUE(QDir().mkpath(extension));
    for (const QString& name : {QStringLiteral("manifest.json"), QStringLiteral("background.js")})
        ASSERT_TRUE(QFile::copy(source(QStringLiteral("tests/standin/extension/") + name), extension + QLatin1Char('/') + name));
    QFile report(extension + QStringLiteral("/report.js"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write("const reportTo = 'http://127.0.0.1:" + QByteArray::number(listener.serverPort()) + "/';\n");
    report.close();
    QFile manifestFile(extension + QStringLiteral("/manifest.json"));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const Json extensionManifest = Json::parse(manifestFile.readAll().toStdString());
    const QString id = extensionId(QByteArray::fromStdString(extensionManifest["key"].get<std::string>()));

    // The host manifest, in the throw-away profile's own folder for hosts.
    const QString profile = work.filePath(QStringLiteral("profile"));
    ASSERT_TRUE(QDir().mkpath(profile + QStringLiteral("/NativeMessagingHosts")));
    QFile hostManifest(profile + QStringLiteral("/NativeMessagingHosts/") + BrowserManifests::hostName + QStringLiteral(".json"));
    ASSERT_TRUE(hostManifest.open(QIODevice::WriteOnly));
    const Json manifest = {{"name", BrowserManifests::hostName.toStdString()}, {"description", "Quenor Rariv"},
        {"path", built(QStringLiteral("qv")).toStdString()}, {"type", "stdio"},
        {"allowed_origins", {("chrome-extension://" + id + "/").toStdString()}}};
    hostManifest.write(QByteArray::fromStdString(manifest.dump()));
    hostManifest.close();

    // Whoever reaches the bridge, with the program above it.
    std::vector<std::tuple<QString, QString, BrowserParent::Verdict, bool>> seen;
    environment.insert(QStringLiteral("QUENOR_RARIV_CHROMIUM_EXTENSIONS"), id);
    callers->chromiumExtensions = {id};
    const BridgeCallers::Context context = *callers;
    callers.reset();
    const auto identifyAndNote = [&](const PeerCredentials& peer) {
        const auto process = PeerProcesses::read(peer.pid);
        const auto parent = process ? PeerProcesses::read(process->parent) : std::nullopt;
        seen.emplace_back(process ? process->exe : QString(), parent ? parent->exe : QString(),
            parent ? BrowserParent::judge(*parent) : BrowserParent::Verdict::notBrowser,
            process && parent && PeerProcesses::talksOnlyTo(*process, *parent));
        return BridgeCallers::identify(peer, context);
    };
    identifyHook = identifyAndNote;

    for (const QStringList& loading :
        {QStringList {QStringLiteral("--disable-features=DisableLoadExtensionCommandLineSwitch"),
             QStringLiteral("--load-extension=") + extension},
            QStringList {QStringLiteral("--disable-extensions-except=") + extension}}) {
        reported.clear();
        seen.clear();
        QDir(profile).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(profile + QStringLiteral("/NativeMessagingHosts")));
        ASSERT_TRUE(hostManifest.open(QIODevice::WriteOnly));
        hostManifest.write(QByteArray::fromStdString(manifest.dump()));
        hostManifest.close();
        QProcess browser;
        browser.setProcessEnvironment(environment);
        browser.setProcessChannelMode(QProcess::MergedChannels);
        browser.start(chromium,
            QStringList {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                QStringLiteral("--user-data-dir=") + profile}
                + loading + QStringList {QStringLiteral("about:blank")});
        ASSERT_TRUE(browser.waitForStarted(20000));
        const bool answered = waitFor([&] { return reported.contains("\r\n\r\n") && reported.endsWith("}"); }, 60000);
        stopBrowser(browser);
        ASSERT_TRUE(answered) << qPrintable(loading.last()) << ": the extension never reported; chromium said:\n"
                              << browser.readAll().right(3000).constData();

        const Json answer = Json::parse(reported.mid(reported.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
        EXPECT_EQ(text(answer, "error"), "Not allowed.") << answer.dump();
        ASSERT_FALSE(seen.empty()) << qPrintable(loading.last());
        for (const auto& [program, parent, verdict, pipes] : seen)
            std::printf("bridge caller: %s, started by %s (%d, %s)\n", qPrintable(program), qPrintable(parent),
                int(verdict), pipes ? "its pipes" : "other pipes");
        EXPECT_EQ(std::get<0>(seen.front()), built(QStringLiteral("qv")));
        EXPECT_EQ(std::get<1>(seen.front()), QStringLiteral("/usr/lib/chromium/chromium"));
        // Chromium starts its hosts from its main process, so this is the only reason it was refused.
        EXPECT_EQ(std::get<2>(seen.front()), BrowserParent::Verdict::runsOthers) << qPrintable(loading.last());
        // And it holds the other ends of qv's standard input and output, as the rule asks.
        EXPECT_TRUE(std::get<3>(seen.front()));
    }
}

// The way in that any program of the user had: start the system's Chromium with a renderer prefix
// of its own that opens two pipes, leaves a child behind and becomes the renderer. The child then
// becomes qv on those pipes, so qv's direct parent runs the system's Chromium and holds both of
// qv's pipes; only the renderer's command line, which Chromium rewrites into one blank-separated
// text, tells it from the browser's main process.
TEST_F(HostCallers, AScriptUnderChromiumsPrefixIsNotTheBrowser)
{
    const QString chromium = systemChromium();
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed (apt-get install chromium): the real-browser check did not run";
    QFile input(dir.filePath(QStringLiteral("peek.in")));
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write(framed(peekMessage));
    input.close();
    const QString prefix = dir.filePath(QStringLiteral("prefix.sh"));
    QFile prefixFile(prefix);
    ASSERT_TRUE(prefixFile.open(QIODevice::WriteOnly));
    prefixFile.write("#!/bin/bash\n"
                     "exec 3< <(cat \"" + input.fileName().toUtf8() + "\"; sleep 20)\n"
                     "exec 4> >(cat > \"" + dir.path().toUtf8() + "/out.$$\")\n"
                     "export QUENOR_RARIV_SOCKET=\"" + socket.toUtf8() + "\"\n"
                     "( sleep 1; exec \"" + built(QStringLiteral("qv")).toUtf8() + "\" chrome-extension://"
                     + standInExtension.toUtf8() + "/ <&3 >&4 3<&- 4>&- ) &\n"
                     "exec \"$@\"\n");
    prefixFile.close();
    prefixFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    JudgedParents parents;
    const BridgeCallers::Context context = *callers;
    callers.reset();
    identifyHook = noteParents(parents, context);

    QTemporaryDir profile;
    QProcess browser;
    browser.setProcessEnvironment(environment);
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(chromium, {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"),
                                QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                                QStringLiteral("--user-data-dir=") + profile.path(),
                                QStringLiteral("--renderer-cmd-prefix=") + prefix, QStringLiteral("about:blank")});
    ASSERT_TRUE(browser.waitForStarted(20000));
    QByteArray out;
    const bool answered = waitFor([&] {
        for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("out.*")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            out = file.readAll();
            quint32 length = 0;
            if (out.size() >= 4)
                std::memcpy(&length, out.constData(), sizeof length);
            if (out.size() >= 4 && out.size() >= 4 + qsizetype(length))
                return true;
        }
        return false;
    }, 60000);
    stopBrowser(browser);
    ASSERT_TRUE(answered) << "the prefix never ran qv; chromium said:\n" << browser.readAll().right(3000).constData();
    EXPECT_EQ(text(unframed(out), "error"), "Not allowed.") << out.mid(4).constData();
    ASSERT_FALSE(parents.empty());
    const auto& [parent, verdict, pipes] = parents.front();
    EXPECT_EQ(parent, QStringLiteral("/usr/lib/chromium/chromium"));
    EXPECT_EQ(verdict, BrowserParent::Verdict::childProcess);
    // The renderer holds both of qv's pipes, but so do the script's own processes at their far ends.
    EXPECT_FALSE(pipes);
}

// Firefox ESR with a profile of the caller's making: an unpacked extension that carries the build's
// id, let in because the profile turns the check of signatures off. Firefox starts qv from its main
// process on pipes of its own, with no switch at all; the profile alone gives it away, wherever it
// is (a relative one in Firefox's own working folder) and however large its files are.
TEST_F(HostCallers, FirefoxWithSignatureChecksOffIsNotVouchedFor)
{
    const QString firefox = QStringLiteral("/usr/lib/firefox-esr/firefox-esr");
    if (!QFileInfo::exists(firefox)) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "firefox-esr is missing; scripts/setup installs it";
        GTEST_SKIP() << "firefox-esr is not installed (apt-get install firefox-esr): the real-browser check did not run";
    }
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString id = QStringLiteral("rariv-check@quenor.example");

    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QByteArray reported;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = listener.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&, peer] {
            reported += peer->readAll();
            if (!reported.contains("\r\n\r\n") || reported.startsWith("OPTIONS"))
                return;
            peer->write("HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n");
            peer->disconnectFromHost();
        });
    });

    const auto write = [](const QString& path, const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    const QString extension = work.filePath(QStringLiteral("extension"));
    for (const QString& name : {QStringLiteral("manifest.json"), QStringLiteral("background.js")}) {
        QFile file(source(QStringLiteral("tests/standin/firefox-extension/") + name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        write(extension + QLatin1Char('/') + name, file.readAll());
    }
    write(extension + QStringLiteral("/report.js"),
        "const reportTo = 'http://127.0.0.1:" + QByteArray::number(listener.serverPort()) + "/';\n");
    // The host manifest where Firefox looks for it under its home, in the older and newer places.
    const QString home = work.filePath(QStringLiteral("home"));
    const Json manifest = {{"name", BrowserManifests::hostName.toStdString()}, {"description", "Quenor Rariv"},
        {"path", built(QStringLiteral("qv")).toStdString()}, {"type", "stdio"}, {"allowed_extensions", {id.toStdString()}}};
    for (const char* folder : {"/.mozilla/native-messaging-hosts/", "/.config/mozilla/native-messaging-hosts/"})
        write(home + QLatin1String(folder) + BrowserManifests::hostName + QStringLiteral(".json"),
            QByteArray::fromStdString(manifest.dump()));
    // The profile: the extension by a pointer file, and what lets it in unsigned.
    const QString profile = work.filePath(QStringLiteral("profile"));
    write(profile + QStringLiteral("/extensions/") + id, extension.toUtf8());
    write(profile + QStringLiteral("/user.js"),
        "user_pref(\"xpinstall.signatures.required\", false);\n"
        "user_pref(\"extensions.autoDisableScopes\", 0);\n"
        "user_pref(\"extensions.enabledScopes\", 15);\n"
        "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
        "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
        "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n");

    // The same extension in a second profile, let in by a prefs.js whose line that turns the check
    // off comes after a setting of 9 MiB.
    const QString large = work.filePath(QStringLiteral("large"));
    write(large + QStringLiteral("/extensions/") + id, extension.toUtf8());
    QFile userJs(profile + QStringLiteral("/user.js"));
    ASSERT_TRUE(userJs.open(QIODevice::ReadOnly));
    write(large + QStringLiteral("/user.js"), userJs.readAll().replace("user_pref(\"xpinstall.signatures.required\", false);\n", ""));
    write(large + QStringLiteral("/prefs.js"),
        "user_pref(\"rariv.padding\", \"" + QByteArray(9 << 20, 'x') + "\");\n"
        "user_pref(\"xpinstall.signatures.required\", false);\n");

    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("QUENOR_RARIV_FIREFOX_EXTENSIONS"), id);
    callers->firefoxExtensions = {id};
    JudgedParents parents;
    const BridgeCallers::Context context = *callers;
    callers.reset();
    identifyHook = noteParents(parents, context);

    struct Case {
        const char* name;
        QString profile; // as given on the command line
        QString workingFolder; // Firefox's own
    };
    // A relative profile is Firefox's working folder's, which is not the bridge's.
    for (const Case& c : {Case {"an absolute profile", profile, QString()},
             Case {"a relative profile", QStringLiteral("profile"), work.path()},
             Case {"a large prefs.js", large, QString()}}) {
        SCOPED_TRACE(c.name);
        reported.clear();
        parents.clear();
        QProcess browser;
        browser.setProcessEnvironment(environment);
        browser.setProcessChannelMode(QProcess::MergedChannels);
        if (!c.workingFolder.isEmpty())
            browser.setWorkingDirectory(c.workingFolder);
        browser.start(firefox, {QStringLiteral("--headless"), QStringLiteral("-no-remote"), QStringLiteral("-profile"),
                                   c.profile, QStringLiteral("about:blank")});
        ASSERT_TRUE(browser.waitForStarted(20000));
        const bool answered = waitFor([&] { return reported.contains("\r\n\r\n") && reported.endsWith("}"); }, 60000);
        stopBrowser(browser);
        ASSERT_TRUE(answered) << "the extension never reported; firefox said:\n" << browser.readAll().right(3000).constData();

        const Json answer = Json::parse(reported.mid(reported.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
        EXPECT_EQ(text(answer, "error"), "Not allowed.") << answer.dump();
        ASSERT_FALSE(parents.empty());
        const auto& [parent, verdict, pipes] = parents.front();
        EXPECT_EQ(parent, firefox);
        EXPECT_EQ(verdict, BrowserParent::Verdict::unsignedExtensions);
        EXPECT_TRUE(pipes);
    }
}

namespace {

// The process that `parent` started running `program`, once there is one; 0 after `ms`.
qint64 childRunning(qint64 parent, const QString& program, int ms = 20000)
{
    qint64 found = 0;
    waitFor([&] {
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number)
                continue;
            const auto process = PeerProcesses::read(pid, PeerProcesses::system(), PeerProcesses::Code::later);
            if (process && process->parent == parent && process->exe == program) {
                found = pid;
                return true;
            }
        }
        return false;
    }, ms);
    return found;
}

// Whether `unshare` with these switches runs a program here; false, with the reason, otherwise.
bool unshares(const QStringList& switches, std::string& whyNot)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral("/usr/bin/unshare"), switches + QStringList {QStringLiteral("/bin/true")});
    if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return true;
    whyNot = "unshare " + switches.join(QLatin1Char(' ')).toStdString() + " does not run here: " + probe.readAll().toStdString();
    return false;
}

} // namespace

// Programs in a mount namespace of their own (with a user namespace of their own too, where one
// can be made) name files the bridge does not see. One mounts a copy of the stand-in browser over
// the system's Chromium and starts qv from it: by its paths it is Chromium. Another runs the
// system's shell, which was allowed for ten minutes out here. Each is a stranger: the browser's
// families refuse it, and the shell is asked again with no ten-minute choice.
TEST_F(HostCallers, ACallerInAnotherNamespaceIsAStrangerEveryTime)
{
    const QString chromium = QStringLiteral("/usr/lib/chromium/chromium");
    std::string whyNot;
    const QStringList mountOnly {QStringLiteral("-m")};
    const QStringList userToo {QStringLiteral("-Urm")};
    if (::getuid() != 0 || !QFileInfo::exists(chromium) || !unshares(mountOnly, whyNot)) {
        if (whyNot.empty())
            whyNot = ::getuid() != 0 ? "only root mounts in a namespace of its own" : "chromium is not installed";
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << whyNot;
        GTEST_SKIP() << whyNot << ": the check did not run";
    }
    QList<QStringList> namespaces {mountOnly};
    if (unshares(userToo, whyNot))
        namespaces.append(userToo);
    else
        std::printf("only a mount namespace is tried: %s\n", whyNot.c_str());

    const QString qv = built(QStringLiteral("qv"));
    const QString copy = dir.filePath(QStringLiteral("not-chromium"));
    ASSERT_TRUE(QFile::copy(built(QStringLiteral("tests/standin-browser")), copy));
    const QString mountOver = QStringLiteral("mount --bind \"$0\" ") + chromium + QStringLiteral(" && exec ") + chromium
        + QStringLiteral(" \"$1\" \"$2\"");
    for (const QStringList& switches : namespaces) {
        const Json answer = Json::parse(run(QStringLiteral("/usr/bin/unshare"),
                                            switches + QStringList {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                mountOver, copy, qv, QString::fromUtf8(peekMessage)})
                                            .toStdString(),
            nullptr, false);
        EXPECT_EQ(text(answer, "error"), "Not allowed.") << qPrintable(switches.join(' ')) << ": " << answer.dump();
    }

    VaultEntry bank;
    bank.id = QUuid::createUuid();
    bank.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Bank"),
        QList<VaultRecord::Field> {{QStringLiteral("Password"), QStringLiteral("pw-7c1e"), true}});
    entries = {bank};
    const QStringList shellGet {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("\"$0\" get Bank; exit $?"), qv};
    answers = {BridgeGate::Choice::tenMinutes, BridgeGate::Choice::once};
    EXPECT_EQ(run(shellGet.first(), shellGet.mid(1)), "pw-7c1e\n");
    ASSERT_EQ(asked.size(), 1u);
    for (const QStringList& switches : namespaces) {
        const size_t before = asked.size();
        EXPECT_EQ(run(QStringLiteral("/usr/bin/unshare"), switches + shellGet), "pw-7c1e\n") << qPrintable(switches.join(' '));
        ASSERT_EQ(asked.size(), before + 1) << qPrintable(switches.join(' '));
        EXPECT_TRUE(asked.back().stranger);
    }
    // Out here the allowance still holds.
    const size_t before = asked.size();
    EXPECT_EQ(run(shellGet.first(), shellGet.mid(1)), "pw-7c1e\n");
    EXPECT_EQ(asked.size(), before);
}

// A host the browser started connects to the bridge and then runs qv in its own place, keeping
// the browser's pipes: qv then is the browser's own helper by everything /proc says of that
// process. Its request is written on the connection opened before: by a child it left behind, or
// half by the host and the rest by the program it became. Both are refused; the browser's own
// message, which the real qv sends on a connection of its own, is answered as ever.
TEST_F(HostCallers, AHostThatConnectsThenBecomesQvSpeaksForNoOne)
{
    QString browser;
    standIn(browser);
    if (browser.isEmpty())
        return;
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/bin/python3")));
    const QString host = dir.filePath(QStringLiteral("host.py"));
    QFile file(host);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(#!/usr/bin/python3
import os, socket, sys, time
mode, out, qv = os.environ["RARIV_MODE"], os.environ["RARIV_OUT"], os.environ["RARIV_QV"]
request = b'{"command":"peek","args":["example.org"],"via":"Chromium"}'
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(os.environ["QUENOR_RARIV_SOCKET"])
s.set_inheritable(True)
if os.fork() == 0:
    # Away from the browser's pipes: only the connection is shared.
    os.close(0)
    os.close(1)
    if mode == "child":
        time.sleep(1)
        s.sendall(request)
    reply = b""
    while True:
        piece = s.recv(65536)
        if not piece:
            break
        reply += piece
    open(out, "wb").write(reply)
    os._exit(0)
if mode == "half":
    s.sendall(request[:10])
    time.sleep(1)
    os.execv("/bin/sh", ["sh", "-c", 'printf "%%s" "$0" >&%d; exec "$1" "$2"' % s.fileno(),
                         request[10:].decode(), qv, sys.argv[1]])
os.execv(qv, [qv] + sys.argv[1:])
)");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString out = dir.filePath(QStringLiteral("inherited.reply"));
    environment.insert(QStringLiteral("RARIV_OUT"), out);
    environment.insert(QStringLiteral("RARIV_QV"), built(QStringLiteral("qv")));
    for (const char* mode : {"child", "half"}) {
        QFile::remove(out);
        environment.insert(QStringLiteral("RARIV_MODE"), QString::fromLatin1(mode));
        const Json answer = Json::parse(run(browser, {host, QString::fromUtf8(peekMessage)}).toStdString(), nullptr, false);
        EXPECT_EQ(answer, peekAnswer) << mode << ": " << answer.dump();
        ASSERT_TRUE(waitFor([&] { return QFileInfo(out).size() > 0; }, 10000)) << mode;
        QFile reply(out);
        ASSERT_TRUE(reply.open(QIODevice::ReadOnly));
        EXPECT_EQ(text(Json::parse(reply.readAll().toStdString(), nullptr, false), "error"), "Not allowed.") << mode;
    }
}

// A program of the user's opens a running qv's standard input through /proc and holds it,
// writing whatever it likes among the browser's messages: while it does, qv speaks for no
// browser. Without it, the same browser's message is answered.
TEST_F(HostCallers, AWriterOnQvsInputTakesTheBrowsersPlace)
{
    QString browser;
    standIn(browser);
    if (browser.isEmpty())
        return;
    const QString qv = built(QStringLiteral("qv"));
    const QString go = dir.filePath(QStringLiteral("go"));
    environment.insert(QStringLiteral("STANDIN_SEND_AFTER"), go);
    for (const bool writer : {false, true}) {
        QFile::remove(go);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(browser, {qv, QString::fromUtf8(peekMessage)});
        ASSERT_TRUE(process.waitForStarted(10000));
        const qint64 host = childRunning(process.processId(), qv);
        ASSERT_NE(host, 0);
        QProcess other;
        if (writer) {
            other.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                QStringLiteral("exec 3>/proc/%1/fd/0 && : > \"$0\" && sleep 20").arg(host), go});
            ASSERT_TRUE(other.waitForStarted(10000));
        } else {
            QFile(go).open(QIODevice::WriteOnly);
        }
        ASSERT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
        const Json answer = Json::parse(process.readAllStandardOutput().toStdString(), nullptr, false);
        if (writer)
            EXPECT_EQ(text(answer, "error"), "Not allowed.") << answer.dump();
        else
            EXPECT_EQ(answer, peekAnswer) << answer.dump();
        other.kill();
        other.waitForFinished(5000);
    }
}

// Chromium as Debian starts it: /usr/bin/chromium adds "--load-extension=" with whatever the
// system put under /usr/share/chromium/extensions, here nothing. That names no extension, so the
// browser it starts is the browser.
TEST_F(HostCallers, DebiansChromiumLauncherStartsATrustedBrowser)
{
    const QString launcher = QStringLiteral("/usr/bin/chromium");
    if (!QFileInfo::exists(launcher)) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "chromium is missing; scripts/setup installs it";
        GTEST_SKIP() << "chromium is not installed: the real-browser check did not run";
    }
    QTemporaryDir profile;
    QProcess browser;
    browser.setProcessEnvironment(environment);
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(launcher, {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + profile.path(),
                                QStringLiteral("about:blank")});
    ASSERT_TRUE(browser.waitForStarted(20000));
    // The launcher runs the browser in its own place. Right as it does, the kernel names the new
    // program a moment before the program's arguments are in place: a read then sees none.
    std::optional<PeerProcess> main;
    ASSERT_TRUE(waitFor([&] {
        main = PeerProcesses::read(browser.processId());
        return main && main->exe == QLatin1String("/usr/lib/chromium/chromium") && !main->arguments.isEmpty();
    }, 20000));
    const BrowserParent::Verdict verdict = BrowserParent::judge(*main);
    const QStringList arguments = main->arguments;
    stopBrowser(browser);
    EXPECT_TRUE(arguments.contains(QStringLiteral("--load-extension="))) << qPrintable(arguments.join(' '));
    EXPECT_EQ(verdict, BrowserParent::Verdict::browser) << qPrintable(arguments.join(' '));
}
