// The tidy-up: duplicate groups, a merge that loses nothing, and the one way of writing titles,
// websites and user names.
#include "Entries.h"
#include "text/VaultL.h"
#include "health/VaultTidy.h"

#include <gtest/gtest.h>

namespace {

// The expected lines are English, so the language is fixed before each test and handed back
// afterwards, as the override outlasts a single test.
class Tidy : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::loadSuffixList();
        VaultL::setArabicForTesting(false);
    }
    void TearDown() override { VaultL::setArabicForTesting(std::nullopt); }
};

} // namespace

// Copies are grouped by site and user name, the latter without regard to case or outer spaces, so
// "ME " joins "me"; differing passwords don't separate them. The trashed copy is left out although
// it is the newest, and a note is not grouped with logins that match its title.
TEST_F(Tidy, GroupsAndWhoIsKept)
{
    EXPECT_TRUE(VaultTidy::plan({}).isEmpty());
    EXPECT_TRUE(VaultTidy::duplicates({}).isEmpty());

    VaultEntry first = test::loginEntry("https://a.com", "p1", "me", "A", 5);
    VaultEntry second = test::loginEntry("https://a.com", "p2", "ME ", "A", 5);
    VaultEntry newest = test::loginEntry("https://a.com", "p3", "me", "A", 9);
    VaultEntry trashed = test::loginEntry("https://a.com", "p4", "me", "A", 20);
    trashed.trashed = 30;
    VaultEntry note = test::entry(VaultRecord(VaultRecord::Kind::note, "a.com"), 40);
    // Titles differing by a line break stay apart.
    VaultEntry t1 = test::loginEntry("", "", "", "Box\n", 1);
    VaultEntry t2 = test::loginEntry("", "", "", "box", 1);

    const QList<QList<VaultEntry>> groups = VaultTidy::duplicates({first, second, newest, trashed, note, t1, t2});
    ASSERT_EQ(groups.size(), 1);
    // The newest copy, at 9, leads; the two at 5 keep the order they were passed in.
    EXPECT_EQ(groups[0], (QList<VaultEntry> {newest, first, second}));
    EXPECT_EQ(VaultTidy::merge(groups[0]).keep, newest);
    // On equal times the earlier one in the list is kept.
    EXPECT_EQ(VaultTidy::merge({first, second}).keep, first);
}

// Each field takes one of the routes a merge has: filled in where the kept copy is empty, added
// where it is missing, or saved beside the kept value where both differ.
TEST_F(Tidy, MergeKeepsEveryDifferingValue)
{
    VaultRecord kept = test::loginRecord("https://shop.com", "Shop", "me", "current");
    kept.fields << VaultRecord::Field("Email", "") << VaultRecord::Field("PIN", "1111", true)
                << VaultRecord::Field("Account", "A-1");
    kept.notes = "Shared notes";
    // Set to an empty string, which differs from not set at all: the other copy's "Work" must not
    // replace it.
    kept.project = QString();
    VaultRecord older = test::loginRecord("https://www.shop.com/login", "Shop old", "Me", "former");
    older.fields << VaultRecord::Field("Email", "me@shop.com") << VaultRecord::Field("PIN", "2222", true)
                 << VaultRecord::Field("Account", "A-2") << VaultRecord::Field("Memo", "gift", true);
    older.notes = "Shared notes";
    older.project = "Work";
    older.favourite = true;
    QList<VaultRecord::Past> past;
    // Times run from 100 down to 93, all older than the other copy's own update at 150.
    for (int i = 0; i < 8; ++i)
        past << VaultRecord::Past {QString("old%1").arg(i), double(100 - i)};
    older.history = past;

    const VaultEntry keep = test::entry(kept, 200);
    const VaultEntry other = test::entry(older, 150);
    // The older copy is passed first on purpose: the one to keep is chosen by its update time of
    // 200 against 150, not by its place.
    const VaultTidy::Merged merged = VaultTidy::merge({other, keep});
    const VaultRecord& r = merged.record;
    EXPECT_EQ(merged.keep, keep);
    EXPECT_EQ(r.title, "Shop");
    EXPECT_EQ(r.value("Password"), "current");
    EXPECT_EQ(r.value("Username"), "me");
    EXPECT_EQ(r.value("Email"), "me@shop.com"); // empty in the kept copy: filled
    EXPECT_EQ(r.value("PIN"), "1111");
    // The other copy's differing values stay: secret ones as hidden fields, plain ones in the notes.
    EXPECT_TRUE(r.fields.contains(VaultRecord::Field("PIN", "2222", true)));
    EXPECT_TRUE(r.fields.contains(VaultRecord::Field("Memo", "gift", true)));
    // The shared notes appear once and only differing plain values are added. The user name "Me"
    // differs from "me" in case alone and gets no line.
    EXPECT_EQ(r.notes, "Shared notes\n\nWebsite: https://www.shop.com/login\nAccount: A-2");
    EXPECT_EQ(r.project, QString()); // an empty project counts as set
    // A favourite mark on either copy is enough.
    EXPECT_EQ(r.favourite, true);
    // Its password joins the history at its update time; ten newest kept.
    ASSERT_TRUE(r.history);
    // One former password plus eight old ones, just under the limit of ten, so nothing is cut
    // here.
    ASSERT_EQ(r.history->size(), 9);
    EXPECT_EQ(r.history->front(), (VaultRecord::Past {"former", 150}));
    EXPECT_EQ(r.history->at(1), (VaultRecord::Past {"old0", 100}));

    // Merging again changes nothing more.
    VaultEntry once = keep;
    // The merged record already holds the hidden PIN, the note lines and the history, so a second
    // merge must recognise them and not add them again.
    once.record = r;
    EXPECT_EQ(VaultTidy::merge({once, other}).record, r);
}

// Seventeen past passwords compete for ten places: eight from each history and "pb", which the
// newer copy's "pa" replaces.
TEST_F(Tidy, HistoriesCutToTheTenNewest)
{
    VaultRecord a = test::loginRecord("https://h.com", "H", "u", "pa");
    VaultRecord b = test::loginRecord("https://h.com", "H", "u", "pb");
    QList<VaultRecord::Past> ha, hb;
    for (int i = 0; i < 8; ++i) {
        ha << VaultRecord::Past {QString("a%1").arg(i), 100.0 - i};
        // The half step keeps the times of both lists apart. The ten newest are pb at 200, a0 to
        // a4 from 100 to 96, then b0 at 95.5, a5 at 95, b1 at 94.5 and a6 at 94.
        hb << VaultRecord::Past {QString("b%1").arg(i), 95.5 - i};
    }
    a.history = ha;
    b.history = hb;
    const VaultTidy::Merged merged = VaultTidy::merge({test::entry(a, 300), test::entry(b, 200)});
    const QList<VaultRecord::Past>& h = *merged.record.history;
    ASSERT_EQ(h.size(), 10);
    EXPECT_EQ(h.front(), (VaultRecord::Past {"pb", 200}));
    for (qsizetype i = 1; i < h.size(); ++i)
        EXPECT_GE(h[i - 1].changed, h[i].changed);
}

TEST_F(Tidy, Websites)
{
    const struct {
        QString in, out;
    } cases[] = {
        {"  WWW.Example.COM/  ", "https://example.com"},
        {"http://example.com/a//", "http://example.com/a"},
        {"ftp://example.com/x", "https://example.com/x"},
        {"https://user:pw@example.com:8443/p?q=1#frag", "https://example.com:8443/p?q=1"},
        {"not an address", "not an address"},
        {"localhost", "localhost"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultTidy::website(c.in), c.out) << c.in.toStdString();
}

// Runs of spaces and line breaks shrink to one space, and the outer ones go. In capitals, short
// words such as IBM and ACME stay while longer ones such as PAYROLL are lowered, and the first
// word keeps a capital. Mixed case as in iPhone, and words holding signs as in me@home or MY_KEY,
// are left alone.
TEST_F(Tidy, Titles)
{
    const struct {
        VaultRecord::Kind kind;
        QString in, out;
    } cases[] = {
        {VaultRecord::Kind::note, "IBM", "IBM"},
        {VaultRecord::Kind::note, "NETWORKING", "Networking"},
        {VaultRecord::Kind::note, "ACME PAYROLL SERVICES", "ACME payroll services"},
        {VaultRecord::Kind::note, "PAYROLL ACME", "Payroll ACME"},
        {VaultRecord::Kind::note, "  home   wifi\n", "Home wifi"},
        {VaultRecord::Kind::note, "2fa codes", "2fa codes"},
        {VaultRecord::Kind::note, "me@home", "me@home"},
        {VaultRecord::Kind::note, "iPhone  Backup", "iPhone Backup"},
        {VaultRecord::Kind::note, "MY_KEY", "MY_KEY"},
        {VaultRecord::Kind::secret, "STRIPE LIVE KEY", "STRIPE LIVE KEY"},
        {VaultRecord::Kind::note, QString::fromUtf8("بنك  الرياض"), QString::fromUtf8("بنك الرياض")},
    };
    for (const auto& c : cases) {
        // The kind matters as much as the text: a secret keeps "STRIPE LIVE KEY", while a note
        // would have its long words lowered.
        VaultRecord record(c.kind, c.in, QList<VaultRecord::Field> {});
        EXPECT_EQ(VaultTidy::title(record), c.out) << c.in.toStdString();
    }
}

// An entry is listed once at most: a needs its user name trimmed, but that happens within its
// merge and gives no rename of its own. The clean login needs nothing.
TEST_F(Tidy, PlanLinesAndRenames)
{
    VaultEntry a = test::loginEntry("https://a.com", "p", "me ", "Acme", 2);
    VaultEntry b = test::loginEntry("https://a.com", "p", "me", "Acme", 1);
    VaultEntry messy = test::loginEntry(" WWW.Zed.com/ ", "p", " zed ", "zed  shop", 1);
    VaultEntry clean = test::loginEntry("https://clean.com", "p", "u", "Clean", 1);
    VaultEntry card = test::entry(VaultRecord(VaultRecord::Kind::card, "MASTERCARD", QList<VaultRecord::Field> {}));
    VaultEntry shared = test::loginEntry(" x.com ", "p", "u", "x", 1);
    // The spaces around the website would call for a tidy-up, but an entry shared by someone else
    // is not offered for renaming. The key bytes are mere filler.
    shared.sharedBy = VaultPerson {"p", "sam@example.com", QByteArray(32, 'a'), QByteArray(32, 'b')};

    const VaultTidy::Plan plan = VaultTidy::plan({a, b, messy, clean, card, shared});
    ASSERT_EQ(plan.merges.size(), 1);
    EXPECT_EQ(plan.merges[0].keep, a);
    EXPECT_EQ(plan.merges[0].others, QList<VaultEntry> {b});
    // The count includes the copy that is kept, and the user name is shown already trimmed.
    EXPECT_EQ(plan.merges[0].line, QString::fromUtf8("2 copies of Acme · me  become one"));
    EXPECT_EQ(plan.merges[0].record.value("Username"), "me");

    ASSERT_EQ(plan.renames.size(), 2);
    // The card comes first although messy was passed before it, so the order of the list doesn't
    // follow the input.
    EXPECT_EQ(plan.renames[0].entry, card);
    EXPECT_EQ(plan.renames[0].line, QString::fromUtf8("\u201CMASTERCARD\u201D \u2192 \u201CMastercard\u201D"));
    EXPECT_EQ(plan.renames[1].entry, messy);
    // The old title is quoted with its double space, then each further change is added to the same
    // line: the new website in full, the user name only described.
    EXPECT_EQ(plan.renames[1].line,
        QString::fromUtf8("\u201Czed  shop\u201D \u2192 \u201CZed shop\u201D, website "
                          "https://zed.com, username without extra spaces"));
}
