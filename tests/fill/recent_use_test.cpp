/*
 * Checks the list of recently used items, which is kept in a settings store as a JSON array under
 * a key made from the account's address. Noting a use puts the item's record at the front, and
 * reading matches the records against the vault's own and shared entries. Most tests pass the
 * store, address and entries in directly; the locked-vault test goes through the shared session
 * and defaults, and so has to clean up after itself. Stored text is also written by hand to see
 * how odd records are read.
 */
#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "fill/RecentUse.h"
#include "support/Entries.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using test::titles;

namespace {

const std::optional<QString> recentEmail = QStringLiteral("ann@example.com");

// Pads n with zeros to the twelve digits of the last group, so id(31) ends in 000000000031 and ids
// can be told apart by number.
QUuid id(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// The title is the number itself, so a list of titles shows which entries came back and in what
// order.
VaultEntry recentEntry(int n, std::optional<double> trashed = std::nullopt)
{
    VaultEntry e;
    e.id = id(n);
    e.trashed = trashed;
    e.record.title = QString::number(n);
    return e;
}

// Reads the raw JSON behind the list. Parsing throws on missing or broken text, so call it after a
// use has been noted.
nlohmann::ordered_json stored(const SettingsStore& store, const QString& address)
{
    return nlohmann::ordered_json::parse(store.value(RecentUse::key(address)).toString().toStdString());
}

} // namespace

TEST(RecentUse, NotingKeepsOneRecordPerItemNewestFirst)
{
    MemorySettingsStore store;
    RecentUse::note(store, recentEmail, id(1), 100.5);
    RecentUse::note(store, recentEmail, id(2), 101);
    // The second use of item 1 replaces its record and moves it ahead of item 2: two records
    // remain, at 102.25 and 101.
    RecentUse::note(store, recentEmail, id(1), 102.25);
    const auto records = stored(store, *recentEmail);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["id"], "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(records[0]["at"], 102.25);
    EXPECT_EQ(records[1]["id"], "00000000-0000-4000-8000-000000000002");

    // Without an address there is no list to write to, and the existing one is left alone.
    RecentUse::note(store, std::nullopt, id(3), 103);
    EXPECT_EQ(stored(store, *recentEmail).size(), 2u);
}

TEST(RecentUse, ThirtyNewest)
{
    MemorySettingsStore store;
    // One more than the list holds. The oldest, item 1, drops out, leaving 31 at the front and 2
    // at the end.
    for (int n = 1; n <= 31; ++n)
        RecentUse::note(store, recentEmail, id(n), n);
    const auto records = stored(store, *recentEmail);
    ASSERT_EQ(records.size(), 30u);
    EXPECT_EQ(records[0]["id"], id(31).toString(QUuid::WithoutBraces).toUpper().toStdString());
    EXPECT_EQ(records[29]["id"], id(2).toString(QUuid::WithoutBraces).toUpper().toStdString());
}

TEST(RecentUse, OneListPerAddressWhateverItsCase)
{
    MemorySettingsStore store;
    // The key lowers the address's case, so both uses land in the same list.
    RecentUse::note(store, QStringLiteral("Ann@Example.COM"), id(1), 1);
    RecentUse::note(store, recentEmail, id(2), 2);
    EXPECT_EQ(stored(store, *recentEmail).size(), 2u);
    EXPECT_EQ(RecentUse::key(QStringLiteral("Ann@Example.COM")), QStringLiteral("recentUse.ann@example.com"));
}

TEST(RecentUse, EntriesInOrderOfUse)
{
    MemorySettingsStore store;
    // Item 1 is noted last but with the smallest time, so the order below shows that the list
    // follows the order of noting and not the times.
    for (const int n : {4, 3, 2, 1})
        RecentUse::note(store, recentEmail, id(n), n);
    // Item 2 is in the trash and is passed over. Item 3 is both owned and shared, and the vault's
    // own entry wins.
    const QList<VaultEntry> own {recentEntry(1), recentEntry(2, 700.0), recentEntry(3), recentEntry(4)};
    VaultEntry sharedCopy = recentEntry(3);
    sharedCopy.record.title = QStringLiteral("shared 3");
    const QList<VaultEntry> incoming {sharedCopy};

    EXPECT_EQ(titles(RecentUse::entries(store, recentEmail, own, incoming, 10)), (QStringList {"1", "3", "4"}));
    // The limit counts entries returned, not records read: the trashed item 2 uses up no place, so
    // item 3 still fits.
    EXPECT_EQ(titles(RecentUse::entries(store, recentEmail, own, incoming, 2)), (QStringList {"1", "3"}));
    EXPECT_TRUE(RecentUse::entries(store, recentEmail, own, incoming, 0).isEmpty());
    EXPECT_TRUE(RecentUse::entries(store, std::nullopt, own, incoming, 5).isEmpty());
    // With item 3 no longer owned, its shared copy is found instead. Items 2 and 4 are in neither
    // list and are skipped.
    EXPECT_EQ(titles(RecentUse::entries(store, recentEmail, {recentEntry(1)}, incoming, 5)), (QStringList {"1", "shared 3"}));
}

TEST(RecentUse, StrangeStoredValues)
{
    MemorySettingsStore store;
    const QString key = RecentUse::key(*recentEmail);
    // A record whose id is a number is skipped when read and kept in place when noting.
    store.setValue(key, QStringLiteral(R"([{"id":7,"at":1},{"id":"00000000-0000-4000-8000-000000000001","at":2}])"));
    EXPECT_EQ(titles(RecentUse::entries(store, recentEmail, {recentEntry(1)}, {}, 5)), QStringList {"1"});
    RecentUse::note(store, recentEmail, id(2), 3);
    // The new record goes in front, which moves the one with the numeric id from index 0 to 1.
    auto records = stored(store, *recentEmail);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1]["id"], 7);

    // Anything but an array of objects reads as no list, and the next use replaces it.
    for (const QString& bad : {QStringLiteral(R"([{"id":"x"}, 3])"), QStringLiteral("{"), QStringLiteral("{}")}) {
        // In the first case a single 3 among the objects is enough to discard the whole array.
        store.setValue(key, bad);
        EXPECT_TRUE(RecentUse::entries(store, recentEmail, {recentEntry(1)}, {}, 5).isEmpty());
        RecentUse::note(store, recentEmail, id(1), 4);
        EXPECT_EQ(stored(store, *recentEmail).size(), 1u);
    }
}

TEST(RecentUse, LockedVaultGivesNoneAndKeepsTheList)
{
    AppConfig::resetDefaultsForTesting();
    // Mixed case on purpose: the use is noted under the session's address and read back below
    // under the lower-case one.
    VaultSession::setEmail(QStringLiteral("Bea@Example.com"));
    RecentUse::note(id(5));
    ASSERT_FALSE(VaultSession::shared().isUnlocked());
    // The locked session gives no entries, but the next check finds the record still stored by
    // handing in the entry directly.
    EXPECT_TRUE(RecentUse::entries(5).isEmpty());
    EXPECT_EQ(titles(RecentUse::entries(AppConfig::defaults(), QStringLiteral("bea@example.com"), {recentEntry(5)}, {}, 5)),
        QStringList {"5"});
    // The defaults and the session's address are shared between tests, so both are cleared.
    AppConfig::defaults().remove(RecentUse::key(QStringLiteral("bea@example.com")));
    VaultSession::setEmail(std::nullopt);
}

// The whole list read at once answers for each id as the one-by-one look-up does: the first
// record of an id with a numeric time, canonical ids only.
TEST(RecentUse, AllAtOnceAgreesWithOneByOne)
{
    MemorySettingsStore store;
    // Written in lower case: not the form the look-up matches.
    const QUuid lettered(QStringLiteral("abcdef00-0000-4000-8000-000000000004"));
    const QString lower = lettered.toString(QUuid::WithoutBraces).toLower();
    // Item 1's first record has a text for its time, so the second one, 5, counts. Item 2 has two
    // numeric times and the first, 7, wins over 3. The lower-case id, the numeric id and the
    // record without an id give nothing.
    store.setValue(RecentUse::key(*recentEmail),
        QStringLiteral(R"([{"id":"00000000-0000-4000-8000-000000000001","at":"soon"},)"
                       R"({"id":"00000000-0000-4000-8000-000000000001","at":5},)"
                       R"({"id":"00000000-0000-4000-8000-000000000002","at":7},)"
                       R"({"id":"00000000-0000-4000-8000-000000000002","at":3},)"
                       R"({"id":"%1","at":9},{"id":7,"at":1},{"at":2}])")
            .arg(lower));
    const QHash<QUuid, double> all = RecentUse::lastUses(store, recentEmail);
    EXPECT_EQ(all, (QHash<QUuid, double> {{id(1), 5}, {id(2), 7}}));
    // Item 3 has no record and `lettered` has just the lower-case one, so for both the two ways
    // must agree on no time.
    for (const QUuid& one : {id(1), id(2), id(3), lettered})
        EXPECT_EQ(RecentUse::lastAt(store, recentEmail, one),
            all.contains(one) ? std::optional<double>(all.value(one)) : std::nullopt)
            << one.toString().toStdString();
    EXPECT_TRUE(RecentUse::lastUses(store, std::nullopt).isEmpty());
}
