// Reading item objects as the server sends them: which item keys open, and what counts as trashed.
#include "core/account/VaultAccount.h"
#include "text/VaultTime.h"
#include "support/Accounts.h"
#include "support/LocalServer.h"

#include <QSet>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// An item of the space "vault" sealed the way any client seals one, under an item key of the
// given length.
Json itemSealedWith(const QUuid& id, const VaultCrypto::SymmetricKey& itemKey, const VaultCrypto::SymmetricKey& space)
{
    const QString idText = VaultCrypto::idText(id);
    return Json {{"id", idText.toStdString()}, {"space", "vault"},
        {"data",
            VaultCrypto::seal(test::titledLogin(QStringLiteral("t")).toJson(), itemKey, QStringLiteral("data:") + idText)
                .toStdString()},
        {"key", VaultCrypto::sealKey(itemKey, space, QStringLiteral("item:") + idText).toStdString()},
        {"created", "2025-03-01T10:15:30.125Z"}, {"updated", "2025-03-01T10:15:30.125Z"}};
}

} // namespace

TEST(ItemObject, OpensItemKeysOfEveryAesSize)
{
    const auto accountKey = VaultCrypto::newKey();
    const auto spaceKey = VaultCrypto::newKey();
    const QMap<QString, QString> spaceKeys {
        {QStringLiteral("vault"), VaultCrypto::sealKey(spaceKey, accountKey, QStringLiteral("space:vault"))}};
    const struct {
        int bytes;
        bool opens;
    } cases[] = {{16, true}, {24, true}, {32, true}, {20, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QUuid id = QUuid::createUuid();
        const VaultCrypto::SymmetricKey itemKey(QByteArray(c.bytes, 'k'));
        // A key that is no AES key seals nothing: such an item is made here under a good key and
        // then given the odd key as its wrapped key.
        Json item = itemSealedWith(id, c.opens ? itemKey : VaultCrypto::newKey(), spaceKey);
        if (!c.opens)
            item["key"] = VaultCrypto::sealKey(itemKey, spaceKey, QStringLiteral("item:") + VaultCrypto::idText(id))
                              .toStdString();
        const auto listing = VaultAccount::open(Json {{"items", {item}}}, spaceKeys, accountKey, {});
        ASSERT_EQ(listing.entries.size(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(listing.entries[0].key, itemKey);
            EXPECT_EQ(listing.entries[0].record.title, QStringLiteral("t"));
        }
    }
}

TEST(ItemObject, OnlyATimeTextPutsAnItemInTheTrash)
{
    const QUuid id = QUuid::createUuid();
    const double before = VaultTime::now();
    const struct {
        const char* name;
        std::optional<Json> trashed; // none: the key is absent
        std::optional<double> expected; // -1: about now
    } cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"null", Json(nullptr), std::nullopt},
        {"a time text", Json("2001-01-01T00:01:40.000Z"), 100.0},
        {"an unreadable text", Json("yesterday"), -1.0},
        {"a number", Json(5), std::nullopt},
        {"a flag", Json(true), std::nullopt},
        {"an object", Json::object(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json item {{"id", VaultCrypto::idText(id).toStdString()}, {"space", "vault"}};
        if (c.trashed)
            item["trashed"] = *c.trashed;
        const VaultEntry entry = VaultSpace::entry(item, id, test::titledLogin(QStringLiteral("t")), {});
        ASSERT_EQ(entry.trashed.has_value(), c.expected.has_value());
        if (c.expected && *c.expected >= 0) {
            EXPECT_DOUBLE_EQ(*entry.trashed, *c.expected);
        } else if (c.expected) {
            EXPECT_GE(*entry.trashed, before);
        }
    }
}

TEST(ItemObject, AListingReopensOnlyWhatChanged)
{
    const auto accountKey = VaultCrypto::newKey();
    const auto vaultKey = VaultCrypto::newKey();
    const auto otherKey = VaultCrypto::newKey();
    const QMap<QString, QString> spaceKeys {
        {QStringLiteral("vault"), VaultCrypto::sealKey(vaultKey, accountKey, QStringLiteral("space:vault"))},
        {QStringLiteral("other"), VaultCrypto::sealKey(otherKey, accountKey, QStringLiteral("space:other"))}};
    const QUuid kept = QUuid::createUuid(), resealed = QUuid::createUuid(), gone = QUuid::createUuid(),
                moved = QUuid::createUuid(), added = QUuid::createUuid();
    const auto keyOf = [] { return VaultCrypto::newKey(); };
    const Json keptItem = itemSealedWith(kept, keyOf(), vaultKey);
    const Json movedItem = itemSealedWith(moved, keyOf(), vaultKey);
    const auto first = VaultAccount::open(
        Json {{"items", {keptItem, itemSealedWith(resealed, keyOf(), vaultKey), itemSealedWith(gone, keyOf(), vaultKey),
                            movedItem}}},
        spaceKeys, accountKey, {});
    ASSERT_EQ(first.entries.size(), 4);
    EXPECT_EQ(first.opened, 4);
    ASSERT_TRUE(first.cache);
    EXPECT_EQ(first.cache->items.size(), 4u);

    // The kept item went to the Trash: its seals are the same, what the server keeps beside them
    // is not. The resealed one has new seals; the moved one claims another space with the same
    // seals, which must not be taken from what opened under the vault's key.
    Json trashedKept = keptItem;
    trashedKept["trashed"] = "2001-01-01T00:01:40.000Z";
    trashedKept["updated"] = "2026-01-01T00:00:00.000Z";
    Json movedAway = movedItem;
    movedAway["space"] = "other";
    const Json next {{"items",
        {trashedKept, itemSealedWith(resealed, keyOf(), vaultKey), movedAway, itemSealedWith(added, keyOf(), vaultKey)}}};
    const auto second = VaultAccount::open(next, spaceKeys, accountKey, first.cache);
    EXPECT_EQ(second.opened, 2); // resealed and added; the moved one was tried and did not open
    ASSERT_EQ(second.entries.size(), 3);
    QSet<QUuid> listed;
    for (const VaultEntry& e : second.entries)
        listed.insert(e.id);
    EXPECT_EQ(listed, (QSet<QUuid> {kept, resealed, added}));
    EXPECT_EQ(second.entries[0].id, kept); // newest by its new time
    ASSERT_TRUE(second.entries[0].trashed);
    EXPECT_DOUBLE_EQ(*second.entries[0].trashed, 100.0);
    EXPECT_EQ(second.entries[0].record.title, QStringLiteral("t"));
    EXPECT_EQ(second.entries[0].key, first.entries[0].key);
    // The gone and the moved items leave the cache.
    ASSERT_TRUE(second.cache);
    EXPECT_EQ(second.cache->entries, second.entries);
    EXPECT_EQ(second.cache->items.size(), 3u);

    // Nothing changed: nothing opens, and the entries are the same.
    const auto third = VaultAccount::open(next, spaceKeys, accountKey, second.cache);
    EXPECT_EQ(third.opened, 0);
    EXPECT_EQ(third.entries, second.entries);
    EXPECT_EQ(third.cache, second.cache); // the last listing stands as it was, shared
}

// Whatever the server moves, adds, drops or changes between two listings, the listing opened
// against the last one's cache is the listing opened from nothing, and only items with new seals
// are opened again.
TEST(ItemObject, AWarmListingIsTheColdOne)
{
    const auto accountKey = VaultCrypto::newKey();
    const auto vaultKey = VaultCrypto::newKey();
    const QMap<QString, QString> spaceKeys {
        {QStringLiteral("vault"), VaultCrypto::sealKey(vaultKey, accountKey, QStringLiteral("space:vault"))}};
    std::vector<Json> pool;
    for (int i = 0; i < 30; ++i) {
        Json item = itemSealedWith(QUuid::createUuid(), VaultCrypto::newKey(), vaultKey);
        item["updated"] = "2025-03-01T10:" + std::to_string(59 - i) + ":00.000Z"; // newest first
        pool.push_back(std::move(item));
    }
    std::vector<Json> all(pool.begin(), pool.end());
    std::vector<Json> allButTwo = all;
    allButTwo.erase(allButTwo.begin() + 28);
    allButTwo.erase(allButTwo.begin() + 10);
    allButTwo[15] = itemSealedWith(QUuid(QString::fromStdString(all[16]["id"].get<std::string>())),
        VaultCrypto::newKey(), vaultKey);
    const auto listOf = [&](std::vector<Json> items) { return Json {{"items", std::move(items)}}; };
    Json retimed = pool[3];
    retimed["updated"] = "2026-01-01T00:00:00.000Z";
    Json resealed = itemSealedWith(QUuid(QString::fromStdString(pool[1]["id"].get<std::string>())),
        VaultCrypto::newKey(), vaultKey);
    Json undated = pool[4];
    undated.erase("updated");
    Json broken = pool[2];
    broken["data"] = "AAAA";
    struct Step {
        const char* what;
        Json answer;
        int opened;
    };
    const std::vector<Step> steps {
        {"first listing", listOf({pool[0], pool[1], pool[2], pool[3]}), 4},
        {"the same", listOf({pool[0], pool[1], pool[2], pool[3]}), 0},
        {"one added in front", listOf({pool[4], pool[0], pool[1], pool[2], pool[3]}), 1},
        {"one dropped in the middle", listOf({pool[4], pool[0], pool[2], pool[3]}), 0},
        {"two swapped", listOf({pool[4], pool[2], pool[0], pool[3]}), 0},
        {"one listed twice", listOf({pool[4], pool[2], pool[2], pool[0], pool[3]}), 0},
        {"one retimed to the top", listOf({pool[4], pool[2], pool[0], retimed}), 0},
        {"one resealed, one back", listOf({pool[4], pool[2], pool[0], retimed, resealed}), 1},
        {"one that no longer opens", listOf({pool[4], broken, pool[0], retimed, resealed}), 0},
        {"one without a time", listOf({undated, pool[0], retimed, resealed, pool[5]}), 1},
        {"again without a time", listOf({undated, pool[0], retimed, resealed, pool[5]}), 0},
        {"nothing left", listOf({}), 0},
        {"all back", listOf({pool[0], pool[1], pool[2]}), 3},
        {"thirty", listOf(all), 27},
        {"two dropped, one resealed", listOf(allButTwo), 1},
    };
    VaultAccount::OpenedCache cache;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto warm = VaultAccount::open(step.answer, spaceKeys, accountKey, cache);
        const auto cold = VaultAccount::open(step.answer, spaceKeys, accountKey, {});
        EXPECT_EQ(warm.opened, step.opened);
        ASSERT_EQ(warm.entries.size(), cold.entries.size());
        for (qsizetype i = 0; i < cold.entries.size(); ++i) {
            VaultEntry expected = cold.entries[i];
            if (!step.answer["items"][0].contains("updated") && expected.id == warm.entries[i].id)
                expected.updated = warm.entries[i].updated; // a missing time stands as "now"
            EXPECT_EQ(warm.entries[i], expected) << i;
        }
        cache = warm.cache;
    }
}

// Newest first, equal times in their order; the places returned say where each entry went. The
// times make two cycles of moves and leave one entry where it stood.
TEST(ItemObject, SortingNewestFirstPutsEveryEntryInItsPlace)
{
    const std::vector<double> times {8, 9, 1, 2, 5, 5, 0};
    QList<VaultEntry> entries;
    for (std::size_t i = 0; i < times.size(); ++i) {
        VaultEntry entry;
        entry.record.title = QString::number(i);
        entry.updated = times[i];
        entries.push_back(entry);
    }
    const QList<VaultEntry> before = entries;
    const std::vector<qsizetype> place = VaultEntry::sortNewestFirst(entries);
    QStringList order;
    for (const VaultEntry& entry : entries)
        order.push_back(entry.record.title);
    EXPECT_EQ(order, QString::fromLatin1("1 0 4 5 3 2 6").split(QLatin1Char(' ')));
    ASSERT_EQ(place.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(entries.at(place[i]), before.at(qsizetype(i))) << i;
    EXPECT_TRUE(VaultEntry::sortNewestFirst(entries).empty()); // sorted already: nothing moves
}

// An "items" answer whose list holds one element that is not an object lists nothing, through the
// account's listing of every space and a space's own listing alike; the account's cache of opened
// items empties with it. A scripted server plays the account server so the answer can be damaged.
TEST(ItemObject, OneElementThatIsNoObjectListsNothing)
{
    test::LocalServer server;
    std::mutex lock;
    Json registered;
    Json items = Json::array();
    server.http().Post("/api/vault/register", [&](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard guard(lock);
        registered = Json::parse(req.body);
        res.set_content("{}", "application/json");
    });
    server.http().Post("/api/vault/verify", [&](const httplib::Request&, httplib::Response& res) {
        const std::lock_guard guard(lock);
        const Json account {{"id", "1"}, {"email", registered["email"]}, {"keys", registered["keys"]}};
        res.set_content(Json {{"token", "t"}, {"account", account}}.dump(), "application/json");
    });
    server.http().Post("/api/vault/space", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(Json {{"key", Json::parse(req.body)["key"]}}.dump(), "application/json");
    });
    server.http().Post("/api/vault/items", [&](const httplib::Request&, httplib::Response& res) {
        const std::lock_guard guard(lock);
        res.set_content(Json {{"items", items}}.dump(), "application/json");
    });

    const auto api = std::make_shared<VaultAPI>(server.url(), QStringLiteral("vault"));
    const auto pending = test::runTask(
        VaultAccount::registerAccount(QStringLiteral("ada@example.org"), QStringLiteral("pw"), api, test::testRounds));
    const auto account = test::runTask(pending.finish(QStringLiteral("123456")));
    const VaultSpace vault = test::runTask(account->space(QStringLiteral("vault")));
    const Json good = itemSealedWith(QUuid::createUuid(), VaultCrypto::newKey(), vault.key());
    const auto setItems = [&](Json list) {
        const std::lock_guard guard(lock);
        items = std::move(list);
    };

    setItems(Json::array({good, good}));
    EXPECT_EQ(test::runTask(account->everything()).size(), 2);
    EXPECT_EQ(test::runTask(vault.list()).size(), 2);
    for (const Json& bad : {Json(7), Json("item"), Json::array(), Json(nullptr)}) {
        SCOPED_TRACE(bad.dump());
        setItems(Json::array({good, bad, good}));
        EXPECT_TRUE(test::runTask(account->everything()).isEmpty());
        EXPECT_EQ(account->lastOpenedCount(), 0);
        EXPECT_TRUE(test::runTask(vault.list()).isEmpty());
    }
    // The cache went with the damaged listing: the whole list opens afresh.
    setItems(Json::array({good}));
    EXPECT_EQ(test::runTask(account->everything()).size(), 1);
    EXPECT_EQ(account->lastOpenedCount(), 1);
}
