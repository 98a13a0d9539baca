// Shelves, rows and the entry subtitle: the words every screen shows for an item.
#include "MainFixture.h"

#include "app/main/EntryRow.h"
#include "app/main/Row.h"
#include "app/main/Shelf.h"
#include "core/sites/VaultCategory.h"
#include "text/VaultL.h"

using namespace maintest;

namespace {
// Checks the text that shelves, rows and entries hand to the screens, by building items with the
// fixture's helpers and comparing exact strings. The Shelves tests cover titles, symbols,
// equality, row keys and outline symbol names. The Subtitle tests pass an entry and the fixture's
// now to EntryRow::subtitle, first one case per kind of content, then with sharing, origin and
// trash parts appended. Both suite names are aliases of the English fixture, since the expected
// words are English; the one Arabic check switches the language and must switch it back. Times are
// in seconds, so a day is 86400.
const double day = 86400;
} // namespace

using Shelves = English;

TEST_F(Shelves, UnknownPayloadsShowThemselvesAndEqualityFollowsThePayload)
{
    // A category name that matches no known category serves as its own title and gets a general
    // symbol, so an item filed under it still has a readable shelf.
    EXPECT_EQ(Shelf::category(QStringLiteral("Knitting")).title(), QStringLiteral("Knitting"));
    EXPECT_EQ(Shelf::category(QStringLiteral("Knitting")).symbol(), QStringLiteral("square.grid.2x2"));
    EXPECT_EQ(Shelf::smart(QStringLiteral("with:Nobody")).title(), QStringLiteral("with:Nobody"));
    EXPECT_EQ(Shelf::smart(QStringLiteral("with:Nobody")).symbol(), QStringLiteral("sparkles"));
    // A known name takes the other path: its title is the category's shown text, not the raw
    // payload.
    EXPECT_EQ(Shelf::category(QStringLiteral("Banking")).title(), shown(VaultCategory::banking));

    EXPECT_FALSE(Shelf::smart(QStringLiteral("with:Google")) == Shelf::smart(QStringLiteral("with:Apple")));
    EXPECT_TRUE(Shelf::ofKind(Kind::card) == Shelf::ofKind(Kind::card));
    EXPECT_FALSE(Shelf::ofKind(Kind::card) == Shelf::ofKind(Kind::login));
    // The payload alone does not decide equality: the same text "Shop" in a project shelf and a
    // brand shelf must stay two different shelves.
    EXPECT_FALSE(Shelf::project(QStringLiteral("Shop")) == Shelf::brand(QStringLiteral("Shop")));
    EXPECT_TRUE(Shelf::fixed(Shelf::Case::trash) == Shelf::fixed(Shelf::Case::trash));
}

TEST_F(Shelves, RowKeys)
{
    const VaultEntry e = login(QStringLiteral("Bank"));
    const Row row = Row::ofEntry(e);
    // An entry's key is its id as an upper-case UUID without braces: 32 hex digits and 4 hyphens
    // make 36 characters. Parsing it back must give the same id.
    EXPECT_EQ(row.key().size(), 36);
    EXPECT_EQ(row.key(), row.key().toUpper());
    EXPECT_EQ(QUuid::fromString(row.key()), e.id);

    VaultRequest request;
    request.id = QStringLiteral("r1");
    // The flag changes a request's words but not its key. The "ask:", "once:" and "link:" prefixes
    // keep equal ids of different row types apart.
    EXPECT_EQ(Row::ofRequest(request, false).key(), QStringLiteral("ask:r1"));
    EXPECT_EQ(Row::ofRequest(request, true).key(), QStringLiteral("ask:r1"));
    OnceShare share;
    share.id = QStringLiteral("s1");
    EXPECT_EQ(Row::ofOnce(share).key(), QStringLiteral("once:s1"));
    SentLink link;
    link.id = QStringLiteral("l1");
    EXPECT_EQ(Row::ofLink(link).key(), QStringLiteral("link:l1"));
}

TEST_F(Shelves, Outline)
{
    EXPECT_EQ(ShelfRow::outline(QStringLiteral("folder.fill")), QStringLiteral("folder"));
    EXPECT_EQ(ShelfRow::outline(QStringLiteral("house.fill")), QStringLiteral("house"));
    // A name without the ".fill" ending comes back unchanged.
    EXPECT_EQ(ShelfRow::outline(QStringLiteral("trash")), QStringLiteral("trash"));
    // Without an outline drawing the filled name stays.
    EXPECT_EQ(ShelfRow::outline(QStringLiteral("no.such.symbol.fill")), QStringLiteral("no.such.symbol.fill"));
}

using Subtitle = English;

TEST_F(Subtitle, ByKind)
{
    struct Case {
        VaultEntry entry;
        QString expected;
    };
    // The project is the expected subtitle here; neither the secret value nor the empty
    // Environment field may add a part.
    VaultEntry apiKey = item(Kind::secret, QStringLiteral("Key"),
        {Field(QStringLiteral("Key"), QStringLiteral("sk-1"), true), Field(QStringLiteral("Environment"), QString())});
    apiKey.record.project = QStringLiteral("Shop");
    VaultEntry file = item(Kind::file, QStringLiteral("scan.pdf"), {});
    file.size = 2000;
    // Card endings use at most the last four digits: "4242 4242 4242 1234" gives 1234, while "x12"
    // drops the letter and gives 12. With no number the card falls back to "Bank card", but an
    // identity without fields stays empty.
    const QList<Case> cases {
        {login(QStringLiteral("Mail"), QStringLiteral("ann")), QStringLiteral("ann")},
        {item(Kind::card, QStringLiteral("Visa"), {Field(QStringLiteral("Card number"), QStringLiteral("4242 4242 4242 1234"))}),
            QStringLiteral("Card ending 1234")},
        {item(Kind::card, QStringLiteral("Visa"), {Field(QStringLiteral("Card number"), QStringLiteral("x12"))}),
            QStringLiteral("Card ending 12")},
        {item(Kind::card, QStringLiteral("Visa"), {}), QStringLiteral("Bank card")},
        {apiKey, QStringLiteral("Shop")},
        {item(Kind::identity, QStringLiteral("ID"), {Field(QStringLiteral("Type"), QStringLiteral("Passport")),
                                                       Field(QStringLiteral("Expires"), QString())}),
            QStringLiteral("Passport")},
        {item(Kind::identity, QStringLiteral("ID"), {}), QString()},
        {item(Kind::code, QStringLiteral("Gate"), {Field(QStringLiteral("Where"), QStringLiteral("Back gate"))}),
            QStringLiteral("Back gate")},
        // A code without "For" never shows its secret: the first field that is not secret stands in.
        {item(Kind::code, QStringLiteral("Gate"),
             {Field(QStringLiteral("Code"), QStringLiteral("4711"), true), Field(QStringLiteral("Where"), QStringLiteral("Shed"))}),
            QStringLiteral("Shed")},
        {item(Kind::recovery, QStringLiteral("Codes"), {Field(QStringLiteral("Codes"), QStringLiteral("a b c"), true)}),
            QString()},
        {item(Kind::membership, QStringLiteral("Gym"), {Field(QStringLiteral("Tier"), QStringLiteral("Gold")),
                                                           Field(QStringLiteral("Number"), QStringLiteral("77"))}),
            QStringLiteral("Gold · 77")},
        {file, QStringLiteral("2 KB")},
        {item(Kind::note, QStringLiteral("N"), {}), QStringLiteral("Secure note")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EntryRow::subtitle(c.entry, now), c.expected) << c.entry.record.title.toStdString();
}

TEST_F(Subtitle, OriginAndDaysLeftInTheTrash)
{
    VaultEntry shared = login(QStringLiteral("Mail"), QStringLiteral("ann"));
    shared.sharedBy = person(QStringLiteral("bo@example.org"));
    // Trashed 3 days and 5 hours ago: only the 3 full days count against the 30, which leaves 27.
    shared.trashed = now - 3 * day - 5 * 3600;
    EXPECT_EQ(EntryRow::subtitle(shared, now), QStringLiteral("ann · from bo@example.org · 27 days left in the Trash"));

    VaultEntry other = login(QStringLiteral("Mail"), QStringLiteral("ann"));
    // The origin "vault" adds nothing to the line, while "notes" adds a part after the separator,
    // worded without "from" so it does not read like a sharer.
    other.from = QStringLiteral("vault");
    EXPECT_EQ(EntryRow::subtitle(other, now), QStringLiteral("ann"));
    other.from = QStringLiteral("notes");
    EXPECT_FALSE(EntryRow::subtitle(other, now).contains(QStringLiteral("from")));
    EXPECT_TRUE(EntryRow::subtitle(other, now).startsWith(QStringLiteral("ann · ")));

    // In Arabic a Latin part sits in an isolate of its own, so the line reads right to left and the
    // user name does not run into the separator after it.
    VaultL::setArabicForTesting(true);
    // The line is built while Arabic is on and compared after it is off, because the checks
    // further down expect English again.
    const QString arabicLine = EntryRow::subtitle(shared, now);
    VaultL::setArabicForTesting(false);
    // U+2068 and U+2069 open and close the isolate around "ann"; the Arabic comma U+060C follows
    // outside it and replaces the middle dot.
    EXPECT_TRUE(arabicLine.startsWith(QStringLiteral("\u2068ann\u2069\u060C "))) << arabicLine.toStdString();
    EXPECT_FALSE(arabicLine.contains(QStringLiteral(" \u00B7 ")));

    // The edges of the 30 days: 31 days ago would give -1 and is held at 0, exactly one day leaves
    // 29, and half a day still leaves 30.
    for (const auto& [ago, left] : QList<std::pair<double, int>> {{31 * day, 0}, {day, 29}, {12 * 3600, 30}}) {
        VaultEntry trashed = item(Kind::note, QStringLiteral("N"), {});
        trashed.trashed = now - ago;
        EXPECT_EQ(EntryRow::subtitle(trashed, now),
            QStringLiteral("Secure note · %1 days left in the Trash").arg(left));
    }
}
