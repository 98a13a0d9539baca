// Reading item objects as the server sends them: which item keys open, and what counts as trashed.
#include "core/VaultAccount.h"
#include "core/VaultTime.h"
#include "support/Accounts.h"

#include <gtest/gtest.h>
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
        {"updated", "2025-03-01T10:15:30.125Z"}};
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
        if (c.expected && *c.expected >= 0)
            EXPECT_DOUBLE_EQ(*entry.trashed, *c.expected);
        else if (c.expected)
            EXPECT_GE(*entry.trashed, before);
    }
}
