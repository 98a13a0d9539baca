/*
 * Builds the kit's controls and surfaces, drives them with synthetic pointer events and clicks,
 * and reads back what they would paint: layer style, ink, palette, geometry and accessible state.
 * Expected colours are resolved from the same tokens the views use, so a test pins which token a
 * state picks, not its value. The appearance source is one object shared by the whole process. The
 * fixture therefore fixes it before each test and lets it go afterwards, while the last test
 * stands outside the fixture and puts the source through its own states. Most checks come straight
 * after the call that causes a change, because the views are expected to update without an event
 * loop; focus, layout and inherited looks need events or a grab first.
 */
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "design/controls/QNField.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNKitView.h"
#include "design/surfaces/QNSurface.h"
#include "design/surfaces/QNViews.h"
#include "design/tokens/QNQtLook.h"
#include "design/tokens/QNType.h"
#include "design/windows/OffScreen.h"
#include "platform/Appearance.h"

#include "KitTest.h"
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Delivers the event directly, so the widget has handled it before this returns and the next line
// can check the hover state. The real pointer plays no part, and the widget need not be shown.
void hoverIn(QWidget* w)
{
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(w, &e);
}

// Qt owns the interface and keeps it with the widget, so a caller must not delete it. Tests ask
// again for each check and so read the state as it is at that moment.
QAccessibleInterface* accessible(QWidget* w)
{
    return QAccessible::queryAccessibleInterface(w);
}

// The counterpart of hoverIn. Leaving carries no position, so a plain event of that type is
// enough.
void hoverOut(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

// Holds the appearance at light with motion allowed, so that colours resolved for light, and the
// pill's 0.2 duration, do not depend on how the desktop running the tests is set.
struct Views : ::testing::Test {
    void SetUp() override
    {
        Appearance::shared().setForced(Appearance::Scheme::light);
        Appearance::shared().setReduceMotion(false);
    }
    // Runs after a failed assertion too, so a test that forced dark or reduced motion does not
    // pass that on to the next one.
    void TearDown() override
    {
        Appearance::shared().setForced(std::nullopt);
        Appearance::shared().setReduceMotion(false);
    }
};

} // namespace

// Height and corner radius are set by the constructor: these buttons are never shown or laid out,
// yet they already report 32 or 40 high.
TEST_F(Views, ButtonSizesAndDefaults)
{
    QNButton plain(QStringLiteral("Save"));
    EXPECT_EQ(plain.kind(), QNButton::Kind::secondary);
    EXPECT_EQ(plain.size(), QNButton::Size::regular);
    EXPECT_EQ(plain.height(), 32);
    EXPECT_EQ(plain.layerStyle().cornerRadius, 8);
    // Measured with the button's own font, so the check holds for whichever font the machine
    // supplies. The 28 is what the button adds to its title. The tolerance of 1 covers rounding to
    // whole pixels: a title of 30.4 expects 58.4, and a hint of 58 or 59 passes.
    const qreal text = QFontMetricsF(QNType::button()).horizontalAdvance(QStringLiteral("Save"));
    EXPECT_NEAR(plain.sizeHint().width(), text + 28, 1);
    QNButton small(QStringLiteral("Go"), QNButton::Kind::primary, QNButton::Size::small);
    EXPECT_EQ(small.layerStyle().cornerRadius, 7);
    EXPECT_NEAR(QNType::sizeOf(small.titleFont()), 12, 0.01);
    EXPECT_EQ(small.titleFont().weight(), QFont::DemiBold);
    QNButton large(QStringLiteral("Go"), QNButton::Kind::primary, QNButton::Size::large, QStringLiteral("key.fill"));
    EXPECT_EQ(large.layerStyle().cornerRadius, 10);
    EXPECT_EQ(large.height(), 40);
    EXPECT_NEAR(QNType::sizeOf(large.titleFont()), 14, 0.01);
    // Asserted rather than expected, because the next line dereferences the image.
    ASSERT_TRUE(large.symbolImage());
    EXPECT_EQ(large.symbolImage()->size, 14);
    // A symbol name that is not known leaves the button without an image; it still works as a
    // titled button.
    QNButton unknown(QStringLiteral("Go"), QNButton::Kind::primary, QNButton::Size::regular, QStringLiteral("nope"));
    EXPECT_FALSE(unknown.symbolImage());
}

TEST_F(Views, ButtonColoursByKindAndHover)
{
    QNButton quiet(QStringLiteral("Later"), QNButton::Kind::quiet);
    // At rest only the alpha is compared: with nothing drawn, the other channels of the colour
    // make no difference.
    EXPECT_EQ(quiet.layerStyle().background.alpha(), 0);
    EXPECT_EQ(quiet.ink(), QN::text2().resolve(QNLook::light));
    hoverIn(&quiet);
    EXPECT_TRUE(quiet.isHovering());
    EXPECT_EQ(quiet.layerStyle().background, QN::hover().resolve(QNLook::light));
    EXPECT_EQ(quiet.ink(), QN::text().resolve(QNLook::light));
    // The pointer leaves before the kind changes, so the colours checked after setKind are the
    // resting ones of a primary button and not its hover colours.
    hoverOut(&quiet);
    EXPECT_EQ(quiet.layerStyle().background.alpha(), 0);
    quiet.setKind(QNButton::Kind::primary); // a live button repaints at once
    EXPECT_EQ(quiet.layerStyle().background, QN::accent().resolve(QNLook::light));
    EXPECT_EQ(quiet.ink(), QColor(Qt::white));
}

TEST_F(Views, DisabledButtonDimsAndIgnoresThePointerAndClicks)
{
    QNButton b(QStringLiteral("Delete"), QNButton::Kind::danger);
    // Nothing lays out a parentless widget that is never shown, so the test gives it the size it
    // would have in use before clicking it.
    b.resize(b.sizeHint());
    int clicks = 0;
    QObject::connect(&b, &QPushButton::clicked, [&] { ++clicks; });
    b.setEnabled(false);
    EXPECT_EQ(b.alpha(), 0.4);
    // The event is sent straight to the button, so it is the button that has to refuse the hover
    // while disabled.
    hoverIn(&b);
    EXPECT_FALSE(b.isHovering());
    EXPECT_EQ(b.layerStyle().background.alpha(), 0);
    kittest::click(&b);
    EXPECT_EQ(clicks, 0);
    // A refused press must not start the press animation, so the button still has no layer. After
    // the accepted click below there is one, back at the identity transform.
    EXPECT_FALSE(QNLayer::of(&b));
    b.setEnabled(true);
    EXPECT_EQ(b.alpha(), 1);
    kittest::click(&b);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(QNLayer::of(&b)->transform(), QTransform()); // pressed to 0.97, back to rest
}

TEST_F(Views, IconButtonSizesAndLitState)
{
    // Diameter, symbol size and corner radius. The radius does not simply scale with the diameter:
    // 24 and 28 share a radius of 7, while 32 has 9.
    const std::tuple<qreal, qreal, qreal> cases[] = {{28, 15, 7}, {32, 17, 9}, {24, 13, 7}};
    for (auto [diameter, symbol, radius] : cases) {
        QNIconButton b(QStringLiteral("xmark"), QStringLiteral("Close"), diameter);
        ASSERT_TRUE(b.symbolImage());
        EXPECT_EQ(b.symbolImage()->size, symbol);
        EXPECT_EQ(b.layerStyle().cornerRadius, radius);
        EXPECT_EQ(b.size(), QSize(int(diameter), int(diameter)));
        EXPECT_EQ(b.toolTip(), QStringLiteral("Close"));
    }
    QNIconButton b(QStringLiteral("star"), QStringLiteral("Favourite"));
    int announced = 0;
    // Adding the bool counts only the changes to lit: true adds 1 and false adds 0.
    QObject::connect(&b, &QNIconButton::litChanged, [&](bool lit) { announced += lit; });
    b.setLit(true);
    // Hovered while lit, to show that the lit colours win over the hover background.
    hoverIn(&b);
    EXPECT_EQ(b.contentTint(), QN::accentText().resolve(QNLook::light));
    EXPECT_EQ(b.layerStyle().background, QN::accentSoft().resolve(QNLook::light));
    EXPECT_EQ(announced, 1);
    // Told as a state the screen reader words itself, never as an English "true".
    EXPECT_TRUE(accessible(&b)->state().checked);
    EXPECT_TRUE(b.accessibleDescription().isEmpty());
    kittest::click(&b);
    EXPECT_TRUE(b.isLit()); // a click leaves the lit state to the owner
    b.setLit(false);
    EXPECT_FALSE(accessible(&b)->state().checked);
    QNIconButton plain(QStringLiteral("xmark"), QStringLiteral("Close"));
    // A button that was never lit keeps the plain button role, so a screen reader does not offer
    // it as something to be checked.
    EXPECT_EQ(accessible(&plain)->role(), QAccessible::Button);
}

TEST_F(Views, ChipWidthsAndClicksLeaveItOff)
{
    QNChip plain(QStringLiteral("Logins"));
    QNChip withSymbol(QStringLiteral("Logins"), QStringLiteral("key.fill"));
    const qreal text = QFontMetricsF(QNType::label()).horizontalAdvance(QStringLiteral("Logins"));
    EXPECT_NEAR(plain.sizeHint().width(), text + 22, 1);
    // The symbol and its gap take 12 more than the bare chip: 34 against 22 around the same title.
    EXPECT_NEAR(withSymbol.sizeHint().width(), text + 34, 1);
    EXPECT_EQ(plain.height(), 26);
    EXPECT_FALSE(plain.symbolImage());
    withSymbol.resize(withSymbol.sizeHint());
    // Press and release are sent apart, because the pressed scale can only be seen between them; a
    // whole click would be back at rest before the check.
    kittest::mouse(&withSymbol, QEvent::MouseButtonPress);
    EXPECT_EQ(QNLayer::of(&withSymbol)->transform().m11(), 0.96);
    kittest::mouse(&withSymbol, QEvent::MouseButtonRelease);
    EXPECT_FALSE(withSymbol.isOn());
    // The chip is read out as a check box although a click does not change its state. The owner
    // calls setOn, and the accessible state follows that call.
    EXPECT_EQ(accessible(&withSymbol)->role(), QAccessible::CheckBox);
    EXPECT_TRUE(accessible(&withSymbol)->state().checkable);
    EXPECT_FALSE(accessible(&withSymbol)->state().checked);
    withSymbol.setOn(true);
    EXPECT_TRUE(accessible(&withSymbol)->state().checked);
    // The same rule from the other side: a click on a chip that is on does not turn it off.
    kittest::click(&withSymbol);
    EXPECT_TRUE(withSymbol.isOn());
    EXPECT_TRUE(withSymbol.accessibleDescription().isEmpty());
    EXPECT_EQ(withSymbol.layerStyle().background, QN::accentSoft().resolve(QNLook::light));
    EXPECT_EQ(withSymbol.ink(), QN::accentText().resolve(QNLook::light));
}

TEST_F(Views, SegmentedPillFollowsSelect)
{
    QNSegmented none({QStringLiteral(" All "), QStringLiteral("New")}, {}, QNSegmented::none);
    // The pill is placed from the segments' geometry, so the control needs a size and a layout
    // before positions mean anything.
    none.resize(200, 30);
    none.show();
    EXPECT_EQ(none.pillOpacity(), 0);
    // Titles are trimmed when the segments are made: " All " becomes "All".
    EXPECT_EQ(none.segment(0)->text(), QStringLiteral("All"));
    EXPECT_EQ(accessible(&none)->role(), QAccessible::Grouping);
    EXPECT_EQ(accessible(none.segment(0))->role(), QAccessible::RadioButton);
    EXPECT_FALSE(accessible(none.segment(0))->state().checked);
    none.select(1);
    EXPECT_EQ(none.lastPillDuration(), 0); // from no valid segment: placed, not animated
    EXPECT_EQ(none.pillOpacity(), 1);
    none.select(0);
    // Moving from segment 1 to segment 0 has a valid start, so this time the pill slides.
    EXPECT_EQ(none.lastPillDuration(), 0.2);
    Appearance::shared().setReduceMotion(true);
    none.select(1);
    EXPECT_EQ(none.lastPillDuration(), 0);
    // With motion reduced, the pill drawn on screen is already at its target; there is no journey
    // to wait for.
    EXPECT_EQ(none.pillOnScreen(), QRectF(none.segment(1)->geometry()));
    QList<int> picked;
    none.onChange = [&](int i) { picked << i; };
    // Segment 1 is already selected, so both clicks repeat the choice. Each is still reported,
    // which lets an owner react to a second click on the same segment.
    none.segment(1)->click();
    none.segment(1)->click();
    EXPECT_EQ(picked, (QList<int> {1, 1}));
    EXPECT_TRUE(accessible(none.segment(1))->state().checked);
    EXPECT_FALSE(accessible(none.segment(0))->state().checked);
    none.select(QNSegmented::none);
    EXPECT_FALSE(accessible(none.segment(1))->state().checked);
    none.select(1);
    // The pill stays on segment 1 because setSelected moves nothing by itself. The resize below
    // lays the control out again, and that is when the pill goes to the stored segment 0.
    none.setSelected(0); // only stored
    EXPECT_EQ(none.pillFrame(), QRectF(none.segment(1)->geometry()));
    none.resize(240, 30);
    EXPECT_EQ(none.pillFrame(), QRectF(none.segment(0)->geometry()));
}

// The runs of columns of a segment that hold ink, left to right: the control's background is one
// flat colour where no pill is drawn.
QList<std::pair<int, int>> inkedRuns(QNSegmented& control, int index)
{
    // Grabbing renders the control into an image without reading the screen. The widget's
    // coordinates are used as pixel positions below, which matches at a device pixel ratio of 1.
    const QImage image = control.grab().toImage();
    const QRect segment = control.segment(index)->geometry();
    // The background sample comes from just under the segment's top edge, above where the title
    // and symbol are drawn. The caller must have no pill on this segment, or the pill's colour
    // would be taken for the background.
    const QRgb flat = image.pixel(segment.center().x(), segment.top() + 2);
    QList<std::pair<int, int>> runs;
    // Clear of the control's rounded border.
    for (int x = segment.left() + 4; x <= segment.right() - 4; ++x) {
        bool ink = false;
        // One differing pixel is enough to mark the column, so the scan stops there. Three rows
        // are left out at each end to keep clear of the border.
        for (int y = segment.top() + 3; y < segment.bottom() - 3 && !ink; ++y)
            ink = qAlpha(image.pixel(x, y)) > 0 && image.pixel(x, y) != flat;
        if (!ink)
            continue;
        // A column next to the last run extends it, and a gap starts a new one: inked columns 10,
        // 11 and 14 give {10, 11} and {14, 14}.
        if (!runs.isEmpty() && runs.last().second == x - 1)
            runs.last().second = x;
        else
            runs.append({x, x});
    }
    return runs;
}

// A segment given a symbol draws it on its title's leading side: left of an English title, right
// of an Arabic one; without one only the title shows.
TEST_F(Views, SegmentsDrawTheirSymbols)
{
    // Both titles are a single upright stroke, so a title makes exactly one run of columns, and a
    // second run can only be the symbol.
    for (const QString& title : {QStringLiteral("I"), QStringLiteral("ا")}) {
        QNSegmented plain({title}, {}, QNSegmented::none);
        QNSegmented marked({title}, {QStringLiteral("link")}, QNSegmented::none);
        for (QNSegmented* c : {&plain, &marked}) {
            c->resize(120, 30);
            c->show();
        }
        // Lets the show and the layout take effect, so that the segments have their final places
        // before they are grabbed.
        QApplication::processEvents();
        const auto plainRuns = inkedRuns(plain, 0);
        const auto markedRuns = inkedRuns(marked, 0);
        // The counts are asserted because first() and last() below need runs to be there.
        ASSERT_EQ(plainRuns.size(), 1) << title.toStdString();
        ASSERT_EQ(markedRuns.size(), 2) << "the symbol and the title, apart";
        // Both ends of a run belong to it, hence the added 1: {10, 11} is 2 wide.
        const auto width = [](const std::pair<int, int>& run) { return run.second - run.first + 1; };
        // The one-stroke title is the narrow run; the symbol the wide one.
        const bool rtl = title.front().script() == QChar::Script_Arabic;
        // The runs are ordered left to right on the picture whatever the script, so the leading
        // side is the last run for Arabic and the first for English.
        const auto& symbol = rtl ? markedRuns.last() : markedRuns.first();
        const auto& text = rtl ? markedRuns.first() : markedRuns.last();
        EXPECT_GT(width(symbol), width(text)) << title.toStdString();
        EXPECT_GT(marked.segment(0)->sizeHint().width(), plain.segment(0)->sizeHint().width());
    }
}

// In a cell of 200 by 32 with a line of 18, the sides lose 10 each, leaving 180, and the line
// starts at (32 - 18) / 2 = 7.
TEST_F(Views, CellGeometryCentresOneLine)
{
    const QNInsetCell cell;
    const QRectF title = cell.titleRect(QRectF(0, 0, 200, 32), 18);
    EXPECT_EQ(title, QRectF(10, 7, 180, 18));
    // Editing uses the same rectangle as display, so the text does not jump when editing begins.
    EXPECT_EQ(cell.editingRect(QRectF(0, 0, 200, 32), 18), title);
    const QNInsetCell tall(QSizeF(10, 12));
    // A vertical inset of 12 leaves 32 - 24 = 8, less than the line's 18. The rectangle is then
    // cut to the inset area, at 12 and 8 high, instead of being centred outside it.
    EXPECT_EQ(tall.titleRect(QRectF(0, 0, 200, 32), 18), QRectF(10, 12, 180, 8));
    // The plain cell adds its two side insets to the width, 50 + 20 = 70, and leaves the height
    // alone. The secure cell on the next line adds nothing.
    EXPECT_EQ(cell.cellSize(QSizeF(50, 18)), QSizeF(70, 18));
    EXPECT_EQ(QNSecureInsetCell().cellSize(QSizeF(50, 18)), QSizeF(50, 18));
}

TEST_F(Views, FieldBorderFollowsFocusAndAlphaFollowsEnabled)
{
    QWidget window;
    // The window owns both fields. There are two so that focus has somewhere to go when it leaves
    // the first.
    auto* field = new QNField(QStringLiteral("Name"), {}, false, &window);
    auto* other = new QNField({}, {}, true, &window);
    window.show();
    EXPECT_EQ(field->height(), 32);
    EXPECT_FALSE(field->isSecure());
    EXPECT_TRUE(other->isSecure());
    EXPECT_EQ(other->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->layerStyle().borderWidth, 1);
    EXPECT_EQ(field->layerStyle().borderColor, QN::line2().resolve(QNLook::light));
    // Qt gives keyboard focus only within an active window, and activation arrives through the
    // event loop. That is why the focus checks wait instead of reading at once.
    window.activateWindow();
    field->setFocus();
    EXPECT_TRUE(kittest::waitFor([&] { return field->isFocused(); }, 1000));
    EXPECT_EQ(field->layerStyle().borderWidth, 1.5);
    EXPECT_EQ(field->layerStyle().borderColor, QN::accent().resolve(QNLook::light));
    other->setFocus();
    EXPECT_TRUE(kittest::waitFor([&] { return !field->isFocused(); }, 1000));
    EXPECT_EQ(field->layerStyle().borderWidth, 1);
    // No placeholder means an empty text, and the placeholder colour stays the default one.
    field->setPlaceholder(std::nullopt);
    EXPECT_EQ(field->placeholderText(), QString());
    EXPECT_EQ(field->placeholderColor(), QN::text3().resolve(QNLook::light));
    field->setEnabled(false);
    EXPECT_EQ(field->alpha(), 0.5);
    EXPECT_EQ(field->textRect().left(), 10);
}

TEST_F(Views, AppearanceChangesRepaintEveryKitView)
{
    QWidget window;
    auto* tinted = new QNTintedView(QN::panel(), 6, std::nullopt, &window);
    auto* bordered = new QNTintedView(QN::panel(), 6, QN::line(), &window);
    auto* card = new QNCard(14, &window);
    card->setTone(QNCard::Tone::glass);
    // The glass view made with 0 has no border, while the one made with 14 below has a border of
    // 1.
    auto* glass = new QNGlassView(0, false, &window);
    EXPECT_EQ(tinted->layerStyle().borderWidth, 0);
    EXPECT_EQ(bordered->layerStyle().borderWidth, 1);
    EXPECT_EQ(glass->layerStyle().borderWidth, 0);
    EXPECT_EQ(QNGlassView(14).layerStyle().borderWidth, 1);
    // Kept from before the switch to dark, since the glass tone is compared with itself and not
    // with a token.
    const QColor glassBefore = card->layerStyle().background;
    Appearance::shared().setForced(Appearance::Scheme::dark);
    EXPECT_EQ(tinted->layerStyle().background, QN::panel().resolve(QNLook::dark));
    EXPECT_EQ(glass->fillColor(), QN::raised().resolve(QNLook::dark));
    EXPECT_EQ(card->layerStyle().background, glassBefore); // the glass tone is the same in both
    // A page of its own appearance: everything below it follows it, not the application.
    QNLook light = QNLook::light;
    // The application is dark by now, so a light result below can only come from the window's own
    // look. Setting it to nullopt further down hands the window back to the application.
    QN::setLook(&window, light);
    EXPECT_EQ(tinted->look(), QNLook::light);
    EXPECT_EQ(tinted->layerStyle().background, QN::panel().resolve(QNLook::light));
    QN::setLook(&window, std::nullopt);
    EXPECT_EQ(tinted->layerStyle().background, QN::panel().resolve(QNLook::dark));
    // The repaint is counted right after setTone, with no events run in between, and it must be
    // exactly one.
    const int before = card->paintCount();
    card->setTone(QNCard::Tone::glass); // the same tone still repaints
    EXPECT_EQ(card->paintCount(), before + 1);
}

// A dark window in a light application: what is built apart and then put under the window, however
// deep, paints dark by the time it is drawn there, and follows the window back when it lets go.
TEST_F(Views, ViewsBuiltApartTakeTheLookOfTheWindowTheyArePutUnder)
{
    QWidget window;
    window.resize(200, 120);
    QN::setLook(&window, QNLook::dark);
    // Built before the window had its look, and built with no parent at all.
    auto* early = new QNLabel(QStringLiteral("Barclays"), QNType::body(), QN::text(), &window);
    auto* box = new QWidget; // a plain container, as a tile or a section is
    auto* label = new QNLabel(QStringLiteral("Post & Mail"), QNType::body(), QN::text2(), box);
    auto* tint = new QNTintedView(QN::hover(), 6, std::nullopt, box);
    auto* plain = new QLabel(QStringLiteral("ann.lee"), box);
    // A plain QLabel knows nothing of the kit's looks, so it gets a function that sets its colour
    // again when its look changes. The colour has to be resolved inside the function: resolved
    // outside, it would stay the one from the time of building. Copying the palette first keeps
    // its other roles.
    QNKit::followLook(plain, [](QWidget* w) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, QN::text3().resolved());
        w->setPalette(pal);
    });
    EXPECT_EQ(label->ink(), QN::text2().resolve(QNLook::light)); // no window yet: the application's look
    box->setParent(&window); // Qt tells the box, not the views inside it
    (void)window.grab();
    // The grab above draws the window and what is in it. Drawing is the latest moment for views
    // deep in the box to take the new look, so these checks have to come after it.
    EXPECT_EQ(early->ink(), QN::text().resolve(QNLook::dark));
    EXPECT_EQ(label->ink(), QN::text2().resolve(QNLook::dark));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QN::text2().resolve(QNLook::dark));
    EXPECT_EQ(tint->layerStyle().background, QN::hover().resolve(QNLook::dark));
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), QN::text3().resolve(QNLook::dark));
    // Moved out again, under a window that follows the application.
    QWidget other;
    other.resize(200, 120);
    // Moving the box also moves its ownership: the label, the tint and the plain label now go with
    // this window and not with the first.
    box->setParent(&other);
    (void)other.grab();
    EXPECT_EQ(label->ink(), QN::text2().resolve(QNLook::light));
    EXPECT_EQ(tint->layerStyle().background, QN::hover().resolve(QNLook::light));
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), QN::text3().resolve(QNLook::light));
}

TEST_F(Views, QtsOwnControlsTakeTheLookOfTheirWindow)
{
    QWidget window;
    window.resize(300, 200);
    QN::setLook(&window, QNLook::dark);
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QComboBox;
    box->addItems({QStringLiteral("English"), QStringLiteral("العربية")});
    auto* tick = new QCheckBox(QStringLiteral("Remember"));
    auto* area = new QScrollArea;
    auto* tall = new QWidget;
    // Taller than the 200 high window, so the area really needs its vertical bar.
    tall->setMinimumHeight(800);
    area->setWidget(tall);
    auto* own = new QScrollArea;
    // A bar that already has a style of its own must keep it; only bars without one are given the
    // look's style.
    own->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar { width: 4px; }"));
    // The casts give the braced list one element type, which the loop needs. Adding to the layout
    // also makes the window the parent, and so the source of the look.
    for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(tick), static_cast<QWidget*>(area), static_cast<QWidget*>(own)})
        layout->addWidget(w);
    window.show();
    QCoreApplication::processEvents();
    const QColor dark = QN::panel().resolve(QNLook::dark);
    EXPECT_EQ(box->palette().color(QPalette::Window), dark);
    EXPECT_EQ(tick->palette().color(QPalette::WindowText), QN::text().resolve(QNLook::dark));
    EXPECT_EQ(area->verticalScrollBar()->styleSheet(), QN::scrollBarStyle(QNLook::dark));
    EXPECT_EQ(own->verticalScrollBar()->styleSheet(), QStringLiteral("QScrollBar { width: 4px; }"));
    // The window's look changes: the bar and the boxes follow.
    QN::setLook(&window, QNLook::light);
    QCoreApplication::processEvents();
    EXPECT_EQ(area->verticalScrollBar()->styleSheet(), QN::scrollBarStyle(QNLook::light));
    EXPECT_EQ(box->palette().color(QPalette::Window), QN::panel().resolve(QNLook::light));
    // Guards the checks above: if both looks had the same style, they would pass without the bar
    // having followed anything.
    EXPECT_NE(QN::scrollBarStyle(QNLook::dark), QN::scrollBarStyle(QNLook::light));
}

TEST_F(Views, PaintedViewTakesANewPaintAtOnceAndDotsSpanTheHeight)
{
    // The paint function already runs during construction, so the style can be read without
    // showing the view.
    QNPaintedView painted([](QNLayerStyle& s) { s.background = QN::accent().resolved(); });
    EXPECT_EQ(painted.layerStyle().background, QN::accent().resolve(QNLook::light));
    painted.setPaint([](QNLayerStyle& s) { s.background = QN::danger().resolved(); });
    EXPECT_EQ(painted.layerStyle().background, QN::danger().resolve(QNLook::light));
    // The dots are as wide as the height, 4, with centres at quarters of the width: 34 / 4 = 8.5,
    // then 17 and 25.5. The first therefore starts at 8.5 - 2 = 6.5.
    const auto dots = QNDots::dots(QSizeF(34, 4));
    ASSERT_EQ(dots.size(), 3);
    EXPECT_EQ(dots[0], QRectF(6.5, 0, 4, 4));
    EXPECT_EQ(dots[1].center().x(), 17);
    EXPECT_EQ(dots[2].center().x(), 25.5);
}

TEST_F(Views, DisplayLabelAndOffScreenSwitch)
{
    // The label comes back without a parent, so the test has to own it.
    std::unique_ptr<QNLabel> label(Brand::displayLabel(QStringLiteral("Welcome"), 40, QN::text()));
    EXPECT_NEAR(QNType::sizeOf(label->font()), 22, 0.01);
    EXPECT_EQ(label->ink(), QN::text().resolve(QNLook::light));
    EXPECT_FALSE(label->wordWrap());
    EXPECT_FALSE(OffScreen::on());
    QWidget first, second;
    OffScreen::setOn(true);
    OffScreen::setLastSheet(&first);
    OffScreen::setLastSheet(&second);
    EXPECT_EQ(OffScreen::lastSheet(), &second);
    OffScreen::setOn(false);
    // The switch and the last sheet outlive this test, and the sheet points to a widget on the
    // stack, so it is cleared before that widget is gone.
    OffScreen::setLastSheet(nullptr);
}

// Checks the order of precedence: a forced scheme beats the desktop's, which shows through again
// once the force is lifted. It stands outside the fixture because that would begin by forcing
// light.
TEST(AppearanceSource, ForcedThenDesktopThenPalette)
{
    Appearance& a = Appearance::shared();
    int changes = 0;
    // The shared source outlives this test. The connection ends with this object, which is
    // destroyed before the counter its lambda refers to.
    QObject context;
    QObject::connect(&a, &Appearance::changed, &context, [&] { ++changes; });
    a.setForced(std::nullopt);
    a.setDesktopForTesting(Appearance::Scheme::dark, true);
    EXPECT_TRUE(a.isDark());
    a.setForced(Appearance::Scheme::light);
    EXPECT_FALSE(a.isDark());
    a.setForced(std::nullopt);
    a.setDesktopForTesting(std::nullopt, false);
    EXPECT_TRUE(a.reduceMotion()); // the desktop turned animations off
    EXPECT_TRUE(QNMotion::isStill());
    // Clears both desktop values, which also leaves the shared source without test settings.
    a.setDesktopForTesting(std::nullopt, std::nullopt);
    EXPECT_FALSE(a.reduceMotion());
    // A lower bound, because the first calls may find the source already in the state they ask for
    // and have nothing to announce.
    EXPECT_GE(changes, 4);
}
