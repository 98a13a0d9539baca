/*
 * Checks the small building blocks of the views: pure rules such as radius, type size, byte counts
 * and initials through tables of input and result, and live widgets by sending them events and
 * reading their layer, palette or pixels. Many tables sit on the edges of a rule, so moving a
 * threshold breaks a named case. Forced language and forced appearance are shared by the whole
 * process, so the tests that set them also clear them. Widgets made without a parent are held by
 * unique_ptr or deleted by hand.
 */
#include "app/views/Card.h"
#include "app/views/CardPress.h"
#include "app/views/IconTile.h"
#include "app/views/InitialTile.h"
#include "app/views/LiftCard.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/UsageBar.h"
#include "app/views/WrapLabel.h"
#include "core/VaultError.h"
#include "text/VaultL.h"

#include "platform/Appearance.h"
#include "design/motion/QNLayer.h"
#include "design/tokens/QNColor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAccessible>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace {

// The language is forced for the whole process, and TearDown clears it even after a failed check,
// so English does not leak into other tests.
class EnglishTest : public ::testing::Test {
protected:
    void SetUp() override { VaultL::setArabicForTesting(false); }
    void TearDown() override { VaultL::setArabicForTesting(std::nullopt); }
};

} // namespace

TEST(Card, RadiusSnapsToTheNearestToken)
{
    // The results show the steps 6, 8, 10, 14 and 18. A tie goes to the smaller one, so 12, two
    // away from both 10 and 14, gives 10. Values outside the range take the nearest end.
    const std::vector<std::pair<qreal, qreal>> cases = {{7, 6}, {9, 8}, {12, 10}, {16, 14}, {40, 18}, {0, 6}, {11, 10}};
    for (const auto& [given, snapped] : cases)
        EXPECT_EQ(Card::onScale(given), snapped) << given;
    // 13 is one away from 14 and three from 10, so the constructor must apply the same snapping.
    Card card(QN::panel(), 13);
    EXPECT_EQ(card.layerStyle().cornerRadius, 14);
    EXPECT_EQ(card.layerStyle().borderColor, QN::line().resolved());
}

TEST(UsageBar, FillWidthAndColour)
{
    struct Case {
        double fraction;
        bool progress;
        qreal width;
        // Compared by address, so the fill has to point at the shared colour object itself. Null
        // means that nothing is drawn.
        const QNColor* color;
    };
    const QSizeF size(100, 8);
    // For a bar 100 wide and 8 high, 0.005 would be half a unit and is raised to the height, 8,
    // while 1.5 is cut to 100. The warning colour starts above 0.9, not at it, and a progress bar
    // keeps the accent even at 0.99.
    const std::vector<Case> cases = {
        {0.005, false, 8, &QN::accent()}, // any use shows at least a circle
        {1.5, false, 100, &QN::danger()},
        {0.95, false, 95, &QN::warn()},
        {0.9, false, 90, &QN::accent()},
        {0.99, true, 99, &QN::accent()},
        {0, false, 0, nullptr},
        {-1, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        const UsageBar::Fill fill = UsageBar::fill(size, c.fraction, c.progress);
        EXPECT_DOUBLE_EQ(fill.width, c.width);
        EXPECT_EQ(fill.color, c.color);
    }
}

TEST(UsageBar, FillsFromTheRightInRightToLeft)
{
    UsageBar bar;
    bar.resize(100, 8);
    bar.setFraction(0.3);
    const QColor accent = QN::accent().resolved();
    // Samples the middle row of a fresh grab each time, so every check sees the bar as it is after
    // the last change. At 0.3 the fill covers 0 to 30 from the left or 70 to 100 from the right,
    // so 10 and 90 tell the sides apart.
    const auto filledAt = [&](int x) { return bar.grab().toImage().pixelColor(x, 4).rgb() == accent.rgb(); };
    EXPECT_TRUE(filledAt(10));
    EXPECT_FALSE(filledAt(90));
    bar.setLayoutDirection(Qt::RightToLeft);
    EXPECT_FALSE(filledAt(10));
    EXPECT_TRUE(filledAt(90));
    // A chart's fraction bar runs from the left in either direction.
    bar.setFillsFromLeft(true);
    // The layout is still right to left here, so the setting must win over the direction.
    EXPECT_TRUE(filledAt(10));
    EXPECT_FALSE(filledAt(90));
}

// Raised once as the pointer comes, lowered once as it goes, and not raised when it comes back
// after being hidden while up.
TEST(LiftCard, RisesWithThePointerAndComesBackLowered)
{
    QWidget window;
    auto* card = new LiftCard(&window);
    card->setGeometry(20, 20, 200, 120);
    window.resize(260, 180);
    window.show();
    // Reads the layer's transform and not the card's own flag, so the two are checked against each
    // other. A card without a layer counts as lowered.
    const auto raised = [card] {
        const QNLayer* layer = QNLayer::of(card);
        return layer && layer->transform() != QTransform();
    };
    EXPECT_FALSE(card->isLifted());
    // The card sits at (20, 20), so its local point (5, 5) is (25, 25) in the window.
    QEnterEvent in(QPointF(5, 5), QPointF(25, 25), QPointF(25, 25));
    QCoreApplication::sendEvent(card, &in);
    EXPECT_TRUE(card->isLifted());
    EXPECT_TRUE(raised());
    const QTransform up = QNLayer::of(card)->transform();
    // A second enter with no leave between must not add to the transform, or the card would climb
    // with each repeated event.
    QCoreApplication::sendEvent(card, &in);
    EXPECT_EQ(QNLayer::of(card)->transform(), up) << "raised once";
    QEvent out(QEvent::Leave);
    QCoreApplication::sendEvent(card, &out);
    EXPECT_FALSE(card->isLifted());
    EXPECT_FALSE(raised());

    QCoreApplication::sendEvent(card, &in);
    // The card is hidden while up and the test sends no leave event, so hiding or showing must
    // itself reset both the flag and the transform.
    card->hide();
    card->show();
    EXPECT_FALSE(card->isLifted());
    EXPECT_FALSE(raised());
}

TEST(UI, TypeScale)
{
    // Sizes go by thresholds, not by the nearest step: 11.74 gives 11 though 12 is closer, and
    // 26.9 gives 22 though 28 is closer.
    const std::vector<std::pair<qreal, qreal>> cases
        = {{11.74, 11}, {11.75, 12}, {14.25, 15}, {26.9, 22}, {27, 28}, {13, 13}};
    for (const auto& [given, size] : cases)
        EXPECT_EQ(UI::onScale(given), size) << given;
    const std::unique_ptr<QWidget> label(UI::label(QStringLiteral("x"), 20.0));
    // Compared with the title role's font instead of a number, so the label must snap 20 to that
    // role.
    EXPECT_EQ(label->font().pointSizeF(), QNType::font(QNType::Role::title).pointSizeF());
}

TEST_F(EnglishTest, ByteCountsAndUsage)
{
    // Units step by 1000. Kilobytes show no decimals, so 1499 is 1 KB; megabytes show one here and
    // gigabytes two, with trailing zeros dropped. Zero and negative counts both read 0 KB, and a
    // single byte takes the singular.
    const std::vector<std::pair<qint64, const char*>> cases = {
        {0, "0 KB"},
        {-5, "0 KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500000, "1.5 MB"},
        {2000000, "2 MB"},
        {3210000000, "3.21 GB"},
        {5e12, "5 TB"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(UI::bytes(count), QString::fromUtf8(text)) << count;
    EXPECT_EQ(UI::usage(0, 0), QStringLiteral("Nothing stored yet · 0 KB"));
    EXPECT_EQ(UI::usage(1500000, 10000000000), QStringLiteral("1.5 MB of 10 GB"));
    // Arabic writes each unit one way everywhere: gigabytes as the storage card writes them.
    VaultL::setArabicForTesting(true);
    EXPECT_TRUE(UI::bytes(3210000000).endsWith(QStringLiteral(" غ.ب."))) << UI::bytes(3210000000).toStdString();
    EXPECT_TRUE(UI::bytes(2000000).endsWith(QStringLiteral(" م.ب.")));
    VaultL::setArabicForTesting(false);
}

TEST_F(EnglishTest, WhenSaysTodayOnlyForToday)
{
    // The present moment is passed in, so the result does not depend on the day the test runs.
    const QDateTime now(QDate(2026, 3, 14), QTime(15, 0));
    EXPECT_EQ(UI::when(QDateTime(QDate(2026, 3, 14), QTime(9, 5)), now), QStringLiteral("Today, 9:05 AM"));
    // This is only 15 hours and 1 minute earlier but on the previous date, so the calendar day
    // decides, not the time elapsed.
    EXPECT_EQ(UI::when(QDateTime(QDate(2026, 3, 13), QTime(23, 59)), now), QStringLiteral("Mar 13, 2026"));
}

TEST(UI, StacksAlignByDirection)
{
    QWidget* column = UI::stack({new QWidget, new QWidget});
    QWidget* row = UI::stack({new QWidget}, 4, false);
    EXPECT_EQ(column->layout()->itemAt(0)->alignment(), Qt::AlignLeading);
    EXPECT_EQ(row->layout()->itemAt(0)->alignment(), Qt::AlignVCenter);
    EXPECT_EQ(row->layout()->spacing(), 4);
    // The stacks have no parent, and deleting each one also deletes the widgets put into it.
    delete column;
    delete row;
}

TEST(UI, FirstDescendantSearchesDepthFirst)
{
    QWidget root;
    auto* first = new QWidget(&root);
    auto* grandchild = new QLabel(QStringLiteral("match"), first);
    // This label is a direct child of the root, so a breadth-first search would return it. Depth
    // first finds the grandchild under the first child before it.
    auto* second = new QLabel(QStringLiteral("match"), &root);
    const auto isMatch = [](QWidget* w) {
        auto* l = qobject_cast<QLabel*>(w);
        return l && l->text() == QLatin1String("match");
    };
    EXPECT_EQ(UI::firstDescendant(&root, isMatch), grandchild);
    EXPECT_EQ(UI::firstDescendant(second, isMatch), nullptr); // the root itself is never tested
}

TEST(UI, FieldsAndSymbols)
{
    std::unique_ptr<QLineEdit> plain(UI::field(QStringLiteral("Email"), false, QStringLiteral("a@b.c")));
    std::unique_ptr<QLineEdit> secure(UI::field(QStringLiteral("Password"), true));
    EXPECT_EQ(plain->objectName(), QStringLiteral("bigField"));
    EXPECT_EQ(plain->height(), 36);
    EXPECT_EQ(plain->text(), QStringLiteral("a@b.c"));
    EXPECT_EQ(plain->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(secure->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(plain->styleSheet().contains(QStringLiteral("padding: 0px 16px")));

    // An unknown name still gives a view, only one without a symbol or picture, so callers need no
    // null check for it.
    std::unique_ptr<SymbolView> unknown(UI::symbol(QStringLiteral("no.such.symbol")));
    EXPECT_FALSE(unknown->symbol().has_value());
    EXPECT_TRUE(unknown->pixmap().isNull());
}

// A field styled twice, with children of its own, follows the appearance: looking for its earlier
// helper must not take the field's own children for one and leave it unfollowed.
TEST(UI, FieldsFollowTheAppearance)
{
    Appearance::shared().setForced(Appearance::Scheme::light);
    std::unique_ptr<QLineEdit> field(UI::field(QStringLiteral("Email"), false));
    // UI::field has already styled the field, so this is the second styling, the case in which the
    // earlier helper must be found.
    UI::style(field.get());
    EXPECT_EQ(field->palette().color(QPalette::Text), QN::text().resolve(QNLook::light));
    Appearance::shared().setForced(Appearance::Scheme::dark);
    // No events are run after the scheme changes, so the field must have its new colours by the
    // time setForced returns.
    EXPECT_EQ(field->palette().color(QPalette::Text), QN::text().resolve(QNLook::dark));
    Appearance::shared().setForced(std::nullopt);
}

// A field that has the focus as it is deleted loses it inside QWidget's destructor, where its
// look's filter still sees the event.
TEST(UI, AFocusedFieldCanBeDeleted)
{
    QWidget window;
    QLineEdit* field = UI::field(QStringLiteral("Email"), false);
    field->setParent(&window);
    window.show();
    // Qt gives keyboard focus only within the active window. Without this the field would not hold
    // it, and deleting it would not pass through the loss of focus being tested.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // The window is the field's parent, but deleting a child first is allowed: it takes itself off
    // the parent's list and is not deleted twice.
    delete field;
    EXPECT_EQ(window.focusWidget(), nullptr);
}

TEST(UI, SayShowsTheVaultsOwnText)
{
    QLabel status;
    status.hide();
    UI::say(VaultError::locked(), &status);
    EXPECT_EQ(status.text(), VaultError::locked().shown());
    EXPECT_FALSE(status.isHidden());
    EXPECT_EQ(status.palette().color(QPalette::WindowText), QN::warnText().resolved());
}

TEST(WrapLabel, NaturalWidthAndWrappedHeight)
{
    const QString text = QStringLiteral("A sentence long enough to need more than one line at a narrow width");
    WrapLabel label(text, QNType::body(), QN::text());
    // A width this large never forces a break, so the result is the size of the text on one line.
    const QSizeF natural = label.textSize(1e6);
    // The hint is rounded up. Cutting the fraction off would make the label slightly too narrow
    // for its own text and wrap it.
    EXPECT_EQ(label.sizeHint().width(), int(std::ceil(natural.width())));
    const int oneLine = label.heightForWidth(label.sizeHint().width());
    EXPECT_GT(label.heightForWidth(int(natural.width() / 2)), oneLine);

    // A long unbroken key breaks only where it must.
    WrapLabel key(QStringLiteral("QV1-ABCDEFGHJKLMNPQRSTUVWXYZ23456789ABCDEFGH"), QNType::body(), QN::text());
    UI::wrap(&key, true);
    // After the hyphen the key is one run of 40 characters, so fitting a third of the width needs
    // breaks inside the run, not just between words.
    EXPECT_GT(key.heightForWidth(key.sizeHint().width() / 3), key.heightForWidth(key.sizeHint().width()));
}

TEST(CardPress, ReturnAndEnterPressIt)
{
    QWidget card;
    card.resize(120, 60);
    card.show();
    CardPress* press = CardPress::cover(&card, QStringLiteral("Open"), 14);
    EXPECT_EQ(press->geometry(), card.rect());
    card.resize(200, 80);
    // Nothing calls the press area after the resize, so it must follow the card's size by itself.
    EXPECT_EQ(press->geometry(), card.rect());
    EXPECT_EQ(press->toolTip(), QStringLiteral("Open"));

    int clicks = 0;
    QObject::connect(press, &CardPress::clicked, [&] { ++clicks; });
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_A)}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(press, &e);
    }
    // Three keys are sent and two count: Return and the keypad's Enter press the card, while A
    // does nothing.
    EXPECT_EQ(clicks, 2);
}

TEST(IconTile, RadiusAndGlyphBySize)
{
    struct Case {
        qreal size;
        qreal radius;
        qreal glyph;
    };
    // 30 is the lowest size of the middle step, so 29 already falls to the smallest radius and
    // glyph.
    for (const Case& c :
        {Case {44, QNRadius::small, 18}, Case {30, QNRadius::control, 13}, Case {29, QNRadius::tiny, 12}}) {
        IconTile tile(QStringLiteral("star"), c.size);
        EXPECT_EQ(tile.layerStyle().cornerRadius, c.radius) << c.size;
        EXPECT_EQ(tile.icon()->symbolSize(), c.glyph) << c.size;
    }
    IconTile alert(QStringLiteral("star"), 30, true);
    EXPECT_EQ(alert.layerStyle().background, QN::warn().withAlpha(0.14).resolved());
}

TEST(InitialTile, Letters)
{
    // A capital inside a word gives the second letter, so SkyNote becomes SN, while Open Mail
    // takes both from its first word. Text without letters or digits gives nothing. Capitals are
    // made after the characters are picked, so the two in ßa become three: SSA.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"SkyNote", "SN"},
        {"Open Mail", "OP"},
        {"my bank", "MB"},
        {"web", "WE"},
        {"x", "X"},
        {"3D Print", "3P"},
        {"--!!", ""},
        {"", ""},
        {"straße", "ST"},
        {"ßa", "SSA"},
    };
    for (const auto& [title, initials] : cases)
        EXPECT_EQ(InitialTile::letters(QString::fromUtf8(title)), QString::fromUtf8(initials)) << title;
}

TEST(InitialTile, ChoosesWhatAnItemShows)
{
    // With an empty title there are no letters to show, so the tile falls back to the symbol and
    // takes its tooltip from the second field.
    InitialTile::Source item {QString(), QStringLiteral("Login"), QStringLiteral("key.fill"), {}, {}, {}};
    std::unique_ptr<InitialTile> symbolTile(InitialTile::forItem(item));
    EXPECT_FALSE(symbolTile->showsLetters());
    EXPECT_EQ(symbolTile->toolTip(), QStringLiteral("Login"));

    item.title = QStringLiteral("Open Mail");
    std::unique_ptr<InitialTile> letterTile(InitialTile::forItem(item, 44));
    EXPECT_TRUE(letterTile->showsLetters());
    EXPECT_EQ(letterTile->shownLetters(), QStringLiteral("OP"));
    EXPECT_EQ(letterTile->accessibleName(), QStringLiteral("Open Mail"));
    letterTile->setLit(true);
    EXPECT_EQ(letterTile->layerStyle().background, QN::accent().resolved());
    EXPECT_EQ(letterTile->foreground(), QN::onAccent().resolved());
    // Counting paints shows that setting the same lit state again costs nothing, while the header
    // change below paints exactly once.
    const int paints = letterTile->paintCount();
    letterTile->setLit(true);
    EXPECT_EQ(letterTile->paintCount(), paints);
    letterTile->setHeader(false);
    EXPECT_EQ(letterTile->paintCount(), paints + 1);

    QPixmap logo(32, 32);
    logo.fill(Qt::red);
    item.logo = logo;
    // Once there is a logo, its name takes the place of the title in the tooltip.
    item.logoName = QStringLiteral("Open Mail Inc.");
    std::unique_ptr<InitialTile> logoTile(InitialTile::forItem(item));
    EXPECT_EQ(logoTile->toolTip(), QStringLiteral("Open Mail Inc."));
    // To assistive technology every tile is a picture with its name.
    for (InitialTile* tile : {symbolTile.get(), letterTile.get(), logoTile.get()}) {
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(tile);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->role(), QAccessible::Graphic);
        EXPECT_EQ(shown->text(QAccessible::Name), tile->toolTip());
    }
    logoTile->setLit(true);
    // A lit logo tile is marked by a border of 2. It does not get the accent ground that a lit
    // letter tile has, and its background stays transparent.
    EXPECT_EQ(logoTile->layerStyle().background, QColor(Qt::transparent));
    EXPECT_EQ(logoTile->layerStyle().borderWidth, 2);

    // A record's picture: a logo fills the tile and is named by its brand; a site icon sits on the
    // tile's own ground, named by the title, or the kind's name without one.
    VaultRecord untitled(VaultRecord::Kind::login, QString());
    std::unique_ptr<InitialTile> branded(
        InitialTile::forRecord(untitled, 26, InitialTile::Picture {logo, true, QStringLiteral("GitHub")}));
    EXPECT_EQ(branded->toolTip(), QStringLiteral("GitHub"));
    EXPECT_EQ(branded->layerStyle().background, QColor(Qt::transparent));
    std::unique_ptr<InitialTile> site(InitialTile::forRecord(untitled, 26, InitialTile::Picture {logo, false, {}}));
    EXPECT_EQ(site->toolTip(), VaultRecord::shown(VaultRecord::Kind::login));
    EXPECT_EQ(site->layerStyle().background, QN::hover().resolved());
    EXPECT_FALSE(site->showsLetters());
}

// A tile shown another item, as a list that reuses its tiles does, is the tile made for that item:
// what it shows, its name and its pixels, whichever item it showed before.
TEST(InitialTile, ShowingAnotherItemIsMakingItsTile)
{
    // The two pictures differ in colour and size, so a picture left over from the item before
    // shows up in the pixel comparison.
    QPixmap logo(32, 32);
    logo.fill(Qt::red);
    QPixmap icon(16, 16);
    icon.fill(Qt::blue);
    using Source = InitialTile::Source;
    // The entries cover a title giving letters, no title, a logo with a brand name, a site icon
    // under an Arabic title, and a title with neither letters nor digits.
    const QList<Source> items {
        {QStringLiteral("Open Mail"), QStringLiteral("Login"), QStringLiteral("key.fill"), {}, {}, {}},
        {QString(), QStringLiteral("Login"), QStringLiteral("key.fill"), {}, {}, {}},
        {QStringLiteral("Mail"), QStringLiteral("Login"), QStringLiteral("key.fill"), logo, {}, QStringLiteral("Open Mail Inc.")},
        {QStringLiteral("بريد"), QStringLiteral("Login"), QStringLiteral("key.fill"), {}, icon, {}},
        {QStringLiteral("#"), QStringLiteral("Note"), QStringLiteral("note.text"), {}, {}, {}},
    };
    // Gathers what a user or a screen reader could notice, along with the rendered image, so stale
    // state in a reused tile shows even when its fields agree.
    const auto shown = [](InitialTile& tile) {
        tile.resize(tile.size());
        return std::tuple {tile.showsLetters(), tile.shownLetters(), tile.toolTip(), tile.accessibleName(),
            tile.layerStyle().background, tile.grab().toImage()};
    };
    // Runs all 25 ordered pairs, an item followed by itself included, because what is left behind
    // depends on which item came first. Each pair starts from a new tile, so one failure does not
    // carry over.
    for (const Source& before : items)
        for (const Source& after : items) {
            std::unique_ptr<InitialTile> reused(InitialTile::forItem(before, 48));
            reused->showItem(after);
            std::unique_ptr<InitialTile> made(InitialTile::forItem(after, 48));
            EXPECT_TRUE(shown(*reused) == shown(*made)) << before.title.toStdString() << " then " << after.title.toStdString();
        }
}
