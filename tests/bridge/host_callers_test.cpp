// Who may speak for a browser, with real processes and the bridge's own caller check: qv started
// as a native-messaging host by a browser reaches the browser families; the same qv under a
// program that is not a browser, or started by a shell, loses the browser's name and is refused.
// Then one real browser: Debian's chromium with a throw-away profile and a small test extension
// asks "peek" through qv.
#include "BridgeFixture.h"

#include "bridge/commands/BrowserFamilies.h"
#include "bridge/commands/BrowserManifests.h"
#include "platform/peers/PeerProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

using namespace bridgetest;

namespace {

QString built(const QString& name)
{
    return QFileInfo(qEnvironmentVariable("RARIV_BUILD") + QLatin1Char('/') + name).canonicalFilePath();
}

QString source(const QString& path)
{
    return qEnvironmentVariable("RARIV_SOURCE") + QLatin1Char('/') + path;
}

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
        hooks.now = [this] { return clock; };
        hooks.unlocksWithTouch = [] { return false; };
        hooks.unlocking = [] { return false; };
        hooks.unlockHere = [] { };
        hooks.settings = [this]() -> SettingsStore& { return *settings; };
        BrowserFamilies::install(hooks);

        // The bridge's own check, with the qv of this build as our helper and the browsers the
        // case admits; each caller it identifies is kept with its parent's program.
        BridgeCallers::Context context = BridgeCallers::live();
        context.helper = built(QStringLiteral("qv"));
        const auto isSystemBrowser = context.isBrowser;
        context.isBrowser = [this, isSystemBrowser](const PeerProcess& process) {
            return admitted.contains(process.exe) || (systemBrowsers && isSystemBrowser(process));
        };
        callers = context;
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUENOR_RARIV_SOCKET"), socket);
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

    QStringList admitted;
    bool systemBrowsers = false;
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

TEST_F(HostCallers, OnlyQvUnderABrowserSpeaksForIt)
{
    const QString standIn = built(QStringLiteral("tests/standin-browser"));
    ASSERT_FALSE(standIn.isEmpty()) << "the stand-in browser is not built";
    const QString qv = built(QStringLiteral("qv"));

    // Started by a browser: the families answer, with titles and user names only.
    admitted = {standIn};
    const Json answer = Json::parse(run(standIn, {qv, QString::fromUtf8(peekMessage)}).toStdString(), nullptr, false);
    EXPECT_EQ(answer, peekAnswer) << answer.dump();

    // The same program when it is not a browser: the name qv gives is dropped.
    admitted.clear();
    const Json refused = Json::parse(run(standIn, {qv, QString::fromUtf8(peekMessage)}).toStdString(), nullptr, false);
    EXPECT_EQ(text(refused, "error"), "Not allowed.") << refused.dump();

    // qv as a host under a shell that no browser started.
    admitted = {standIn};
    const QByteArray shellOut = run(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("\"$0\" chrome-extension://abcdefghijklmnopabcdefghijklmnop/; exit $?"), qv},
        framed(peekMessage));
    EXPECT_EQ(text(unframed(shellOut), "error"), "Not allowed.") << shellOut.constData();
}

// The real thing: chromium starts qv from the host manifest in its profile, and the extension's
// "peek" comes back with the vault's logins for the site.
TEST_F(HostCallers, ChromiumReachesTheBridgeThroughQv)
{
    const QString chromium = QStringLiteral("/usr/bin/chromium");
    if (!QFileInfo::exists(chromium)) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "chromium is missing; scripts/setup installs it";
        GTEST_SKIP() << "chromium is not installed (apt-get install chromium): the real-browser check did not run";
    }
    systemBrowsers = true;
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
    std::vector<std::pair<QString, QString>> seen;
    const BridgeCallers::Context context = *callers;
    callers.reset();
    const auto identifyAndNote = [&](const PeerCredentials& peer) {
        const auto process = PeerProcesses::read(peer.pid);
        const auto parent = process ? PeerProcesses::read(process->parent) : std::nullopt;
        seen.emplace_back(process ? process->exe : QString(), parent ? parent->exe : QString());
        return BridgeCallers::identify(peer, context);
    };
    identifyHook = identifyAndNote;

    QProcess browser;
    browser.setProcessEnvironment(environment);
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(chromium,
        {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
            QStringLiteral("--user-data-dir=") + profile,
            QStringLiteral("--disable-features=DisableLoadExtensionCommandLineSwitch"),
            QStringLiteral("--load-extension=") + extension, QStringLiteral("about:blank")});
    ASSERT_TRUE(browser.waitForStarted(20000));
    const bool answered = waitFor([&] { return reported.contains("\r\n\r\n") && reported.endsWith("}"); }, 60000);
    browser.terminate();
    if (!browser.waitForFinished(10000))
        browser.kill();
    browser.waitForFinished(5000);
    ASSERT_TRUE(answered) << "the extension never reported; chromium said:\n" << browser.readAll().right(3000).constData();

    const Json answer = Json::parse(reported.mid(reported.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
    EXPECT_EQ(answer, peekAnswer) << answer.dump();
    ASSERT_FALSE(seen.empty());
    for (const auto& [program, parent] : seen)
        std::printf("bridge caller: %s, started by %s\n", qPrintable(program), qPrintable(parent));
    EXPECT_EQ(seen.front().first, built(QStringLiteral("qv")));
    EXPECT_EQ(seen.front().second, QStringLiteral("/usr/lib/chromium/chromium"));
}
