/*
 * Checks how devices are kept as ordinary records in a space, how the account counts changes, and
 * how travel mode hides items. A Device is written to a record and read back from one,
 * VaultDevices::list picks and orders the devices to show, and checkIn saves or leaves alone the
 * record of the device it is called for. The tests pass the time in themselves, so the hourly rule
 * runs without waiting, and they read a record's version to tell whether a call saved. The later
 * tests run against a fresh test store with a newly signed-up account, and their steps build on
 * each other, so their order matters.
 */
#include "Logins.h"
#include "core/account/VaultDevices.h"
#include "support/Accounts.h"

using test::runTask;

namespace {

// The defaults make a record that counts as a device. A case overrides the kind or the template to
// show that each of them is needed.
VaultRecord deviceRecord(const QList<VaultRecord::Field>& fields, VaultRecord::Kind kind = VaultRecord::Kind::appData,
    const QString& templateId = QStringLiteral("quenor.device"))
{
    VaultRecord r(kind, QStringLiteral("Ada's laptop"), fields);
    r.templateId = templateId;
    return r;
}

// The device records of a space, trashed or not.
QList<VaultEntry> deviceEntries(const VaultSpace& space)
{
    // Filters with VaultDevices::device and not with list, because list leaves out removed devices
    // and the tests must still see their records.
    QList<VaultEntry> found;
    for (const VaultEntry& e : runTask(space.list()))
        if (VaultDevices::device(e.record))
            found << e;
    return found;
}

} // namespace

TEST(VaultDevices, RecordsReadAndWrite)
{
    using VaultDevices::Device;
    using VaultDevices::Kind;
    const double t = 760000000; // whole seconds survive the record's time form
    const Device laptop {QStringLiteral("D-1"), QStringLiteral("Ada's laptop"), QStringLiteral("XPS 13"), Kind::mac, t,
        t + 60, std::nullopt};
    const VaultRecord r = VaultDevices::record(laptop);
    EXPECT_EQ(r.kind, VaultRecord::Kind::appData);
    EXPECT_EQ(r.templateId, QStringLiteral("quenor.device"));
    EXPECT_EQ(r.value(QStringLiteral("Seen")), QStringLiteral("2025-01-31T07:07:40Z"));
    // A device that was not removed gets no field for it. The sixth field appears further down,
    // once a removal time is set.
    EXPECT_EQ(r.fields.size(), 5);
    EXPECT_EQ(VaultDevices::device(r), laptop);
    Device removed = laptop;
    removed.kind = Kind::ipad;
    removed.removed = t + 120;
    EXPECT_EQ(VaultDevices::device(VaultDevices::record(removed)), removed);
    EXPECT_EQ(VaultDevices::record(removed).fields.size(), 6);

    const QString stamp = QStringLiteral("2025-01-31T07:06:40Z");
    // The Device field must be there and not empty, and both the record kind and the template id
    // must match exactly, capitals included. Type is read leniently: "iPhone" with a capital, an
    // unknown word or no Type at all gives Kind::mac, and the record is still a device.
    const struct {
        VaultRecord record;
        std::optional<Kind> kind; // none: no device
    } cases[] = {
        {deviceRecord({{"Device", "D"}, {"Type", "iphone"}}), Kind::iphone},
        {deviceRecord({{"Device", "D"}, {"Type", "ipad"}}), Kind::ipad},
        {deviceRecord({{"Device", "D"}, {"Type", "iPhone"}}), Kind::mac},
        {deviceRecord({{"Device", "D"}, {"Type", "toaster"}}), Kind::mac},
        {deviceRecord({{"Device", "D"}}), Kind::mac},
        {deviceRecord({{"Device", ""}, {"Type", "iphone"}}), std::nullopt},
        {deviceRecord({{"Type", "iphone"}}), std::nullopt},
        {deviceRecord({{"Device", "D"}}, VaultRecord::Kind::note), std::nullopt},
        {deviceRecord({{"Device", "D"}}, VaultRecord::Kind::appData, QStringLiteral("quenor.Device")), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto d = VaultDevices::device(c.record);
        // Compares optionals, so "no device" is an outcome like any other and a refused record is
        // not dereferenced.
        EXPECT_EQ(d ? std::optional(d->kind) : std::nullopt, c.kind) << c.record.toJson().toStdString();
    }

    // Times: whole seconds in UTC only; anything else reads as the distant past (none for Removed).
    const Device odd = *VaultDevices::device(deviceRecord({{"Device", "D"}, {"Added", stamp},
        {"Seen", "2025-01-31T07:06:40.5Z"}, {"Removed", "2025-01-31T07:06:40+00:00"}}));
    EXPECT_EQ(odd.added, t);
    EXPECT_EQ(odd.seen, VaultDevices::distantPast);
    EXPECT_FALSE(odd.removed.has_value());
    // Times are seconds from the start of 2001 in UTC. The t used above, 760000000, is 8796 days
    // and 25600 seconds, which gives 2025-01-31 at 07:06:40.
    EXPECT_EQ(VaultDevices::stamp(0), QStringLiteral("2001-01-01T00:00:00Z"));
    EXPECT_EQ(VaultDevices::date(QStringLiteral("2001-01-01T00:00:00Z")), 0.0);
    EXPECT_EQ(VaultDevices::symbol(Kind::mac), QStringLiteral("laptopcomputer"));
    EXPECT_EQ(rawValue(Kind::iphone), QStringLiteral("iphone"));
}

TEST(VaultDevices, ListSkipsTrashedAndRemovedNewestSeenFirst)
{
    using VaultDevices::Device;
    // The id doubles as the name, and added is 0 throughout, so only the seen time, the removal
    // and the trash can affect the result.
    auto entryOf = [](const QString& id, double seen, std::optional<double> removed = std::nullopt) {
        return test::entry(VaultDevices::record(Device {id, id, QString(), VaultDevices::Kind::mac, 0, seen, removed}));
    };
    VaultEntry trashed = entryOf(QStringLiteral("trashed"), 900);
    // Seen at 900, later than all the others, so it would head the list if trashed entries were
    // not left out.
    trashed.trashed = 1;
    const QList<VaultEntry> entries {entryOf(QStringLiteral("a"), 100), trashed, entryOf(QStringLiteral("b"), 500),
        entryOf(QStringLiteral("gone"), 800, 850), entryOf(QStringLiteral("c"), 100),
        test::entry(test::loginRecord(QStringLiteral("https://example.org")))};
    QStringList order;
    for (const auto& [device, entry] : VaultDevices::list(entries))
        order << device.id;
    // b was seen at 500 and leads. a and c tie at 100 and come out in the order they went in.
    // "gone" would have come before b at 800, but it carries a removal time, and the login is no
    // device.
    EXPECT_EQ(order, (QStringList {"b", "a", "c"}));
    EXPECT_TRUE(VaultDevices::list({}).isEmpty());
}

TEST(VaultDevices, ChecksInOncePerHourAndLearnsOfRemoval)
{
    test::TestStore store;
    const test::Signup me = test::signUp(store, QStringLiteral("ada@example.org"), QStringLiteral("correct horse 1"));
    const VaultSpace vault = runTask(me.account->space(QStringLiteral("vault")));
    const QString id = QStringLiteral("5B0E7C1A-0000-4000-8000-000000000001");
    const double t0 = 760000000;
    // Lists the vault anew on each call, since checkIn decides from the entries it is given. A
    // stale list would hide the record saved by the call before.
    auto checkIn = [&](double now, const QString& name = QStringLiteral("Ada's laptop")) {
        return runTask(VaultDevices::checkIn(
            id, name, QStringLiteral("XPS 13"), VaultDevices::Kind::mac, runTask(vault.list()), vault, now));
    };
    // Gives the version only if there is exactly one device record. Otherwise it gives the
    // negative count, 0 for none or -2 for two, which cannot equal an expected version, so
    // duplicates fail the same check.
    auto version = [&] {
        const QList<VaultEntry> devices = deviceEntries(vault);
        return devices.size() == 1 ? devices[0].version : -devices.size();
    };

    EXPECT_EQ(checkIn(t0), VaultDevices::CheckIn::fine);
    EXPECT_EQ(version(), 1);
    const auto listed = VaultDevices::list(runTask(vault.list()));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].first.added, t0);
    EXPECT_EQ(listed[0].first.seen, t0);

    // The hour counts from the seen time last saved, and it must be exceeded: 3600 seconds after
    // t0 saves nothing, 3601 does. The version goes up by one per save, so a step that repeats the
    // number before it saved nothing.
    const struct {
        double now;
        QString name;
        qint64 version;
    } steps[] = {
        {t0 + 10, QStringLiteral("Ada's laptop"), 1},
        {t0 + 3600, QStringLiteral("Ada's laptop"), 1}, // exactly an hour: not yet
        {t0 + 3601, QStringLiteral("Ada's laptop"), 2},
        {t0 + 3602, QStringLiteral("Ada's new name"), 3}, // a new name is saved at once
        {t0 + 3603, QStringLiteral("Ada's new name"), 3},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(checkIn(s.now, s.name), VaultDevices::CheckIn::fine);
        EXPECT_EQ(version(), s.version) << s.now - t0;
    }
    const VaultDevices::Device seen = VaultDevices::list(runTask(vault.list()))[0].first;
    // The save for the new name also moved the seen time to t0 + 3602. The check-in one second
    // later left it there.
    EXPECT_EQ(seen.seen, t0 + 3602);
    EXPECT_EQ(seen.added, t0);

    // Removed from another device: not listed, and the check-in answers so without saving.
    runTask(VaultDevices::remove(deviceEntries(vault)[0], vault, t0 + 5000));
    EXPECT_TRUE(VaultDevices::list(runTask(vault.list())).isEmpty());
    // This check-in comes 5398 seconds after the last seen time and under the old name, so it has
    // two reasons to save. The removal outranks both.
    EXPECT_EQ(checkIn(t0 + 9000), VaultDevices::CheckIn::removed);
    // Version 4 is the save made by the removal itself.
    EXPECT_EQ(version(), 4);

    // Forgetting the removal clears the record; the next check-in records the device afresh.
    runTask(VaultDevices::forgetRemoved(id, runTask(vault.list()), vault));
    EXPECT_TRUE(deviceEntries(vault).isEmpty());
    EXPECT_EQ(checkIn(t0 + 9001), VaultDevices::CheckIn::fine);
    // Back to 1, so this is a new record and not the old one carried on.
    EXPECT_EQ(version(), 1);
}

TEST(VaultAccountChanges, CountsChangesSinceTheCursor)
{
    test::TestStore store;
    const test::Signup me = test::signUp(store, QStringLiteral("ada@example.org"), QStringLiteral("correct horse 1"));
    const VaultSpace vault = runTask(me.account->space(QStringLiteral("vault")));
    runTask(vault.save(test::titledLogin(QStringLiteral("one"))));
    runTask(vault.save(test::titledLogin(QStringLiteral("two"))));

    const VaultAccount::Changes first = runTask(me.account->changes(std::nullopt));
    // Without a cursor everything counts, and that is just the two logins: signing up and opening
    // the space add nothing.
    EXPECT_EQ(first.count, 2);
    ASSERT_TRUE(first.now.has_value());
    // The cursor returned with an answer covers what that answer counted, so asking with it at
    // once finds nothing new.
    EXPECT_EQ(runTask(me.account->changes(first.now)).count, 0);
    runTask(vault.save(test::titledLogin(QStringLiteral("three"))));
    // Asks again with the older cursor, so only the login saved since then counts, not the first
    // two.
    const VaultAccount::Changes later = runTask(me.account->changes(first.now));
    EXPECT_EQ(later.count, 1);
    EXPECT_NE(later.now, first.now);

    // The session's refresh asks with a cursor far in the future only to learn the current one:
    // the store lists nothing for it, so a refresh lists the vault once, not twice.
    const VaultAccount::Changes ahead = runTask(me.account->changes(QStringLiteral("2100-01-01T00:00:00Z")));
    EXPECT_EQ(ahead.count, 0);
    // The answer carries the store's own current cursor and not the future one that was sent, so
    // the next question starts from the right place.
    EXPECT_EQ(ahead.now, later.now);
}

TEST(TravelMode, HidesUnmarkedItemsUntilThePasswordComesBack)
{
    test::TestStore store;
    const test::Signup me = test::signUp(store, QStringLiteral("ada@example.org"), QStringLiteral("correct horse 1"));
    const VaultSpace vault = runTask(me.account->space(QStringLiteral("vault")));
    VaultRecord safe = test::titledLogin(QStringLiteral("safe"));
    safe.travelSafe = true;
    runTask(vault.save(safe));
    runTask(vault.save(test::titledLogin(QStringLiteral("home only"))));
    const QString deviceId = QStringLiteral("D-1");
    // Works from everything(), the account's view, which shrinks in travel mode. If the device's
    // record were hidden there, the check-in would not find it.
    auto checkIn = [&](double now) {
        return runTask(VaultDevices::checkIn(deviceId, QStringLiteral("laptop"), QStringLiteral("XPS"),
            VaultDevices::Kind::mac, runTask(me.account->everything()), vault, now));
    };
    checkIn(760000000);
    auto titles = [&] {
        QStringList t;
        for (const VaultEntry& e : runTask(me.account->everything()))
            t << e.record.title;
        t.sort();
        return t;
    };
    // A device record takes the device's name as its title, so the laptop shows up among the
    // items.
    EXPECT_EQ(titles(), (QStringList {"home only", "laptop", "safe"}));
    EXPECT_FALSE(runTask(me.account->travelMode()));

    runTask(me.account->startTravelling());
    runTask(me.account->startTravelling()); // twice changes nothing
    EXPECT_TRUE(runTask(me.account->travelMode()));
    EXPECT_EQ(titles(), (QStringList {"laptop", "safe"}));
    // The space's own list hides the item too, not just the view over the whole account.
    EXPECT_EQ(runTask(vault.list()).size(), 2);
    // The device record stays in sight, so checking in while away adds no second one.
    checkIn(760000000 + 7200);
    // The check-in came 7200 seconds after the first, beyond the hour, so it did have to save. It
    // found the existing record.
    EXPECT_EQ(VaultDevices::list(runTask(me.account->everything())).size(), 1);

    // Off takes the password and Secret Key again; a wrong one leaves the mode on.
    const VaultError wrong = test::errorOf(me.account->stopTravelling(QStringLiteral("not my password"), me.secretKey));
    EXPECT_EQ(wrong.kind(), VaultError::Case::server);
    EXPECT_EQ(wrong.status(), 403);
    // The right password with a freshly made Secret Key is refused in the same way, so neither is
    // enough alone.
    EXPECT_EQ(test::errorOf(me.account->stopTravelling(me.password, SecretKey::make())).status(), 403);
    EXPECT_TRUE(runTask(me.account->travelMode()));

    runTask(me.account->stopTravelling(me.password, me.secretKey));
    EXPECT_FALSE(runTask(me.account->travelMode()));
    // "home only" is back without being saved again: travel mode held it back and did not delete
    // it.
    EXPECT_EQ(titles(), (QStringList {"home only", "laptop", "safe"}));
}
