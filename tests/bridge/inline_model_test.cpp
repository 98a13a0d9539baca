// The inline model as tables: views, tails, lookup, changes, edits and their refusals, secret
// fields and rectangles.
#include "bridge/commands/inline/VaultInline.h"

#include "text/VaultTime.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace VaultInline;
using Field = VaultRecord::Field;
using Kind = VaultRecord::Kind;

// Each entry gets a random id, so a test that looks one up must take the id from the entry it
// built. The update time is fixed at 100 and the Trash date is left unset, so an entry counts as
// live until a test sets trashed itself.
VaultEntry versionedEntry(Kind kind, const QString& title, QList<Field> fields = {}, QString notes = {})
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.space = QStringLiteral("vault");
    e.record = VaultRecord(kind, title, fields, notes);
    e.version = 3;
    e.updated = 100;
    return e;
}

// The field order matters: Website is 0, Username 1 and Password 2, and SummaryAndItem reads them
// by these indexes and appends its own field as 3. The true on Password is the secret mark.
VaultEntry webLogin(const QString& title, const QString& website, const QString& password = QStringLiteral("pw"))
{
    return versionedEntry(Kind::login, title,
        {{QStringLiteral("Website"), website}, {QStringLiteral("Username"), QStringLiteral("ada")},
            {QStringLiteral("Password"), password, true}});
}

std::string viewText(const View& view, const char* key)
{
    return view.contains(key) ? view[key].get<std::string>() : std::string("<none>");
}

// The order of the list is kept, so comparing the result checks the sorting as well as the
// filtering.
QStringList titles(const View& list)
{
    QStringList out;
    for (const View& v : list)
        out << QString::fromStdString(v["title"].get<std::string>());
    return out;
}

TEST(InlineViews, ItemsFilterFoldAndSortByTitle)
{
    VaultEntry trashed = versionedEntry(Kind::note, QStringLiteral("Old"));
    trashed.trashed = 50;
    // Its title holds neither of the words searched for below, so a hit on "cafe" and "42" can
    // only come through the project name.
    VaultEntry project = versionedEntry(Kind::secret, QStringLiteral("key"));
    project.record.project = QStringLiteral("Café ٤٢");
    const QList<VaultEntry> all {versionedEntry(Kind::note, QStringLiteral("beta")),
        webLogin(QStringLiteral("Alpha"), {}), versionedEntry(Kind::note, QStringLiteral("ALPHA")),
        webLogin(QStringLiteral("Work mail"), QStringLiteral("mail.example.co.uk")), trashed, project};
    // No words means no filter, yet the trashed entry is still missing. Alpha and ALPHA are equal
    // once case is folded, and they are expected in the order they have in the input.
    EXPECT_EQ(titles(items(all, {})), (QStringList {QStringLiteral("Alpha"), QStringLiteral("ALPHA"),
                                          QStringLiteral("beta"), QStringLiteral("key"), QStringLiteral("Work mail")}));
    // By the site the title does not name; words fold case, accents and Arabic-Indic digits.
    EXPECT_EQ(titles(items(all, {QStringLiteral("EXAMPLE.co")})), QStringList {QStringLiteral("Work mail")});
    EXPECT_EQ(titles(items(all, {QStringLiteral("cafe"), QStringLiteral("42")})), QStringList {QStringLiteral("key")});
    // The word would match the title Old with case folded; the entry stays out because it is in
    // the Trash.
    EXPECT_TRUE(items(all, {QStringLiteral("old")}).empty());
}

TEST(InlineViews, SummaryAndItem)
{
    VaultEntry bank = webLogin(QStringLiteral("Bank"), QStringLiteral("www.bank.example.com"));
    // Given in capitals and braces, while the view is expected to hold the id in small letters
    // without braces.
    bank.id = QUuid(QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000ABCD}"));
    bank.record.fields.append({QStringLiteral("One-time code"), QStringLiteral("JBSWY3DPEHPK3PXP")});
    // The 250 milliseconds are there to be dropped: the view's date ends at whole seconds,
    // 09:30:00Z.
    bank.updated = VaultTime::fromDateTime(QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 250), Qt::UTC));
    const View v = item(bank);
    EXPECT_EQ(viewText(v, "id"), "0a1b2c3d-0000-4000-8000-00000000abcd");
    EXPECT_EQ(viewText(v, "kind"), "login");
    EXPECT_EQ(viewText(v, "kindName"), "Password");
    EXPECT_EQ(viewText(v, "site"), "example.com");
    EXPECT_EQ(viewText(v, "updated"), "2025-03-01T09:30:00Z");
    EXPECT_EQ(v["version"], 3);
    EXPECT_FALSE(v.contains("size"));
    EXPECT_EQ(viewText(v, "notes"), "");
    EXPECT_TRUE(v["hasCode"].get<bool>());
    EXPECT_TRUE(v["canSignIn"].get<bool>());
    const View& password = v["fields"][2];
    // The whole object is compared, so any further key, such as a value or a tail, would fail
    // here. "empty" tells that a password is stored without showing it.
    EXPECT_EQ(password, View({{"label", "Password"}, {"secret", true}, {"empty", false}}));
    // The one-time code is secret without its mark: no value, no tail.
    EXPECT_EQ(v["fields"][3], View({{"label", "One-time code"}, {"secret", true}, {"empty", false}}));
    EXPECT_EQ(v["fields"][1]["value"], "ada");
    // Keys come out sorted, and no secret value is anywhere in the text.
    const std::string dumped = v.dump();
    EXPECT_LT(dumped.find("\"canSignIn\""), dumped.find("\"fields\""));
    // The search runs over the whole text and minds case, so a label or title added to this entry
    // must not contain "pw" itself.
    EXPECT_EQ(dumped.find("pw"), std::string::npos);
    EXPECT_EQ(dumped.find("JBSWY"), std::string::npos);

    const View note = item(versionedEntry(Kind::note, QStringLiteral("Diary"), {}, QStringLiteral("dear")));
    // In a note the notes are the secret, so the key is left out and two flags take its place: one
    // says they are secret, the other that there are some.
    EXPECT_FALSE(note.contains("notes"));
    EXPECT_TRUE(note["notesSecret"].get<bool>());
    EXPECT_TRUE(note["hasNotes"].get<bool>());
    EXPECT_FALSE(note["canSignIn"].get<bool>());

    VaultEntry file = versionedEntry(Kind::file, QStringLiteral("Scan"));
    file.size = 99;
    // With no file details on the record the entry's own size is used; once they are set below,
    // their 1234 takes precedence over 99.
    EXPECT_EQ(summary(file)["size"], 99);
    file.record.file = VaultRecord::FileInfo {QStringLiteral("scan.pdf"), 1234};
    EXPECT_EQ(summary(file)["size"], 1234);
}

// A tail needs an exactly spelt label, the secret mark and enough characters: 7 give none, 8 give
// the last four. Blanks and dashes are removed before counting back, so an IBAN ending in 5555-55
// gives 5555 and not 5-55.
TEST(InlineViews, Tails)
{
    struct Case {
        Field field;
        std::optional<QString> tail;
    } cases[] = {
        {{QStringLiteral("Card number"), QStringLiteral("4111 1111 1111 1234"), true}, QStringLiteral("1234")},
        {{QStringLiteral("IBAN"), QStringLiteral("GB33-BUKB-2020-1555-5555-55"), true}, QStringLiteral("5555")},
        {{QStringLiteral("Card number"), QStringLiteral("1234567"), true}, std::nullopt},
        {{QStringLiteral("Card number"), QStringLiteral("12345678"), true}, QStringLiteral("5678")},
        {{QStringLiteral("Card number"), QStringLiteral("4111111111111234"), false}, std::nullopt},
        {{QStringLiteral("card number"), QStringLiteral("4111111111111234"), true}, std::nullopt},
        {{QStringLiteral("Password"), QStringLiteral("4111111111111234"), true}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tail(c.field), c.tail) << c.field.label.toStdString() << " " << c.field.value.toStdString();
}

TEST(InlineViews, LoginPages)
{
    // A bare host gets https and an http address is raised to https, with path and query kept. A
    // host such as localhost, another scheme or an empty website gives no page.
    struct Case {
        const char* website;
        std::optional<QString> page;
    } cases[] = {
        {"example.com", QStringLiteral("https://example.com")},
        {"http://example.com/login", QStringLiteral("https://example.com/login")},
        {"https://example.com/a?b", QStringLiteral("https://example.com/a?b")},
        {"localhost", std::nullopt},
        {"ftp://example.com", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto page = loginPage(webLogin(QStringLiteral("x"), QString::fromUtf8(c.website)).record);
        EXPECT_EQ(page ? std::optional<QString>(page->toString()) : std::nullopt, c.page) << c.website;
    }
    // The kind decides as well as the field: a card with a usable website still has no login page.
    EXPECT_FALSE(loginPage(
        versionedEntry(Kind::card, QStringLiteral("x"), {{QStringLiteral("Website"), QStringLiteral("a.com")}})
            .record));
    // The website alone would do for a page, but with an empty password there is nothing to sign
    // in with.
    EXPECT_FALSE(item(webLogin(QStringLiteral("x"), QStringLiteral("a.com"), QString()))["canSignIn"].get<bool>());
}

TEST(InlineViews, ChangesAndDates)
{
    VaultEntry old = versionedEntry(Kind::note, QStringLiteral("old"));
    VaultEntry fresh = versionedEntry(Kind::note, QStringLiteral("fresh"));
    fresh.updated = 300;
    // Its update time stays at 100, so only the Trash date of 250 can bring it past the limit of
    // 200 used below.
    VaultEntry binned = versionedEntry(Kind::note, QStringLiteral("binned"));
    binned.trashed = 250;
    const QList<VaultEntry> all {old, fresh, binned};

    const View every = changes(all, std::nullopt, 400);
    EXPECT_EQ(every["items"].size(), 3u);
    // The count covers live entries only, so it is 2 beside three listed items. It does not depend
    // on the starting date either: from 500 no item is listed and the count is still 2.
    EXPECT_EQ(every["count"], 2);
    EXPECT_TRUE(every["items"][2]["trashed"].get<bool>());
    const View since = changes(all, 200, 400);
    ASSERT_EQ(since["items"].size(), 2u); // fresh by its date, binned by its Trash date
    EXPECT_EQ(since["items"][0]["id"], fresh.id.toString(QUuid::WithoutBraces).toLower().toStdString());
    EXPECT_EQ(changes(all, 500, 400)["items"].size(), 0u);
    EXPECT_EQ(changes(all, 500, 400)["count"], 2);

    EXPECT_TRUE(date(QStringLiteral("2025-03-01T09:30:00Z")));
    EXPECT_TRUE(date(QStringLiteral("2025-03-01T09:30:00+02:00")));
    // Times are counted in seconds from the start of 2001 in UTC, so one minute past midnight is
    // 60.
    EXPECT_EQ(*date(QStringLiteral("2001-01-01T00:01:00Z")), 60);
    // A date needs both day and time with a zone, in whole seconds; a fraction such as .5 is
    // refused rather than rounded.
    for (const char* bad : {"2025-03-01", "2025-03-01T09:30:00.5Z", "09:30:00Z", "yesterday", ""})
        EXPECT_FALSE(date(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(date(std::nullopt));
}

TEST(InlineViews, Find)
{
    VaultEntry bank = webLogin(QStringLiteral("Bank"), QStringLiteral("bank.com"));
    VaultEntry binned = webLogin(QStringLiteral("Old bank"), QStringLiteral("old.com"));
    binned.trashed = 1;
    const QList<VaultEntry> all {
        bank, binned, webLogin(QStringLiteral("Mail"), {}), webLogin(QStringLiteral("mail"), {})};
    using C = VaultBridgeAnswers::Found::Case;
    EXPECT_EQ(find(bank.id.toString(QUuid::WithoutBraces).toLower(), all).kind, C::one);
    // An id is found in either case.
    EXPECT_EQ(find(bank.id.toString(QUuid::WithoutBraces).toUpper(), all).entry->id, bank.id);
    // Trashed entries are not found, even by their exact id.
    EXPECT_EQ(find(binned.id.toString(QUuid::WithoutBraces), all).kind, C::none);
    EXPECT_EQ(find(QStringLiteral("bank"), all).kind, C::one);
    // Titles are compared without case, and an exact spelling gets no preference: Mail and mail
    // both match, so the answer is several.
    EXPECT_EQ(find(QStringLiteral("Mail"), all).kind, C::several);
    EXPECT_EQ(find(QString(), all).kind, C::none);
}

// The edit tests count on this layout: four fields, with Password at index 1, and a One-time code
// that carries no secret mark, so that its label alone must protect it.
VaultRecord sample()
{
    return VaultRecord(Kind::login, QStringLiteral("Bank"),
        QList<Field> {{QStringLiteral("Username"), QStringLiteral("ada")}, {QStringLiteral("Password"), QStringLiteral("old"), true},
            {QStringLiteral("One-time code"), QStringLiteral("JBSWY3DPEHPK3PXP")}, {QStringLiteral("PIN"), QStringLiteral("1234"), true}},
        QStringLiteral("notes"));
}

// Parsing happens inside the try too, so malformed JSON and a refused change both come back as the
// problem's text. An edit that goes through gives "<applied>", which matches no expected refusal.
QString refusal(const QString& json, const VaultRecord& record = sample())
{
    try {
        apply(Edit::fromJson(json), record);
    } catch (const Problem& p) {
        return p.description();
    }
    return QStringLiteral("<applied>");
}

TEST(InlineEdits, Refusals)
{
    const QString long2001 = QString(2001, QLatin1Char('a'));
    // The password case sends the stored value "old" and is still refused, so secrecy is checked
    // before sameness. A new label that sounds secret is refused, even Keyboard layout. One value
    // that isn't text, as in Other, drops all the fields, Username's change included. The length
    // message repeats the label as it was sent, "username".
    struct Case {
        QString json;
        const char* text;
    } cases[] = {
        {QStringLiteral("[1]"), "That change wasn't understood."},
        {QStringLiteral("not json"), "That change wasn't understood."},
        {QStringLiteral(R"({"title":"  Bank \n"})"), "Nothing to change."},
        {QStringLiteral(R"({"title":"   "})"), "A title can't be empty or that long."},
        {QStringLiteral(R"({"title":")") + QString(201, QLatin1Char('t')) + QStringLiteral(R"("})"),
            "A title can't be empty or that long."},
        {QStringLiteral(R"({"fields":{"password":"old"}})"), "Password is secret. Change it in Rariv."},
        {QStringLiteral(R"({"fields":{"One-time code":"x"}})"), "One-time code is secret. Change it in Rariv."},
        {QStringLiteral(R"({"fields":{"API key":"x"}})"), "API key sounds secret. Add it in Rariv."},
        {QStringLiteral(R"({"fields":{"Recovery code 2":"x"}})"), "Recovery code 2 sounds secret. Add it in Rariv."},
        {QStringLiteral(R"({"fields":{"Keyboard layout":"x"}})"), "Keyboard layout sounds secret. Add it in Rariv."},
        {QStringLiteral(R"({"fields":{"Note":""}})"), "Nothing to change."},
        {QStringLiteral(R"({"fields":{")") + QString(61, QLatin1Char('l')) + QStringLiteral(R"(":"x"}})"),
            "Nothing to change."},
        {QStringLiteral(R"({"fields":{"username":")") + long2001 + QStringLiteral(R"("}})"),
            "That's too long for username."},
        {QStringLiteral(R"({"fields":{"Username":"bob","Other":1}})"), "Nothing to change."},
        {QStringLiteral(R"({"notes":")") + QString(20001, QLatin1Char('n')) + QStringLiteral(R"("})"),
            "Those notes are too long."},
        {QStringLiteral(R"({"notes":"notes"})"), "Nothing to change."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.json).toStdString(), c.text) << c.json.left(60).toStdString();

    const VaultRecord note(Kind::note, QStringLiteral("Diary"), QList<Field> {}, QStringLiteral("dear"));
    // Only different notes meet the refusal; the same text, as in the next check, counts as no
    // change.
    EXPECT_EQ(refusal(QStringLiteral(R"({"notes":"changed"})"), note), QStringLiteral("This note is secret. Change it in Rariv."));
    EXPECT_EQ(refusal(QStringLiteral(R"({"notes":"dear"})"), note), QStringLiteral("Nothing to change."));
    // A title of blanks is no change for an item whose title is empty.
    EXPECT_EQ(refusal(QStringLiteral(R"({"title":"  "})"), VaultRecord(Kind::note, QString(), QList<Field> {})),
        QStringLiteral("Nothing to change."));
}

TEST(InlineEdits, AppliedChangesAndTheirLines)
{
    // 2,000 characters is the longest value accepted; the refusal test uses 2,001.
    const QString value2000 = QString(2000, QLatin1Char('v'));
    const auto [changed, lines] = apply(Edit::fromJson(QStringLiteral(R"({"title":" Bank 2 ","fields":{"b":"2","username":")")
                                            + value2000 + QStringLiteral(R"(","A":"1"},"notes":"new","other":true})")),
        sample());
    EXPECT_EQ(changed.title, QStringLiteral("Bank 2"));
    EXPECT_EQ(changed.notes, QStringLiteral("new"));
    EXPECT_EQ(changed.value(QStringLiteral("Username")), value2000);
    // Four fields from the sample and two new ones, added at the end in label order without case:
    // A before b, though the JSON has b first.
    ASSERT_EQ(changed.fields.size(), 6);
    EXPECT_EQ(changed.fields[4], Field(QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_EQ(changed.fields[5], Field(QStringLiteral("b"), QStringLiteral("2")));
    // Title comes first and Notes last, with the fields between them sorted by label, new and
    // changed together. A line shows the record's own label, Username, not the "username" that was
    // sent, and a new field has an empty old value.
    EXPECT_EQ(lines,
        (QList<Line> {{QStringLiteral("Title"), QStringLiteral("Bank"), QStringLiteral("Bank 2")},
            {QStringLiteral("A"), QString(), QStringLiteral("1")}, {QStringLiteral("b"), QString(), QStringLiteral("2")},
            {QStringLiteral("Username"), QStringLiteral("ada"), value2000},
            {QStringLiteral("Notes"), QStringLiteral("notes"), QStringLiteral("new")}}));
    // Characters as the person sees them: 2,000 emoji with skin tones pass.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD").repeated(2000);
    EXPECT_NO_THROW(apply(Edit {std::nullopt, {{QStringLiteral("Username"), emoji}}, std::nullopt}, sample()));
    // Each emoji is two code points of two UTF-16 units each, so the string's size is 8,000 while
    // the person sees 2,000.
    EXPECT_EQ(characters(emoji), 2000);
}

TEST(InlineEdits, SecretsAndRectangles)
{
    const VaultRecord record = sample();
    // The label is matched without case, and the replaced password moves to the front of the
    // history.
    const VaultRecord withNew = setSecret(QStringLiteral("new"), QStringLiteral("password"), record, 10);
    EXPECT_EQ(withNew.value(QStringLiteral("Password")), QStringLiteral("new"));
    ASSERT_TRUE(withNew.history);
    EXPECT_EQ(withNew.history->first().value, QStringLiteral("old"));
    // Blanks around a secret are part of it and are kept, unlike those around a title. Replacing a
    // PIN leaves no history.
    const VaultRecord pin = setSecret(QStringLiteral(" 9 "), QStringLiteral("PIN"), record, 10);
    EXPECT_EQ(pin.value(QStringLiteral("PIN")), QStringLiteral(" 9 "));
    EXPECT_FALSE(pin.history);
    // A field that exists but isn't secret gets the same answer as one that doesn't exist.
    for (const char* label : {"Username", "Nope"}) {
        try {
            setSecret(QStringLiteral("x"), QString::fromUtf8(label), record, 10);
            ADD_FAILURE() << label;
        } catch (const Problem& p) {
            EXPECT_EQ(p.description(), QStringLiteral("That item has no secret called ") + QString::fromUtf8(label) + QLatin1Char('.'));
        }
    }

    VaultRecord emptyFirst = record;
    // Index 1 is Password. With it empty and no label given, the choice passes over the One-time
    // code at index 2 and lands on PIN.
    emptyFirst.fields[1].value.clear();
    EXPECT_EQ(secretField(std::nullopt, emptyFirst)->label, QStringLiteral("PIN"));
    EXPECT_EQ(secretField(QString(), record)->label, QStringLiteral("Password"));
    EXPECT_EQ(secretField(QStringLiteral("pin"), record)->label, QStringLiteral("PIN"));
    EXPECT_FALSE(secretField(QStringLiteral("Username"), record));
    // A one-time code is not picked by default, even when it is marked secret and is the only
    // field.
    EXPECT_FALSE(secretField(std::nullopt, VaultRecord(Kind::login, QStringLiteral("x"),
                                                QList<Field> {{QStringLiteral("One-time code"), QStringLiteral("X"), true}})));

    // Exactly four numbers must remain after splitting at blanks; a part that isn't a number is
    // skipped, so "1 x 2 3 4" still works. The corner may be negative, but width must be above
    // zero, and 100000 is out of range.
    struct Case {
        std::optional<QString> text;
        std::optional<QRectF> rect;
    } cases[] = {
        {QStringLiteral("-10 -20 30 40"), QRectF(-10, -20, 30, 40)},
        {QStringLiteral(" 1\t2  3 4 "), QRectF(1, 2, 3, 4)},
        {QStringLiteral("1 x 2 3 4"), QRectF(1, 2, 3, 4)},
        {QStringLiteral("1 2 0 4"), std::nullopt},
        {QStringLiteral("1 2 -3 4"), std::nullopt},
        {QStringLiteral("100000 2 3 4"), std::nullopt},
        {QStringLiteral("1 2 3"), std::nullopt},
        {QStringLiteral("1 2 3 4 5"), std::nullopt},
        {QStringLiteral("1 2 inf 4"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rect(c.text), c.rect) << c.text.value_or(QStringLiteral("<none>")).toStdString();
}

} // namespace
