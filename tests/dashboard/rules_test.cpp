// The dashboard's pure rules: what the vault holds, the gauge's parts and words, the fix lines, the
// setup steps, the storage place and its texts, the greeting's hours.
#include "dashboard/CloudStorage.h"
#include "dashboard/DashboardView.h"
#include "dashboard/SecurityGauge.h"
#include "dashboard/SetupGuide.h"
#include "dashboard/VaultInsights.h"
#include "support/English.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using Kind = VaultRecord::Kind;
using P = VaultHealth::Problem;

// The fresh id matters where entries are looked up by id: the gauge test maps ids to problem
// lists, and two entries with one id would read the same list.
VaultEntry item(Kind kind, std::optional<VaultRecord::Place> place = std::nullopt)
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.record.kind = kind;
    e.record.place = place;
    return e;
}

// The record's own size and the entry's stored size are set apart, so a test can make them differ.
// Without a record size the whole FileInfo is left out, and the name given here is dropped with
// it.
VaultEntry file(const QString& name, std::optional<qint64> recordSize, qint64 stored = 0)
{
    VaultEntry e = item(Kind::file);
    if (recordSize)
        e.record.file = VaultRecord::FileInfo {name, *recordSize};
    e.size = stored;
    return e;
}

class Rules : public test::English { };

TEST_F(Rules, FileTypesByLastExtensionInAnyCase)
{
    using T = VaultInsights::FileType;
    // The dot that counts is the last one: archive.tar.gz is typed by gz. A name with no dot, or
    // with its one dot before the slash as in dir.v2/readme, falls to other.
    const std::pair<const char*, T> cases[] = {{"Report.PDF", T::documents}, {"archive.tar.gz", T::archives},
        {"Makefile", T::other}, {"photo.heic", T::pictures}, {"data.CSV", T::spreadsheets}, {"x.unknown", T::other},
        {"dir.v2/readme", T::other}, {"song.flac", T::audio}};
    for (const auto& [name, type] : cases)
        EXPECT_EQ(VaultInsights::typeOf(QString::fromUtf8(name)), type) << name;
}

TEST_F(Rules, FileTotalsUseTheRecordSizeAndSkipTrashedAndShared)
{
    // At 9000 bytes either of these two would make pictures or documents lose the top row, so one
    // that slipped through could not go unnoticed.
    VaultEntry trashed = file("big.mov", 9000);
    trashed.trashed = 1;
    VaultEntry shared = file("their.mov", 9000);
    shared.sharedBy = VaultPerson {};
    // a.pdf carries 2000 in its record and 2100 as stored; the 2000 expected below shows that the
    // record wins when both are there. The login must add no row.
    const auto totals = VaultInsights::bytesByType({file("a.pdf", 2000, 2100), file("b.txt", std::nullopt, 500),
        file("c.png", 3000), trashed, shared, item(Kind::login)});
    // Stops here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(totals.size(), 3);
    // Rows run from the most bytes down: 3000, 2000, 500.
    EXPECT_EQ(totals[0], (VaultInsights::FileTotal {VaultInsights::FileType::pictures, 3000, 1}));
    EXPECT_EQ(totals[1], (VaultInsights::FileTotal {VaultInsights::FileType::documents, 2000, 1}));
    // No file information: typed from an empty name, counted by the stored size.
    EXPECT_EQ(totals[2], (VaultInsights::FileTotal {VaultInsights::FileType::other, 500, 1}));
    // A vault without files gives an empty list, not a row for each type at zero.
    EXPECT_TRUE(VaultInsights::bytesByType({item(Kind::login)}).isEmpty());
}

TEST_F(Rules, ItemTotalsByGroupWithTiesInCodePointOrder)
{
    // There are four logins, but the one with a place counts under Home, which leaves Passwords at
    // 3. The file belongs to the other totals and adds nothing here.
    const auto totals = VaultInsights::recordsByKind({item(Kind::login), item(Kind::login), item(Kind::login),
        item(Kind::identity), item(Kind::identity), item(Kind::identity), item(Kind::wifi),
        item(Kind::login, VaultRecord::Place::home), item(Kind::recovery), item(Kind::recovery), file("a.pdf", 1)});
    QStringList names;
    for (const auto& t : totals)
        names << t.name + QLatin1Char(' ') + QString::number(t.count);
    // Higher counts come first. Equal counts go by name: "ID documents" before "Passwords" at 3,
    // and "Home" before "Wi-Fi networks" at 1.
    EXPECT_EQ(names, (QStringList {"ID documents 3", "Passwords 3", "Recovery codes 2", "Home 1", "Wi-Fi networks 1"}));
    EXPECT_TRUE(VaultInsights::recordsByKind({file("a.pdf", 1)}).isEmpty());
}

TEST_F(Rules, GaugeCountsEachLoginOnceInItsWorstState)
{
    // Keyed by the login's number in the loop below. Login 0 is leaked and weak and must land in
    // the leak part alone; login 1 is reused and old and must land in Reused; login 5 has no
    // problems and is the one strong login.
    const QHash<int, QList<P>> problems {{0, {P::leaked, P::weak}}, {1, {P::reused, P::old}}, {2, {P::weak}},
        {3, {P::old}}, {4, {P::duplicate, P::noTwoStep}}, {5, {}}};
    QList<VaultEntry> entries;
    QHash<QUuid, int> index;
    for (int i = 0; i < 6; ++i) {
        entries << item(Kind::login);
        // Ties the random id back to the loop number, which is how the lookup finds its problem
        // list.
        index.insert(entries.last().id, i);
    }
    VaultEntry trashed = item(Kind::login);
    trashed.trashed = 1;
    VaultEntry shared = item(Kind::login);
    shared.sharedBy = VaultPerson {};
    entries << trashed << shared << item(Kind::card);
    // An entry missing from the index gets -1 and so the fallback, leaked. The trashed login, the
    // shared one and the card are all missing, so counting any of them would raise "In a leak"
    // above 1.
    const auto parts = SecurityGauge::parts(
        entries, [&](const VaultEntry& e) { return problems.value(index.value(e.id, -1), {P::leaked}); });
    QStringList got;
    for (const auto& p : parts)
        got << p.name + QLatin1Char(' ') + QString::number(p.count);
    // Saved twice lowers the score, so it is not drawn as strong; neither is a plain http:// site.
    EXPECT_EQ(got, (QStringList {"Strong 1", "Reused 1", "Weak 1", "Saved twice 1", "Old 1", "In a leak 1"}));
    // The same login that counted as strong above now has one problem, and must leave the strong
    // part.
    const auto plain = SecurityGauge::parts({entries[5]}, [](const VaultEntry&) { return QList<P> {P::notSecure}; });
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].name, QStringLiteral("Not secure"));
    // With no entries there is nothing to ask the lookup about, so an empty one will do.
    EXPECT_TRUE(SecurityGauge::parts({}, {}).isEmpty());
    // The part names go between the colon and the comma, so with no parts that stretch stays
    // blank.
    EXPECT_EQ(SecurityGauge::describe({}, 0), "Security score 0, Needs care: , of 0 passwords");
}

TEST_F(Rules, GaugeSpansMeetAndFillTheRing)
{
    // A span is a start and an end as fractions of the whole ring, so a single part runs from 0 to
    // 1 whatever its count.
    const auto one = SecurityGauge::spans({{"Strong", 1, QN::ok()}});
    EXPECT_EQ(one, (QList<std::pair<double, double>> {{0, 1}}));
    // Counts 2, 1 and 1 make 4: the first takes 2/4 and ends at 0.5, the next ends at 0.75, the
    // last at 1. Halves and quarters are exact in binary, which is why plain equality works here.
    const auto three = SecurityGauge::spans({{"a", 2, QN::ok()}, {"b", 1, QN::ok()}, {"c", 1, QN::ok()}});
    EXPECT_EQ(three, (QList<std::pair<double, double>> {{0, 0.5}, {0.5, 0.75}, {0.75, 1}}));
}

TEST_F(Rules, ScoreWordsAtTheirBoundaries)
{
    // 90 and 70 are the lowest scores of their words; 89 and 69 stand just under them.
    const std::pair<int, const char*> cases[]
        = {{100, "Strong"}, {90, "Strong"}, {89, "Good"}, {70, "Good"}, {69, "Needs care"}, {0, "Needs care"}};
    for (const auto& [score, word] : cases)
        EXPECT_EQ(SecurityGauge::word(score), QString::fromUtf8(word)) << score;
}

TEST_F(Rules, FixSentencesBySingularAndPlural)
{
    using F = VaultHealth::Fix;
    // The second value is the count that picks singular or plural. The third changes between 5 and
    // 0 without showing in the sentence.
    const std::tuple<F, const char*, const char*> cases[] = {
        {F {P::leaked, 1, 5}, "1 password", " was in a leak"},
        {F {P::leaked, 3, 5}, "3 passwords", " were in a leak"},
        {F {P::reused, 2, 5}, "2 passwords", " are used on more than one site"},
        {F {P::weak, 1, 5}, "1 password", " is weak"},
        {F {P::old, 4, 0}, "4 passwords", " haven't changed in a year"},
    };
    for (const auto& [fix, bold, rest] : cases) {
        // The sentence comes in two pieces so the first can be drawn bold. The rest starts with
        // its own space, so the two join without adding one.
        const auto [b, r] = SecurityFixes::sentence(fix);
        EXPECT_EQ(b, QString::fromUtf8(bold));
        EXPECT_EQ(r, QString::fromUtf8(rest));
    }
    VaultL::setArabicForTesting(true);
    EXPECT_EQ(SecurityFixes::sentence(F {P::weak, 2, 1}).second, QStringLiteral(" ضعيفة"));
}

TEST_F(Rules, SetupStepsFollowTheVaultAndTheFlags)
{
    SetupGuide::State state;
    QSet<QString> flags;
    // Reads the set by reference, so giving flags new values later changes the answers without
    // setting this again.
    state.flag = [&flags](const QString& key) { return flags.contains(key); };
    VaultEntry trashedLogin = item(Kind::login);
    trashedLogin.trashed = 1;
    state.entries = {trashedLogin};
    auto steps = SetupGuide::steps(state);
    ASSERT_EQ(steps.size(), 6);
    EXPECT_FALSE(steps[1].done); // a login in the trash brings nothing in
    VaultEntry shared = item(Kind::login);
    shared.sharedBy = VaultPerson {};
    // With live entries in place of the trashed login, the step at index 1 turns from not done to
    // done.
    state.entries = {shared, item(Kind::secret)};
    flags = {"setup.kit", "setup.scan"};
    steps = SetupGuide::steps(state);
    QList<bool> done;
    for (const auto& s : steps)
        done << s.done;
    EXPECT_EQ(done, (QList<bool> {true, true, false, true, true, false}));

    // Starts as a word that is no email, so an empty string at the end proves the question was
    // asked, and asked with the empty email this state holds.
    QString askedFor = "unset";
    state.fingerprintAvailable = true;
    state.fingerprintOn = [&askedFor](const QString& email) {
        askedFor = email;
        return true;
    };
    steps = SetupGuide::steps(state);
    // An available fingerprint adds one step to the six.
    ASSERT_EQ(steps.size(), 7);
    EXPECT_EQ(steps[1].command, SetupGuide::Command::showPlans);
    EXPECT_TRUE(steps[1].done);
    EXPECT_EQ(askedFor, QString());
}

TEST_F(Rules, StoragePlaceFromUsage)
{
    VaultUsage usage;
    // The entry at zero bytes gets no segment, which leaves three. The trash is listed here with
    // 100 bytes, but its segment below shows the 2000000000 of macTrash instead.
    usage.byApp = {{"vault", 5000000000}, {"kadle", 0}, {"git", 300000000}, {"mac-trash", 100}};
    usage.macTrash = 2000000000;
    usage.allowance = 4000000000;
    usage.used = 7300000000;
    StoragePlace place = CloudStorage::place(usage);
    ASSERT_EQ(place.segments.size(), 3);
    EXPECT_EQ(place.segments[0].slot, 0);
    EXPECT_EQ(place.segments[1].bytes, 2000000000);
    EXPECT_TRUE(place.segments[1].counted);
    EXPECT_EQ(place.segments[2].slot, 7);
    EXPECT_EQ(place.free(), 0); // over the allowance: nothing free, never negative
    EXPECT_FALSE(place.note);

    // Without a limit the trash keeps its segment but stops counting, and both the segment and the
    // place now carry a note.
    usage.macTrashUnlimited = true;
    place = CloudStorage::place(usage);
    EXPECT_FALSE(place.segments[1].counted);
    EXPECT_EQ(place.segments[1].note, "No limit, not counted");
    EXPECT_TRUE(place.note);
    // Both sources of the trash figure have to go for its segment to disappear, leaving two.
    // macTrashUnlimited is still set.
    usage.macTrash = 0;
    usage.byApp.remove("mac-trash");
    usage.allowance = 0;
    place = CloudStorage::place(usage);
    EXPECT_EQ(place.segments.size(), 2);
    EXPECT_TRUE(place.note);
    EXPECT_FALSE(place.free());
}

TEST_F(Rules, GigabyteTexts)
{
    // Halves go to the even tenth; 0.05 GB would read 0.0, so it reads as under a tenth.
    const std::pair<qint64, const char*> cases[] = {{0, "0 GB"}, {-5, "0 GB"}, {1, "<0.1 GB"}, {49999999, "<0.1 GB"},
        {50000000, "<0.1 GB"}, {50000001, "0.1 GB"}, {60000000, "0.1 GB"}, {150000000, "0.2 GB"},
        {250000000, "0.2 GB"}, {350000000, "0.4 GB"}, {1250000000, "1.2 GB"}, {2250000000, "2.2 GB"},
        {2250000001, "2.3 GB"}, {2500000000, "2.5 GB"}, {9960000000, "10.0 GB"}, {1234500000000, "1,234.5 GB"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(StorageText::gb(bytes), QString::fromUtf8(text)) << bytes;
    // The switch outlasts the call, so it is turned back at the end of this test. The digits stay
    // 0 to 9 in Arabic as well.
    VaultL::setArabicForTesting(true);
    EXPECT_EQ(StorageText::gb(250000000), QString::fromUtf8("0.2 غ.ب."));
    EXPECT_EQ(StorageText::gb(1), QString::fromUtf8("أقل من 0.1 غ.ب."));
    VaultL::setArabicForTesting(false);
}

TEST_F(Rules, PercentTextsHaveNoUpperBound)
{
    // 5 of 1000 is half a percent and still reads as under one; 15 of 1000 is 1.5 and reads 2%;
    // 995 of 1000 is 99.5 and reads 100%. A total of zero gives 0% instead of dividing by it.
    const std::tuple<qint64, qint64, const char*> cases[] = {{1, 1000, "<1%"}, {5, 1000, "<1%"}, {10, 1000, "1%"},
        {15, 1000, "2%"}, {0, 0, "0%"}, {5, 0, "0%"}, {995, 1000, "100%"}, {3, 2, "150%"}, {1000, 1000, "100%"}};
    for (const auto& [part, total, text] : cases)
        EXPECT_EQ(StorageText::percent(part, total), QString::fromUtf8(text)) << part << " of " << total;
}

TEST_F(Rules, GreetingByTheHourOfTheGivenZone)
{
    const QTimeZone zone("Asia/Riyadh");
    // The first and last minute of each stretch: morning up to 11:59, afternoon from 12:00,
    // evening from 18:00 to midnight.
    const std::pair<QTime, const char*> cases[] = {{QTime(0, 0), "Good morning."}, {QTime(11, 59), "Good morning."},
        {QTime(12, 0), "Good afternoon."}, {QTime(17, 59), "Good afternoon."}, {QTime(18, 0), "Good evening."},
        {QTime(23, 59), "Good evening."}};
    for (const auto& [time, text] : cases) {
        // Riyadh is three hours ahead of UTC, so midnight there is 21:00 UTC the day before.
        // Reading the hour without converting would say good evening instead of good morning.
        const QDateTime at(QDate(2026, 12, 16), time, zone);
        // The same moment in another zone reads by the zone given.
        EXPECT_EQ(DashboardView::greeting(at.toUTC(), zone), QString::fromUtf8(text)) << time.toString().toStdString();
    }
}

} // namespace
