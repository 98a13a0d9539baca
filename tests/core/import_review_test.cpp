/*
 * Checks the two stages between a table and the vault: giving each column a meaning, and comparing
 * the resulting records with what is already stored. VaultImportColumns guesses a target for every
 * heading and builds records under that mapping. VaultImportReview::items then sorts the records
 * into items, each with a status and a preset choice, and apply turns the choices into lists of
 * records to add and entries to update. The tests that compare logins load the suffix list first,
 * because hosts of one site have to be recognised as such.
 */
#include "Interface.h"
#include "Logins.h"
#include "core/import/VaultImportColumns.h"
#include "core/import/VaultImportReview.h"
#include "core/logins/VaultOTP.h"

#include <gtest/gtest.h>

namespace {

using Target = VaultImportColumns::Target;
using Choice = VaultImportItem::Choice;
using Case = VaultImportItem::Status::Case;

// Joins the raw names in column order, so a mapping can be compared as a single string.
std::string targets(const QList<Target>& mapping)
{
    QStringList out;
    for (Target t : mapping)
        out.append(rawValue(t));
    return out.join(u',').toStdString();
}

// Without a title the website is used exactly as passed, which the merging tests rely on: there
// the title equals the first host.
VaultRecord login(const QString& website, const QString& user, const QString& password, const QString& title = {})
{
    return test::loginRecord(website, title.isEmpty() ? website : title, user, password);
}

VaultRecord note(const QString& title, const QString& text)
{
    return VaultRecord(VaultRecord::Kind::note, title, QList<VaultRecord::Field> {}, text);
}

// Stands for an empty vault, as at a first import.
const QList<VaultEntry> noEntries;

} // namespace

// Each target is given to one column at most, the leftmost that fits; later ones are skipped. So
// in LOGIN, email the first becomes the username, and in name, title the title comes from name,
// unlike in VaultImport::read, where "title" wins. Letter case and spaces around a heading do not
// matter.
TEST(ImportColumns, GuessesInColumnOrder)
{
    const struct {
        QStringList headings;
        const char* mapping;
    } cases[] = {
        {{"Name", "URL", "Username", "Password", "Notes", "OTPAuth"}, "title,website,username,password,notes,otp"},
        {{"name", "title"}, "title,skip"},
        {{"password", "login_password", "Colour"}, "password,skip,skip"},
        {{" Web Site ", "LOGIN", "email", "comments", "one-time password"}, "website,username,skip,notes,otp"},
        {{"login\n", ""}, "skip,skip"}, // a line break is part of the heading
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(targets(VaultImportColumns::guess(c.headings)), c.mapping) << c.mapping;
}

TEST(ImportColumns, RecordsUnderAMapping)
{
    const QList<Target> mapping {Target::title, Target::website, Target::username, Target::password, Target::notes,
        Target::otp, Target::skip};
    // Six rows give four records. Nothing has only a title and a website, which is not enough for
    // a record, and the last row has no cells. Rows may be shorter than the mapping, in which case
    // the missing cells count as empty, or fill a skipped column, whose text is ignored.
    const QList<QStringList> rows {
        {"", "", "", "", " only notes "},
        {"", "https://www.example.com/in", "sam", "", "", "", "ignored"},
        {"", "intranet", "", "pw"},
        {"Code", "", "kim", "pw", "", " JBSWY3DPEHPK3PXP "},
        {"Nothing", "example.com", "", "", ""},
        {},
    };
    // The expected titles are the same in both passes: the fallback titles made here stay English
    // whatever the interface language.
    for (bool arabic : {false, true}) {
        const Interface language(arabic);
        const QList<VaultRecord> records = VaultImportColumns::records(rows, mapping);
        ASSERT_EQ(records.size(), 4);
        EXPECT_EQ(records[0], note("Imported note", "only notes"));
        EXPECT_EQ(records[1], test::loginRecord("https://www.example.com/in", "example.com", "sam", ""));
        EXPECT_EQ(records[2], test::loginRecord("intranet", "Imported login", "", "pw"));
        // The code is appended after the usual login fields, marked secret and trimmed of its
        // spaces.
        VaultRecord code = test::loginRecord("", "Code", "kim", "pw");
        code.fields.append({VaultOTP::oneTimeCode, "JBSWY3DPEHPK3PXP", true});
        EXPECT_EQ(records[3], code);
    }
    // A mapping without a password, user or notes column makes nothing.
    EXPECT_TRUE(VaultImportColumns::records(rows, {Target::title, Target::website}).isEmpty());
}

TEST(ImportReview, RepeatsCopiesAndComparison)
{
    test::loadSuffixList();
    // The file holds an identical note, which must still come in as new: entries in the Trash do
    // not count as stored.
    VaultEntry trashedNote = test::entry(note("Wifi", "pass 1"));
    trashedNote.trashed = 10;
    VaultEntry trashedLogin = test::login("bank.example.com", "Bank", 0, "sam", "old");
    trashedLogin.trashed = 10;
    // The trashed login comes first on purpose: if the Trash were searched, it would be taken as
    // the match instead of the next entry. That one matches sam at bank.example.com despite its
    // scheme and its capitals in SAM.
    const QList<VaultEntry> vault {
        trashedLogin,
        test::login("https://bank.example.com", "Bank", 0, "SAM", "stored"),
        test::login("bank.example.com", "Bank again", 0, "sam", "later twin, never compared"),
        test::login("mail.example.com", "Mail", 0, "sam", "same"),
        trashedNote,
        test::entry(note("Door", "1234")),
    };
    // Twelve records become nine items: two exact repeats are dropped, leaving ten, and the two
    // example.org logins fold into one item.
    const QList<VaultRecord> file {
        login("bank.example.com", "sam", "new"), // changed
        login("bank.example.com", "sam", "new"), // exact repeat
        login("mail.example.com", "sam", "same"), // same
        login("example.org", "amy", "x"), // copies of one account under two hosts
        login("login.example.org", "AMY", "x"),
        login("shop.example.net", "kim", "a"), // same site, different passwords: two items
        login("www.shop.example.net", "kim", "b"),
        note("Wifi", "pass 1"), // its twin is in the Trash
        note("Door", "1234"),
        note("Door", "1234"),
        login("a.example.info", "a|b", "c"), // "|" in values never makes a repeat
        login("a.example.info", "a", "b|c"),
    };
    const VaultImportReview::Items result = VaultImportReview::items(file, vault);
    // The second bank login and the second Door note. Repeats are counted within the file, so the
    // Door note already in the vault adds nothing to this number.
    EXPECT_EQ(result.repeats, 2);

    struct Want {
        Case is;
        Choice choice;
        int records;
        bool needsYou;
    };
    // Listed in the order in which each item first appears in the file. Only a changed login and a
    // group of copies need a decision; new records are preset to come in and known ones to stay
    // out.
    const std::vector<Want> want {
        {Case::changed, Choice::useFile, 1, true},
        {Case::same, Choice::skip, 1, false},
        {Case::copies, Choice::oneLogin, 2, true},
        {Case::new_, Choice::add, 1, false},
        {Case::new_, Choice::add, 1, false},
        {Case::new_, Choice::add, 1, false},
        {Case::same, Choice::skip, 1, false},
        {Case::new_, Choice::add, 1, false},
        {Case::new_, Choice::add, 1, false},
    };
    // Stops the test if the counts differ, since the loop below indexes both lists.
    ASSERT_EQ(result.items.size(), qsizetype(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        const VaultImportItem& item = result.items[qsizetype(i)];
        EXPECT_EQ(item.status.is, want[i].is) << i;
        EXPECT_EQ(item.choice, want[i].choice) << i;
        EXPECT_EQ(item.records.size(), want[i].records) << i;
        EXPECT_EQ(item.needsYou(), want[i].needsYou) << i;
    }
    // The changed login carries the first untrashed stored twin; copies carry their count.
    ASSERT_TRUE(result.items[0].status.stored);
    // Entry 1, not the later twin at index 2, whose password is never looked at.
    EXPECT_EQ(result.items[0].status.stored->id, vault[1].id);
    EXPECT_EQ(result.items[2].status.count, 2);
    // Same site and user but different passwords: these are kept as two items, since merging them
    // would lose a password.
    EXPECT_EQ(result.items[3].record().value("Website"), "shop.example.net");
    EXPECT_EQ(result.items[4].record().value("Website"), "www.shop.example.net");

    EXPECT_TRUE(VaultImportReview::items({}, vault).items.isEmpty());
}

// Bringing in a file, then the same file again: the second time nothing comes in, whichever way
// its copies of one account were brought in the first time.
TEST(ImportReview, ASecondImportOfTheSameFileAddsNothing)
{
    test::loadSuffixList();
    // Three copies of one account plus a login and a note, hence three items at the first import.
    const QList<VaultRecord> file {
        login("example.org", "amy", "x"),
        login("login.example.org", "amy", "x"),
        login("shop.example.org", "amy", "x"),
        login("mail.example.com", "sam", "m"),
        note("Door", "1234"),
    };
    for (const Choice group : {Choice::oneLogin, Choice::keepAll}) {
        VaultImportReview::Items first = VaultImportReview::items(file, noEntries);
        ASSERT_EQ(first.items.size(), 3);
        ASSERT_EQ(first.items[0].status.is, Case::copies);
        first.items[0].choice = group;
        QList<VaultEntry> vault;
        // The time given to apply is the one noted beside a replaced password; nothing is replaced
        // here, so 0 will do.
        for (const VaultRecord& record : VaultImportReview::apply(first.items, 0).add)
            vault.append(test::entry(record));
        // Merged, the group adds one login: 1 + 1 + 1 = 3. Kept apart, it adds three: 3 + 1 + 1 =
        // 5.
        EXPECT_EQ(vault.size(), group == Choice::oneLogin ? 3 : 5);

        // The merged case is the harder one: the vault then holds one login for three hosts, and
        // the whole group must still be recognised as already there.
        const VaultImportReview::Items again = VaultImportReview::items(file, vault);
        const VaultImportReview::Applied second = VaultImportReview::apply(again.items, 0);
        // Checked through apply as well as by status, so the preset choices must leave everything
        // out without any help.
        EXPECT_TRUE(second.add.isEmpty() && second.update.isEmpty()) << int(group) << ": " << second.add.size();
        for (const VaultImportItem& item : again.items)
            EXPECT_EQ(item.status.is, Case::same) << int(group);
    }

    // Stored under another password the group is still the person's to decide.
    const QList<VaultEntry> older {test::entry(login("https://example.org", "amy", "old"))};
    // A group is called the same only if the stored password matches too; here "old" differs from
    // "x".
    EXPECT_EQ(VaultImportReview::items(file, older).items[0].status.is, Case::copies);
}

// Runs apply on one item at a time for each choice, then on several together.
TEST(ImportReview, ApplyEveryChoice)
{
    test::loadSuffixList();
    const VaultEntry stored = test::login("https://bank.example.com", "Bank", 0, "sam", "stored");
    const VaultRecord fromFile = login("bank.example.com", "sam", "new", "Bank from file");
    const VaultImportItem changed({fromFile}, VaultImportItem::Status::changed(stored));
    EXPECT_EQ(changed.choices(), (QList<Choice> {Choice::useFile, Choice::keepMine, Choice::keepBoth}));

    const double at = 800'000'000;
    // Takes the item by value, so setting the choice leaves the shared items as they were for the
    // next case. The time is the same number as at above, which the history check compares.
    auto applied = [](VaultImportItem item, Choice choice) {
        item.choice = choice;
        return VaultImportReview::apply({item}, 800'000'000);
    };

    // Use the file's: the stored login keeps everything but its password, which moves to history.
    const VaultImportReview::Applied useFile = applied(changed, Choice::useFile);
    ASSERT_EQ(useFile.update.size(), 1);
    EXPECT_TRUE(useFile.add.isEmpty());
    EXPECT_EQ(useFile.update[0].first.id, stored.id);
    // Refers into useFile, which lives until the end of the test.
    const VaultRecord& updated = useFile.update[0].second;
    EXPECT_EQ(updated.title, "Bank");
    EXPECT_EQ(updated.value("Password"), "new");
    // The stored website and title win over the file's, which differ in both.
    EXPECT_EQ(updated.value("Website"), "https://bank.example.com");
    ASSERT_TRUE(updated.history);
    EXPECT_EQ(*updated.history, (QList<VaultRecord::Past> {{"stored", at}}));

    const VaultImportReview::Applied keepBoth = applied(changed, Choice::keepBoth);
    // The file's record goes in untouched, with its own title, beside the stored login.
    EXPECT_EQ(keepBoth.add, QList<VaultRecord> {fromFile});
    EXPECT_TRUE(keepBoth.update.isEmpty());
    const VaultImportReview::Applied keepMine = applied(changed, Choice::keepMine);
    EXPECT_TRUE(keepMine.add.isEmpty() && keepMine.update.isEmpty());

    // Copies: one merged login, all of them, or none.
    const QList<VaultRecord> copies {
        login("login.example.org", "amy", "x"),
        login("intranet", "amy", "x"), // no host: not listed
        login("https://example.org/", "amy", "x", "Org"),
    };
    VaultImportItem group(copies, VaultImportItem::Status::copies(3));
    // Gives the first copy a note, to show that merging adds its line below existing notes and
    // does not replace them.
    group.records[0].notes = "kept";
    const VaultImportReview::Applied one = applied(group, Choice::oneLogin);
    ASSERT_EQ(one.add.size(), 1);
    EXPECT_EQ(one.add[0].value("Website"), "https://example.org");
    // The first copy's title was only its host, login.example.org, so the merged login is renamed
    // to match the website it ends up with. A title that is not the host is kept, as the Org case
    // below shows.
    EXPECT_EQ(one.add[0].title, "example.org");
    EXPECT_EQ(one.add[0].value("Password"), "x");
    // Hosts are listed in file order after the earlier notes.
    EXPECT_EQ(one.add[0].notes, "kept\nAlso used on: login.example.org, example.org");
    // The records come back unmerged, including the note on the first.
    EXPECT_EQ(applied(group, Choice::keepAll).add, group.records);
    EXPECT_TRUE(applied(group, Choice::skip).add.isEmpty());

    // The merged title stays when it was not the first host; notes start with the line when empty.
    VaultImportItem titled({login("www.example.org", "amy", "x", "Org"), login("example.org", "amy", "x")},
        VaultImportItem::Status::copies(2));
    const VaultRecord merged = applied(titled, Choice::oneLogin).add.value(0);
    EXPECT_EQ(merged.title, "Org");
    EXPECT_EQ(merged.notes, "Also used on: example.org, example.org");

    // A choice that does not fit the status brings in the first record.
    const VaultImportItem fresh({fromFile}, VaultImportItem::Status::new_());
    // Every choice except skip, which is checked after the loop.
    for (Choice choice : {Choice::add, Choice::useFile, Choice::keepMine, Choice::keepBoth, Choice::oneLogin,
             Choice::keepAll}) {
        EXPECT_EQ(applied(fresh, choice).add, QList<VaultRecord> {fromFile}) << rawValue(choice).toStdString();
        EXPECT_TRUE(applied(fresh, choice).update.isEmpty());
    }
    EXPECT_TRUE(applied(fresh, Choice::skip).add.isEmpty());

    // Order is kept across items.
    VaultImportItem second({note("N", "t")}, VaultImportItem::Status::new_());
    // The changed item keeps its preset choice, useFile, so it gives the single update, while the
    // two new records around it are added in their order.
    const auto both = VaultImportReview::apply({fresh, changed, second}, at);
    EXPECT_EQ(both.add, (QList<VaultRecord> {fromFile, note("N", "t")}));
    EXPECT_EQ(both.update.size(), 1);
}

TEST(ImportReview, ChoiceWords)
{
    const Interface arabic(true);
    EXPECT_EQ(VaultImportItem::words(Choice::keepMine), QStringLiteral("أبقِ ما لديّ"));
    EXPECT_EQ(VaultImportColumns::name(Target::skip), QStringLiteral("استبعد"));
    // The choice is set by the constructor from the status: a record already in the vault is
    // skipped unless someone decides otherwise.
    EXPECT_EQ(VaultImportItem(QList<VaultRecord> {note("a", "b")}, VaultImportItem::Status::same()).choice,
        Choice::skip);
}
