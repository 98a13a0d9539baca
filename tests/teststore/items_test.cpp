// Spaces, items, the change cursor and isolation between accounts, against the real store.
#include "StoreCalls.h"
#include "platform/network/Gunzip.h"

#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <httplib.h>

#include <atomic>
#include <thread>

using namespace test;

TEST(TestStoreItems, ListsNewestFirstAndKeepsVersions)
{
    TestStore store;
    StoreCalls calls(store);
    const Account ada = calls.signUp(QStringLiteral("ada@example.org"));

    // A space keeps the first key it was given.
    EXPECT_EQ(calls.call("space", {{"space", "vault"}, {"key", "another key"}}, ada.token)["key"].toString(),
        "sealed space key");
    calls.call("space", {{"space", "notes-app"}, {"key", "notes key"}}, ada.token);

    const QString first = newItemId(), second = newItemId(), third = newItemId();
    const QJsonObject saved = calls.put(ada, first);
    calls.advanceClock(1);
    calls.put(ada, second.toUpper()); // ids are kept in lower case, however they are sent
    calls.advanceClock(1);
    calls.put(ada, third, 0, false, QStringLiteral("notes-app"));
    EXPECT_EQ(calls.ids(ada), (QStringList {third, second, first}));
    EXPECT_EQ(calls.ids(ada, {{"space", "notes-app"}}), QStringList {third});

    EXPECT_EQ(saved["version"].toInt(), 1);
    EXPECT_EQ(saved["from"].toString(), "vault");
    EXPECT_EQ(saved["size"].toInt(), QString("sealed record " + first + "sealed item key").size());
    EXPECT_FALSE(saved.contains("trashed"));
    const QDateTime created = QDateTime::fromString(saved["created"].toString(), Qt::ISODateWithMs);
    EXPECT_TRUE(created.isValid());
    EXPECT_TRUE(saved["created"].toString().endsWith('Z'));
    EXPECT_EQ(saved["created"].toString().size(), 24); // 2025-03-01T10:15:30.125Z

    // Saving again needs the version it replaces, moves the item to the top and counts up.
    calls.advanceClock(1);
    const QJsonObject again = calls.put(ada, first, 1);
    EXPECT_EQ(again["version"].toInt(), 2);
    EXPECT_EQ(again["created"], saved["created"]);
    EXPECT_EQ(calls.ids(ada).first(), first);
    calls.put(ada, first, 1, false, QStringLiteral("vault"), 409);
    calls.put(ada, newItemId(), 3, false, QStringLiteral("vault"), 404);
    calls.put(ada, newItemId(), 0, false, QStringLiteral("no-such-space"), 404);
}

TEST(TestStoreItems, TrashRestorePurgeAndTheChangeCursor)
{
    TestStore store;
    StoreCalls calls(store);
    const Account ada = calls.signUp(QStringLiteral("ada@example.org"));
    const QString kept = newItemId(), item = newItemId();
    calls.put(ada, kept);
    calls.put(ada, item);
    const QJsonObject all = calls.call("items", {}, ada.token);
    const QString cursor = all["now"].toString();
    EXPECT_EQ(calls.call("items", {{"since", cursor}}, ada.token)["items"].toArray().size(), 0);

    auto entry = [&](const QString& id) {
        for (const auto& value : calls.call("items", {}, ada.token)["items"].toArray())
            if (value.toObject()["id"].toString() == id)
                return value.toObject();
        return QJsonObject();
    };
    calls.call("trash", {{"id", item}}, ada.token);
    const QString trashed = entry(item)["trashed"].toString();
    EXPECT_FALSE(trashed.isEmpty());
    calls.advanceClock(5);
    calls.call("trash", {{"id", item}}, ada.token); // already there: keeps its time
    EXPECT_EQ(entry(item)["trashed"].toString(), trashed);
    calls.call("restore", {{"id", item}}, ada.token);
    EXPECT_FALSE(entry(item).contains("trashed"));

    // Many changes to one item count as one.
    const QJsonArray changes = calls.call("items", {{"since", cursor}}, ada.token)["items"].toArray();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].toObject()["id"].toString(), item);

    const QString before = calls.call("items", {}, ada.token)["now"].toString();
    calls.call("purge", {{"id", item}}, ada.token);
    EXPECT_EQ(calls.ids(ada), QStringList {kept});
    EXPECT_EQ(calls.call("items", {{"since", before}}, ada.token)["items"].toArray(),
        (QJsonArray {QJsonObject {{"id", item}, {"gone", true}}}));
    calls.call("purge", {{"id", item}}, ada.token, 404);
    // A cursor that can't be read counts from the start.
    EXPECT_EQ(calls.call("items", {{"since", "yesterday"}}, ada.token)["items"].toArray().size(), 2);

    const QJsonObject usage = calls.call("me", {}, ada.token)["usage"].toObject();
    EXPECT_EQ(usage["records"].toInt(), 1);
    EXPECT_EQ(usage["files"].toInt(), 0);
    EXPECT_EQ(usage["used"].toInt(), usage["byApp"].toObject()["vault"].toInt());
}

TEST(TestStoreItems, AFutureCursorHasNoChanges)
{
    TestStore store;
    StoreCalls calls(store);
    const Account ada = calls.signUp(QStringLiteral("ada@example.org"));
    calls.put(ada, newItemId());
    calls.put(ada, newItemId());
    const QString now = calls.call("items", {}, ada.token)["now"].toString();
    // A client that asks for changes after a time far ahead only wants the cursor: nothing is
    // listed. A time already past is no cursor of this store and counts from the start.
    const struct {
        const char* since;
        int changes;
    } cases[] = {{"2100-01-01T00:00:00Z", 0}, {"2100-01-01T00:00:00.000Z", 0}, {"2001-01-01T00:00:00Z", 2},
        {"2100-01-01", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.since);
        const QJsonObject answer = calls.call("items", {{"since", c.since}}, ada.token);
        EXPECT_EQ(answer["items"].toArray().size(), c.changes);
        EXPECT_EQ(answer["now"].toString(), now);
    }
}

TEST(TestStoreItems, ListedTextsComeBackAsSent)
{
    TestStore store;
    StoreCalls calls(store);
    const Account ada = calls.signUp(QStringLiteral("ada@example.org"));
    // Characters that must be escaped at the start, the end and every place of a run of eight,
    // beside long runs with none, and text beyond ASCII.
    QStringList texts {QStringLiteral("plain sealed text without anything to escape, 0123456789+/=")};
    for (const QString& odd : {QStringLiteral("\""), QStringLiteral("\\"), QStringLiteral("\n"),
             QString(QChar(char16_t(1))), QString(QChar(char16_t(0x1f))), QStringLiteral("\t")})
        for (int at = 0; at <= 17; ++at)
            texts.append(QString(at, QLatin1Char('a')) + odd + QStringLiteral("bcdefghijklmnop") + odd);
    texts.append(QStringLiteral("Café \u00e9 مرحبا \"quoted\" \\ end"));
    QHash<QString, QString> sent;
    for (const QString& text : std::as_const(texts)) {
        const QString id = newItemId();
        sent.insert(id, text);
        calls.call(QStringLiteral("put"),
            {{"id", id}, {"space", "vault"}, {"data", text}, {"key", "sealed item key"}, {"type", "record"},
                {"version", 0}},
            ada.token);
    }
    const QJsonArray listed = calls.call("items", {}, ada.token)["items"].toArray();
    ASSERT_EQ(listed.size(), sent.size());
    for (const auto& value : listed) {
        const QJsonObject item = value.toObject();
        EXPECT_EQ(item["data"].toString(), sent.value(item["id"].toString()));
        // Times as a fixed-width UTC time with milliseconds, which read back to the same text.
        const QString created = item["created"].toString();
        EXPECT_EQ(QDateTime::fromString(created, Qt::ISODateWithMs).toUTC().toString(Qt::ISODateWithMs), created);
    }
}

TEST(TestStoreItems, CompressesOnlyWhenAskedAndOnlyWithGzip)
{
    TestStore store;
    StoreCalls calls(store);
    const Account ada = calls.signUp(QStringLiteral("ada@example.org"));
    for (int i = 0; i < 20; ++i)
        calls.put(ada, newItemId());
    // A listing of several hundred KiB, packed in more than one stretch as it is sent.
    for (int i = 0; i < 4; ++i)
        calls.call(QStringLiteral("put"),
            {{"id", newItemId()}, {"space", "vault"}, {"data", QString(150 * 1024, QChar(char16_t(u'a' + i)))},
                {"key", "sealed item key"}, {"type", "record"}, {"version", 0}},
            ada.token);
    QByteArray plain;
    const struct {
        QByteArray accept;
        QByteArray encoding;
    } cases[] = {{"identity", ""}, {"br", ""}, {"gzip, deflate, br", "gzip"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accept.constData());
        // With an Accept-Encoding of its own, Qt hands the answer over as it came.
        QNetworkAccessManager network;
        QNetworkRequest request(store.url().resolved(QUrl(QStringLiteral("/api/vault/items"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + ada.token);
        request.setRawHeader("Accept-Encoding", c.accept);
        QNetworkReply* reply = network.post(request, QByteArray("{}"));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(reply->rawHeader("Content-Encoding"), c.encoding);
        const QByteArray body = reply->readAll();
        EXPECT_EQ(body.startsWith("\x1f\x8b"), !c.encoding.isEmpty());
        if (c.encoding.isEmpty()) {
            plain = body;
        } else {
            // Unpacked, the same listing to the byte.
            const QByteArrayList pieces {body};
            Gunzip::Reader reader(pieces);
            QByteArray unpacked;
            std::string_view stretch;
            while (reader.next(stretch))
                unpacked.append(stretch.data(), qsizetype(stretch.size()));
            EXPECT_TRUE(reader.whole());
            EXPECT_GT(unpacked.size(), 600 * 1024);
            EXPECT_EQ(unpacked, plain);
        }
        reply->deleteLater();
    }
}

TEST(TestStoreItems, AnotherAccountsItemsDoNotExist)
{
    TestStore store;
    StoreCalls calls(store);
    const Account ada = calls.signUp(QStringLiteral("ada@example.org"));
    const Account bob = calls.signUp(QStringLiteral("bob@example.org"));
    const QString item = newItemId();
    calls.put(ada, item);

    EXPECT_TRUE(calls.ids(bob).isEmpty());
    for (const char* op : {"trash", "restore", "purge", "download", "commit"}) {
        SCOPED_TRACE(op);
        const QJsonObject answer = calls.call(op, {{"id", item}}, bob.token, 404);
        EXPECT_EQ(answer["error"].toString(), "No such item.");
    }
    calls.put(bob, item, 1, false, QStringLiteral("vault"), 404);
    calls.call("share", {{"id", item}, {"to", ada.id}, {"sealed", "s"}, {"signature", "c2ln"}}, bob.token, 404);
    EXPECT_TRUE(calls.call("me", {}, bob.token)["usage"].toObject()["byApp"].toObject().isEmpty());
    // Ada's item is untouched.
    EXPECT_EQ(calls.ids(ada), QStringList {item});
}

// The full listing is written as text straight from the store's rows; every item in it reads as
// the same object the store answers elsewhere, odd characters, a trash time and an app's name
// included.
TEST(TestStoreItems, TheListingHoldsTheSameObjectsAsEveryOtherAnswer)
{
    TestStore store;
    StoreCalls calls(store);
    const Account ada = calls.signUp(QStringLiteral("ada@example.org"));
    const QString odd = QStringLiteral("quote \" back \\ line\n tab\t bell\x07 del\x7f ünï 😀 /slash");
    QMap<QString, QJsonObject> answered;
    for (int i = 0; i < 3; ++i) {
        const QString id = newItemId();
        answered.insert(id,
            calls.call("put",
                {{"id", id}, {"space", "vault"}, {"data", odd + QString::number(i)}, {"key", odd}, {"travel", i == 1},
                    {"type", "record"}, {"version", 0}, {"from", odd}},
                ada.token)["item"]
                .toObject());
    }
    const QString trashed = answered.firstKey();
    calls.call("trash", {{"id", trashed}}, ada.token);
    for (const QJsonValue& change : calls.call("items", {{"since", "0"}}, ada.token)["items"].toArray())
        answered.insert(change.toObject()["id"].toString(), change.toObject());
    ASSERT_TRUE(answered[trashed].contains("trashed"));

    const QJsonObject listing = calls.call("items", {}, ada.token);
    const QJsonArray items = listing["items"].toArray();
    ASSERT_EQ(items.size(), 3);
    for (const QJsonValue& item : items)
        EXPECT_EQ(item.toObject(), answered.value(item.toObject()["id"].toString()));
    EXPECT_FALSE(listing["now"].toString().isEmpty());
}

// Listings are kept between writes and shared by the readers that ask meanwhile. While a crowd
// keeps asking, every write shows in the next listing its writer asks for, and no reader is ever
// answered a state older than one it was answered before.
TEST(TestStoreItems, EveryListingFollowsTheWritesBeforeIt)
{
    TestStore store;
    StoreCalls calls(store);
    const Account ada = calls.signUp(QStringLiteral("ada@example.org"));
    calls.put(ada, newItemId());

    std::atomic<bool> done {false};
    std::atomic<int> listings {0}, wrong {0};
    std::vector<std::thread> crowd;
    for (int r = 0; r < 4; ++r)
        crowd.emplace_back([&] {
            httplib::Client client("127.0.0.1", store.port());
            const httplib::Headers headers {{"Authorization", "Bearer " + ada.token.toStdString()}};
            qsizetype seen = 0;
            qlonglong cursor = 0;
            while (!done) {
                const auto answer = client.Post("/api/vault/items", headers, "{}", "application/json");
                const QJsonObject listing = answer && answer->status == 200
                    ? QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object()
                    : QJsonObject();
                const qsizetype count = listing["items"].toArray().size();
                const qlonglong now = listing["now"].toString().toLongLong();
                // Items are only added, so an older state has fewer of them and an older cursor.
                if (count == 0 || count < seen || now < cursor)
                    ++wrong;
                seen = count;
                cursor = now;
                ++listings;
            }
        });
    for (int i = 0; i < 40; ++i) {
        const QString id = newItemId();
        calls.put(ada, id);
        const QStringList ids = calls.ids(ada);
        ASSERT_EQ(ids.size(), i + 2);
        EXPECT_EQ(ids.first(), id);
    }
    done = true;
    for (std::thread& reader : crowd)
        reader.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(listings, 0);
    // A write that touches no item still changes what the listing holds.
    calls.call("travel", {{"on", true}}, ada.token);
    EXPECT_TRUE(calls.ids(ada).isEmpty());
}
