// Window placement: the shared-domain rules as tables, fitting, clamping and keeping windows.
#include "design/windows/WindowPlacement.h"
#include "platform/SharedSettings.h"

#include "KitTest.h"
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Insertion goes pair by pair, so a key given twice keeps its last value. Nested maps go in as
// QVariant values, which is how the tables below build an entry with its own width and edge.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> pairs)
{
    QVariantMap m;
    for (const auto& [k, v] : pairs)
        m.insert(k, v);
    return m;
}

// These two stand in for the question whether an app is running. They ignore the name they are
// asked about, so no result here depends on what runs on the machine.
const WindowPlacement::Running allRun = [](const QString&) { return true; };
const WindowPlacement::Running noneRun = [](const QString&) { return false; };

// Gives the settings of a bar that is on and 60 wide, with the column in whatever form the caller
// passes: a map, JSON as text, or JSON as bytes.
QVariantMap tavio(const QVariant& column)
{
    QVariantMap v = map({{"tavio.on", true}, {"tavio.width", 60}});
    // An invalid column leaves the key out altogether; storing it would make a key that exists but
    // holds nothing.
    if (column.isValid())
        v.insert("tavio.column", column);
    return v;
}

// Moves a window and waits until the window system has reported the move back.
bool place(QWidget* window, const QRectF& frame)
{
    // Setting the frame is only a request to the window system, so the wait below compares what is
    // reported back. It accepts small rounding differences, and its result tells the caller
    // whether the window arrived.
    WindowPlacement::setWindowFrame(window, frame);
    return kittest::waitFor([&] { return WindowPlacement::closeEnough(WindowPlacement::windowFrame(window), frame); }, 2000);
}

} // namespace

// Each row gives stored values and the circumstances of the question, and expects the width taken
// at the left and at the right edge. Edges add up per side: a 60 wide bar with an open 300 wide
// column takes 360 on the right.
TEST(Room, TakenEdgesTable)
{
    // Has no "open" key on purpose: the rows using it expect 360, so a column with a width counts
    // as open unless it says otherwise.
    const QVariantMap column300 = map({{"width", 300}});
    struct Case {
        const char* name;
        QVariantMap values;
        // The app that asks. Its own "space." entry is left out, so a window does not make room
        // for itself; the bar still counts when "tavio" asks.
        std::optional<QString> own;
        // The screen asked about. Left empty, an entry counts whatever screen it names. When
        // given, it is compared across types: the text "2" matches an entry that stores the number
        // 2.
        std::optional<QString> screen;
        // The bar and its column take room only where this is true; the same values give {0, 0} on
        // a second screen.
        bool primary;
        WindowPlacement::Running running;
        // Left first, then right: an entry with the edge "left" and width 120 gives {120, 0}.
        WindowPlacement::Taken expected;
    };
    // The rows fix the limits on both sides. A width must be above 0 and below 2000, so 1999.5
    // counts and 2000 does not. The texts "true" and "1" mean open, while "yes" means closed and
    // leaves just the 60 of the bar. An entry that cannot be read is passed over, and the entries
    // after it still count.
    const QList<Case> cases = {
        {"nothing", {}, {}, {}, true, allRun, {0, 0}},
        {"bar and open column", tavio(column300), {}, {}, true, allRun, {0, 360}},
        {"bar on a second screen", tavio(column300), {}, {}, false, allRun, {0, 0}},
        {"side column not running", tavio(column300), {}, {}, true, noneRun, {0, 0}},
        {"open as text true", tavio(map({{"width", 300}, {"open", "true"}})), {}, {}, true, allRun, {0, 360}},
        {"open as text 1", tavio(map({{"width", 300}, {"open", "1"}})), {}, {}, true, allRun, {0, 360}},
        {"open as text yes", tavio(map({{"width", 300}, {"open", "yes"}})), {}, {}, true, allRun, {0, 60}},
        {"open as text false", tavio(map({{"width", 300}, {"open", "false"}})), {}, {}, true, allRun, {0, 60}},
        {"open as number 1", tavio(map({{"width", 300}, {"open", 1}})), {}, {}, true, allRun, {0, 360}},
        {"open as number 0", tavio(map({{"width", 300}, {"open", 0}})), {}, {}, true, allRun, {0, 60}},
        {"column as JSON text", tavio(QString("{\"width\":300,\"open\":true}")), {}, {}, true, allRun, {0, 360}},
        {"column as JSON data", tavio(QByteArray("{\"width\":300,\"open\":true}")), {}, {}, true, allRun, {0, 360}},
        {"column JSON not an object", tavio(QString("[300]")), {}, {}, true, allRun, {0, 60}},
        {"column width 0 is closed", tavio(map({{"width", 0}, {"open", true}})), {}, {}, true, allRun, {0, 60}},
        {"bar counts for its own app too", tavio(column300), QString("tavio"), {}, true, allRun, {0, 360}},
        {"tavio space entry without a bar width",
            map({{"tavio.on", true}, {"space.tavio", map({{"width", 80}, {"edge", "right"}})}}), {}, {}, true, allRun,
            {0, 80}},
        {"tavio space entry ignored with a bar width",
            map({{"tavio.on", true}, {"tavio.width", 60}, {"space.tavio", map({{"width", 80}, {"edge", "right"}})}}),
            {}, {}, true, allRun, {0, 60}},
        {"tavio space entry only on the primary screen",
            map({{"space.tavio", map({{"width", 80}, {"edge", "right"}})}}), {}, {}, false, allRun, {0, 0}},
        {"width 2000 counts nothing", map({{"space.notes", QString("{\"width\":2000,\"edge\":\"left\"}")}}), {}, {},
            true, allRun, {0, 0}},
        {"width 1999.5 counts", map({{"space.notes", QString("{\"width\":1999.5,\"edge\":\"left\"}")}}), {}, {}, true,
            allRun, {1999.5, 0}},
        {"width 0 counts nothing", map({{"space.notes", map({{"width", 0}, {"edge", "left"}})}}), {}, {}, true, allRun,
            {0, 0}},
        {"width as numeric text", map({{"space.notes", map({{"width", "120"}, {"edge", "left"}})}}), {}, {}, true,
            allRun, {120, 0}},
        {"width as other text", map({{"space.notes", map({{"width", "wide"}, {"edge", "left"}})}}), {}, {}, true,
            allRun, {0, 0}},
        {"own entry never counts", map({{"space.vault", map({{"width", 100}, {"edge", "left"}})}}), QString("vault"),
            {}, true, allRun, {0, 0}},
        {"app not running", map({{"space.notes", map({{"width", 100}, {"edge", "left"}})}}), {}, {}, true, noneRun,
            {0, 0}},
        {"capital Left counts nothing", map({{"space.notes", map({{"width", 100}, {"edge", "Left"}})}}), {}, {}, true,
            allRun, {0, 0}},
        {"missing edge", map({{"space.notes", map({{"width", 100}})}}), {}, {}, true, allRun, {0, 0}},
        {"other screen", map({{"space.notes", map({{"width", 100}, {"edge", "left"}, {"screen", 2}})}}), {},
            QString("1"), true, allRun, {0, 0}},
        {"same screen as number", map({{"space.notes", map({{"width", 100}, {"edge", "left"}, {"screen", 2}})}}), {},
            QString("2"), true, allRun, {100, 0}},
        {"no screen id given", map({{"space.notes", map({{"width", 100}, {"edge", "left"}, {"screen", 2}})}}), {}, {},
            true, allRun, {100, 0}},
        {"a bad entry hides no other",
            map({{"space.a", QString("{not json")}, {"space.b", map({{"width", 40}, {"edge", "right"}})},
                {"space.c", 17}}),
            {}, {}, true, allRun, {0, 40}},
        {"tavio.on as settings-file text", map({{"tavio.on", "true"}, {"tavio.width", "60"}}), {}, {}, true, allRun,
            {0, 60}},
        {"tavio.on other text is off", map({{"tavio.on", "on"}, {"tavio.width", 60}}), {}, {}, true, allRun, {0, 0}},
    };
    // EXPECT and not ASSERT, so one failing row does not hide the rows after it; the name tells
    // which row it was.
    for (const Case& c : cases)
        EXPECT_EQ(WindowPlacement::taken(c.values, c.own, c.screen, c.primary, c.running), c.expected) << c.name;
}

// Width and openness are separate answers. A column stored with width 0 is closed, yet its width
// is given as 420, the same as when nothing is stored.
TEST(Room, ColumnWidth)
{
    EXPECT_EQ(WindowPlacement::columnWidth({}), 420);
    EXPECT_EQ(WindowPlacement::columnWidth(tavio(map({{"width", 0}, {"open", true}}))), 420);
    EXPECT_FALSE(WindowPlacement::columnOpen(tavio(map({{"width", 0}, {"open", true}}))));
    // A width kept as text is read as a number, as it must be for stores that hand back text.
    EXPECT_EQ(WindowPlacement::columnWidth(tavio(map({{"width", "300"}}))), 300);
}

TEST(Room, FreeFitClampAndStartFrame)
{
    const QRectF visible(0, 0, 1440, 900);
    struct FreeCase {
        WindowPlacement::Taken taken;
        QRectF expected;
    };
    // Taking 100 and 200 from 1440 leaves 1140, starting at 100. Taking 900 from both sides would
    // leave less than nothing; the result is then still 720 wide, half of the visible width, and
    // ends at the right edge, as 720 + 720 = 1440.
    for (const FreeCase& c : QList<FreeCase> {{{0, 0}, visible}, {{0, 360}, {0, 0, 1080, 900}},
             {{900, 900}, {720, 0, 720, 900}}, {{100, 200}, {100, 0, 1140, 900}}})
        EXPECT_EQ(WindowPlacement::free(visible, c.taken), c.expected);

    // The minimum size wins over the area. With a minimum of 1040 by 660, an area of 900 by 600
    // still gives 1040 by 660, overhanging at the far sides. A default QSizeF sets no minimum in
    // these rows.
    struct FitCase {
        QRectF rect, area;
        QSizeF min;
        QRectF expected;
    };
    const QRectF area(0, 0, 1000, 800);
    // A frame that is small enough is moved and not shrunk: 200 by 200 at (900, 700) in a 1000 by
    // 800 area goes to (800, 600). A frame that is too large is cut to the area or to the minimum,
    // whichever is larger.
    for (const FitCase& c : QList<FitCase> {
             {{-0.4, 10, 100, 100}, area, {}, {-0.4, 10, 100, 100}}, // sticks out 0.4: unchanged
             {{-0.6, 10, 100, 100}, area, {}, {0, 10, 100, 100}}, // 0.6: moved inside
             {{10, 10, 1240, 100}, area, {1040, 0}, {0, 10, 1040, 100}},
             {{100, 100, 2000, 1000}, {0, 0, 1200, 800}, {1040, 660}, {0, 0, 1200, 800}},
             {{100, 100, 2000, 1000}, {0, 0, 900, 600}, {1040, 660}, {0, 0, 1040, 660}},
             {{900, 700, 200, 200}, area, {}, {800, 600, 200, 200}},
         })
        EXPECT_EQ(WindowPlacement::fit(c.rect, c.area, c.min), c.expected);

    // A saved frame off every screen: the centred frame, rounded outward.
    EXPECT_EQ(WindowPlacement::startFrame(QRectF(5000, 5000, 400, 300), {401, 301}, area), QRectF(299, 249, 402, 302));
    // A saved frame that is still partly on the screen is kept and only moved inside, so x goes
    // from -50 to 0 and the size stays.
    EXPECT_EQ(WindowPlacement::startFrame(QRectF(-50, 10, 400, 300), {401, 301}, area), QRectF(0, 10, 400, 300));
    // A saved frame without width is no use, so the default size is centred: (1000 - 400) / 2 =
    // 300 and (800 - 300) / 2 = 250.
    EXPECT_EQ(WindowPlacement::startFrame(QRectF(0, 0, 0, 300), {400, 300}, area), QRectF(300, 250, 400, 300));

    const QRectF freeArea(100, 50, 800, 600);
    // Clamping keeps 8 points of distance to the edges: 100 + 8 = 108 and 50 + 8 = 58.
    EXPECT_EQ(WindowPlacement::clampInto({100, 50, 300, 200}, freeArea), QRectF(108, 58, 300, 200));
    // The area ends at 900 and 650, so the far corner gives 900 - 8 - 300 = 592 and 650 - 8 - 200
    // = 442.
    EXPECT_EQ(WindowPlacement::clampInto({850, 600, 300, 200}, freeArea), QRectF(592, 442, 300, 200));
    // Wider than the area: 8 points inside the right edge, overhanging the left.
    EXPECT_EQ(WindowPlacement::clampInto({100, 50, 900, 200}, freeArea), QRectF(-8, 58, 900, 200));

    // Position and size are compared, not the far edges: here the right edges are 1.8 apart, yet
    // each of the four values differs by 0.9. The limit itself is excluded, so a difference of
    // exactly 1 is too much.
    EXPECT_TRUE(WindowPlacement::closeEnough({0, 0, 100, 100}, {0.9, 0.9, 100.9, 99.1}));
    EXPECT_FALSE(WindowPlacement::closeEnough({0, 0, 100, 100}, {1, 0, 100, 100}));
}

TEST(Room, EdgeConversionKeepsBottomLeftInside)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect g = screen->geometry();
    // A window at Qt's top-left corner sits at the top of the bottom-left space.
    const QRectF bl = WindowPlacement::fromQt(QRect(g.x(), g.y(), 100, 50));
    // Here y counts upwards from the bottom of the screen to the lower edge of the window. On a
    // screen 1080 high, a 50 high window at the top has y = 1030.
    EXPECT_EQ(bl, QRectF(g.x(), g.height() - 50, 100, 50));
    EXPECT_EQ(WindowPlacement::toQt(bl), QRect(g.x(), g.y(), 100, 50));
}

// The store is handed in directly, so this test does not touch the shared one that the keeper
// tests set.
TEST(Room, FreeOfAScreenReadsTheStore)
{
    auto store = std::make_shared<MemorySettingsStore>();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRectF visible = WindowPlacement::visibleFrame(screen);
    EXPECT_EQ(WindowPlacement::free(screen, std::nullopt, store.get(), allRun), visible);
    store->setValue("tavio.on", true);
    store->setValue("tavio.width", 60);
    store->setValue("tavio.column", map({{"width", 300}}));
    const QRectF f = WindowPlacement::free(screen, std::nullopt, store.get(), allRun);
    // Room taken on the right shortens the width by 60 + 300 and leaves x alone.
    EXPECT_EQ(f, QRectF(visible.x(), visible.y(), visible.width() - 360, visible.height()));
    // The stored values are still there; they stop counting because their app is not running.
    EXPECT_EQ(WindowPlacement::free(screen, std::nullopt, store.get(), noneRun), visible);

    // The same values through a settings file, which keeps no types.
    QTemporaryDir dir;
    // The folder is declared before the store, so it is destroyed after it and the file's place
    // exists as long as the store does.
    auto ini = std::make_shared<IniSettingsStore>(dir.filePath("shared.ini"));
    ini->setValue("tavio.on", true);
    ini->setValue("tavio.width", 60);
    ini->setValue("space.notes", QString("{\"width\":100,\"edge\":\"left\"}"));
    // 100 on the left moves x and shortens the width, and the bar takes 60 on the right, 160 in
    // all. No column is stored here.
    EXPECT_EQ(WindowPlacement::free(screen, std::nullopt, ini.get(), allRun),
        QRectF(visible.x() + 100, visible.y(), visible.width() - 160, visible.height()));
}

// Follows one window through the keeper: the wish is where the person put it, the frame is where
// the room allows it. The two part when the room is taken and meet again when it is free.
TEST(Room, KeeperPullsAMovedWindowBackAndRemembersTheWish)
{
    auto store = std::make_shared<MemorySettingsStore>();
    WindowPlacement::setShared(store);
    WindowPlacement::setDefaultRunning(allRun);
    bool held = false;
    // The hook reads a local of this test by reference, so it has to be taken out before the test
    // returns.
    WindowPlacement::setButtonHeld([&] { return held; });

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRectF visible = WindowPlacement::visibleFrame(screen);
    QWidget window;
    window.resize(300, 200);
    window.show();
    // Becoming the active window refits it too; let that happen first.
    kittest::waitFor([&] { return window.isActiveWindow(); }, 1000);
    ASSERT_TRUE(place(&window, QRectF(visible.x() + 100, visible.y() + 100, 300, 200)));
    WindowPlacement::keep(&window, QString("vault"));
    ASSERT_TRUE(WindowPlacement::isKept(&window));

    // The side column takes 400 points on the right; the person drags the window into it.
    store->setValue("tavio.on", true);
    store->setValue("tavio.width", 400);
    // The right edge lands 20 points from the screen's edge, well inside the 400 that are taken,
    // so this frame must be pulled back once a check is allowed.
    const QRectF dragged(visible.x() + visible.width() - 320, visible.y() + 100, 300, 200);
    // Set before the move, or a check could pull the window back before its wish is read.
    held = true;
    ASSERT_TRUE(place(&window, dragged));
    ASSERT_TRUE(kittest::waitFor([&] { return WindowPlacement::wished(&window) == dragged; }, 2000));
    // A check while the button is held does nothing.
    kittest::waitFor([] { return false; }, 450);
    EXPECT_TRUE(WindowPlacement::closeEnough(WindowPlacement::windowFrame(&window), dragged));
    // The next move with the button up arms a check that pulls it back inside.
    held = false;
    // One point further, because setting the same frame again would not count as a move. It does
    // not go through place(), since the window is not expected to stay where it is put.
    WindowPlacement::setWindowFrame(&window, dragged.translated(1, 0));
    const qreal freeRight = visible.x() + visible.width() - 400;
    ASSERT_TRUE(kittest::waitFor(
        [&] {
            const QRectF f = WindowPlacement::windowFrame(&window);
            return f.x() + f.width() <= freeRight + 0.5;
        },
        3000));
    // The wish stays where it was dragged: once the room frees up, the window goes back there.
    EXPECT_EQ(WindowPlacement::wished(&window), dragged.translated(1, 0));
    store->remove("tavio.on");
    // Posted after the store has changed, so that whoever answers the notice reads the new room.
    NoticeCenter::shared().post(WindowPlacement::changed());
    ASSERT_TRUE(kittest::waitFor(
        [&] { return WindowPlacement::closeEnough(WindowPlacement::windowFrame(&window), dragged.translated(1, 0)); }, 2000));

    window.close();
    // The keeper lets go of a closed window on its own; the test waits for that instead of
    // expecting it at once.
    ASSERT_TRUE(kittest::waitFor([&] { return !WindowPlacement::isKept(&window); }, 2000));
    // These settings belong to the whole process and not to the window, so they are put back for
    // the tests that follow.
    WindowPlacement::setButtonHeld({});
    WindowPlacement::setDefaultRunning({});
    WindowPlacement::setShared(nullptr);
}

TEST(Room, RefitLeavesFullScreenAndNearlyFittingWindowsAlone)
{
    auto store = std::make_shared<MemorySettingsStore>();
    WindowPlacement::setShared(store);
    QWidget window;
    window.resize(200, 100);
    window.show();
    const QRectF visible = WindowPlacement::visibleFrame(QGuiApplication::primaryScreen());
    // The store is empty, so the whole visible frame is free and this frame lies well inside it.
    // Refitting must leave it exactly as it is, hence the plain comparison below.
    const QRectF inside(visible.x() + 10, visible.y() + 10, 200, 100);
    ASSERT_TRUE(place(&window, inside));
    WindowPlacement::refit(&window);
    EXPECT_EQ(WindowPlacement::windowFrame(&window), inside);
    WindowPlacement::setShared(nullptr);
}

// A window kept from before it is shown, as the main window is, stays where the window manager
// put it when it gets its frame (title bar and borders arrive after the keeper took its wish) and
// when the person clicks into it; the frame it was given keeps its size inside the decorations.
TEST(Room, AFramedWindowStaysPutWhenActivated)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server: ctest -R design_x11";
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) {
        // On the build server a missing window manager is a failure, so the test cannot drop out
        // there unnoticed; elsewhere it is skipped.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "openbox is missing (scripts/setup installs it)";
        GTEST_SKIP() << "needs a window manager to frame the window: openbox (scripts/setup installs it)";
    }
    // This test's own window manager, for the time of the test.
    QProcess manager;
    manager.start(openbox, {});
    ASSERT_TRUE(manager.waitForStarted());
    // A started process is not yet a window manager at work. The condition never holds, so this is
    // a plain pause that gives it time to take over before a window is shown.
    kittest::waitFor([] { return false; }, 500);

    auto store = std::make_shared<MemorySettingsStore>();
    WindowPlacement::setShared(store);
    WindowPlacement::setDefaultRunning(allRun);
    const QRectF visible = WindowPlacement::visibleFrame(QGuiApplication::primaryScreen());
    QWidget window;
    WindowPlacement::setWindowFrame(&window, QRectF(visible.x() + 100, visible.y() + 100, 400, 300));
    // Read before the window is shown, while no decorations exist, so it is the size without title
    // bar and borders.
    const QSize given = window.size();
    WindowPlacement::keep(&window, QString("vault"));
    window.show();
    kittest::waitFor([&] { return window.isActiveWindow(); }, 2000);
    // Once the window is active, a late refit would still show up in this pause, before the size
    // is compared.
    kittest::waitFor([] { return false; }, 800);
    EXPECT_EQ(window.size(), given);
    // The window manager may choose another position than the one asked for, so the later
    // comparison is with where the window settled.
    const QRect placed = window.geometry();
    // Clicked into after another window had the focus.
    QWidget other;
    other.show();
    // Focus has to leave the window first; otherwise activating it again would change nothing and
    // test nothing.
    other.activateWindow();
    kittest::waitFor([&] { return other.isActiveWindow(); }, 2000);
    window.activateWindow();
    kittest::waitFor([&] { return window.isActiveWindow(); }, 2000);
    kittest::waitFor([] { return false; }, 800);
    EXPECT_EQ(window.geometry(), placed);
    window.close();
    other.close();
    WindowPlacement::setDefaultRunning({});
    WindowPlacement::setShared(nullptr);
    manager.terminate();
    // Waits for the process to end, because a QProcess destroyed while its program still runs
    // kills it.
    manager.waitForFinished(5000);
}
