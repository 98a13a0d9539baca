// What the main view lists and how: shelf lists, search, sections, titles, empty states, the
// shelf bar's chips and menus, and the kind segments' rules.
#include "MainFixture.h"

#include "app/launch/AppConfig.h"
#include "core/records/VaultText.h"

using namespace maintest;
using namespace MainList;
using C = Shelf::Case;

namespace {

Listed listOf(const Data& data, const Shelf& shelf, MainSeams seams = {})
{
    return shelfList(data, shelf, seams, 800000000);
}

VaultHealth::Finding finding(VaultHealth::Problem problem, QList<VaultEntry> entries)
{
    return {problem, std::move(entries)};
}

QStringList labels(const QList<Chip>& chips)
{
    QStringList out;
    for (const Chip& c : chips)
        out.append(c.label);
    return out;
}

} // namespace

using ShelfLists = English;

TEST_F(ShelfLists, OrdersAndMembers)
{
    VaultEntry b = login(QStringLiteral("b"));
    VaultEntry a = login(QStringLiteral("B"));
    VaultEntry c = item(Kind::note, QStringLiteral("a"));
    for (VaultEntry* e : {&b, &a, &c})
        e->record.project = QStringLiteral("Shop");
    VaultEntry gone = login(QStringLiteral("A gone"));
    gone.record.project = QStringLiteral("Shop");
    gone.record.favourite = true;
    gone.trashed = 1;
    VaultEntry fav = item(Kind::card, QStringLiteral("Fav"));
    fav.record.favourite = true;
    const Data data = vault({.entries = {b, a, c, gone, fav}});

    // Plain string order: capitals first; the trashed one is left out.
    EXPECT_EQ(titles(listOf(data, Shelf::project(QStringLiteral("Shop"))).entries),
        (QStringList {QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(titles(listOf(data, Shelf::fixed(C::favourites)).entries), QStringList {QStringLiteral("Fav")});
    EXPECT_EQ(titles(listOf(data, Shelf::fixed(C::trash)).entries), QStringList {QStringLiteral("A gone")});
    EXPECT_EQ(listOf(data, Shelf::fixed(C::everything)).entries.size(), 4);
    EXPECT_TRUE(listOf(data, Shelf::smart(QStringLiteral("nothing"))).entries.isEmpty());
    EXPECT_TRUE(listOf(data, Shelf::category(QStringLiteral("Knitting"))).entries.isEmpty());

    Listed onFavourites = listOf(data, Shelf::fixed(C::favourites));
    filterKind(onFavourites, Shelf::fixed(C::favourites), Kind::login);
    EXPECT_TRUE(onFavourites.entries.isEmpty());
}

TEST_F(ShelfLists, SharedRequestsFamilyAndHealth)
{
    OnceShare older {QStringLiteral("o1"), person(QStringLiteral("a@x.org")), 100, std::nullopt};
    OnceShare newer {QStringLiteral("o2"), person(QStringLiteral("a@x.org")), 200, std::nullopt};
    VaultRequest fromThem {.id = QStringLiteral("r1"), .kind = Kind::card, .person = person(QStringLiteral("a@x.org"))};
    VaultRequest fromMe {.id = QStringLiteral("r2"), .kind = Kind::login, .person = person(QStringLiteral("b@x.org"))};
    VaultEntry mine = login(QStringLiteral("Mine"));
    mine.record.family = true;
    VaultEntry trashedFamily = login(QStringLiteral("Old family"));
    trashedFamily.record.family = true;
    trashedFamily.trashed = 1;
    VaultEntry fromMum = login(QStringLiteral("From mum"));
    fromMum.sharedBy = person(QStringLiteral("mum@x.org"));
    VaultEntry fromStranger = login(QStringLiteral("From stranger"));
    fromStranger.sharedBy = person(QStringLiteral("who@x.org"));
    VaultEntry weakOld = login(QStringLiteral("Weak and old"));
    VaultEntry oldOnly = login(QStringLiteral("Old only"));
    VaultEntry leaked = login(QStringLiteral("Leaked"));
    const Data data = vault({.entries = {mine, trashedFamily, weakOld, oldOnly, leaked},
        .incoming = {fromMum, fromStranger},
        .once = {older, newer},
        .asked = {fromThem},
        .asking = {fromMe},
        .findings = {finding(VaultHealth::Problem::old, {weakOld, oldOnly}),
            finding(VaultHealth::Problem::weak, {weakOld}), finding(VaultHealth::Problem::leaked, {leaked})}});

    const Listed shared = listOf(data, Shelf::fixed(C::shared));
    EXPECT_EQ(titles(shared.extra), (QStringList {QStringLiteral("once:o2"), QStringLiteral("once:o1")}));
    EXPECT_EQ(shared.entries.size(), 2);
    const Listed requests = listOf(data, Shelf::fixed(C::requests));
    ASSERT_EQ(requests.extra.size(), 2);
    EXPECT_FALSE(requests.extra[0].mine);
    EXPECT_TRUE(requests.extra[1].mine);

    MainSeams family;
    family.familyEmails = [] { return QStringList {QStringLiteral("mum@x.org")}; };
    EXPECT_EQ(titles(listOf(data, Shelf::fixed(C::family), family).entries),
        (QStringList {QStringLiteral("Mine"), QStringLiteral("From mum")}));

    // Age alone keeps an item off the check; the first problem orders it.
    EXPECT_EQ(titles(listOf(data, Shelf::fixed(C::health)).entries),
        (QStringList {QStringLiteral("Leaked"), QStringLiteral("Weak and old")}));
    const Listed health = listOf(data, Shelf::fixed(C::health));
    const auto grouped = sections({}, health.entries, false, Shelf::fixed(C::health), std::nullopt, *data, {});
    ASSERT_EQ(grouped.size(), 2);
    EXPECT_EQ(grouped[1].title, VaultHealth::title(VaultHealth::Problem::weak));
}

using Search = English;

TEST_F(Search, MatchesEveryWordOutsideTheTrashAndNeverASecret)
{
    VaultEntry mail = login(QStringLiteral("Post Office"), QStringLiteral("ann"));
    VaultEntry binned = login(QStringLiteral("Post binned"));
    binned.trashed = 1;
    VaultEntry arabic = item(Kind::note, QStringLiteral("مكتبة الأحياء"));
    VaultEntry sharedIn = item(Kind::note, QStringLiteral("Shared post"));
    sharedIn.sharedBy = person(QStringLiteral("x@y.org"));
    const Data data = vault({.entries = {mail, binned, arabic}, .incoming = {sharedIn}});
    SearchTexts texts;
    const auto find = [&](const QString& text) { return titles(search(data, VaultText::searchWords(text), texts)); };

    EXPECT_EQ(find(QStringLiteral("POST")), (QStringList {QStringLiteral("Post Office"), QStringLiteral("Shared post")}));
    EXPECT_EQ(find(QStringLiteral("post ann")), QStringList {QStringLiteral("Post Office")});
    EXPECT_TRUE(find(QStringLiteral("pw-Post")).isEmpty()) << "a password never matches";
    // Arabic letter forms fold alike: alef with hamza below and plain alef.
    EXPECT_EQ(find(QStringLiteral("الاحياء")), QStringList {QStringLiteral("مكتبة الأحياء")});
    EXPECT_EQ(find(QStringLiteral("password")).size(), 1) << "the kind's name is searched";
    EXPECT_TRUE(VaultText::searchWords(QStringLiteral("   ")).isEmpty());

    // A key's provider, read from the key's own shape where no field names it, is searched; the
    // key itself is not.
    const VaultEntry key = item(Kind::secret, QStringLiteral("Payments"),
        {Field(QStringLiteral("Value"), QStringLiteral("sk_live_4eC39HqLyjWDarjtT1zdp7dc"), true)});
    const Data keys = vault({.entries = {key, mail}});
    EXPECT_EQ(titles(search(keys, VaultText::searchWords(QStringLiteral("stripe")), texts)),
        QStringList {QStringLiteral("Payments")});
    EXPECT_TRUE(search(keys, VaultText::searchWords(QStringLiteral("4eC39Hq")), texts).isEmpty());

    // The cache follows the item's version.
    VaultEntry renamed = mail;
    renamed.record.title = QStringLiteral("Renamed");
    EXPECT_TRUE(texts.text(renamed).contains(QStringLiteral("post")));
    renamed.version = 2;
    EXPECT_TRUE(texts.text(renamed).contains(QStringLiteral("renamed")));
}

// Texts built ahead on the thread pool, as when a listing arrives, find what building them on the
// first keystroke would: the Trash left out, a changed item read afresh, a later snapshot's own
// texts when the one prepared was overtaken.
TEST_F(Search, TextsPreparedAheadFindTheSame)
{
    VaultEntry mail = login(QStringLiteral("Post Office"), QStringLiteral("ann"));
    VaultEntry binned = login(QStringLiteral("Post binned"));
    binned.trashed = 1;
    VaultEntry sharedIn = item(Kind::note, QStringLiteral("Shared post"));
    sharedIn.sharedBy = person(QStringLiteral("x@y.org"));
    SearchTexts texts;
    const auto find = [&](const Data& data, const QString& text) {
        return titles(search(data, VaultText::searchWords(text), texts));
    };

    const Data first = vault({.entries = {mail, binned}});
    texts.prepare(first);
    EXPECT_EQ(find(first, QStringLiteral("post")), QStringList {QStringLiteral("Post Office")});

    VaultEntry renamed = mail;
    renamed.record.title = QStringLiteral("Renamed");
    renamed.version = 2;
    const Data second = vault({.entries = {renamed, binned}, .incoming = {sharedIn}});
    texts.prepare(second);
    EXPECT_EQ(find(second, QStringLiteral("renamed")), QStringList {QStringLiteral("Renamed")});
    EXPECT_EQ(find(second, QStringLiteral("post")), QStringList {QStringLiteral("Shared post")});

    const Data third = vault({.entries = {mail}});
    texts.prepare(first);
    EXPECT_EQ(find(third, QStringLiteral("office")), QStringList {QStringLiteral("Post Office")})
        << "a snapshot other than the one prepared is read as it is";

    // The rows a search makes carry what the list lays out and groups them by, as their entries
    // have it, whether the texts were prepared ahead or read on the spot, own entries or shared.
    VaultEntry badge = item(Kind::membership, QStringLiteral("Post badge"));
    badge.record.look = VaultCardLook(VaultCardKind::idCard, true);
    VaultEntry wide = item(Kind::note, QStringLiteral("Post note"));
    wide.record.look = VaultCardLook(VaultCardKind::membership);
    const Data fourth = vault({.entries = {mail, badge, binned}, .incoming = {sharedIn, wide}});
    for (const bool ahead : {true, false}) {
        SearchTexts fresh;
        if (ahead)
            fresh.prepare(fourth);
        const QList<Row> rows = search(fourth, VaultText::searchWords(QStringLiteral("post")), fresh);
        ASSERT_EQ(rows.size(), 4);
        for (const Row& row : rows) {
            const VaultRecord& r = row.entry().record;
            EXPECT_EQ(row.kind(), r.kind) << r.title.toStdString();
            EXPECT_EQ(row.hasLook(), r.look.has_value()) << r.title.toStdString();
            EXPECT_EQ(row.upright(), r.look && r.look->upright.value_or(false)) << r.title.toStdString();
            EXPECT_FALSE(row.trashed());
        }
    }
    EXPECT_TRUE(Row::ofEntry(binned).trashed());
}

// Typing on reads again only what the last search found, and a text is passed over when it lacks
// a letter or digit of a word; every search must still find what reading every text finds, whether
// the words grow, shrink, split or reorder, are one character long, or the snapshot changes.
TEST_F(Search, TypingOnFindsWhatReadingEveryTextFinds)
{
    const VaultEntry bank = login(QStringLiteral("Bank of Example"), QStringLiteral("ann"));
    const VaultEntry banker = login(QStringLiteral("Banker"), QStringLiteral("bob"));
    const VaultEntry barn = item(Kind::note, QStringLiteral("Barn door 19"));
    const VaultEntry locker = item(Kind::note, QStringLiteral("Locker #7 Zoë"));
    const VaultEntry cafe = login(QStringLiteral("CAFÉ Crème"), QStringLiteral("Ëlla"));
    const VaultEntry library = item(Kind::note, QStringLiteral("مكتبة الأحياء"));
    const VaultEntry archive = item(Kind::note, QStringLiteral("أرشيف المكتبة"));
    const VaultEntry banana = item(Kind::note, QStringLiteral("Banana bandana"));
    VaultEntry binned = login(QStringLiteral("Bank binned"));
    binned.trashed = 1;
    const Data data = vault({.entries = {bank, banker, barn, locker, cafe, library, archive, banana, binned}});
    SearchTexts typing;
    const auto typed = [&](const Data& from, const QString& text) {
        return titles(search(from, VaultText::searchWords(text), typing));
    };
    const auto plain = [](const Data& from, const QString& text) {
        const QStringList words = VaultText::searchWords(text);
        QStringList found;
        for (const VaultEntry& e : from->entries) {
            const QString searched = SearchTexts::build(e);
            if (!e.trashed
                && std::all_of(words.begin(), words.end(), [&](const QString& w) { return searched.contains(w); }))
                found.append(e.record.title);
        }
        return found;
    };
    for (const QString& text : {QStringLiteral("b"), QStringLiteral("ba"), QStringLiteral("ban"),
             QStringLiteral("bank"), QStringLiteral("bank "), QStringLiteral("bank e"), QStringLiteral("bank ex"),
             QStringLiteral("bank e"), QStringLiteral("bank"), QStringLiteral("ba"), QStringLiteral("bar"),
             QStringLiteral("ba"), QStringLiteral("ex bank"), QStringLiteral("bankex"), QStringLiteral("b"),
             QStringLiteral("z"), QStringLiteral("zo"), QStringLiteral("zoe"), QStringLiteral("Ë"), QStringLiteral("9"),
             QStringLiteral("1 9"), QStringLiteral("#"), QStringLiteral("#7"), QStringLiteral("q"),
             // Accents and case fold as the texts do; a character deleted, a paste, words swapped.
             QStringLiteral("c"), QStringLiteral("ca"), QStringLiteral("caf"), QStringLiteral("café"),
             QStringLiteral("CAFE"), QStringLiteral("cafe cr"), QStringLiteral("cafe cre"), QStringLiteral("cafe cr"),
             QStringLiteral("crème café"), QStringLiteral("café ella"), QStringLiteral("ella"), QStringLiteral("bank"),
             QStringLiteral("bank of example"), QStringLiteral("example of bank"), QStringLiteral("of"),
             // A word is found by its rarest letter wherever that stands in it, at a text's ends too.
             QStringLiteral("xample"), QStringLiteral("mple"), QStringLiteral("exampl"), QStringLiteral("nn"),
             QStringLiteral("anker"), QStringLiteral("kerb"), QStringLiteral("oor 1"), QStringLiteral("ker #"),
             // A word growing at either end stands no earlier than the last one did, less what it
             // grew by in front; where the last one first stood need not be where the new one does.
             QStringLiteral("ba"), QStringLiteral("ban"), QStringLiteral("band"), QStringLiteral("banda"),
             QStringLiteral("an"), QStringLiteral("and"), QStringLiteral("band"), QStringLiteral("na"),
             QStringLiteral("ana"), QStringLiteral("nana"), QStringLiteral("anana"), QStringLiteral("banana"),
             QStringLiteral("banana "), QStringLiteral("banana b"), QStringLiteral("nd"), QStringLiteral("ndan"),
             QStringLiteral("andana"), QStringLiteral("bandana"), QStringLiteral("a"), QStringLiteral("an"),
             // Arabic letter forms fold alike, typed on and pasted.
             QStringLiteral("م"), QStringLiteral("مك"), QStringLiteral("مكتبة"), QStringLiteral("مكتبة ا"),
             QStringLiteral("مكتبة الا"), QStringLiteral("مكتبة الاحياء"), QStringLiteral("الاحياء مكتبة"),
             QStringLiteral("مكتبة"), QStringLiteral("ارشيف"), QStringLiteral("أرشيف المكتبة"), QStringLiteral("المكتبة")})
        EXPECT_EQ(typed(data, text), plain(data, text)) << text.toStdString();

    // A word inside the last one narrows nothing: "an" after "bank" finds more.
    EXPECT_EQ(typed(data, QStringLiteral("bank")).size(), 2);
    EXPECT_EQ(typed(data, QStringLiteral("an")), plain(data, QStringLiteral("an")));

    // A new snapshot starts afresh: the last search's places belong to the old one.
    typed(data, QStringLiteral("barn"));
    const Data later = vault({.entries = {barn, bank, banker}});
    EXPECT_EQ(typed(later, QStringLiteral("barn d")), QStringList {QStringLiteral("Barn door 19")});
    EXPECT_EQ(typed(later, QStringLiteral("bank")), plain(later, QStringLiteral("bank")));
}

// What a text holds passes every word standing in it, at its ends too, in any script, and turns
// away most words of characters side by side that it does not hold.
TEST_F(Search, WhatATextHoldsPassesEveryWordInIt)
{
    using Held = SearchTexts::Held;
    for (const QString& text : {QStringLiteral("bank of example 19 login person@example.com"),
             QStringLiteral("ab"), QStringLiteral("zq"), QStringLiteral("مكتبة الاحياء 7"),
             QStringLiteral("notes \U0001F511 key-7 \u00e9t\u00e9")}) {
        const Held held = Held::of(text);
        for (qsizetype from = 0; from < text.size(); ++from)
            for (qsizetype length = 1; from + length <= text.size(); ++length)
                EXPECT_TRUE(held.covers(Held::of(text.sliced(from, length))))
                    << text.toStdString() << " / " << text.sliced(from, length).toStdString();
    }
    const Held fox = Held::of(QStringLiteral("the quick brown fox"));
    int pairs = 0, turnedAway = 0;
    for (char16_t a = u'a'; a <= u'z'; ++a)
        for (char16_t b = u'a'; b <= u'z'; ++b) {
            const QString pair = QString(QChar(a)) + QChar(b);
            if (QStringLiteral("the quick brown fox").contains(pair))
                continue;
            ++pairs;
            turnedAway += fox.covers(Held::of(pair)) ? 0 : 1;
        }
    EXPECT_GT(turnedAway, pairs * 8 / 10) << turnedAway << " of " << pairs;
}

using Sections = English;

TEST_F(Sections, GroupingByShelfFilterAndSearch)
{
    const VaultEntry card = item(Kind::card, QStringLiteral("Card"));
    const VaultEntry pass = login(QStringLiteral("Pass"));
    const VaultEntry note = item(Kind::note, QStringLiteral("Note"));
    const Data data = vault({.entries = {note, pass, card}});
    const QList<Row> rows {Row::ofEntry(note, data), Row::ofEntry(pass, data), Row::ofEntry(card, data)};
    const QList<Row> recent {Row::ofEntry(pass, data), Row::ofEntry(note, data)};

    const auto all = sections({}, rows, false, Shelf::fixed(C::everything), std::nullopt, *data, recent);
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0].title, QStringLiteral("Recently used"));
    EXPECT_EQ(all[1].kind, Kind::card);
    EXPECT_EQ(all[2].kind, Kind::login);
    EXPECT_EQ(all[3].kind, Kind::note);

    EXPECT_EQ(sections({}, rows, false, Shelf::fixed(C::everything), std::nullopt, *data, recent.mid(0, 1)).size(), 3);
    const auto filtered = sections({}, rows, false, Shelf::fixed(C::favourites), Kind::login, *data, recent);
    ASSERT_EQ(filtered.size(), 1);
    EXPECT_FALSE(filtered[0].title);
    const auto searching = sections({}, rows, true, Shelf::fixed(C::everything), Kind::login, *data, recent);
    ASSERT_EQ(searching.size(), 3);
    EXPECT_FALSE(searching[0].kind) << "kinds are not carried while searching";
    const auto trash = sections({}, rows, false, Shelf::fixed(C::trash), std::nullopt, *data, {});
    EXPECT_FALSE(trash[0].kind);

    OnceShare share {QStringLiteral("o1"), person(QStringLiteral("a@x.org")), 1, std::nullopt};
    const auto sharedAlone = sections({Row::ofOnce(share)}, {}, false, Shelf::fixed(C::shared), std::nullopt, *data, {});
    ASSERT_EQ(sharedAlone.size(), 1);
    EXPECT_FALSE(sharedAlone[0].title);
    const auto sharedWithItems
        = sections({Row::ofOnce(share)}, rows.mid(0, 1), false, Shelf::fixed(C::shared), std::nullopt, *data, {});
    EXPECT_EQ(sharedWithItems[0].title, QStringLiteral("Shared with me"));
}

TEST_F(Sections, TitlesAndEmptyStates)
{
    struct Case {
        Shelf shelf;
        std::optional<Kind> filter;
        bool searching;
        QString title;
    };
    const QList<Case> cases {
        {Shelf::brand(QStringLiteral("Google")), Kind::login, true, QStringLiteral("Search")},
        {Shelf::brand(QStringLiteral("Google")), Kind::login, false, QStringLiteral("Google")},
        {Shelf::fixed(C::everything), Kind::card, false, VaultRecord::shownPlural(Kind::card)},
        {Shelf::fixed(C::favourites), Kind::note, false,
            QStringLiteral("Favourites · ") + VaultRecord::shownPlural(Kind::note)},
        {Shelf::fixed(C::trash), std::nullopt, false, QStringLiteral("Trash")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(title(c.shelf, c.filter, c.searching), c.title);

    const MainData none;
    EXPECT_EQ(emptyState(Shelf::fixed(C::everything), std::nullopt, QStringLiteral("  "), none).message,
        QStringLiteral("Nothing matches “  ”."));
    EXPECT_EQ(emptyState(Shelf::app(QStringLiteral("notes")), Kind::card, {}, none).title,
        QStringLiteral("Nothing from ") + AppConfig::appName(QStringLiteral("notes")) + QStringLiteral(" yet"));
    EXPECT_EQ(emptyState(Shelf::fixed(C::everything), Kind::file, {}, none).title, QStringLiteral("No files yet"));
    EXPECT_EQ(emptyState(Shelf::fixed(C::health), std::nullopt, {}, none).title, QStringLiteral("Nothing to check yet"));
    MainData withLogin;
    withLogin.entries = {login(QStringLiteral("x"))};
    withLogin.entries.first().trashed = 1;
    EXPECT_EQ(emptyState(Shelf::fixed(C::health), std::nullopt, {}, withLogin).title, QStringLiteral("All clear"));
    EXPECT_EQ(emptyState(Shelf::smart(QStringLiteral("x")), std::nullopt, {}, none).title, QStringLiteral("Nothing here yet"));
    EXPECT_EQ(nothingYet(Kind::membership).title, QStringLiteral("Nothing here yet"));
    EXPECT_TRUE(nothingYet(Kind::code).message.contains(QStringLiteral("this computer")));
}

using Segments = English;

TEST_F(Segments, WhichShelvesAKindKeeps)
{
    const Shelf everything = Shelf::fixed(C::everything);
    struct Case {
        Shelf shelf;
        std::optional<Kind> filter;
        Shelf after;
    };
    const QList<Case> cases {
        {Shelf::fixed(C::favourites), Kind::login, Shelf::fixed(C::favourites)},
        {Shelf::fixed(C::links), Kind::login, everything},
        {Shelf::brand(QStringLiteral("G")), Kind::login, Shelf::brand(QStringLiteral("G"))},
        {Shelf::brand(QStringLiteral("G")), std::nullopt, everything},
        {Shelf::provider(QStringLiteral("P")), Kind::secret, Shelf::provider(QStringLiteral("P"))},
        {Shelf::provider(QStringLiteral("P")), Kind::login, everything},
        {Shelf::project(QStringLiteral("S")), Kind::file, Shelf::project(QStringLiteral("S"))},
        {Shelf::category(QStringLiteral("Banking")), Kind::login, everything},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(afterKindPick(c.shelf, c.filter) == c.after) << c.shelf.title().toStdString();
    EXPECT_TRUE(afterMoreKind(Shelf::brand(QStringLiteral("G"))) == Shelf::brand(QStringLiteral("G")));
    EXPECT_TRUE(afterMoreKind(Shelf::fixed(C::health)) == everything);

    EXPECT_EQ(segmentOf(Shelf::fixed(C::trash), std::nullopt), noSegment);
    EXPECT_EQ(segmentOf(everything, Kind::wifi), moreSegment);
    EXPECT_EQ(segmentOf(everything, Kind::note), 5);
    EXPECT_TRUE(chosen(Shelf::ofKind(Kind::card)).first == everything);
    EXPECT_EQ(chosen(Shelf::brand(QStringLiteral("G"))).second, Kind::login);
    EXPECT_EQ(chosen(Shelf::project(QStringLiteral("S"))).second, std::nullopt);

    VaultEntry binnedWifi = item(Kind::wifi, QStringLiteral("w"));
    binnedWifi.trashed = 1;
    MainData d;
    d.entries = {binnedWifi, item(Kind::ssh, QStringLiteral("s"))};
    const QList<KindItem> more = moreKinds(d, Kind::ssh);
    ASSERT_EQ(more.size(), 2);
    EXPECT_EQ(more[0].kind, Kind::bank);
    EXPECT_EQ(more[0].title, VaultRecord::shownPlural(Kind::bank));
    EXPECT_EQ(more[1].title, VaultRecord::shownPlural(Kind::ssh) + QStringLiteral(" · 1"));
    EXPECT_TRUE(more[1].ticked);
}

using ShelfBar = English;

TEST_F(ShelfBar, ChipsForAnEmptyAndAFullerVault)
{
    const Shelf everything = Shelf::fixed(C::everything);
    EXPECT_EQ(labels(chips(MainData(), everything, std::nullopt, {}, 0)),
        (QStringList {QStringLiteral("All"), QStringLiteral("Home"), QStringLiteral("Office")}));

    MainData d;
    VaultEntry fav = login(QStringLiteral("f"), {}, QStringLiteral("https://github.com"));
    fav.record.favourite = true;
    VaultEntry binnedFav = login(QStringLiteral("g"), {}, QStringLiteral("https://gitlab.com"));
    binnedFav.record.favourite = true;
    binnedFav.trashed = 1;
    VaultEntry homeCode = item(Kind::code, QStringLiteral("gate"));
    homeCode.record.place = VaultRecord::Place::home;
    d.entries = {fav, binnedFav, homeCode};
    for (const QString& p : {QStringLiteral("B"), QStringLiteral("A")}) {
        VaultEntry e = item(Kind::note, p);
        e.record.project = p;
        d.entries.append(e);
    }
    MainSeams family;
    family.familyEmails = [] { return QStringList {QStringLiteral("mum@x.org")}; };
    const QList<Chip> some = chips(d, Shelf::project(QStringLiteral("A")), std::nullopt, family, 0);
    EXPECT_EQ(labels(some).mid(0, 7),
        (QStringList {QStringLiteral("All"), QStringLiteral("Favourites · 1"), QStringLiteral("Family"),
            QStringLiteral("Home · 1"), QStringLiteral("Office"), QStringLiteral("A · 1"), QStringLiteral("B · 1")}));
    EXPECT_FALSE(some[0].on);
    EXPECT_TRUE(some[5].on);
    EXPECT_EQ(some[5].tooltip, QStringLiteral("Show A"));

    VaultEntry third = item(Kind::note, QStringLiteral("C"));
    third.record.project = QStringLiteral("C");
    d.entries.append(third);
    const QList<Chip> three = chips(d, Shelf::project(QStringLiteral("B")), std::nullopt, {}, 0);
    const auto projects = std::find_if(three.begin(), three.end(), [](const Chip& c) { return !c.items.isEmpty(); });
    ASSERT_NE(projects, three.end());
    EXPECT_EQ(projects->label, QStringLiteral("B")) << "a menu chip names the current item";
    EXPECT_TRUE(projects->on);
    EXPECT_EQ(projects->tooltip, QStringLiteral("Choose from projects"));

    // Brands only with the passwords segment and two brands; cards get none of the login menus.
    const QList<Chip> logins = chips(d, everything, Kind::login, {}, 0);
    EXPECT_FALSE(labels(logins).contains(QStringLiteral("Brands")));
    d.entries.append(login(QStringLiteral("h"), {}, QStringLiteral("https://www.google.com")));
    EXPECT_TRUE(labels(chips(d, everything, Kind::login, {}, 0)).contains(QStringLiteral("Brands")));
    for (const QString& menu : {QStringLiteral("Brands"), QStringLiteral("Categories"), QStringLiteral("Smart lists")})
        EXPECT_FALSE(labels(chips(d, everything, Kind::card, {}, 0)).contains(menu));
}

TEST_F(ShelfBar, CountsAndMenus)
{
    using State = SentLink::State;
    VaultEntry twice = login(QStringLiteral("t"));
    VaultEntry aged = login(QStringLiteral("a"));
    VaultEntry binnedShare = login(QStringLiteral("s"));
    binnedShare.trashed = 1;
    OnceShare seen {QStringLiteral("o1"), person(QStringLiteral("a@x.org")), 1, 2.0};
    OnceShare unseen {QStringLiteral("o2"), person(QStringLiteral("a@x.org")), 1, std::nullopt};
    VaultRequest open {QStringLiteral("r1")};
    VaultRequest answered {QStringLiteral("r2")};
    answered.answered = 5;
    SentLink readyAsked {QStringLiteral("l1")};
    readyAsked.asked = 1;
    SentLink expiredAsked {QStringLiteral("l2")};
    expiredAsked.state = State::expired;
    expiredAsked.asked = 1;
    MainData d;
    d.entries = {twice, aged};
    d.incoming = {binnedShare};
    d.once = {seen, unseen};
    d.asked = {open, answered};
    d.links = {readyAsked, expiredAsked};
    d.findings = {finding(VaultHealth::Problem::leaked, {twice}), finding(VaultHealth::Problem::reused, {twice}),
        finding(VaultHealth::Problem::old, {aged})};
    EXPECT_EQ(securityCount(d), 1);
    EXPECT_EQ(sharingCount(d), 1 + 1 + 1 + 1);
    const QList<ShelfItem> sharing = sharingItems(d);
    EXPECT_EQ(sharing[0].count, 2);
    EXPECT_EQ(sharing[1].count, 1);
    EXPECT_EQ(sharing[2].count, 1);
    EXPECT_EQ(counted(QStringLiteral("Notes"), 0), QStringLiteral("Notes"));

    EXPECT_EQ(healthWord(90), QStringLiteral("Strong"));
    EXPECT_EQ(healthWord(89), QStringLiteral("Good"));
    EXPECT_EQ(healthWord(70), QStringLiteral("Good"));
    EXPECT_EQ(healthWord(69), QStringLiteral("Needs care"));
    EXPECT_EQ(mergeTitle(1), QStringLiteral("Merge 1 duplicate"));
    EXPECT_EQ(mergeTitle(3), QStringLiteral("Merge 3 duplicates"));
    EXPECT_EQ(scoreLine(80, 0), QString());
    EXPECT_EQ(scoreLine(80, 1), QStringLiteral("Score 80 out of 100, across 1 passwords."));
}
