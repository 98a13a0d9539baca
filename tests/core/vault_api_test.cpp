#include "core/VaultError.h"
#include "core/account/VaultAPI.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/LocalServer.h"
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <future>
#include <thread>

namespace {

using Json = nlohmann::ordered_json;

// A small local HTTP server that plays the account server's odd answers.
struct FakeServer : test::LocalServer {
    std::string lastBody;
    std::string lastAuthorization;
    bool lastHadAuthorization = false;
};

VaultError callError(VaultAPI& api, const QString& name)
{
    try {
        test::runTask(api.call(name));
    } catch (const VaultError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return VaultError::damaged();
}

// `text` packed as a server packs an answer.
std::string gzipped(const std::string& text)
{
    std::string packed;
    httplib::detail::gzip_compressor().compress(text.data(), text.size(), true, [&](const char* data, size_t size) {
        packed.append(data, size);
        return true;
    });
    return packed;
}

} // namespace

TEST(VaultAPI, StatusRules)
{
    FakeServer server;
    struct Case {
        const char* op;
        int status;
        const char* body;
    };
    const Case answers[] = {
        {"empty", 200, ""},
        {"notjson", 200, "<html>"},
        {"list", 200, "[1,2]"},
        {"busy", 503, R"({"error":"ignored"})"},
        {"gone", 404, "{}"},
        {"missing", 404, R"({"error":"No such item."})"},
        {"odd", 500, R"({"error":42})"},
        {"teapot", 418, R"({"error":"Nope."})"},
    };
    for (const Case& c : answers) {
        server.http().Post(std::string("/api/vault/") + c.op, [c](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            res.set_content(c.body, "application/json");
        });
    }
    VaultAPI api(server.url(), QStringLiteral("vault"));
    for (const char* op : {"empty", "notjson", "list"})
        EXPECT_EQ(test::runTask(api.call(QString::fromLatin1(op))), Json::object()) << op;

    const QString notAnswering = QStringLiteral("Quenor Rariv isn't answering right now. Try again in a moment.");
    EXPECT_EQ(callError(api, QStringLiteral("busy")), VaultError::server(503, notAnswering));
    EXPECT_EQ(callError(api, QStringLiteral("gone")), VaultError::server(404, notAnswering));
    EXPECT_EQ(callError(api, QStringLiteral("missing")), VaultError::server(404, QStringLiteral("No such item.")));
    EXPECT_EQ(callError(api, QStringLiteral("odd")),
        VaultError::server(500, QStringLiteral("Something went wrong. Try again.")));
    EXPECT_EQ(callError(api, QStringLiteral("teapot")), VaultError::server(418, QStringLiteral("Nope.")));
}

TEST(VaultAPI, BodyAndHeaders)
{
    FakeServer server;
    server.http().Post("/api/vault/echo", [&server](const httplib::Request& req, httplib::Response& res) {
        server.lastBody = req.body;
        server.lastHadAuthorization = req.has_header("Authorization");
        server.lastAuthorization = req.get_header_value("Authorization");
        res.set_content(R"({"ok":true})", "application/json");
    });
    VaultAPI api(server.url(), QStringLiteral("pellan"));
    Json body = {{"app", "other"}, {"x", 1}, {"from", "me"}};
    EXPECT_EQ(test::runTask(api.call(QStringLiteral("echo"), body)), Json({{"ok", true}}));
    EXPECT_EQ(server.lastBody, R"({"x":1,"app":"vault","from":"pellan"})");
    EXPECT_FALSE(server.lastHadAuthorization);

    api.setToken(QStringLiteral("abc"));
    test::runTask(api.call(QStringLiteral("echo")));
    EXPECT_EQ(server.lastAuthorization, "Bearer abc");
    api.setToken(std::nullopt);
    test::runTask(api.call(QStringLiteral("echo")));
    EXPECT_FALSE(server.lastHadAuthorization);
}

TEST(VaultAPI, PackedAnswers)
{
    // A listing larger than the pieces it arrives in and than the windows it is unpacked in.
    Json listing = {{"items", Json::array()}};
    for (int i = 0; i < 3000; ++i)
        listing["items"].push_back({{"id", std::to_string(i)}, {"data", std::string(40, char('a' + i % 26))}});
    const std::string text = listing.dump();
    const std::string packed = gzipped(text);
    FakeServer server;
    std::string asked;
    // Served as octet streams, so the HTTP library leaves the bodies as they are given.
    const auto answer = [&](const char* op, int status, const char* encoding, std::string body) {
        server.http().Post(std::string("/api/vault/") + op,
            [&asked, status, encoding, body](const httplib::Request& req, httplib::Response& res) {
                asked = req.get_header_value("Accept-Encoding");
                res.status = status;
                if (*encoding)
                    res.set_header("Content-Encoding", encoding);
                res.set_content(body, "application/octet-stream");
            });
    };
    answer("packed", 200, "gzip", packed);
    answer("plain", 200, "", text);
    answer("odd", 200, "br", text);
    answer("broken", 200, "gzip", packed.substr(0, packed.size() - 4));
    answer("refused", 418, "gzip", gzipped(R"({"error":"Nope."})"));

    VaultAPI api(server.url(), QStringLiteral("vault"));
    for (const char* op : {"packed", "plain"}) {
        EXPECT_EQ(test::runTask(api.call(QString::fromLatin1(op))), listing) << op;
        EXPECT_EQ(test::runTask(api.callForBody(QString::fromLatin1(op))).parsed(), listing) << op;
    }
    // A server on this computer is asked for the text as it stands; one that packs it anyway is
    // still read.
    EXPECT_EQ(asked, "identity");
    // What cannot be unpacked is no JSON object, which stands for an empty one.
    for (const char* op : {"odd", "broken"}) {
        EXPECT_EQ(test::runTask(api.call(QString::fromLatin1(op))), Json::object()) << op;
        EXPECT_TRUE(test::runTask(api.callForBody(QString::fromLatin1(op))).parsed().is_discarded()) << op;
    }
    EXPECT_EQ(callError(api, QStringLiteral("refused")), VaultError::server(418, QStringLiteral("Nope.")));
}

TEST(VaultAPI, OnlyServersElsewhereAreAskedToPack)
{
    // Those asked for gzip: everything that does not name this computer.
    const struct {
        const char* url;
        bool here;
    } cases[] = {
        {"http://localhost:8080", true},
        {"http://127.0.0.1:9", true},
        {"http://127.3.4.5", true},
        {"http://[::1]:443", true},
        {"https://vault.quenor.com", false},
        {"https://localhost.example.org", false},
        {"http://10.0.0.7", false},
        {"http://[2001:db8::1]", false},
        {"http://0.0.0.0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultAPI::onThisComputer(QUrl(QString::fromLatin1(c.url))), c.here) << c.url;
}

TEST(VaultAPI, ArrivingBodyIsHandedOverBeforeItsEnd)
{
    Json listing = {{"items", Json::array()}};
    for (int i = 0; i < 3000; ++i)
        listing["items"].push_back({{"id", std::to_string(i)}, {"data", std::string(40, char('a' + i % 26))}});
    const std::string packed = gzipped(listing.dump());
    const size_t half = packed.size() / 2;
    FakeServer server;
    // The first half goes at once; the rest only once the test lets it, or never.
    std::promise<bool> goOn;
    std::shared_future<bool> letGo = goOn.get_future().share();
    const auto serve = [&](const char* op, int status, bool finish) {
        server.http().Post(std::string("/api/vault/") + op,
            [&, status, finish](const httplib::Request&, httplib::Response& res) {
                res.status = status;
                res.set_header("Content-Encoding", "gzip");
                res.set_chunked_content_provider(
                    "application/octet-stream", [&, finish](size_t offset, httplib::DataSink& sink) {
                        if (offset == 0)
                            return sink.write(packed.data(), half);
                        if (!finish || letGo.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
                            return false; // the connection breaks off
                        sink.write(packed.data() + half, packed.size() - half);
                        sink.done();
                        return true;
                    });
            });
    };
    serve("held", 200, true);
    serve("cut", 200, false);
    serve("refused", 418, true);
    VaultAPI api(server.url(), QStringLiteral("vault"));
    // Parsed on the thread pool as the session's listing is, by a plain function (not a coroutine
    // taking the body by value: g++ 12 can release such a parameter twice), while the main thread's
    // event loop delivers the pieces.
    const auto parsedOffThread = [](VaultAPI::Body body) {
        QFuture<std::optional<Json>> parsing = QtConcurrent::run(
            [body = std::move(body)]() mutable { return std::move(body).parsedIfWhole(); });
        while (!parsing.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return parsing.takeResult();
    };

    VaultAPI::Body held = test::runTask(api.callForArrivingBody(QStringLiteral("held")));
    goOn.set_value(true); // only now does the rest of the answer leave
    const std::optional<Json> whole = parsedOffThread(std::move(held));
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, listing);

    // An answer that breaks off is no answer, even where what came would have read as far as it
    // went: the network layer says it stopped short, or (when Qt takes the peer's close for the
    // end of a chunked answer) it does not unpack to its end.
    VaultAPI::Body cut = test::runTask(api.callForArrivingBody(QStringLiteral("cut")));
    const std::optional<Json> cutRead = parsedOffThread(std::move(cut));
    EXPECT_TRUE(!cutRead || cutRead->is_discarded());
    // One that is not a success fails as call() fails, once it is whole.
    try {
        test::runTask(api.callForArrivingBody(QStringLiteral("refused")));
        ADD_FAILURE() << "no error";
    } catch (const VaultError& e) {
        EXPECT_EQ(e, VaultError::server(418, QStringLiteral("Something went wrong. Try again.")));
    }
}

TEST(VaultAPI, UnreachableServer)
{
    // A port nothing listens on: the failure names the transport error.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();
    VaultAPI api(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QStringLiteral("vault"));
    const VaultError e = callError(api, QStringLiteral("login"));
    EXPECT_EQ(e.kind(), VaultError::Case::unreachable);
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("Quenor Rariv can't be reached (NetworkError ")))
        << e.description().toStdString();
}

TEST(VaultAPI, UploadAndDownload)
{
    FakeServer server;
    std::string stored;
    std::string method;
    bool hadHeader = false;
    std::string target;
    auto put = [&](const httplib::Request& req, httplib::Response& res) {
        stored = req.body;
        method = req.method;
        target = req.target;
        hadHeader = req.has_header("X-Sig");
        res.status = req.has_header("X-Fail") ? 204 : 200;
    };
    server.http().Put("/blob", put);
    server.http().Post("/blob", put);
    server.http().Get("/blob",
        [&](const httplib::Request&, httplib::Response& res) { res.set_content(stored, "application/octet-stream"); });
    server.http().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("up"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray bytes(300000, '\x5a');
    f.write(bytes);
    f.close();

    VaultAPI api(server.url(), QStringLiteral("vault"), QStringLiteral("secret-token"));
    const std::string blob = server.url().toString().toStdString() + "/blob";
    test::runTask(api.upload(source, Json {{"url", blob}}));
    EXPECT_EQ(method, "PUT");
    EXPECT_EQ(stored.size(), size_t(bytes.size()));

    test::runTask(api.upload(source, Json {{"url", blob}, {"method", "POST"}, {"headers", {{"X-Sig", "1"}}}}));
    EXPECT_EQ(method, "POST");
    EXPECT_TRUE(hadHeader);
    test::runTask(api.upload(source, Json {{"url", blob}, {"headers", {{"X-Sig", "1"}, {"n", 2}}}}));
    EXPECT_FALSE(hadHeader); // one value that is not text: no headers at all
    // A signed address reaches the server byte for byte: nothing decoded or encoded on the way.
    test::runTask(api.upload(source, Json {{"url", blob + "?sig=a%2Bb+c%2F"}}));
    EXPECT_EQ(target, "/blob?sig=a%2Bb+c%2F");

    const auto failure = [&](auto task) {
        try {
            test::runTask(std::move(task));
        } catch (const VaultError& e) {
            return e;
        }
        return VaultError::damaged();
    };
    EXPECT_EQ(failure(api.upload(source, Json {{"url", blob}, {"headers", {{"X-Fail", "1"}}}})),
        VaultError::server(0, QStringLiteral("The upload didn't finish. Try again.")));
    // Storage addresses that would leave the machine in the clear are refused before anything is sent.
    for (const char* bad : {"http://192.0.2.1/blob", "ftp://127.0.0.1/x", "not a url"})
        EXPECT_EQ(
            failure(api.upload(source, Json {{"url", bad}})), VaultError::server(0, QStringLiteral("Bad answer.")))
            << bad;
    EXPECT_EQ(failure(api.upload(source, Json {{"url", 5}})), VaultError::server(0, QStringLiteral("Bad answer.")));

    const QString first = test::runTask(api.download(QString::fromStdString(blob)));
    const QString second = test::runTask(api.download(QString::fromStdString(blob)));
    EXPECT_NE(first, second);
    QFile got(first);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), bytes);
    EXPECT_EQ(QFileInfo(first).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    QFile::remove(first);
    QFile::remove(second);
    EXPECT_EQ(failure(api.download(server.url().toString() + QStringLiteral("/missing"))),
        VaultError::server(0, QStringLiteral("The download didn't finish. Try again.")));
}
