// The rest of the kit: logos, settings rows, key caps, the blend palette and backdrop, the look and
// version line, the settings window, the menu bar, the toolbars, the list pieces, the glass
// popover and the spelling finder.
#include "text/QNWords.h"
#include "design/tokens/AppLogo.h"
#include "design/windows/GlassPopover.h"
#include "design/windows/OffScreen.h"
#include "design/tokens/QNBlend.h"
#include "design/QNKitFrame.h"
#include "design/motion/QNLayer.h"
#include "design/tokens/QNLook.h"
#include "design/controls/QNSettingRow.h"
#include "design/windows/QNSettingsWindow.h"
#include "design/VaultList.h"
#include "platform/Appearance.h"
#include "platform/SharedSettings.h"

#include "KitTest.h"
#include <QApplication>
#include <memory>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// Gives the tests a known start and lifts the overrides they leave in shared state: scheme,
// motion, logo pictures, hover pointer and off-screen mode. GoogleTest runs TearDown after a
// failed ASSERT too, so a test that stops early does not pass its settings on. The application's
// window icon is not covered; the test that sets it clears it itself.
struct Kit : ::testing::Test {
    void SetUp() override
    {
        // The expected colours below are resolved for QNLook::light, so they match only while the
        // light scheme is forced.
        Appearance::shared().setForced(Appearance::Scheme::light);
        Appearance::shared().setReduceMotion(false);
    }
    void TearDown() override
    {
        Appearance::shared().setForced(std::nullopt);
        Appearance::shared().setReduceMotion(false);
        AppLogo::setPicturesForTesting(std::nullopt);
        ScrollHover::setPointerForTesting(std::nullopt);
        OffScreen::setOn(false);
    }
};

// Turns a menu into a list that can be compared in one go, with "-" for a separator. It takes
// object names, not labels, so the expected lists do not depend on the wording or language of the
// menu.
QStringList texts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return out;
}

} // namespace

// App logos

TEST_F(Kit, OnlyPlainIdsReachALogoPath)
{
    // Keeps the ids that get as far as the picture source. The source answers any id with a
    // picture, so a missing image below can only mean that the id was refused before it was asked.
    QStringList asked;
    AppLogo::setPicturesForTesting([&](const QString& id) -> std::optional<QImage> {
        asked << id;
        return QImage(8, 8, QImage::Format_ARGB32);
    });
    // Small letters, digits and a hyphen pass. Capitals, slashes, dots, spaces, percent signs,
    // letters outside ASCII and the empty id are refused, so an id cannot climb out of the logo
    // folder or name another kind of file.
    const struct {
        const char* id;
        bool valid;
    } cases[] = {{"vault", true}, {"git", true}, {"my-app2", true}, {"Vault", false}, {"../vault", false},
        {"a/b", false}, {"vault.png", false}, {"", false}, {"v\u00e4ult", false}, {"tavio ", false}, {"%2e%2e", false}};
    for (const auto& c : cases) {
        const QString id = QString::fromUtf8(c.id);
        EXPECT_EQ(AppLogo::isValidId(id), c.valid) << c.id;
        EXPECT_EQ(AppLogo::image(id).has_value(), c.valid) << c.id;
        EXPECT_EQ(asked.contains(id), c.valid) << c.id;
    }
}

// Goes from the drawn logos to the two fallbacks and then to an odd-shaped picture. The order
// matters, since replacing the picture source takes the drawn logos away for the rest of the test.
TEST_F(Kit, LogosAreDescribedAndFallBack)
{
    for (const QString& id : AppLogo::drawnIds()) {
        const auto image = AppLogo::image(id);
        ASSERT_TRUE(image) << id.toStdString();
        EXPECT_EQ(image->size(), QSize(128, 128));
    }
    EXPECT_EQ(AppLogo::description(*AppLogo::image("vault")), "Quenor Rariv");
    EXPECT_EQ(AppLogo::description(*AppLogo::image("tavio")), "Quenor Tavio");
    EXPECT_FALSE(AppLogo::image("unknown-app"));

    // Without pictures: the Rariv falls back to the application's icon, others to nothing.
    AppLogo::setPicturesForTesting([](const QString&) { return std::nullopt; });
    // The red icon carries no description, and that is how the fallback is told from the drawn
    // logo further down.
    QPixmap icon(64, 64);
    icon.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(icon));
    const auto vault = AppLogo::image("vault");
    ASSERT_TRUE(vault);
    EXPECT_TRUE(AppLogo::description(*vault).isEmpty());
    EXPECT_FALSE(AppLogo::image("tavio"));
    // A view without a picture still takes its 28 by 28 place, so a row of logos keeps its shape,
    // and its tool tip falls back to the general name.
    std::unique_ptr<QWidget> missing(AppLogo::view("tavio", 28));
    EXPECT_EQ(missing->toolTip(), "Quenor");
    EXPECT_EQ(missing->size(), QSize(28, 28));
    QApplication::setWindowIcon(QIcon());

    // Twice as wide as high, to show that the view stays a 22 by 22 square whatever the picture's
    // proportions.
    AppLogo::setPicturesForTesting([](const QString&) { return QImage(200, 100, QImage::Format_ARGB32); });
    std::unique_ptr<QWidget> wide(AppLogo::view("kadle", 22));
    EXPECT_EQ(wide->size(), QSize(22, 22));
    EXPECT_EQ(wide->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(wide->toolTip(), "Quenor Kadle");
    EXPECT_EQ(wide->accessibleName(), "Quenor Kadle");
}

// Settings rows, sections, stat tiles, key caps

TEST_F(Kit, SettingRowsNameTheirControls)
{
    // With neither detail nor control the accessors give null, so callers have to check them
    // before use. The height still keeps its floor of 44.
    QNSettingRow bare("Lock after sleep");
    EXPECT_EQ(bare.detailLabel(), nullptr);
    EXPECT_EQ(bare.control(), nullptr);
    EXPECT_GE(bare.minimumHeight(), 44);
    EXPECT_EQ(bare.layout()->contentsMargins(), QMargins(14, 10, 14, 10));

    auto* toggle = QNSettingRow::toggle(true, "Lock on sleep");
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(toggle->toolTip(), "Lock on sleep");
    // The toggle keeps the name it was made with, though the row's title differs. The plain widget
    // further down has no name and takes the row's title.
    QNSettingRow named("Lock after sleep", QString("When the computer sleeps"), toggle);
    EXPECT_EQ(toggle->accessibleName(), "Lock on sleep");

    auto* plain = new QWidget;
    QNSettingRow given("Show icons", std::nullopt, plain);
    EXPECT_EQ(plain->accessibleName(), "Show icons");

    // Starts empty, so a callback that never ran is told apart from one that reported false.
    std::optional<bool> heard;
    auto* second = QNSettingRow::toggle(false, "Icons", [&](bool on) { heard = on; });
    second->click();
    EXPECT_EQ(heard, true);
    // No row has taken this toggle as its child, so the test has to delete it.
    delete second;
}

// The items count rows and dividers together: n rows have n - 1 dividers between them, so three
// rows make 5 items and four make 7. A first row added to an empty section brings no divider.
TEST_F(Kit, SectionsHoldRowsWithDividersBetween)
{
    QNSettingsSection three(
        "Security", std::nullopt, {new QNSettingRow("A"), new QNSettingRow("B"), new QNSettingRow("C")});
    EXPECT_EQ(three.rowCount(), 3);
    EXPECT_EQ(three.items().size(), 5);
    EXPECT_NE(qobject_cast<QNDivider*>(three.items()[1]), nullptr);
    three.add(new QNSettingRow("D"));
    EXPECT_EQ(three.rowCount(), 4);
    EXPECT_EQ(three.items().size(), 7);
    // The heading is shown in capitals, but the accessible name keeps the title as it was given.
    EXPECT_EQ(three.accessibleName(), "Security");
    EXPECT_EQ(three.heading()->text(), "SECURITY");

    QNSettingsSection empty("Empty");
    empty.add(new QNSettingRow("First"));
    EXPECT_EQ(empty.items().size(), 1);

    // 6 points from heading to help, 8 from the last header view to the card.
    for (bool withHelp : {true, false}) {
        QNSettingsSection s("Title", withHelp ? std::optional<QString>("Some help") : std::nullopt);
        s.resize(400, 300);
        // The section is never shown, so its layout is run by hand; the geometries read below
        // would otherwise not be set.
        s.layout()->activate();
        QWidget* last = withHelp ? static_cast<QWidget*>(s.helpLabel()) : s.heading();
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A label on rows
        // 0 to 19 has its bottom at 19, and a card starting at 28 gives 28 - 19 - 1 = 8.
        EXPECT_EQ(s.card()->geometry().top() - last->geometry().bottom() - 1, 8) << withHelp;
        if (withHelp) {
            EXPECT_EQ(s.helpLabel()->geometry().top() - s.heading()->geometry().bottom() - 1, 6);
        }
    }
}

// The figure and the symbol take different colours of one tone: for danger the text uses
// dangerText and the symbol danger. A neutral tile pairs the main text colour with the fainter
// text3.
TEST_F(Kit, StatTilesTakeTheirTone)
{
    QNStatTile neutral("12", "Logins", "key.fill");
    EXPECT_EQ(neutral.value()->ink(), QN::text().resolve(QNLook::light));
    EXPECT_EQ(neutral.iconTint(), QN::text3().resolve(QNLook::light));
    QNStatTile danger("3", "Leaked", "exclamationmark.shield", QNTone::danger);
    EXPECT_EQ(danger.value()->ink(), QN::dangerText().resolve(QNLook::light));
    EXPECT_EQ(danger.iconTint(), QN::danger().resolve(QNLook::light));
    EXPECT_EQ(danger.accessibleName(), "3 Leaked");
    QNStatTile noSymbol("3", "Leaked");
    EXPECT_EQ(noSymbol.icon(), nullptr);

    const auto percent = [](double n) { return QString::number(qRound(n)) + u'%'; };
    // The visible figure counts up to 42 over time, so its text is waited for. The accessible name
    // has the final value straight away, and a screen reader does not meet the numbers in between.
    neutral.set(42, percent);
    EXPECT_EQ(neutral.accessibleName(), "42% Logins"); // at once
    EXPECT_TRUE(kittest::waitFor([&] { return neutral.value()->text() == "42%"; }, 2000));

    // With motion reduced there is no count, so the text can be read directly after set().
    Appearance::shared().setReduceMotion(true);
    neutral.set(7, percent);
    EXPECT_EQ(neutral.value()->text(), "7%");
}

// Modifiers are a set of bits, so the first two cases pass the very same value and the order in
// the text comes from keys() alone. The keypad flag adds no name, and an empty key leaves the
// modifiers without a trailing plus.
TEST(KeyCaps, LinuxNamesInAFixedOrder)
{
    const struct {
        const char* key;
        Qt::KeyboardModifiers mods;
        const char* text;
    } cases[] = {
        {"k", Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+K"},
        {"k", Qt::ShiftModifier | Qt::ControlModifier, "Ctrl+Shift+K"},
        {" ", Qt::AltModifier, "Alt+Space"},
        {"f", Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Alt+Shift+Super+F"},
        {"x", Qt::KeypadModifier, "X"},
        {"", Qt::ControlModifier, "Ctrl"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QNKeyCap::keys(QString::fromUtf8(c.key), c.mods), QString::fromUtf8(c.text)) << c.text;
}

// Takes both the plus-separated names and the symbol form, and keeps the order in which the
// modifiers are written. In "Ctrl++" the second plus is the key itself, not a separator. The
// command symbol is spoken as Control and the control symbol as Super, so the two must not be
// swapped.
TEST(KeyCaps, SpokenForms)
{
    const struct {
        const char* text;
        const char* spoken;
    } cases[] = {
        {"Ctrl+Shift+K", "Control-Shift-K"},
        {"Alt+Space", "Alt-Space"},
        {"Ctrl+ ", "Control-Space"},
        {"Ctrl++", "Control-+"},
        {"\u21A9", "Return"},
        {"\u21E7\u2318K", "Shift-Control-K"},
        {"\u2303\u2325\u2318K", "Super-Alt-Control-K"},
        {"\u2325\u2423", "Alt-Space"},
        {"\u2318 ", "Control-Space"},
        {"abc", "ABC"},
        {"", ""},
        {"Esc", "Escape"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QNKeyCap::spoken(QString::fromUtf8(c.text)), QString::fromUtf8(c.spoken)) << c.text;
    // The cap shows the short form and gives the spoken one to the tool tip and the accessible
    // name.
    QNKeyCap cap(QNKeyCap::keys("k", Qt::ControlModifier));
    EXPECT_EQ(cap.text(), "Ctrl+K");
    EXPECT_EQ(cap.accessibleName(), "Control-K");
    EXPECT_EQ(cap.toolTip(), "Control-K");
    EXPECT_EQ(cap.layerStyle().cornerRadius, 5);
}

// Blend palette and backdrop

TEST(Blend, HeadlinesEndInAFullStop)
{
    // A stop is added only where the text does not already end in a closing mark. The ellipsis and
    // the Arabic question mark count as such, and an empty heading stays empty instead of turning
    // into a lone full stop.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"Your vault", "Your vault."}, {"Ready?", "Ready?"}, {"Wait\u2026", "Wait\u2026"},
        {"\u062c\u0627\u0647\u0632\u061f", "\u062c\u0627\u0647\u0632\u061f"}, {"Done!", "Done!"}, {"", ""},
        {"Done.", "Done."}};
    for (const auto& c : cases)
        EXPECT_EQ(QNBlend::headline(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Checks how the text changes the size asked for. At 40 the pound amount gets 0.82 of it, 32.8,
// and "31" gets 36, while "20" has exactly the serif font. Arabic comes out at 32, in DemiBold and
// without Italiana.
TEST(Blend, FiguresAndSerifs)
{
    const QFont pounds = QNBlend::figure(40, QString::fromUtf8("\u00a3240"));
    EXPECT_NEAR(QNType::sizeOf(pounds), 0.82 * 40, 0.01);
    EXPECT_EQ(pounds.weight(), QFont::Light);
    const QFont one = QNBlend::figure(40, "31");
    EXPECT_NEAR(QNType::sizeOf(one), 36, 0.01);
    EXPECT_EQ(QNBlend::figure(40, "20"), QNBlend::serif(40, "20"));
    const QFont arabic = QNBlend::serif(40, QString::fromUtf8("\u062e\u0632\u0646\u062a\u0643"));
    EXPECT_NEAR(QNType::sizeOf(arabic), 32, 0.01);
    EXPECT_EQ(arabic.weight(), QFont::DemiBold);
    EXPECT_FALSE(arabic.families().contains("Italiana"));
    EXPECT_EQ(QNBlend::toolbar().resolve(QNLook::light), QNBlend::toolbar().resolve(QNLook::dark));
    EXPECT_EQ(QNBlend::ink().resolve(QNLook::light), QColor(7, 8, 13));
}

// Follows the drift through its conditions: none before the host is shown, none while motion is
// reduced, then three once both allow it. A later resize must move the pools without starting them
// again.
TEST_F(Kit, BackdropDriftsOnceWhenShownAndMotionAllowed)
{
    QWidget host;
    host.resize(400, 300);
    // Made before the backdrop, so index 0 below proves that fill() puts the backdrop under
    // children already there.
    auto* child = new QWidget(&host);
    QNBlendBackdrop* backdrop = QNBlendBackdrop::fill(&host);
    EXPECT_EQ(host.children().indexOf(backdrop), 0); // behind every other child
    EXPECT_TRUE(backdrop->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(backdrop->geometry(), host.rect());
    const auto drifting = [&] {
        int n = 0;
        for (QNLayer* pool : backdrop->pools())
            n += pool->animation("drift") ? 1 : 0;
        return n;
    };
    EXPECT_EQ(drifting(), 0); // not yet shown
    Appearance::shared().setReduceMotion(true);
    host.show();
    // Called by hand so the test need not wait for events; it is also the call that starts the
    // drift when conditions allow.
    backdrop->layoutPools();
    EXPECT_EQ(drifting(), 0);
    Appearance::shared().setReduceMotion(false);
    backdrop->layoutPools();
    EXPECT_EQ(drifting(), 3);
    // The pointer is kept to compare after the resize: a restarted drift would be a different
    // animation object, and the pools would visibly jump.
    QNAnimation* first = backdrop->pools()[0]->animation("drift");
    host.resize(500, 320);
    backdrop->layoutPools();
    EXPECT_EQ(backdrop->pools()[0]->animation("drift"), first);
    EXPECT_EQ(backdrop->geometry(), host.rect());
    // Pool positions are fractions of the host's size: 0.92 of 500 is 460 and 0.52 of 320 is
    // 166.4.
    EXPECT_EQ(backdrop->pools()[1]->value("position").toPointF(), QPointF(0.92 * 500, 0.52 * 320));
    EXPECT_DOUBLE_EQ(backdrop->pools()[2]->animation("drift")->seconds(), 26);
    delete child;
}

// Over a window of a solid ground the backdrop is drawn with that ground beneath it and covers
// it, so the window's ground is not painted first; it looks as it does over a view that paints
// the same ground itself (where the backdrop is drawn over what is there), and follows the
// window's ground when it changes.
TEST_F(Kit, BackdropOverTheWindowsGroundLooksAsOverAnyOther)
{
    Appearance::shared().setReduceMotion(true); // the pools stand still: both windows alike
    // Builds a host with the backdrop either directly on it or on a view in between that paints
    // the ground itself. The host owns the view, so the pair's second pointer lasts only as long
    // as its first.
    const auto window = [](bool groundBetween) {
        auto host = std::make_unique<QWidget>();
        host->resize(300, 200);
        QWidget* view = host.get();
        if (groundBetween) {
            view = new QWidget(host.get());
            view->setGeometry(host->rect());
            // The fill uses the palette's Window colour, which the view inherits from the host;
            // setting the host's palette is therefore enough to change the ground in both windows.
            view->setAutoFillBackground(true);
        }
        QNBlendBackdrop::fill(view);
        return std::pair {std::move(host), view};
    };
    auto [over, overView] = window(false);
    auto [between, betweenView] = window(true);
    // On the second turn both windows are already showing, so the red ground tests that the
    // backdrop follows a change and not just its first colour.
    for (const QColor ground : {QColor(250, 250, 250), QColor(200, 30, 30)}) {
        SCOPED_TRACE(ground.name().toStdString());
        QPalette palette;
        palette.setColor(QPalette::Window, ground);
        over->setPalette(palette);
        between->setPalette(palette);
        over->show();
        between->show();
        QCoreApplication::processEvents();
        over->repaint();
        between->repaint();
        const auto* backdrop = overView->findChild<QNBlendBackdrop*>();
        // The opaque mark tells Qt not to paint the window's ground first. It may be set only
        // where the backdrop draws that ground itself; over the view in between, it has to stay
        // off.
        EXPECT_TRUE(backdrop->testAttribute(Qt::WA_OpaquePaintEvent));
        EXPECT_FALSE(betweenView->findChild<QNBlendBackdrop*>()->testAttribute(Qt::WA_OpaquePaintEvent));
        // RGB32 has no alpha, so the comparison is about the colours seen and not about how either
        // grab stored its transparency.
        const QImage a = over->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage b = between->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(a.size(), b.size());
        for (const QPoint at : {QPoint(5, 5), QPoint(150, 100), QPoint(290, 190)})
            EXPECT_EQ(a.pixelColor(at), b.pixelColor(at)) << at.x() << "," << at.y();
        // A repaint of a few rectangles (a key's changes) draws each as the whole window has it,
        // and nothing beside them.
        QImage parts(a.size(), QImage::Format_RGB32);
        // Black marks what render() leaves alone. The point (150, 100) lies in neither rectangle
        // and must still be black afterwards.
        parts.fill(Qt::black);
        over->render(&parts, QPoint(), QRegion(0, 0, 100, 80) + QRegion(200, 150, 90, 60));
        for (const QPoint at : {QPoint(5, 5), QPoint(99, 79), QPoint(200, 150), QPoint(289, 209)})
            EXPECT_EQ(parts.pixelColor(at), a.pixelColor(at)) << at.x() << "," << at.y();
        EXPECT_EQ(parts.pixelColor(150, 100), QColor(Qt::black));
    }
    Appearance::shared().setReduceMotion(false);
}

// Look and version line

TEST_F(Kit, LooksAndVersionLines)
{
    // Raw values match exactly, capitals included; an unknown or empty one gives no look, and the
    // caller has to choose a default.
    EXPECT_EQ(fromRaw<QN::Look>(u"dark"), QN::Look::dark);
    EXPECT_EQ(fromRaw<QN::Look>(u"Dark"), std::nullopt);
    EXPECT_EQ(fromRaw<QN::Look>(u""), std::nullopt);
    EXPECT_EQ(allCases<QN::Look>(), QList<QN::Look>({QN::Look::system, QN::Look::light, QN::Look::dark}));
    EXPECT_EQ(QN::title(QN::Look::dark), "Dark");

    QN::apply(QN::Look::dark);
    EXPECT_TRUE(QN::isDark());
    QWidget lightWindow;
    // A look set on a single window wins over the one applied to the application, which is dark at
    // this point.
    QN::setLook(&lightWindow, QNLook::light);
    EXPECT_FALSE(QN::isDark(&lightWindow));
    // The system look lifts the forced scheme instead of forcing one, so the desktop's own setting
    // counts again.
    QN::apply(QN::Look::system);
    EXPECT_EQ(Appearance::shared().forced(), std::nullopt);

    // A build equal to the version is left out, as it would only read "Version 1.2 (1.2)". A build
    // of 45 is added in brackets.
    EXPECT_EQ(QN::versionLine("1.2", QString("1.2")), "Version 1.2");
    EXPECT_EQ(QN::versionLine("1.2", QString("45")), "Version 1.2 (45)");
    EXPECT_EQ(QN::versionLine("1.2", std::nullopt), "Version 1.2");
    EXPECT_FALSE(QN::appVersion().isEmpty());
}

// Settings window

TEST_F(Kit, SettingsWindowRemembersItsPage)
{
    // Shared with the windows below, so the test can plant a remembered page before opening one
    // and read back what was stored.
    auto store = std::make_shared<MemorySettingsStore>();
    int builds = 0;
    std::optional<QVariant> storedWhenBuilt;
    const auto pages = [&] {
        QList<QNSettingsPage> out;
        for (const char* id : {"account", "security", "apps"})
            out.append({QString::fromLatin1(id), QString::fromLatin1(id).toUpper(), "gearshape",
                std::string_view(id) == "security" ? std::optional<QString>("Keep it safe.") : std::nullopt, [&] {
                    ++builds;
                    // Read while the page is being built, which shows whether the choice was saved
                    // before or after the builder ran.
                    storedWhenBuilt = store->value(QNSettingsWindow::rememberKey);
                    auto* wide = new QWidget;
                    wide->setMinimumHeight(20);
                    // Expanding sideways, the widget takes whatever width the page allows, so its
                    // width can later be compared with the page's limit.
                    wide->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                    return QList<QWidget*> {wide, new QNSettingRow("Row")};
                }});
        return out;
    };
    // The last page, not the first, so opening on it proves that the stored value was used.
    store->setValue(QNSettingsWindow::rememberKey, "apps");
    {
        QNSettingsWindow w("Rariv", std::nullopt, pages(), store);
        EXPECT_EQ(w.current(), "apps");
        EXPECT_TRUE(w.item("apps")->isSelected());
        EXPECT_FALSE(w.item("account")->isSelected());
        EXPECT_EQ(w.window()->windowTitle(), "Rariv Settings");
        EXPECT_EQ(w.window()->minimumSize(), QSize(760, 460));
        EXPECT_FALSE(w.window()->isVisible());
    }
    // A remembered id that no page has any more falls back to the first page.
    store->setValue(QNSettingsWindow::rememberKey, "removed");
    QNSettingsWindow w("Rariv", std::nullopt, pages(), store);
    EXPECT_EQ(w.current(), "account");
    EXPECT_TRUE(w.pageHelp()->isHidden());

    w.show("security");
    EXPECT_EQ(storedWhenBuilt, QVariant("security"));
    w.show("security");
    // Widgets given to deleteLater() remain children until the deferred deletes run, and
    // findChildren() would still count them. Once these are flushed, a single row shows that
    // showing a page twice does not pile up its content.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.page()->findChildren<QNSettingRow*>().size(), 1);
    EXPECT_FALSE(w.pageHelp()->isHidden());
    EXPECT_EQ(w.pageHelp()->text(), "Keep it safe.");
    // An unknown id is ignored and the current page stays.
    w.show("nowhere");
    EXPECT_EQ(w.current(), "security");

    // Wide enough to leave the page more room than pageWidth, so the check below meets the limit
    // and not a narrow window.
    w.window()->resize(1400, 700);
    w.present();
    QCoreApplication::processEvents();
    // Counting from the end makes the index independent of what stands above the page's own
    // widgets. A layout item without a widget gives null, hence the check before the width is
    // read.
    auto* wide = w.page()->stack()->itemAt(w.page()->stack()->count() - 3)->widget();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->width(), QNSettingsWindow::pageWidth);
    w.window()->hide();
}

TEST_F(Kit, SidebarItemsRunOnReleaseInsideOrByKey)
{
    int runs = 0;
    QNSettingsSidebarItem item("Security", "lock", [&] { ++runs; });
    item.resize(200, 32);
    // Sends a mouse event straight to the item. On release the held buttons are empty, because Qt
    // reports the state after the event.
    const auto mouse = [&](QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, item.mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&item, &e);
    };
    mouse(QEvent::MouseButtonPress, {10, 10});
    EXPECT_EQ(runs, 0);
    // The item is 200 wide, so x = 300 is outside. Letting go there cancels the press, and a new
    // press is needed before the item runs.
    mouse(QEvent::MouseButtonRelease, {300, 10}); // dragged out
    EXPECT_EQ(runs, 0);
    mouse(QEvent::MouseButtonPress, {10, 10});
    mouse(QEvent::MouseButtonRelease, {12, 12});
    EXPECT_EQ(runs, 1);
    // Space and Return run the item once each and A does nothing, which takes the count from 1 to
    // 3.
    for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_A}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "");
        QCoreApplication::sendEvent(&item, &e);
    }
    EXPECT_EQ(runs, 3);
    item.setSelected(true);
    EXPECT_EQ(item.background(), QN::accentSoft().resolve(QNLook::light));
    EXPECT_EQ(item.label()->font().weight(), QNType::bodyStrong().weight());
}

// Menu bar, toolbar, section header

TEST_F(Kit, MainMenuOrderAndTargets)
{
    // Without callbacks or extra menus the application menu has neither a settings nor a sign-out
    // entry, and no doubled separators where they would stand.
    std::unique_ptr<QMenuBar> bare(QNMainMenu::make("Rariv"));
    QMenu* app = bare->actions()[0]->menu();
    EXPECT_EQ(texts(app),
        QStringList({"orderFrontStandardAboutPanel:", "-", "services", "-",
            "hide:", "hideOtherApplications:", "unhideAllApplications:", "-", "terminate:"}));
    EXPECT_EQ(QNMainMenu::servicesMenu(), app->actions()[2]->menu());

    QObject target;
    int settings = 0, signOuts = 0;
    // The two menus live on the stack and are declared before the bar that shows them, so the bar
    // is destroyed first.
    QMenu own1("Item"), own2("View");
    std::unique_ptr<QMenuBar> full(QNMainMenu::make(
        "Rariv", [&] { ++settings; }, [&] { ++signOuts; }, &target, {&own1, &own2}));
    QStringList titles;
    for (QAction* a : full->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"Rariv", "Edit", "Item", "View", "Window"}));
    QMenu* fullApp = full->actions()[0]->menu();
    EXPECT_EQ(
        texts(fullApp).mid(0, 6), QStringList({"orderFrontStandardAboutPanel:", "-", "settings", "-", "signOut", "-"}));
    // Index 2 is settings and index 4 is sign-out, as the list just checked shows; the separators
    // count as actions too.
    fullApp->actions()[2]->trigger();
    fullApp->actions()[4]->trigger();
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(fullApp->actions()[2]->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(fullApp->actions()[4]->text(), QNWords::signOutMenu());

    QMenu* edit = full->actions()[1]->menu();
    EXPECT_EQ(texts(edit),
        QStringList({"undo:", "redo:", "-", "cut:", "copy:", "paste:", "selectAll:", "-", "performTextFinderAction:"}));
    EXPECT_EQ(edit->actions()[1]->shortcut(), QKeySequence("Ctrl+Shift+Z"));
    EXPECT_EQ(edit->actions().last()->data(), QVariant(1));
    QMenu* window = full->actions()[4]->menu();
    EXPECT_EQ(QNMainMenu::windowsMenu(), window);
    EXPECT_EQ(
        texts(window), QStringList({"performMiniaturize:", "performZoom:", "performClose:", "-", "arrangeInFront:"}));
    EXPECT_EQ(window->actions()[2]->shortcut(), QKeySequence("Ctrl+W"));

    // Edit commands reach the focused field.
    QLineEdit field;
    field.show();
    field.setText("abc");
    field.activateWindow();
    field.setFocus();
    QCoreApplication::processEvents();
    // Whether the field gets the focus depends on the windowing system the test runs under, so the
    // command is tried only where it did. Index 6 is "selectAll:", with the separator at 2
    // counted.
    if (QApplication::focusWidget() == &field) {
        edit->actions()[6]->trigger();
        EXPECT_EQ(field.selectedText(), "abc");
    }
}

TEST_F(Kit, ToolbarsAndSectionHeaders)
{
    // The third argument widens the left margin from 16 to 80; the height is 46 either way.
    QNToolbar withLights({new QLabel("A")}, {new QLabel("B")}, true);
    EXPECT_EQ(withLights.height(), 46);
    EXPECT_EQ(withLights.layout()->contentsMargins().left(), 80);
    QNToolbar plain({new QLabel("A")}, {}, false);
    EXPECT_EQ(plain.layout()->contentsMargins().left(), 16);
    plain.resize(300, 46);
    plain.show();
    // The line is the toolbar's last row of pixels: 1 high at y = 45 in a height of 46, across the
    // full width.
    EXPECT_EQ(plain.line()->geometry(), QRect(0, 45, 300, 1));

    // A title alone is a single layout item, with no empty place kept for a trailing widget.
    // Giving one brings the count to 3.
    QNSectionHeader alone("Recent");
    EXPECT_EQ(alone.layout()->count(), 1);
    EXPECT_EQ(alone.titleLabel()->text(), "RECENT");
    EXPECT_EQ(alone.titleLabel()->accessibleName(), "Recent");
    QNSectionHeader withButton("Recent", new QLabel("All"));
    EXPECT_EQ(withButton.layout()->count(), 3);
}

// List pieces

namespace {
// A tile that does nothing but remember whether it was lit, so the test can see what a row told
// it.
class Tile : public QWidget, public VaultLitTile {
public:
    using QWidget::QWidget;
    bool isLit() const override { return m_lit; }
    void setLit(bool lit) override { m_lit = lit; }

private:
    bool m_lit = false;
};

struct Ring {
    std::optional<int> score;
    QList<std::optional<int>> seen;
};
} // namespace

TEST_F(Kit, RowsPaintSelectionOverHoverAndLightTheirTiles)
{
    VaultRowView row;
    row.resize(300, 40);
    EXPECT_EQ(row.painted(), VaultRowView::Painted::nothing);
    // Sent directly, so the hover does not depend on where the real pointer happens to be.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_EQ(row.painted(), VaultRowView::Painted::hover);
    EXPECT_EQ(row.paintedColor(), QN::hover().resolve(QNLook::light));
    // The tile sits inside another widget, so lighting it shows that a row reaches deeper than its
    // direct children.
    auto* inner = new QWidget(&row);
    auto* tile = new Tile(inner);
    // The row is still hovered here, so the change shows that selection is painted in place of
    // hover.
    row.setSelected(true);
    EXPECT_EQ(row.painted(), VaultRowView::Painted::selection);
    EXPECT_EQ(row.paintedColor(), QN::accentSoft().resolve(QNLook::light));
    // The painted area is inset by 6 at the sides and 1 above and below: 300 - 12 = 288 and 40 - 2
    // = 38.
    EXPECT_EQ(row.paintedRect(), QRectF(6, 1, 288, 38));
    EXPECT_TRUE(tile->isLit());
    // Made without a parent on purpose of timing: Qt announces a new child from within QWidget's
    // constructor, when the object is not yet a Tile. Setting the parent afterwards lets the row
    // meet a finished tile.
    auto* later = new Tile;
    later->setParent(&row);
    EXPECT_TRUE(later->isLit()); // lit at once
    row.setSelected(false);
    EXPECT_FALSE(tile->isLit());
    EXPECT_FALSE(later->isLit());
}

TEST_F(Kit, HoverFollowsScrollingUnderAStillPointer)
{
    QScrollArea area;
    area.resize(300, 100);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // Without spacing or margins row n starts at exactly 40 * n, which the pointer arithmetic
    // below relies on.
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    QList<VaultRowView*> rows;
    for (int i = 0; i < 10; ++i) {
        auto* r = new VaultRowView;
        r->setFixedHeight(40);
        column->addWidget(r);
        rows << r;
    }
    area.setWidgetResizable(true);
    area.setWidget(content);
    area.show();
    QCoreApplication::processEvents();
    const QPoint still = area.viewport()->mapToGlobal(QPoint(20, 20));
    // The pointer is given in global coordinates and stays put while the content moves. At 20 in
    // the viewport it is over rows[0]; scrolled by 80 it is at 100 in the content, and 100 / 40
    // falls in rows[2].
    ScrollHover::setPointerForTesting([still] { return still; });
    rows[0]->hover().check();
    EXPECT_TRUE(rows[0]->isHovered());
    // No mouse event is sent, so the rows can learn of the change only through the scrolling
    // itself.
    area.verticalScrollBar()->setValue(80); // rows[2] is now under the pointer
    EXPECT_FALSE(rows[0]->isHovered());
    EXPECT_TRUE(rows[2]->isHovered());
}

TEST_F(Kit, ChipsHairlinesLinksAndCountUp)
{
    VaultChip plain("Shared");
    EXPECT_EQ(plain.icon(), nullptr);
    EXPECT_EQ(plain.background(), QN::hover().resolve(QNLook::light));
    // An unknown symbol still gets its icon label, with an empty pixmap, so a mistyped name leaves
    // a blank and not a missing widget.
    VaultChip unknown("Odd", "no.such.symbol", VaultChip::Tone::warn);
    ASSERT_NE(unknown.icon(), nullptr);
    EXPECT_TRUE(unknown.icon()->pixmap().isNull());
    EXPECT_EQ(unknown.ink(), QN::warnText().resolve(QNLook::light));
    EXPECT_EQ(unknown.toolTip(), "Odd");
    EXPECT_GE(unknown.minimumHeight(), 24);

    Hairline vertical(true);
    // The width of 10 is refused, as an upright line stays 1 wide; the height is free.
    vertical.resize(10, 80);
    EXPECT_EQ(vertical.width(), 1);
    EXPECT_EQ(vertical.height(), 80);

    std::unique_ptr<QNButton> link(linkButton("Forgot password?"));
    EXPECT_EQ(link->kind(), QNButton::Kind::quiet);
    EXPECT_EQ(link->size(), QNButton::Size::small);
    EXPECT_EQ(link->toolTip(), "Forgot password?");

    EXPECT_EQ(VaultCountUp::valueAt(100, 0.5), 88); // 87.5 rounds away from zero
    // Half the time brings 0.875 of the target, 80 * 0.875 = 70, because the count runs fast at
    // first and slows towards the end.
    EXPECT_EQ(VaultCountUp::valueAt(80, 0.5), 70);
    EXPECT_EQ(VaultCountUp::valueAt(80, 1), 80);
    QObject owner;
    // With nothing to count up to, the target is reported once, before run() returns, and no timer
    // is left on the owner.
    for (int target : {0, -5}) {
        QList<std::optional<int>> seen;
        VaultCountUp::run(&owner, target, 0.8, [&](std::optional<int> s) { seen << s; });
        EXPECT_EQ(seen, QList<std::optional<int>>({target}));
        EXPECT_TRUE(owner.findChildren<QTimer*>().isEmpty());
    }
    QList<std::optional<int>> seen;
    VaultCountUp::run(&owner, 40, 0.1, [&](std::optional<int> s) { seen << s; });
    // The first value is read before any event is processed, so the 0 has to come from run()
    // itself; the later values need the event loop.
    EXPECT_EQ(seen.first(), 0);
    EXPECT_TRUE(kittest::waitFor([&] { return seen.last() == 40; }, 2000));
    Appearance::shared().setReduceMotion(true);
    seen.clear();
    VaultCountUp::run(&owner, 40, 0.8, [&](std::optional<int> s) { seen << s; });
    EXPECT_EQ(seen, QList<std::optional<int>>({40}));
}

// Glass popover

TEST_F(Kit, PopoverPopsInOnceAndHonoursOffScreen)
{
    GlassPopover popover;
    EXPECT_EQ(popover.glass()->radius(), QNRadius::card);
    EXPECT_TRUE(popover.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(popover.testAttribute(Qt::WA_ShowWithoutActivating));
    OffScreen::setOn(true);
    // In off-screen mode the popover takes its geometry but is not shown. The pop count of 1
    // further down shows that this call did not count as an appearance.
    popover.present(QRect(100, 100, 240, 120));
    EXPECT_EQ(popover.geometry(), QRect(100, 100, 240, 120));
    EXPECT_FALSE(popover.isVisible());
    OffScreen::setOn(false);
    popover.present(QRect(100, 100, 240, 120));
    EXPECT_TRUE(popover.isVisible());
    EXPECT_EQ(popover.popCount(), 1);
    EXPECT_TRUE(QNLayer::of(popover.glass())->animation("qn.popIn"));
    popover.present(QRect(140, 100, 240, 120));
    EXPECT_EQ(popover.popCount(), 1); // moving a visible popover does not animate
    EXPECT_EQ(popover.geometry().topLeft(), QPoint(140, 100));
    popover.hide();

    // A passive popover lets the mouse through twice over: the attribute passes events on within
    // the application, and the window flag makes the window system send them to what lies beneath.
    GlassPopover passive(8, true);
    EXPECT_TRUE(passive.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(passive.windowFlags().testFlag(Qt::WindowTransparentForInput));
}

// Spelling finder

TEST(SpellingFinder, WholeWordsAgainstTheTable)
{
    using A = QNWords::Americanism;
    // Only whole words count, so "watercolors" is left alone. A find keeps the spelling as
    // written, while the suggestion comes in small letters, as with "GRAY" and "grey". The allowed
    // words are set per case: "program" passes where it is listed, also before "'s", and is found
    // where the list is empty.
    const struct {
        const char* text;
        QSet<QString> allow;
        QList<A> found;
    } cases[] = {
        {"Pick a Color", {"program", "dialog", "license"}, {{"Color", "colour"}}},
        {"colours and colour", {"program", "dialog", "license"}, {}},
        {"two colors", {"program", "dialog", "license"}, {{"colors", "colours"}}},
        {"the program's license", {"program", "dialog", "license"}, {}},
        {"a program", {}, {{"program", "programme"}}},
        {"watercolors, multicolor", {}, {}},
        {"123 -- !!", {}, {}},
        {"", {}, {}},
        {"GRAY center", {}, {{"GRAY", "grey"}, {"center", "centre"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QNWords::americanisms(QString::fromUtf8(c.text), c.allow), c.found) << c.text;
}
