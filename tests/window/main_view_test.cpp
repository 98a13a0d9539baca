// The main view as a person meets it: a mixed vault on its shelves, the kind segments, search,
// selection kept across reloads, and a list of ten thousand items scrolled end to end with only
// the tiles near the screen made. Its pictures, drawn as the application assembles it, are the
// pictures suite's.
#include "MainFixture.h"
#include "MixedVault.h"
#include "ShownView.h"

#include "app/session/VaultSession.h"
#include "text/QNLanguage.h"
#include "design/controls/QNChip.h"
#include "design/display/QNNotice.h"
#include "health/VaultHealth.h"
#include "design/display/QNWrapLabel.h"
#include "window/MainView.h"
#include "window/WalletCanvas.h"
#include "window/WalletTile.h"
#include "app/views/InitialTile.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <set>

using namespace maintest;
using C = Shelf::Case;

namespace {

void settleRounds(int rounds = 6)
{
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

using Window = ShownView;

} // namespace

using MainViewTest = English;

TEST_F(MainViewTest, ShelvesSegmentsAndSelection)
{
    Window w(mixedVault(false));
    MainView* view = w.view;
    EXPECT_EQ(view->listTitle()->text(), QStringLiteral("Everything."));
    ASSERT_TRUE(view->detailRow());
    EXPECT_EQ(view->detailRow()->key(), view->canvas()->rows().first().key()) << "the first row is shown";
    EXPECT_EQ(view->chips().first()->text(), QStringLiteral("All"));
    EXPECT_TRUE(view->chips().first()->isOn());

    // Selection survives a reload; a kind that filters it out moves it to the first row.
    const Row note = *std::find_if(view->shown().begin(), view->shown().end(),
        [](const Row& r) { return r.isEntry() && r.entry().record.kind == Kind::note; });
    view->selectKey(note.key());
    view->reload(false);
    EXPECT_EQ(view->detailRow()->key(), note.key());
    view->pickKind(1);
    EXPECT_EQ(view->kindFilter(), Kind::login);
    EXPECT_FALSE(view->hasRow(note.entry().id));
    EXPECT_NE(view->detailRow()->key(), note.key());

    // Ampersands in outside text stay text in chips and titles.
    view->choose(Shelf::fixed(C::favourites));
    view->pickKind(1);
    EXPECT_TRUE(view->shelf() == Shelf::fixed(C::favourites));
    view->choose(Shelf::fixed(C::links));
    EXPECT_EQ(view->kinds()->selected(), MainList::noSegment);
    EXPECT_TRUE(view->emptyBox()->isVisible());
    view->pickKind(1);
    EXPECT_TRUE(view->shelf() == Shelf::fixed(C::everything));

    view->openHealthShelf();
    EXPECT_TRUE(view->securityBar()->isVisible());
    EXPECT_EQ(view->shown().size(), 3);
    view->choose(Shelf::fixed(C::overview));
    EXPECT_TRUE(view->dashboard()->isVisible());
    EXPECT_FALSE(view->canvasColumn()->isVisible());
    view->searchField()->setText(QStringLiteral("b"));
    EXPECT_FALSE(view->dashboard()->isVisible());
    EXPECT_TRUE(view->canvasColumn()->isVisible());
    EXPECT_EQ(view->listTitle()->text(), QStringLiteral("Search."));
    view->searchField()->clear();
    EXPECT_TRUE(view->dashboard()->isVisible());
}

// A tile keeps a picture of what it draws of its own, for repaints of what lies beneath it; a
// change of selection or of words draws it afresh.
TEST_F(MainViewTest, ATileRedrawsWhenItsSelectionOrWordsChange)
{
    Window w(mixedVault(false));
    settleRounds();
    QList<WalletTile*> tiles;
    for (WalletTile* t : w.view->canvas()->findChildren<WalletTile*>())
        if (t->style() != WalletLook::Style::card && t->isVisible() && !t->words().title.isEmpty())
            tiles << t;
    ASSERT_GE(tiles.size(), 2);
    WalletTile* tile = tiles[0];
    const auto other = std::find_if(tiles.begin() + 1, tiles.end(),
        [tile](const WalletTile* t) { return t->words().title != tile->words().title; });
    ASSERT_NE(other, tiles.end());
    const bool was = tile->isSelected();
    const QImage before = tile->grab().toImage();
    tile->setSelected(!was);
    EXPECT_NE(tile->grab().toImage(), before);
    tile->setSelected(was);
    EXPECT_EQ(tile->grab().toImage(), before);
    tile->configure((*other)->row(), (*other)->words(), MainSeams {});
    EXPECT_NE(tile->grab().toImage(), before);
}

// A tile built again for another row, its logo square, badges and ring kept, shows what a tile made
// for that row shows, whatever style it had: the same badges, words, names and logo square.
TEST_F(MainViewTest, ATileBuiltAgainIsATileMadeForTheRow)
{
    Window w(mixedVault(false));
    QList<WalletTile*> tiles;
    for (const int kind : {0, 1}) {
        w.view->pickKind(kind);
        settleRounds();
        for (WalletTile* t : w.view->canvas()->findChildren<WalletTile*>())
            if (t->isVisible() && t->style() == WalletLook::Style::icon)
                tiles << t;
    }
    w.view->pickKind(0);
    settleRounds();
    for (WalletTile* t : w.view->canvas()->findChildren<WalletTile*>())
        if (t->isVisible() && t->style() != WalletLook::Style::icon && !tiles.contains(t))
            tiles << t;
    ASSERT_GE(tiles.size(), 3);
    std::set<WalletLook::Style> styles;
    for (WalletTile* t : tiles)
        styles.insert(t->style());
    ASSERT_EQ(styles.size(), 3u) << "icon, wide and card tiles";
    const auto logo = [](WalletTile& tile) {
        InitialTile* square = nullptr;
        for (InitialTile* kept : tile.findChildren<InitialTile*>(QString(), Qt::FindDirectChildrenOnly))
            square = kept->isHidden() ? square : kept;
        if (!square)
            return std::pair<QStringList, QImage> {};
        return std::pair {QStringList {QString::number(square->width()) + u'x' + QString::number(square->height()),
                              square->shownLetters(), QString::number(square->showsLetters()), square->accessibleName()},
            square->grab().toImage()};
    };
    const auto badges = [](const WalletTile& tile) {
        QStringList out;
        for (QNBadge* badge : tile.badges())
            out << badge->stringValue() + u'|' + badge->accessibleName() + u'|' + badge->toolTip() + u'|'
                    + badge->ink().name();
        return out;
    };
    // What the tile shows: views it keeps out of sight for a row of another style are left out.
    const auto shownViews = [](const WalletTile& tile) {
        int shown = 0;
        for (QWidget* view : tile.findChildren<QWidget*>())
            shown += view->isVisibleTo(&tile) ? 1 : 0;
        return shown;
    };
    for (WalletTile* from : tiles)
        for (WalletTile* to : tiles) {
            const Row row = to->row();
            const WalletLook::Words words = to->words();
            WalletTile made(w.view->canvas()->viewport());
            made.configure(row, words, MainSeams {});
            WalletTile again(w.view->canvas()->viewport());
            again.configure(from->row(), from->words(), MainSeams {});
            again.configure(row, words, MainSeams {});
            const QString when = from->words().title + QStringLiteral(" then ") + words.title;
            EXPECT_EQ(badges(again), badges(made)) << when.toStdString();
            EXPECT_EQ(again.toolTip(), made.toolTip()) << when.toStdString();
            EXPECT_EQ(again.accessibleName(), made.accessibleName()) << when.toStdString();
            const auto [shown, drawn] = logo(again);
            const auto [madeShown, madeDrawn] = logo(made);
            EXPECT_EQ(shown, madeShown) << when.toStdString();
            EXPECT_TRUE(drawn == madeDrawn) << when.toStdString();
            EXPECT_EQ(shownViews(again), shownViews(made)) << when.toStdString();
            // Back and forth again: what each style kept out of sight for the other serves it.
            again.configure(from->row(), from->words(), MainSeams {});
            again.configure(row, words, MainSeams {});
            EXPECT_EQ(logo(again).first, madeShown) << when.toStdString();
            EXPECT_TRUE(logo(again).second == madeDrawn) << when.toStdString();
            EXPECT_EQ(shownViews(again), shownViews(made)) << when.toStdString();
            EXPECT_EQ(badges(again), badges(made)) << when.toStdString();
        }
}

// An item's logo square asks the main view's source of logos once for its row, whether the tile
// is made for it or built again; a row without a logo is not looked up a second time by the square.
TEST_F(MainViewTest, ATilesLogoIsAskedForOnce)
{
    Window w(mixedVault(false));
    std::optional<Row> row;
    std::optional<WalletLook::Words> words;
    for (WalletTile* t : w.view->canvas()->findChildren<WalletTile*>())
        if (t->isVisible() && t->row().isEntry() && t->style() != WalletLook::Style::card) {
            row = t->row();
            words = t->words();
            break;
        }
    ASSERT_TRUE(row);
    int seam = 0, pictures = 0;
    MainSeams seams;
    seams.logo = [&](const VaultRecord&) {
        ++seam;
        return std::optional<TilePicture>();
    };
    const InitialTile::Pictures kept = std::exchange(InitialTile::pictures(), [&](const VaultRecord&, qreal) {
        ++pictures;
        return std::optional<TilePicture>();
    });
    WalletTile tile(w.view->canvas()->viewport());
    tile.configure(*row, *words, seams);
    tile.configure(*row, *words, seams);
    InitialTile::pictures() = kept;
    EXPECT_EQ(seam, 2);
    EXPECT_EQ(pictures, 0);
    ASSERT_TRUE(tile.findChild<InitialTile*>());
    EXPECT_TRUE(tile.findChild<InitialTile*>()->showsLetters());
}

// A section's heading keeps its add button while its kind stays, and the button adds through the
// heading's latest list.
TEST_F(MainViewTest, AHeadingKeepsItsAddButtonWhileItsKindStays)
{
    WalletHeader header;
    QList<std::pair<char, Kind>> added;
    header.configure(QStringLiteral("Logins"), 3, Kind::login, [&](Kind k) { added.append({'a', k}); });
    auto* button = qobject_cast<QPushButton*>(header.addButton());
    ASSERT_TRUE(button);
    header.configure(QStringLiteral("Logins"), 2, Kind::login, [&](Kind k) { added.append({'b', k}); });
    EXPECT_EQ(header.addButton(), button);
    EXPECT_TRUE(header.text().contains(u'2'));
    button->click();
    EXPECT_EQ(added, (QList<std::pair<char, Kind>> {{'b', Kind::login}}));
    header.configure(QStringLiteral("Files"), 1, Kind::file, {});
    ASSERT_TRUE(header.addButton());
    EXPECT_EQ(qobject_cast<QPushButton*>(header.addButton())->text(), QStringLiteral("Add files"));
    header.configure(QStringLiteral("Apps"), 1, Kind::appData, {});
    EXPECT_FALSE(header.addButton());
    header.configure(QStringLiteral("Results"), 1, std::nullopt, {});
    EXPECT_FALSE(header.addButton());
}

TEST_F(MainViewTest, SetupNoticeNamesTheFirstStepLeftOnlyOnEverything)
{
    MainSeams seams;
    seams.setupSteps = [](VaultSession&) {
        QList<MainSeams::Step> steps;
        for (int i = 0; i < 7; ++i)
            steps.append({i < 2, QStringLiteral("Step %1").arg(i), QStringLiteral("Line %1.").arg(i), QStringLiteral("Go")});
        return steps;
    };
    Window w(mixedVault(false), seams);
    auto* notice = w.view->notices()->findChild<QNNotice*>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->message()->text(), QStringLiteral("2 of 7 done. Line 2."));
    EXPECT_EQ(notice->titleLabel()->text(), QStringLiteral("Next: Step 2"));
    EXPECT_TRUE(w.view->notices()->isVisible());
    w.view->pickKind(1);
    EXPECT_FALSE(w.view->notices()->isVisible());
}

TEST_F(MainViewTest, TenThousandItemsScrollWithFewTiles)
{
    Window w(manyItems(10000));
    WalletCanvas* canvas = w.view->canvas();
    ASSERT_EQ(canvas->rows().size(), 10000);
    QScrollBar* bar = canvas->verticalScrollBar();
    const int screen = canvas->viewport()->height();
    // The most tiles any stretch of two screens holds: on screen and one screen more; and of them
    // the most cards and the most other rows, since a tile serves cards or other rows only.
    int most = 0;
    int mostCards = 0;
    int mostOthers = 0;
    QList<std::pair<QRectF, bool>> frames;
    for (int s = 0; s < canvas->sections().size(); ++s)
        for (int i = 0; i < canvas->sections()[s].rows.size(); ++i)
            frames.append({canvas->frameOf({s, i}),
                WalletLook::style(canvas->sections()[s].rows[i]) == WalletLook::Style::card});
    for (int top = 0; top <= bar->maximum(); top += screen) {
        const QRectF band(0, top - screen / 2.0, canvas->viewport()->width(), 2.0 * screen);
        int cards = 0;
        int others = 0;
        for (const auto& [frame, card] : std::as_const(frames))
            if (frame.intersects(band))
                ++(card ? cards : others);
        most = std::max(most, cards + others);
        mostCards = std::max(mostCards, cards);
        mostOthers = std::max(mostOthers, others);
    }
    for (int top = 0; top <= bar->maximum(); top += screen / 2) {
        bar->setValue(top);
        EXPECT_LE(canvas->tileCount(), most);
    }
    bar->setValue(bar->maximum());
    EXPECT_FALSE(canvas->visibleTiles().isEmpty());
    // Besides, tiles wait made for a screen of the smallest cards and of other rows.
    EXPECT_LE(canvas->viewport()->findChildren<WalletTile*>().size(),
        std::max(mostCards, canvas->screenful(true)) + std::max(mostOthers, canvas->screenful(false)));
}

// Once a list is on screen and the window idle, tiles wait made for a screen of cards and one of
// other rows, so a list of one kind, whose tiles are smaller or more than the last list's, makes
// none when it comes.
TEST_F(MainViewTest, AListOfOneKindFindsItsTilesMade)
{
    Window w(manyItems(400));
    WalletCanvas* canvas = w.view->canvas();
    ASSERT_GT(canvas->screenful(false), canvas->screenful(true));
    for (const int kind : {1, 2}) { // the passwords, then the cards
        settleRounds();
        const qsizetype made = canvas->viewport()->findChildren<WalletTile*>().size();
        w.view->pickKind(kind);
        EXPECT_EQ(canvas->viewport()->findChildren<WalletTile*>().size(), made) << kind;
        const QList<WalletTile*> shown = canvas->visibleTiles();
        ASSERT_FALSE(shown.isEmpty()) << kind;
        for (WalletTile* tile : shown)
            EXPECT_EQ(tile->style() == WalletLook::Style::card, kind == 2) << kind;
    }
}

// Between keystrokes the tiles of rows that stay serve them again wherever they now stand, and a
// new list makes tiles at once only for the rows on screen, the rest of the band after its paint;
// whatever a tile was before, every tile shows the row that stands where it is.
TEST_F(MainViewTest, TypingKeepsTheTilesOfRowsThatStay)
{
    Window w(manyItems(400));
    WalletCanvas* canvas = w.view->canvas();
    QLineEdit* field = w.view->searchField();
    const auto tilesByKey = [&] {
        QHash<QString, WalletTile*> out;
        for (WalletTile* tile : canvas->visibleTiles())
            out.insert(tile->row().key(), tile);
        return out;
    };
    // Every tile shown (before the list's paint, every tile on screen) stands where its row does;
    // a spare waits just above the screen. A tile made for a card serves only cards, and one made
    // for another row never becomes a card.
    QHash<const WalletTile*, bool> madeForCard;
    const auto eachTileShowsItsRow = [&](const char* when, bool onScreenOnly = false) {
        const int top = canvas->verticalScrollBar()->value();
        for (WalletTile* tile : canvas->viewport()->findChildren<WalletTile*>()) {
            const bool card = tile->style() == WalletLook::Style::card;
            EXPECT_EQ(madeForCard.value(tile, card), card) << when;
            madeForCard.insert(tile, card);
            if (tile->isHidden() || tile->y() == -tile->height() - 1
                || (onScreenOnly && !tile->geometry().intersects(canvas->viewport()->rect())))
                continue;
            const auto path = canvas->indexPath(tile->row().key());
            ASSERT_TRUE(path) << when;
            EXPECT_EQ(tile->geometry(), canvas->frameOf(*path).translated(0, -top).toRect()) << when;
            EXPECT_TRUE(tile->words().title == canvas->row(*path)->entry().record.title) << when;
        }
    };
    field->setText(QStringLiteral("item"));
    settleRounds();
    const QHash<QString, WalletTile*> before = tilesByKey();
    ASSERT_FALSE(before.isEmpty());
    QList<WalletTile*> shown;
    bool offScreen = false;
    for (WalletTile* tile : canvas->viewport()->findChildren<WalletTile*>())
        if (!tile->isHidden()) {
            shown.append(tile);
            offScreen = offScreen || !tile->geometry().intersects(canvas->viewport()->rect());
        }
    ASSERT_TRUE(offScreen) << "the band reaches below the screen";
    // "Item 1", "Item 10"…"Item 19", "Item 100"…: some rows on screen stay, most move.
    field->setText(QStringLiteral("item 1"));
    for (WalletTile* tile : std::as_const(shown))
        EXPECT_FALSE(tile->isHidden()) << "a tile no row takes waits out of sight for the band's pass, not hidden";
    int kept = 0;
    for (WalletTile* tile : canvas->visibleTiles()) {
        const auto was = before.constFind(tile->row().key());
        kept += was != before.constEnd() && *was == tile;
    }
    EXPECT_GT(kept, 0) << "a row that stays keeps its tile";
    EXPECT_EQ(canvas->tileCount(), canvas->visibleTiles().size()) << "before the paint: the rows on screen only";
    eachTileShowsItsRow("before the paint", true);
    settleRounds();
    EXPECT_GT(canvas->tileCount(), canvas->visibleTiles().size()) << "after the paint: the band below too";
    eachTileShowsItsRow("after the paint");

    // A character deleted and typed again, and a new snapshot: the rows and their tiles agree.
    for (const QString& text : {QStringLiteral("item "), QStringLiteral("item 12"), QStringLiteral("2 item")}) {
        field->setText(text);
        settleRounds();
        eachTileShowsItsRow(qPrintable(text));
    }
    w.view->reload(false);
    settleRounds();
    eachTileShowsItsRow("a new snapshot");
    // To assistive technology a tile on screen is a button named by its words and holds its logo
    // square; one outside the screen, a spare above it among them, is off screen and holds nothing.
    field->setText(QStringLiteral("item 123"));
    settleRounds();
    int waiting = 0;
    for (WalletTile* tile : canvas->viewport()->findChildren<WalletTile*>()) {
        if (tile->isHidden())
            continue;
        QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(tile);
        ASSERT_TRUE(seen);
        const bool onScreen = tile->geometry().intersects(canvas->viewport()->rect());
        waiting += tile->y() == -tile->height() - 1 ? 1 : 0;
        EXPECT_EQ(seen->role(), QAccessible::Button);
        EXPECT_EQ(seen->text(QAccessible::Name), tile->accessibleName());
        EXPECT_EQ(bool(seen->state().invisible), !onScreen) << tile->accessibleName().toStdString();
        EXPECT_EQ(seen->childCount() > 0, onScreen) << tile->accessibleName().toStdString();
    }
    EXPECT_GT(waiting, 0) << "tiles the list no longer needs wait above the screen";
}

// In Arabic the search field keeps what is typed at its right edge, Arabic and Latin alike, and
// the health card's score ends in the app's digits, as the Security check writes it.
TEST(MainViewArabic, SearchTextSitsRightAndTheScoreUsesTheAppsDigits)
{
    VaultL::setArabicForTesting(true);
    VaultL::setShape(&QNLanguage::digits);
    ASSERT_NE(VaultL::n(63), QStringLiteral("63")) << "the app's digits are Arabic-Indic";
    MainSeams seams;
    seams.score = [](const QList<VaultEntry>&, const QList<VaultHealth::Finding>&) { return 63; };
    Window w(mixedVault(true), seams);
    w.window.setLayoutDirection(Qt::RightToLeft);
    settleRounds();

    QLineEdit* field = w.view->searchField();
    field->setPlaceholderText(QString());
    const auto ink = [field](const QString& text) {
        field->clear();
        const QImage blank = field->grab().toImage();
        field->setText(text);
        const QImage typed = field->grab().toImage();
        QRect box;
        for (int y = 0; y < typed.height(); ++y)
            for (int x = 0; x < typed.width(); ++x)
                if (typed.pixel(x, y) != blank.pixel(x, y))
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    for (const QString& text : {QStringLiteral("شبكة"), QStringLiteral("wifi")}) {
        const QRect drawn = ink(text);
        ASSERT_FALSE(drawn.isEmpty()) << text.toStdString();
        EXPECT_GT(drawn.left(), field->width() / 2) << text.toStdString() << " starts at " << drawn.left();
    }
    field->clear();
    settleRounds();

    // The count-up runs 0.7 seconds and ends on the score.
    const auto numbers = [&w] {
        QStringList out;
        for (const QLabel* label : w.view->healthCard()->findChildren<QLabel*>())
            out << label->text();
        return out;
    };
    QElapsedTimer clock;
    clock.start();
    while (!numbers().contains(VaultL::n(63)) && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(numbers().contains(VaultL::n(63))) << numbers().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(numbers().contains(QStringLiteral("63")));
    VaultL::setShape(nullptr);
    VaultL::setArabicForTesting(std::nullopt);
}

// A search left in the box holds when another shelf is chosen: the list says "Search" and shows
// matches from everything outside the Trash and from what others share, whatever the shelf.
TEST_F(MainViewTest, ASearchOutlastsAChangeOfShelf)
{
    Window w(mixedVault(false));
    w.view->searchField()->setText(QStringLiteral("o"));
    w.view->choose(Shelf::fixed(C::trash));
    EXPECT_EQ(w.view->listTitle()->text(), QStringLiteral("Search."));
    const QStringList found = w.view->titles();
    EXPECT_FALSE(found.contains(QStringLiteral("Old forum"))) << "an item in the Trash";
    EXPECT_TRUE(found.contains(QStringLiteral("Office Wi-Fi"))) << "shared with the person";
    EXPECT_TRUE(found.contains(QStringLiteral("Front gate")));
    w.view->searchField()->clear();
    EXPECT_EQ(w.view->titles(), QStringList {QStringLiteral("Old forum")});
}

// A keystroke that leaves the chosen row in the list leaves its pane as built; one that takes the
// row away builds the pane for the row chosen, once the window has drawn the list's frame; icons
// arriving and a reload build the pane again, a reload at once.
// A recent item's row is a copy of the item: chosen there, typing keeps it chosen in the search's
// list, where its item stands behind another.
TEST_F(MainViewTest, ARecentRowChosenStaysChosenWhileTyping)
{
    MainData d;
    const VaultEntry alpha = login(QStringLiteral("Alpha"));
    const VaultEntry beta = login(QStringLiteral("Beta mail"));
    d.entries = {alpha, login(QStringLiteral("Alpha mail")), beta};
    MainSeams seams;
    seams.recent = [alpha, beta](int) { return QList<VaultEntry> {beta, alpha}; };
    int built = 0;
    seams.showDetail = [&built](QWidget*, const std::optional<Row>&) { ++built; };
    Window w(std::move(d), std::move(seams));
    ASSERT_TRUE(w.view->shelf() == Shelf::fixed(C::everything));
    auto* canvas = w.view->findChild<WalletCanvas*>();
    ASSERT_TRUE(canvas);
    const std::optional<Row> recent = canvas->row({0, 0});
    ASSERT_TRUE(recent && recent->key() == Row::key(beta.id));
    canvas->onSelect(recent);
    settleRounds();
    built = 0;

    for (const QString& typed : {QStringLiteral("m"), QStringLiteral("ma"), QStringLiteral("mail")})
        w.view->searchField()->setText(typed);
    settleRounds();
    ASSERT_EQ(w.view->titles().size(), 2);
    ASSERT_EQ(w.view->titles().first(), QStringLiteral("Alpha mail"));
    ASSERT_TRUE(w.view->detailRow());
    EXPECT_EQ(w.view->detailRow()->key(), Row::key(beta.id));
    EXPECT_EQ(built, 0);
}

TEST_F(MainViewTest, TheDetailPaneIsBuiltAgainOnlyWhenItsRowOrSnapshotChanges)
{
    MainData d;
    const VaultEntry alpha = login(QStringLiteral("Alpha"));
    const VaultEntry beta = login(QStringLiteral("Beta mail"));
    d.entries = {alpha, beta, login(QStringLiteral("Alpha mail"))};
    MainSeams seams;
    QStringList built;
    seams.showDetail = [&built](QWidget*, const std::optional<Row>& row) {
        built.append(row ? row->key() : QString());
    };
    Window w(std::move(d), std::move(seams));
    w.view->selectKey(Row::key(beta.id));
    settleRounds();
    built.clear();

    for (const QString& typed : {QStringLiteral("m"), QStringLiteral("ma"), QStringLiteral("mai"), QStringLiteral("mail")})
        w.view->searchField()->setText(typed);
    settleRounds();
    EXPECT_TRUE(built.isEmpty()) << built.join(u',').toStdString();
    ASSERT_TRUE(w.view->detailRow());
    EXPECT_EQ(w.view->detailRow()->key(), Row::key(beta.id));

    // The window's frames, in the same list as the pane's builds.
    struct Frames : QObject {
        QStringList* seen = nullptr;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::UpdateRequest)
                seen->append(QStringLiteral("frame"));
            return false;
        }
    } frames;
    frames.seen = &built;
    w.window.installEventFilter(&frames);
    w.view->searchField()->setText(QStringLiteral("alpha"));
    ASSERT_TRUE(w.view->detailRow());
    EXPECT_NE(w.view->detailRow()->key(), Row::key(beta.id)) << "the row left the list: another is chosen";
    EXPECT_TRUE(built.isEmpty()) << "the pane waits for the list's frame";
    settleRounds();
    w.window.removeEventFilter(&frames);
    ASSERT_EQ(built.count(w.view->detailRow()->key()), 1) << built.join(u',').toStdString();
    EXPECT_EQ(built.first(), QStringLiteral("frame")) << built.join(u',').toStdString();
    built.removeAll(QStringLiteral("frame"));
    ASSERT_EQ(built.size(), 1);

    w.view->iconsArrived();
    settleRounds();
    EXPECT_EQ(built.size(), 2) << "icons build the pane anew";
    // A pane still waiting for the frame when a reload comes is built once, by the reload.
    w.view->searchField()->setText(QStringLiteral("beta"));
    w.view->reload(false);
    EXPECT_EQ(built.size(), 3);
    EXPECT_EQ(built.last(), Row::key(beta.id));
    settleRounds();
    EXPECT_EQ(built.size(), 3) << built.join(u',').toStdString();
}
