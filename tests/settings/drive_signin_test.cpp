// The browser side of a drive sign-in: what the loopback listener answers, and whole sign-ins
// against the test store's fake provider with the test playing the browser.
#include "platform/WaitFor.h"
#include "support/English.h"
#include "support/RunTask.h"
#include "support/TestStore.h"

#include "text/VaultL.h"
#include "settings/drives/DriveCodeListener.h"
#include "settings/SettingsPages.h"
#include "settings/drives/DriveSignIns.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Binding to port 0 makes the system pick an unused port. The probe closes as the function
// returns, which lets the code under test bind the same number.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One raw request to the listener; the reply as it came, once the listener closed the connection.
class Browser {
public:
    // Connects and sends before returning. The connection can complete while the listener's own
    // code is idle, because the system accepts it into the listening socket's queue. The request
    // is sent only if that worked, and the flush hands it over at once, so a test can go straight
    // on to wait for the effect.
    Browser(quint16 port, const QByteArray& request, const QHostAddress& to = QHostAddress::LocalHost)
    {
        m_socket.connectToHost(to, port);
        m_connected = m_socket.waitForConnected(3000);
        if (m_connected) {
            m_socket.write(request);
            m_socket.flush();
        }
    }
    bool connected() const { return m_connected; }
    // Waits for the whole reply (the listener closes after it); empty if none came within `ms`.
    QByteArray reply(int ms = 5000)
    {
        // The listener closes the connection after its reply, so the unconnected state marks the
        // end and no Content-Length has to be parsed here.
        test::waitFor([&] {
            m_got += m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        }, ms);
        // Takes whatever is still buffered when the wait ends, whether by the close or by the
        // timeout.
        m_got += m_socket.readAll();
        return m_got;
    }
    // Never waits: it sees only bytes the socket has already received, so let events run before
    // calling it. What it reads stays in m_got, and a later reply() still returns the whole
    // answer.
    bool answered()
    {
        m_got += m_socket.readAll();
        return !m_got.isEmpty();
    }

private:
    QTcpSocket m_socket;
    bool m_connected = false;
    QByteArray m_got;
};

QByteArray get(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

// The 4 skips the blank line that ends the headers. Without one, indexOf gives -1 and the cut
// starts at byte 3, so an empty reply yields an empty body and the page checks fail as they
// should.
QByteArray body(const QByteArray& reply)
{
    return reply.mid(reply.indexOf("\r\n\r\n") + 4);
}

// The two fields together tell three outcomes apart: no calls means still waiting, a call without
// a code means the attempt failed or was stopped, and a call with a code means the browser brought
// one back.
struct Ended {
    int calls = 0;
    std::optional<QString> code;
};

// The listener expects the state "s7ate", which the requests below match or miss on purpose. The
// callback writes through a reference, so declare the Ended before the listener; it is then
// destroyed after it.
std::unique_ptr<DriveCodeListener> listener(quint16 port, Ended& ended)
{
    return std::make_unique<DriveCodeListener>(port, QStringLiteral("s7ate"), DriveProvider::dropbox,
        [&ended](std::optional<QString> code) {
            ++ended.calls;
            ended.code = code;
        });
}

using DriveListener = test::English;

} // namespace

// Feeds raw bytes to the static parser, with no socket or port involved, so every odd request can
// be tried directly.
TEST_F(DriveListener, ReadsTheRequestLineAlone)
{
    using Kind = DriveCodeListener::Answer::Kind;
    struct Case {
        QByteArray request;
        Kind kind;
        std::optional<QString> code;
    };
    // The rules behind the rows: path and state match case for case; of repeated parameters the
    // first counts, so "state=other&state=s7ate" fails; values are percent-decoded, so "4/0A%2Bb"
    // becomes "4/0A+b". "code=" is an empty code, while a bare "code" is none. Bytes that are not
    // UTF-8 give notFound, but doubled spaces and a missing line end are accepted.
    const Case cases[] = {
        {get("/callback?state=s7ate&code=4/0A%2Bb"), Kind::code, QStringLiteral("4/0A+b")},
        {get("/callback?code=c&state=s7ate&state=other"), Kind::code, QStringLiteral("c")},
        {get("/callback?state=other&state=s7ate&code=c"), Kind::failed, std::nullopt},
        {get("/callback?state=s7ate&code=first&code=second"), Kind::code, QStringLiteral("first")},
        {get("/callback?state=s7ate&code="), Kind::code, QString()},
        {get("/callback?state=s7ate&code"), Kind::failed, std::nullopt},
        {get("/callback?state=s7ate"), Kind::failed, std::nullopt},
        {get("/callback?code=c"), Kind::failed, std::nullopt},
        {get("/callback?state&code=c"), Kind::failed, std::nullopt},
        {get("/callback?state=S7ATE&code=c"), Kind::failed, std::nullopt},
        {get("/callback?error=access_denied&state=s7ate"), Kind::failed, std::nullopt},
        {get("/callback"), Kind::failed, std::nullopt},
        {get("/favicon.ico"), Kind::notFound, std::nullopt},
        {get("/callback/x?state=s7ate&code=c"), Kind::notFound, std::nullopt},
        {get("/Callback?state=s7ate&code=c"), Kind::notFound, std::nullopt},
        {"GET\r\n\r\n", Kind::notFound, std::nullopt},
        {"", Kind::notFound, std::nullopt},
        {"GET /callback?state=s7ate&code=\xff\xfe HTTP/1.1\r\n", Kind::notFound, std::nullopt},
        {"GET  /callback?state=s7ate&code=c  HTTP/1.1", Kind::code, QStringLiteral("c")},
    };
    for (const Case& c : cases) {
        const DriveCodeListener::Answer got = DriveCodeListener::read(c.request, QStringLiteral("s7ate"));
        // The request is printed on a mismatch because the loop would otherwise not show which row
        // failed.
        EXPECT_EQ(got.kind, c.kind) << c.request.toStdString();
        EXPECT_EQ(got.code, c.code) << c.request.toStdString();
    }
}

TEST_F(DriveListener, PagesCountTheirBytes)
{
    const QByteArray success = DriveCodeListener::page(true, DriveProvider::microsoft);
    EXPECT_TRUE(success.contains("<body style=") && success.contains("Signed in to OneDrive, read-only."));
    // With false as the first argument the page passed in is dropped: the reply ends right after
    // its headers and declares a length of 0.
    EXPECT_TRUE(DriveCodeListener::reply(false, success).endsWith("Content-Length: 0\r\nConnection: close\r\n\r\n"));

    VaultL::setArabicForTesting(true);
    const QByteArray arabic = DriveCodeListener::page(false, DriveProvider::microsoft);
    EXPECT_TRUE(arabic.contains("<body dir=rtl style="));
    const QByteArray reply = DriveCodeListener::reply(true, arabic);
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"));
    EXPECT_TRUE(reply.contains("Content-Length: " + QByteArray::number(arabic.size()) + "\r\n"));
    // Guards the length check above. Arabic letters take more than one byte in UTF-8, so bytes
    // outnumber characters here, and a Content-Length counted in characters would not match.
    EXPECT_GT(arabic.size(), QString::fromUtf8(arabic).size());
    EXPECT_EQ(body(reply), arabic);
}

TEST_F(DriveListener, OtherPathsWaitAndTheFirstCallbackEndsIt)
{
    const quint16 port = freePort();
    Ended ended;
    auto listening = listener(port, ended);
    ASSERT_TRUE(listening->start());

    // Browsers ask for an icon on their own. That request gets its 404 but must not use up the
    // attempt, hence no call yet.
    Browser icon(port, get("/favicon.ico"));
    const QByteArray notFound = icon.reply();
    EXPECT_TRUE(notFound.startsWith("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_TRUE(notFound.endsWith("Content-Length: 0\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(ended.calls, 0);

    Browser wrong(port, get("/callback?state=guess&code=c"), QHostAddress::LocalHostIPv6);
    if (!wrong.connected())
        GTEST_SKIP() << "no IPv6 loopback here";
    EXPECT_TRUE(body(wrong.reply()).contains("That sign-in didn't go through."));
    EXPECT_EQ(ended.calls, 1);
    EXPECT_EQ(ended.code, std::nullopt);

    // Within the last two seconds the right code no longer counts.
    Browser late(port, get("/callback?state=s7ate&code=c"));
    EXPECT_TRUE(body(late.reply()).contains("That sign-in didn't go through."));
    EXPECT_EQ(ended.calls, 1);
    // The listener stays up for two seconds after the end to answer stragglers; 4000 ms leaves
    // room for that to run out.
    EXPECT_TRUE(test::waitFor([&] { return !listening->isListening(); }, 4000));
}

// The code is reported first and the browser answered later, because the page has to tell how the
// sign-in really ended.
TEST_F(DriveListener, HoldsTheBrowserUntilTheSignInIsKept)
{
    const quint16 port = freePort();
    Ended ended;
    auto listening = listener(port, ended);
    ASSERT_TRUE(listening->start());

    Browser first(port, get("/callback?state=s7ate&code=the-code"));
    ASSERT_TRUE(test::waitFor([&] { return ended.calls == 1; }));
    EXPECT_EQ(ended.code, QStringLiteral("the-code"));
    // A reload of the same address while the first request is held: it is held as well and must
    // not report the code a second time.
    Browser again(port, get("/callback?state=s7ate&code=the-code"));
    // The condition is never true, so this simply lets 200 ms pass, time in which a reply sent too
    // early would show up.
    test::waitFor([] { return false; }, 200);
    EXPECT_FALSE(first.answered());
    EXPECT_FALSE(again.answered());

    // One call answers both held connections with the failure page, and the callback does not run
    // again.
    listening->conclude(false);
    EXPECT_TRUE(body(first.reply()).contains("That sign-in didn't go through."));
    EXPECT_TRUE(body(again.reply()).contains("That sign-in didn't go through."));
    EXPECT_EQ(ended.calls, 1);
}

TEST_F(DriveListener, ListensOnLoopbackOnlyAndAStopFreesThePort)
{
    const quint16 port = freePort();
    Ended ended;
    auto first = listener(port, ended);
    ASSERT_TRUE(first->start());
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        // Only IPv4 addresses of real interfaces are tried. On a computer with none the loop
        // checks nothing, and the isLoopback checks below still run.
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        Browser outside(port, get("/callback?state=s7ate&code=c"), address);
        EXPECT_FALSE(outside.connected()) << address.toString().toStdString();
    }
    EXPECT_FALSE(DriveCodeListener::isLoopback(QHostAddress("192.168.1.20")));
    // An IPv4 client reaching a dual-stack IPv6 socket appears in this mapped form, so it has to
    // count as loopback too.
    EXPECT_TRUE(DriveCodeListener::isLoopback(QHostAddress("::ffff:127.0.0.1")));
    EXPECT_TRUE(DriveCodeListener::isLoopback(QHostAddress("::1")));

    Ended secondEnded;
    auto second = listener(port, secondEnded);
    // The port is still held by the first listener, so start() reports false.
    EXPECT_FALSE(second->start());
    // Stopping a listener that is still waiting ends its attempt: the callback runs once, with no
    // code. The port is free right away, as the third listener shows.
    first->stop();
    EXPECT_EQ(ended.calls, 1);
    EXPECT_EQ(ended.code, std::nullopt);
    auto third = listener(port, secondEnded);
    EXPECT_TRUE(third->start());
}

namespace {

// Swaps the shared drives and the URL opener for test ones and puts them back afterwards. Sign-ins
// then talk to the test store, keep their results in memory and record addresses instead of
// opening a browser.
class DriveBrowserSignIn : public test::English {
protected:
    void SetUp() override
    {
        test::English::SetUp();
        port = freePort();
        DriveConfig config;
        // Each provider gets its own endpoints under /test/oauth/ and its raw value, such as
        // /test/oauth/dropbox/token, which lets a test script one provider's answers.
        for (DriveProvider provider : allCases<DriveProvider>()) {
            const QString base = server.url().toString() + "/test/oauth/" + rawValue(provider) + "/";
            config.apps[provider] = {"client-" + rawValue(provider), std::nullopt, QUrl(base + "authorize"),
                QUrl(base + "token"), QUrl(base + "identify")};
        }
        config.port = port;
        store = std::make_shared<MemoryDriveStore>();
        DriveSignIns::setShared(std::make_shared<VaultDrives>(config, store));
        browser = DriveSignIns::openUrl();
        // The replacement captures this fixture, so TearDown must restore the saved opener before
        // the fixture goes away.
        DriveSignIns::openUrl() = [this](const QUrl& url) { opened.append(url); };
    }
    void TearDown() override
    {
        DriveSignIns::setShared(nullptr);
        DriveSignIns::openUrl() = browser;
        test::English::TearDown();
    }

    std::function<void(const QUrl&)> browser;

    // The browser: the provider's page, which sends it on to the loopback redirect.
    QByteArray browse(const QUrl& url)
    {
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(url));
        // The listener that ends the redirect runs in this same process, so it has to be able to
        // work during this wait. The bytes returned are the page it finally sent.
        test::waitFor([&] { return reply->isFinished(); }, 20000);
        const QByteArray page = reply->readAll();
        reply->deleteLater();
        return page;
    }

    test::TestStore server;
    quint16 port = 0;
    std::shared_ptr<MemoryDriveStore> store;
    QList<QUrl> opened;
};

} // namespace

TEST_F(DriveBrowserSignIn, SignsInThroughTheBrowser)
{
    std::optional<DriveSignIns::Result> result;
    DriveSignIns::signIn(DriveProvider::microsoft, [&](DriveSignIns::Result r) { result = std::move(r); });
    // Checked without waiting: signIn has started its listener and handed out the address by the
    // time it returns.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(DriveSignIns::listening());
    const QByteArray page = browse(opened.first());
    ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(result->signIn) << DriveSignIns::shown(result->error).toStdString();
    EXPECT_EQ(result->signIn->label, QStringLiteral("ada@example.org"));
    EXPECT_EQ(store->loadAll(), QList<DriveSignIn>({*result->signIn}));
    EXPECT_EQ(DriveSignIns::listening(), nullptr);
    EXPECT_EQ(page, DriveCodeListener::page(true, DriveProvider::microsoft));
    std::cout << "stored: " << result->signIn->key().toStdString() << " as " << result->signIn->label.toStdString()
              << "\npage: " << page.toStdString() << std::endl;

    // The finished attempt's port is freed at once for the next one, not after its last moments.
    result.reset();
    DriveSignIns::signIn(DriveProvider::dropbox, [&](DriveSignIns::Result r) { result = std::move(r); });
    // A port that cannot be bound is reported before signIn returns, so no result yet means the
    // second attempt got the port.
    EXPECT_FALSE(result.has_value());
    ASSERT_EQ(opened.size(), 2);
    browse(opened.last());
    ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(result->signIn);
    EXPECT_EQ(store->loadAll().size(), 2);
}

TEST_F(DriveBrowserSignIn, AFailedExchangeShowsTheFailurePage)
{
    // Queued before the sign-in starts, so the code exchange meets this 400. Its error_description
    // is what appears in the message below.
    server.post("/test/oauth/dropbox/script",
        R"({"token":[{"status":400,"body":{"error":"invalid_grant","error_description":"The code expired"}}]})");
    std::optional<DriveSignIns::Result> result;
    DriveSignIns::signIn(DriveProvider::dropbox, [&](DriveSignIns::Result r) { result = std::move(r); });
    ASSERT_EQ(opened.size(), 1);
    const QByteArray page = browse(opened.first());
    ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(result->signIn);
    EXPECT_EQ(DriveSignIns::shown(result->error),
        QStringLiteral("Dropbox said no: The code expired. Sign in again from Quenor Rariv's Settings."));
    // The browser is told of the failure as well, although its redirect carried a good code: the
    // page follows the exchange, not the redirect.
    EXPECT_EQ(page, DriveCodeListener::page(false, DriveProvider::dropbox));
    EXPECT_TRUE(store->loadAll().isEmpty());
    std::cout << "page: " << page.toStdString() << std::endl;
}

TEST_F(DriveBrowserSignIn, ASecondSignInCancelsTheFirstAndTakesThePort)
{
    std::optional<DriveSignIns::Result> first;
    std::optional<DriveSignIns::Result> second;
    DriveSignIns::signIn(DriveProvider::dropbox, [&](DriveSignIns::Result r) { first = std::move(r); });
    // Kept for comparison alone; do not dereference it after the next signIn, which replaces the
    // listener.
    DriveCodeListener* firstListener = DriveSignIns::listening();
    DriveSignIns::signIn(DriveProvider::dropbox, [&](DriveSignIns::Result r) { second = std::move(r); });
    // No wait is needed, since starting the second attempt ends the first within the same call.
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(DriveSignIns::shown(first->error),
        QStringLiteral("Dropbox said no: sign-in was cancelled or took too long. Sign in again from Quenor Rariv's "
                       "Settings."));
    EXPECT_FALSE(second.has_value());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(DriveSignIns::listening(), firstListener);

    // The second attempt's own redirect finishes it.
    browse(opened.last());
    ASSERT_TRUE(test::waitFor([&] { return second.has_value(); }));
    EXPECT_TRUE(second->signIn);
}

TEST_F(DriveBrowserSignIn, APortInUseAndAProviderNotSetUp)
{
    QTcpServer other;
    // Occupies the configured port for the whole test, so the listener cannot start. The error
    // must arrive before signIn returns, and no browser page may open for a redirect nobody could
    // receive.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, port));
    std::optional<DriveSignIns::Result> result;
    DriveSignIns::signIn(DriveProvider::google, [&](DriveSignIns::Result r) { result = std::move(r); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(DriveSignIns::shown(result->error),
        QStringLiteral("Google Drive said no: another app is using the sign-in port. Close it and try again. Sign in "
                       "again from Quenor Rariv's Settings."));
    EXPECT_TRUE(opened.isEmpty());

    // A configuration built from empty values leaves Google Drive without an app, which gives a
    // different message from a refusal and again opens nothing.
    DriveSignIns::setShared(std::make_shared<VaultDrives>(DriveConfig::quenor({}, {}), store));
    result.reset();
    DriveSignIns::signIn(DriveProvider::google, [&](DriveSignIns::Result r) { result = std::move(r); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(DriveSignIns::shown(result->error), QStringLiteral("This copy of Quenor Rariv can't sign in to Google Drive yet."));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DriveBrowserSignIn, TheSettingsSignOutAndUndoKeepTheWholeSignIn)
{
    const SettingsPages::Seams before = SettingsPages::seams();
    DriveSignIns::install();
    // This copy still holds the installed functions after the shared seams are put back, so the
    // test calls them through it.
    const SettingsPages::Seams seams = SettingsPages::seams();
    // Later tests find the settings as they were, never the application's drive sign-ins.
    SettingsPages::seams() = before;
    const DriveSignIn kept = DriveSignIn::make(DriveProvider::dropbox, "ada@example.org", "dbid:ada", "refresh", 10);
    test::runTask(store->save(kept));
    ASSERT_EQ(seams.signIns("dropbox").size(), 1);
    EXPECT_EQ(seams.signIns("dropbox").first().key, kept.key());
    EXPECT_TRUE(seams.canSignIn("google"));
    // Providers are looked up by their exact raw value, so the capitalised name matches none.
    EXPECT_FALSE(seams.canSignIn("Dropbox"));

    const std::optional<SettingsPages::DriveSignIn> out = seams.signOut(kept.key());
    ASSERT_TRUE(out);
    EXPECT_TRUE(store->loadAll().isEmpty());
    // Signing out a key that is already gone returns nothing, so there is nothing to offer an undo
    // for.
    EXPECT_EQ(seams.signOut(kept.key()), std::nullopt);
    // The undo has only the key and label; the refresh token comes back with it.
    seams.putBack(*out);
    // The sign-in may reach the store only after putBack has returned, hence the wait before
    // comparing.
    ASSERT_TRUE(test::waitFor([&] { return !store->loadAll().isEmpty(); }));
    EXPECT_EQ(store->loadAll(), QList<DriveSignIn>({kept}));
}
