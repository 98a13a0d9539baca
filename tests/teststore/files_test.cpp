// Files: announced by "put", sent to a signed storage address, confirmed by "commit", fetched from
// the address "download" gives.
#include "StoreCalls.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTcpSocket>

using namespace test;

namespace {

// Members are built in the order they are declared: the store first, then the calls made on it,
// then the account signed up through those calls. The order must stay.
struct FileStore {
    TestStore store;
    StoreCalls calls {store};
    Account ada = calls.signUp(QStringLiteral("ada@example.org"));

    // Announces a file of `size` bytes and gives the upload address.
    QUrl announce(const QString& id, qint64 size, const QString& sha256 = {})
    {
        QJsonObject body {{"id", id}, {"space", "vault"}, {"data", "sealed record"}, {"key", "sealed key"},
            {"travel", false}, {"type", "file"}, {"size", size}};
        if (!sha256.isEmpty())
            body["sha256"] = sha256;
        const QJsonObject upload = calls.call("put", body, ada.token)["upload"].toObject();
        EXPECT_EQ(upload["method"].toString(), "PUT");
        return QUrl(upload["url"].toString());
    }

    QUrl downloadAddress(const QString& id)
    {
        return QUrl(calls.call("download", {{"id", id}}, ada.token)["url"].toString());
    }

    // Counts the files lying directly in the store's blobs folder, so a test sees what is on the
    // disk and not what the store says. A folder that is missing counts as 0.
    int blobFiles() const
    {
        return int(QDir(store.dataFolder() + QStringLiteral("/blobs")).entryList(QDir::Files).size());
    }
};

// Works on its own copy of the address. The old value is removed first, since adding alone would
// leave the key in the query twice. An empty value keeps the key but gives it nothing.
QUrl withQuery(QUrl url, const QString& key, const QString& value)
{
    QUrlQuery query(url);
    query.removeQueryItem(key);
    query.addQueryItem(key, value);
    url.setQuery(query);
    return url;
}

QString hexDigest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST(TestStoreFiles, StoresAndFetchesThroughSignedAddresses)
{
    FileStore f;
    QByteArray bytes(3 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 251 bytes, a prime, so neighbouring blocks of a power of two bytes
    // would show if they were swapped. The largest product, 3145744 * 31 = 97518064, fits an int.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 % 251);
    const QString id = newItemId();
    // The digest is announced in upper case, while the commit sends it and the item gives it in
    // lower case: the store has to treat both as the same.
    const QUrl upload = f.announce(id, bytes.size(), hexDigest(bytes).toUpper());

    // Nothing is listed and nothing can be committed before the bytes arrive.
    EXPECT_TRUE(f.calls.ids(f.ada).isEmpty());
    f.calls.call("commit", {{"id", id}}, f.ada.token, 409);
    EXPECT_EQ(f.store.send("PUT", upload, bytes.left(100)).status, 400); // short
    EXPECT_EQ(f.store.send("PUT", upload, bytes + "x").status, 413); // long
    EXPECT_EQ(f.store.send("PUT", upload, bytes).status, 200);

    const QJsonObject item
        = f.calls.call("commit", {{"id", id}, {"sha256", hexDigest(bytes)}}, f.ada.token)["item"].toObject();
    EXPECT_EQ(item["type"].toString(), "file");
    EXPECT_EQ(item["sha256"].toString(), hexDigest(bytes));
    // An item's size counts its sealed texts too: 3145745 bytes of contents and 13 + 10 for the
    // record and the key make 3145768.
    EXPECT_EQ(item["size"].toInteger(), bytes.size() + QByteArray("sealed recordsealed key").size());
    EXPECT_EQ(f.calls.ids(f.ada), QStringList {id});
    const QJsonObject usage = f.calls.call("me", {}, f.ada.token)["usage"].toObject();
    EXPECT_EQ(usage["files"].toInt(), 1);
    EXPECT_EQ(usage["used"].toInteger(), item["size"].toInteger());

    const QUrl address = f.downloadAddress(id);
    const HttpAnswer fetched = f.store.send("GET", address);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_TRUE(fetched.body == bytes);

    // Saving the file's record again keeps its contents.
    const QJsonObject resaved = f.calls
                                    .call("put",
                                        {{"id", id}, {"space", "vault"}, {"data", "new sealed record"},
                                            {"key", "sealed key"}, {"type", "file"}, {"version", 1}},
                                        f.ada.token)["item"]
                                    .toObject();
    EXPECT_EQ(resaved["version"].toInt(), 2);
    EXPECT_EQ(resaved["sha256"], item["sha256"]);
    EXPECT_TRUE(f.store.send("GET", address).body == bytes);

    // Purging takes the file off the disk; its address then finds nothing.
    EXPECT_EQ(f.blobFiles(), 1);
    f.calls.call("purge", {{"id", id}}, f.ada.token);
    // The address has not run out yet, so the answer is 404 for contents that are gone, not 403
    // for an address that is refused.
    EXPECT_EQ(f.store.send("GET", address).status, 404);
    EXPECT_EQ(f.blobFiles(), 0);
}

TEST(TestStoreFiles, RefusesAddressesThatAreWrongOrOld)
{
    FileStore f;
    const QByteArray bytes = "locked bytes";
    const QString id = newItemId();
    const QUrl upload = f.announce(id, bytes.size());
    const QString signature = QUrlQuery(upload).queryItemValue(QStringLiteral("signature"));
    QString changed = signature;
    // Swaps the first character for one that is sure to differ: '0' becomes '1', and everything
    // else becomes '0'. The length stays the same.
    changed[0] = changed[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    const qint64 expires = QUrlQuery(upload).queryItemValue(QStringLiteral("expires")).toLongLong();

    struct Case {
        const char* name;
        QByteArray method;
        QUrl url;
    };
    // Each case takes the good address and spoils one thing, which shows what the signature
    // covers: the expiry, the path and the method. The last case changes only the method.
    const std::vector<Case> cases = {
        {"changed signature", "PUT", withQuery(upload, "signature", changed)},
        {"no signature", "PUT", withQuery(upload, "signature", {})},
        {"later expiry", "PUT", withQuery(upload, "expires", QString::number(expires + 3600))},
        {"other blob", "PUT", QUrl(upload.toString().replace(upload.path(), "/blob/" + QString(32, '0')))},
        {"upload address used to fetch", "GET", upload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpAnswer answer = f.store.send(c.method, c.url, c.method == "PUT" ? bytes : QByteArray());
        EXPECT_EQ(answer.status, 403);
        EXPECT_FALSE(answer.json()["error"].toString().isEmpty());
    }
    EXPECT_EQ(f.store.send("PUT", upload, bytes).status, 200);
    // A commit with the wrong digest is refused but keeps the uploaded bytes, so the next commit,
    // which names no digest, goes through.
    f.calls.call("commit", {{"id", id}, {"sha256", hexDigest("other bytes")}}, f.ada.token, 400);
    f.calls.call("commit", {{"id", id}}, f.ada.token);

    // Ten minutes on, both kinds of address have expired.
    const QUrl download = f.downloadAddress(id);
    const QUrl secondUpload = f.announce(newItemId(), bytes.size());
    f.calls.advanceClock(10 * 60 + 1);
    EXPECT_EQ(f.store.send("GET", download).status, 403);
    EXPECT_EQ(f.store.send("PUT", secondUpload, bytes).status, 403);
    // The address grows old, not the file: a new address for the same contents works after the
    // clock has moved.
    EXPECT_EQ(f.store.send("GET", f.downloadAddress(id)).body, bytes);
}

TEST(TestStoreFiles, AnUploadInFlightDoesNotHoldUpTheStore)
{
    FileStore f;
    const QByteArray bytes(256 * 1024, 'z');
    const QUrl upload = f.announce(newItemId(), bytes.size());

    // Half a body, sent by hand and left hanging while other requests come and go.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(f.store.port()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    // The head promises 262144 bytes and only 131072 follow, so the store has to keep waiting for
    // the rest. The request line takes just the path and the query, with the signature in it.
    socket.write("PUT " + upload.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\nContent-Length: "
        + QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes.left(bytes.size() / 2));
    ASSERT_TRUE(socket.waitForBytesWritten(5000));

    // One call that reads and one that writes: both have to finish while the store still waits for
    // the other half of the body.
    EXPECT_EQ(f.calls.call("me", {}, f.ada.token)["account"].toObject()["email"].toString(), "ada@example.org");
    f.calls.put(f.ada, newItemId());

    socket.write(bytes.mid(bytes.size() / 2));
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.constData();
}

// A store starting over an existing database sweeps only what no item and no upload names: the
// contents of saved files and of uploads waiting for their commit stay.
TEST(TestStoreFiles, AStartKeepsWhatItemsAndUploadsName)
{
    FileStore f;
    const QByteArray bytes(4096, 'q');
    const QString saved = newItemId();
    ASSERT_EQ(f.store.send("PUT", f.announce(saved, bytes.size()), bytes).status, 200);
    f.calls.call("commit", {{"id", saved}}, f.ada.token);
    // Uploaded but not committed: no item names these bytes, only the announced upload does.
    const QString waiting = newItemId();
    ASSERT_EQ(f.store.send("PUT", f.announce(waiting, bytes.size()), bytes).status, 200);
    ASSERT_EQ(f.blobFiles(), 2);

    QProcess again;
    // The second process opens the database of the store that is still running, so both work on
    // one data folder.
    again.start(TestStore::executable(), {QStringLiteral("--db"), f.store.dataFolder() + QStringLiteral("/store.sqlite")});
    ASSERT_TRUE(again.waitForStarted(10000));
    while (!again.canReadLine() && again.waitForReadyRead(10000)) { }
    EXPECT_TRUE(again.readLine().startsWith("listening "));
    again.terminate();
    again.waitForFinished(5000);

    EXPECT_EQ(f.blobFiles(), 2);
    EXPECT_TRUE(f.store.send("GET", f.downloadAddress(saved)).body == bytes);
}
