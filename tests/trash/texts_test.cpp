// The engine's status line, its phases, the ledger's file form, and progress and speed.
#include "text/VaultL.h"
#include "trash/engine/Ledger.h"
#include "trash/engine/TrashBackup.h"
#include "trash/progress/TrashProgress.h"
#include "trash/progress/TrashRate.h"
#include "trash/services/FlagStore.h"
#include "trash/services/LiveConditions.h"
#include "platform/network/MeteredNetwork.h"
#include "platform/power/Battery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using TrashModel::Phase;
using TrashModel::Report;

namespace {

// English for as long as it lives.
struct InEnglish {
    // The language is global to the process, so an object of this kind has to outlive each text
    // made in its test.
    InEnglish() { VaultL::setArabicForTesting(false); }
    // Runs on an early return from a failed ASSERT too, so the forced language can't leak into the
    // next test. It clears the setting rather than restoring an earlier one; nesting two would end
    // the outer one early.
    ~InEnglish() { VaultL::setArabicForTesting(std::nullopt); }
};

// Names the four parts in order: names removed, bytes freed, then name to error for failed and
// name to reason for skipped.
Report report(QStringList removed, qint64 freed, QMap<QString, QString> failed, QMap<QString, QString> skipped)
{
    return {std::move(removed), freed, std::move(failed), std::move(skipped)};
}

} // namespace

// Units count in thousands: 5000 bytes are 5 KB and 1200000 are 1.2 MB. The number left joins
// failed and skipped items, so two failures and one skip give 3, and equal reasons are named once.
// An unknown error such as "boom" reads as not uploaded. The done count of a working phase is not
// in the line.
TEST(TrashLine, EveryPhaseInEnglish)
{
    const InEnglish english;
    const QString big = TrashModel::tooBigReason;
    struct Case {
        Phase phase;
        QString line;
    } cases[] = {
        {Phase::finished({}), "This computer's Trash is backed up."},
        {Phase::finished(report({}, 0, {}, {{"a.iso", big}})),
            "Nothing new was emptied from your Trash. · 1 left in the Trash: over 5 GB, too big to back up"},
        {Phase::finished(report({}, 0, {{"a", "x"}, {"b", "y"}}, {})),
            "Nothing new was emptied from your Trash. · 2 left in the Trash: didn't upload, tried again later"},
        {Phase::finished(report({}, 0, {}, {{"a", big}, {"b", big}})),
            "Nothing new was emptied from your Trash. · 2 left in the Trash: over 5 GB, too big to back up"},
        // Reasons sorted by their English text; an item that uploaded and then changed, or that
        // couldn't be removed afterwards, says so rather than that it didn't upload.
        {Phase::finished(report({"c"}, 0, {{"f", "boom"}, {"b", TrashModel::changedReason}}, {{"a", TrashModel::noRoomReason}})),
            "This computer's Trash is backed up and emptied · 0 KB freed · 3 left in the Trash: changed while it was "
            "being backed up, tried again later; didn't upload, tried again later; doesn't fit in your Rariv plan"},
        {Phase::finished(report({}, 0, {{"g", TrashModel::notRemovedPrefix + "Permission denied"}}, {})),
            "Nothing new was emptied from your Trash. · 1 left in the Trash: backed up, couldn't be removed from the Trash"},
        {Phase::finished(report({"c"}, 1200000, {}, {})), "This computer's Trash is backed up and emptied · 1.2 MB freed"},
        {Phase::working(1, 0, 0), "Backing up 1 item from your Trash · 0 KB"},
        {Phase::working(3, 5000, 1), "Backing up 3 items from your Trash · 5 KB"},
        {Phase::paused("because"), "because"},
        {Phase::idle(), "This computer's Trash is backed up as things arrive in it."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrashBackup::line(c.phase), c.line);
    // A negative size is shown as nothing rather than with a minus sign.
    EXPECT_EQ(TrashBackup::bytesText(-5), "0 KB");
}

// Two failed and two skipped items bring four different reasons into one line, so each translation
// is needed at once.
TEST(TrashLine, ArabicSaysEveryReasonTheRunKeeps)
{
    VaultL::setArabicForTesting(true);
    const QString line = TrashBackup::line(Phase::finished(report({"z"}, 0,
        {{"f", TrashModel::notRemovedPrefix + "Permission denied"}, {"b", TrashModel::changedReason}},
        {{"a", TrashModel::tooBigReason}, {"c", TrashModel::noRoomReason}})));
    // Both lines are made before the language is given back, as the text is chosen when line()
    // runs.
    const QString kept = TrashBackup::line(Phase::finished(report({}, 0, {}, {{"a", "kept by an older version"}})));
    VaultL::setArabicForTesting(std::nullopt);
    // Latin letters would mean an untranslated reason, or the system's "Permission denied" shown
    // to the person. Digits are allowed here, since the size limit is written with a 5.
    EXPECT_FALSE(line.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("أكبر من 5 غ.ب.، كبير جداً على النسخ الاحتياطي")));
    EXPECT_TRUE(line.contains(QStringLiteral("تغيّر أثناء نسخه احتياطياً، ستُعاد المحاولة لاحقاً")));
    EXPECT_TRUE(line.contains(QStringLiteral("تعذّر حذفه من سلة المهملات بعد نسخه احتياطياً")));
    EXPECT_TRUE(line.contains(QStringLiteral("؛ ")));
    EXPECT_TRUE(kept.endsWith(QStringLiteral("kept by an older version"))) << "an unknown reason is shown as kept";
}

// Working phases differ by the done count alone, paused ones by their reason, and finished ones by
// the whole report, here 1 against 2 bytes freed. Idle and needsAccess carry nothing and differ by
// kind.
TEST(TrashPhase, EqualityLooksOnlyAtTheCasePayload)
{
    EXPECT_EQ(Phase::working(2, 10, 1), Phase::working(2, 10, 1));
    EXPECT_NE(Phase::working(2, 10, 1), Phase::working(2, 10, 0));
    EXPECT_NE(Phase::paused("a"), Phase::paused("b"));
    EXPECT_NE(Phase::idle(), Phase::needsAccess());
    EXPECT_NE(Phase::finished(report({"a"}, 1, {}, {})), Phase::finished(report({"a"}, 2, {}, {})));

    // Without a store, a battery or a network: no run is started, only the observers are
    // exercised.
    TrashBackup engine({"/nonexistent", "/nonexistent"}, nullptr, std::make_shared<LiveConditions>(nullptr, nullptr));
    int phases = 0;
    int progresses = 0;
    engine.observe([&](const Phase&) { ++phases; });
    engine.observeProgress([&](const TrashProgress&) { ++progresses; });
    // Setting the same phase twice is part of the check: the expected count is two, not one.
    engine.setPhase(Phase::idle());
    engine.setPhase(Phase::idle());
    // Clearing progress that was never set reaches no observer; the callback takes a record, and
    // there is none to hand over.
    engine.setProgress(std::nullopt);
    EXPECT_EQ(phases, 2);
    EXPECT_EQ(progresses, 0);
}

TEST(TrashLedger, FileForm)
{
    using State = Ledger::State;
    // Each state is an object with one member named after it. Verified holds an empty object,
    // skipped holds its reason under "_0".
    const QByteArray both = R"({"a|1|2|3":{"verified":{}},"b|4|5|6":{"skipped":{"_0":"over 5 GB, too big to back up"}}})";
    const auto read = Ledger::decode(both);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value("a|1|2|3"), State::verifiedState());
    EXPECT_EQ(read->value("b|4|5|6"), State::skipped(TrashModel::tooBigReason));
    // Compared after decoding, so the order of members in the written text doesn't matter.
    EXPECT_EQ(Ledger::decode(Ledger::encode(*read)), read);
    EXPECT_EQ(Ledger::encode({}), "{}");
    // Extra members are passed over; a state must be exactly one of the two.
    EXPECT_TRUE(Ledger::decode(R"({"a":{"verified":{},"note":1}})"));
    // In turn: two states at once, none, a skip without a reason, a reason that is a number,
    // verified that isn't an object, a list at the top, and text that isn't JSON. One bad entry
    // makes the whole decode fail.
    for (const char* bad : {R"({"a":{"verified":{},"skipped":{"_0":"x"}}})", R"({"a":{}})", R"({"a":{"skipped":{}}})",
             R"({"a":{"skipped":{"_0":3}}})", R"({"a":{"verified":true}})", "[]", "not json"})
        EXPECT_FALSE(Ledger::decode(bad)) << bad;

    QTemporaryDir dir;
    // The support folder is not made by the test, and a ledger without a file starts out empty.
    Ledger ledger(Ledger::fileIn(dir.filePath("support")));
    EXPECT_TRUE(ledger.entries.isEmpty());
    ledger.entries.insert("x", State::skipped("why"));
    ledger.save();
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    // The mask keeps the owner's two bits and reading by group and others, so equality means the
    // owner can read and write and nobody else can read.
    EXPECT_EQ(QFile(ledger.file).permissions() & (owner | QFile::ReadGroup | QFile::ReadOther), owner);
    EXPECT_EQ(Ledger(ledger.file).entries, ledger.entries);
    QFile damaged(ledger.file);
    // Opening for writing empties the file, so only the cut-off JSON is left. It must be closed
    // before the ledger reads it, or the bytes could still be in the buffer.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"x\":");
    damaged.close();
    // A damaged ledger counts as an empty one instead of stopping the work.
    EXPECT_TRUE(Ledger(ledger.file).entries.isEmpty());
}

TEST(TrashProgressRecord, UnfinishedCarryOnAndFraction)
{
    QTemporaryDir dir;
    const double day = 86400;
    // The last argument is the time now, in seconds, which becomes the start: 1000.
    TrashProgress p = TrashProgress::begin(5, 2000, std::nullopt, 1000);
    p.doneItems = 3;
    p.doneBytes = 1000;
    p.current = "now.txt";
    p.save(dir.path());
    // A record is good for less than seven days from its start: an hour short of that it is found,
    // at exactly seven days it no longer is.
    EXPECT_EQ(TrashProgress::unfinished(dir.path(), 1000 + 7 * day - 3600), p);
    EXPECT_FALSE(TrashProgress::unfinished(dir.path(), 1000 + 7 * day));
    EXPECT_EQ(TrashProgress::unfinished(dir.path(), 0), p); // started in the future

    // A new run carries on from the unfinished one: what was done is added to the new work, so 3 +
    // 5 = 8 items and 1000 + 2000 = 3000 bytes. The old start is kept instead of 99999, and the
    // current name is dropped.
    const TrashProgress next = TrashProgress::begin(5, 2000, p, 99999);
    EXPECT_EQ(next.totalItems, 8);
    EXPECT_EQ(next.totalBytes, 3000);
    EXPECT_EQ(next.doneItems, 3);
    EXPECT_EQ(next.started, 1000);
    EXPECT_FALSE(next.current);

    // Same start and a time well inside the seven days, so the finished mark alone rules the
    // record out.
    p.finished = true;
    p.save(dir.path());
    EXPECT_FALSE(TrashProgress::unfinished(dir.path(), 1000));

    EXPECT_TRUE(TrashProgress::fromJson(R"({"totalItems":1,"doneItems":0,"totalBytes":0,"doneBytes":0,"freed":0,)"
                                        R"("skipped":0,"started":5,"finished":false})"));
    // The same record without "skipped": a missing count is refused, not read as zero. The name of
    // the current item may be absent.
    EXPECT_FALSE(TrashProgress::fromJson(R"({"totalItems":1,"doneItems":0,"totalBytes":0,"doneBytes":0,"freed":0,)"
                                         R"("started":5,"finished":false})"));
    // Counts below nothing, or past what an int holds, were not written by a run.
    const QByteArray whole = R"({"totalItems":8,"doneItems":3,"totalBytes":3000,"doneBytes":1000,"freed":0,)"
                             R"("skipped":0,"started":5,"finished":false})";
    // Shows that the unchanged text is accepted, so each refusal below comes from the one count
    // replaced. 4294967297 is 2^32 + 1 and would turn into 1 if it were cut to 32 bits.
    EXPECT_TRUE(TrashProgress::fromJson(whole));
    for (const auto& [count, wrong] : {std::pair {"\"doneBytes\":1000", "\"doneBytes\":-1000"},
             std::pair {"\"doneItems\":3", "\"doneItems\":-1"}, std::pair {"\"totalItems\":8", "\"totalItems\":4294967297"}}) {
        EXPECT_FALSE(TrashProgress::fromJson(QByteArray(whole).replace(count, wrong))) << wrong;
    }

    TrashProgress f;
    // Nothing to do counts as done, which also avoids dividing by zero.
    EXPECT_EQ(f.fraction(), 1);
    f.totalItems = 4;
    f.doneItems = 1;
    // Without a byte total the items decide, 1 of 4; once totalBytes is set below, the bytes do.
    EXPECT_EQ(f.fraction(), 0.25);
    f.totalBytes = 1000;
    f.doneBytes = 999;
    // 99.9 percent is rounded down, so 100 is not shown before the end.
    EXPECT_EQ(f.percent(), 99);
    f.doneBytes = 2000;
    // More bytes done than planned, 2000 of 1000, is held at 1.
    EXPECT_EQ(f.fraction(), 1);

    const InEnglish english;
    TrashProgress items;
    items.totalItems = 1;
    EXPECT_EQ(items.itemsLine(), "0 of 1 item");
}

TEST(TrashRateSamples, WindowSpeedAndTimeLeft)
{
    TrashRate rate;
    rate.add(800, 0);
    rate.add(500, 1);
    // A byte count that falls, 800 to 500, can't be part of one speed, so the two samples are not
    // kept together.
    EXPECT_EQ(rate.samples.size(), 1);

    rate.reset();
    for (int t = 0; t <= 200; t += 10)
        rate.add(t * 100, t);
    // Old samples are dropped as new ones come: after the one at 200 the oldest left is at 70.
    EXPECT_EQ(rate.samples.first().at, 70);

    TrashRate early;
    early.add(0, 0);
    early.add(1000, 20);
    // Too early for a speed: 29 seconds after the first sample there is still no answer.
    EXPECT_FALSE(early.bytesPerSecond(29));
    // Measured up to the time asked about, not to the last sample: 1000 bytes over 40 seconds is
    // 25, where 20 seconds would give 50.
    EXPECT_EQ(early.bytesPerSecond(40), 25);
    // The bytes last grew at 20, so 139 is 119 seconds of standstill and 140 is 120, the point
    // where it counts as stalled and the speed is withdrawn.
    EXPECT_FALSE(early.isStalled(139));
    EXPECT_TRUE(early.isStalled(140));
    EXPECT_FALSE(early.bytesPerSecond(140));
    // Nothing left takes no time even when no speed is known; with 10 bytes left and no speed
    // there is no answer.
    EXPECT_EQ(early.secondsLeft(0, 0), 0);
    EXPECT_FALSE(early.secondsLeft(10, 0));

    const InEnglish english;
    // From a minute on, time is rounded to the nearest minute before it is split into hours: 89
    // seconds are 1 min and 90 are 2, 3569 are 59 min, and 3570 round to 60 and so read as 1 h.
    const struct {
        double seconds;
        const char* text;
    } left[] = {{59.9, "Less than a minute left"}, {60, "About 1 min left"}, {89, "About 1 min left"},
        {90, "About 2 min left"}, {3569, "About 59 min left"}, {3570, "About 1 h left"}, {3900, "About 1 h 5 min left"}};
    for (const auto& c : left)
        EXPECT_EQ(TrashRate::timeLeft(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(TrashRate::speed(0.5), "0 KB/s");
    EXPECT_EQ(TrashRate::speed(1500000), "1.5 MB/s");
}

TEST(TrashServices, PauseReasonsAndExplainOnce)
{
    const InEnglish english;
    auto battery = std::make_shared<MemoryBattery>();
    auto network = std::make_shared<MemoryMeteredNetwork>();
    const LiveConditions conditions(battery, network);
    EXPECT_FALSE(conditions.pauseReason());
    network->set(true);
    EXPECT_EQ(conditions.pauseReason(), LiveConditions::meteredReason());
    battery->set(0.2);
    // A charge of exactly 0.2 is not yet low, so the metered network is still the reason.
    EXPECT_EQ(conditions.pauseReason(), LiveConditions::meteredReason());
    battery->set(0.199);
    // Just below 0.2 the battery is named, though the network is still metered: it goes first when
    // both hold.
    EXPECT_EQ(conditions.pauseReason(), LiveConditions::batteryReason());

    MemoryFlags flags;
    // Asking also records that it was shown. Each line makes a new ExplainOnce, so the memory lies
    // in the flags, not in the object.
    EXPECT_TRUE(ExplainOnce {flags}.shouldShow());
    EXPECT_FALSE(ExplainOnce {flags}.shouldShow());
}

TEST(TrashServices, KernelBatteryFolder)
{
    QTemporaryDir root;
    // Writes one power supply as the kernel lays it out, a folder with one value per file and a
    // newline after each. A later call for the same name overwrites the files it gives and leaves
    // the others in place.
    const auto supply = [&](const char* name, const char* type, const char* status, QMap<QString, QByteArray> values) {
        QDir(root.path()).mkpath(name);
        values["type"] = type;
        values["status"] = status;
        for (auto it = values.begin(); it != values.end(); ++it) {
            QFile f(root.filePath(QString(name) + "/" + it.key()));
            f.open(QIODevice::WriteOnly);
            f.write(it.value() + "\n");
        }
    };
    // Made once, before any supply exists; each level() below must therefore read the folder
    // again.
    SysfsBattery battery(root.path());
    EXPECT_FALSE(battery.level()); // a desktop: no battery
    supply("AC", "Mains", "", {{"online", "1"}});
    supply("BAT0", "Battery", "Charging", {{"capacity", "15"}});
    EXPECT_FALSE(battery.level()); // on mains power the charge doesn't matter
    supply("BAT0", "Battery", "Discharging", {{"capacity", "15"}});
    // The mains supply still says online, yet a battery that reports discharging gives its level:
    // 15 of 100.
    EXPECT_EQ(battery.level(), 0.15);
    // Left over from the call before, it would still supply 0.15; without it the level comes from
    // energy, 250 / 1000.
    QFile::remove(root.filePath("BAT0/capacity"));
    supply("BAT0", "Battery", "Discharging", {{"energy_now", "250"}, {"energy_full", "1000"}});
    EXPECT_EQ(battery.level(), 0.25);
}
