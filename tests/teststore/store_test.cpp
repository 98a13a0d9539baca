#include "support/TestStore.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using test::TestStore;

TEST(TestStore, RefusesWhatIsNotARequest)
{
    TestStore store;
    struct Case {
        const char* name;
        QString path;
        QByteArray body;
        QByteArray token;
        int status;
        QString error; // empty: only the status is checked
    };
    const std::vector<Case> cases = {
        {"unknown operation", "/api/vault/nothing-here", "{}", {}, 404, "No such operation."},
        {"body not JSON", "/api/vault/me", "not json", {}, 400, {}},
        {"body an array", "/api/vault/me", "[1,2]", {}, 400, {}},
        {"missing token", "/api/vault/me", "{}", {}, 401, "Please sign in again."},
        {"unknown token", "/api/vault/me", "{}", QByteArray(64, 'a'), 401, "Please sign in again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = store.post(c.path, c.body, c.token);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_TRUE(answer.json().contains(QStringLiteral("error"))) << answer.body.constData();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(answer.json().value(QStringLiteral("error")).toString(), c.error);
        }
    }
}

TEST(TestStore, RefusesDeepNestingBeforeParsing)
{
    TestStore store;
    const auto nested = [](int depth) {
        return "{\"x\":" + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + "}";
    };
    // Sixty-four levels are an ordinary body (the operation then wants its token); a million
    // are refused at once, and brackets inside a text do not count.
    EXPECT_EQ(store.post(QStringLiteral("/api/vault/me"), nested(64)).status, 401);
    EXPECT_EQ(store.post(QStringLiteral("/api/vault/me"), nested(65)).status, 400);
    EXPECT_EQ(store.post(QStringLiteral("/api/vault/me"), nested(1000000)).status, 400);
    EXPECT_EQ(store.post(QStringLiteral("/api/vault/me"), "{\"x\":\"" + QByteArray(100, '[') + "\"}").status, 401);
    EXPECT_EQ(store.post(QStringLiteral("/api/vault/me"), "{\"x\":\"\\\"" + QByteArray(100, '[') + "\"}").status, 401);
}

TEST(TestStore, RefusesBodiesOver16MiB)
{
    TestStore store;
    const QByteArray big = "{\"x\":\"" + QByteArray(16 * 1024 * 1024 + 10, 'x') + "\"}";
    EXPECT_EQ(store.post(QStringLiteral("/api/vault/me"), big).status, 413);
}

TEST(TestStore, TestRoutesOnlyWhenAsked)
{
    TestStore with(true);
    EXPECT_EQ(with.get(QStringLiteral("/test/ping")).status, 200);
    TestStore without(false);
    EXPECT_EQ(without.get(QStringLiteral("/test/ping")).status, 404);
}

namespace {

// Sends raw bytes on a new connection and returns everything the store sends back before it
// closes the connection (or the wait runs out).
QByteArray exchange(const TestStore& store, const QByteArray& bytes)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(store.port()));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(15000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

} // namespace

// What a hostile client sends before any route sees it: endless header lines, a body without a
// length, a length far past the limit on a route that is not an operation. Each is refused
// without the store reading it all, and the store answers the next client as before.
TEST(TestStore, HoldsItsGroundAgainstHostileRequests)
{
    TestStore store;
    QByteArray endless = "GET /test/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; endless.size() < 256 * 1024; ++i)
        endless += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(100, 'f') + "\r\n";
    endless += "\r\n";
    EXPECT_FALSE(exchange(store, endless).startsWith("HTTP/1.1 200"));

    const QByteArray chunked = exchange(store,
        "POST /api/vault/me HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
        "2\r\n{}\r\n0\r\n\r\n");
    EXPECT_TRUE(chunked.startsWith("HTTP/1.1 411")) << chunked.constData();

    const QByteArray unrouted = exchange(store,
        "POST /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 268435456\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(unrouted.startsWith("HTTP/1.1 413")) << unrouted.constData();

    EXPECT_EQ(store.get(QStringLiteral("/test/ping")).status, 200);
}

// Text that is not UTF-8 never gets in: it would break every later answer that holds it.
TEST(TestStore, RefusesTextThatIsNotUtf8)
{
    TestStore store;
    for (const QByteArray& email : {QByteArray("ada\xff@example.org"), QByteArray("ada\xc0\xaf@example.org"),
             QByteArray("ada\xed\xa0\x80@example.org")}) {
        const auto answer = store.post(QStringLiteral("/api/vault/salt"), "{\"email\":\"" + email + "\"}");
        EXPECT_EQ(answer.status, 400) << answer.body.constData();
        EXPECT_FALSE(answer.body.contains("what")) << answer.body.constData();
    }
    EXPECT_EQ(store.post(QStringLiteral("/api/vault/salt"), "{\"email\":\"\xd8\xa3@example.org\"}").status, 200);
}

// The store's own files are the owner's, and what a cut-off upload leaves behind is gone at the
// next start, while the files that items name stay.
TEST(TestStore, KeepsItsFilesPrivateAndTidy)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("store.sqlite"));
    const auto start = [&](QProcess& process) {
        process.start(TestStore::executable(), {QStringLiteral("--db"), db});
        EXPECT_TRUE(process.waitForStarted(10000));
        while (!process.canReadLine() && process.waitForReadyRead(10000)) { }
        EXPECT_TRUE(process.readLine().startsWith("listening "));
    };
    const auto stop = [](QProcess& process) {
        process.terminate();
        process.waitForFinished(5000);
    };
    {
        QProcess first;
        start(first);
        stop(first);
    }
    QDir blobs(dir.filePath(QStringLiteral("blobs")));
    ASSERT_TRUE(blobs.exists());
    EXPECT_EQ(QFileInfo(db).permissions() & 0x0777, QFileDevice::Permissions(0x0600));
    EXPECT_EQ(QFileInfo(blobs.path()).permissions() & 0x0777, QFileDevice::Permissions(0x0700));

    for (const QString& name : {QStringLiteral("0123456789abcdef0123456789abcdef.1a2b3c4d5e6f7a8b.part"),
             QStringLiteral("fedcba9876543210fedcba9876543210")}) {
        QFile left(blobs.filePath(name));
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("left behind");
    }
    QProcess second;
    start(second);
    EXPECT_TRUE(blobs.entryList(QDir::Files).isEmpty()) << qPrintable(blobs.entryList(QDir::Files).join(' '));
    stop(second);
}

// A keep-alive client that goes by the terms each answer names (how long an idle connection stays
// open, how many requests it serves) is never met by a connection closed under its request.
TEST(TestStore, KeepsTheKeepAliveTermsItNames)
{
    TestStore store;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(store.port()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    const QByteArray ping = "GET /test/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // One whole answer: its head, then the body its length names.
    const auto answer = [&] {
        QByteArray got;
        while (!got.contains("\r\n\r\n") && socket.waitForReadyRead(10000))
            got += socket.readAll();
        const QByteArray head = got.left(got.indexOf("\r\n\r\n"));
        const QByteArray length = head.mid(head.indexOf("Content-Length: ") + 16).split('\r').first();
        while (got.size() < head.size() + 4 + length.toInt() && socket.waitForReadyRead(10000))
            got += socket.readAll();
        return head;
    };
    socket.write(ping);
    const QByteArray head = answer();
    ASSERT_TRUE(head.startsWith("HTTP/1.1 200")) << head.constData();
    const int at = head.indexOf("Keep-Alive: timeout=");
    ASSERT_GE(at, 0) << head.constData();
    const QList<QByteArray> terms = head.mid(at + 20).split('\r').first().split(',');
    const int seconds = terms.first().toInt();
    const int max = terms.value(1).trimmed().mid(4).toInt();
    EXPECT_GE(seconds, 1);
    EXPECT_GE(max, 2);

    // Idle for just under the named time: the next request is answered on the same connection.
    QThread::msleep(quint64(seconds) * 1000 - 100);
    ASSERT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    socket.write(ping);
    EXPECT_TRUE(answer().startsWith("HTTP/1.1 200"));
    // Every request up to the named count is answered, the last with "Connection: close".
    QByteArray last;
    for (int i = 2; i < max; ++i) {
        socket.write(ping);
        last = answer();
        ASSERT_TRUE(last.startsWith("HTTP/1.1 200")) << i;
    }
    EXPECT_TRUE(last.contains("Connection: close")) << last.constData();
}
