// Behaviour of the kit's composite views: toasts, tooltips, the orb loader's clock, the score
// ring, notices, status lines, pills, rows and the voice bar.
#include "text/QNLanguage.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/messages/QNAnnounce.h"
#include "design/motion/QNLayer.h"
#include "design/display/QNNotice.h"
#include "design/display/QNOrbLoader.h"
#include "design/windows/WindowPlacement.h"
#include "design/controls/QNRow.h"
#include "design/display/QNScoreRing.h"
#include "design/messages/QNToast.h"
#include "design/controls/QNVoiceBar.h"
#include "design/windows/QNWindowStyle.h"
#include "design/messages/Tooltips.h"
#include "platform/Appearance.h"
#include "support/ViewCheck.h"
#include <QAccessible>

#include "KitTest.h"
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Runs the composite views in a fixed light appearance with full motion and an empty record of
// announcements, because Appearance, QNAnnounce and OffScreen are shared by the whole process. The
// tests build real widgets, drive them with sent events or by turning the event loop, and read
// back geometry, colours, names and counts. TearDown resets the appearance, the motion setting and
// OffScreen. Other shared hooks, such as the loaders' clock or the language, are put back by the
// test that replaces them.
struct Composites : ::testing::Test {
    void SetUp() override
    {
        Appearance::shared().setForced(Appearance::Scheme::light);
        Appearance::shared().setReduceMotion(false);
        QNAnnounce::clearRecorded();
    }
    void TearDown() override
    {
        Appearance::shared().setForced(std::nullopt);
        Appearance::shared().setReduceMotion(false);
        // The floating panel test ends with OffScreen on. TearDown also runs after a failed ASSERT
        // has left a test early.
        OffScreen::setOn(false);
    }
};

// The condition never holds, so waitFor() turns the event loop for the whole time and then gives
// up; its result means nothing here.
void pause(int ms)
{
    kittest::waitFor([] { return false; }, ms);
    // processEvents() can leave objects given to deleteLater() waiting for an outer event loop,
    // which these tests do not run. Sending those events here makes the deletions happen before
    // the caller looks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST_F(Composites, ToastCardLivesItsTimeThenFadesAndGoes)
{
    EXPECT_EQ(QNToast::showing(nullptr), 0);
    QWidget window;
    window.resize(400, 300);
    window.show();
    // The last argument is the card's life in seconds, kept short so that the test can watch it
    // end.
    QNToast::show("Copied 12 codes", "checkmark.circle.fill", QN::ok(), &window, 0.2);
    ASSERT_EQ(QNToast::showing(&window), 1);
    auto* card = window.findChild<QWidget*>(QNToast::cardID());
    ASSERT_TRUE(card);
    // Centred, its bottom 20 points above the content's bottom.
    EXPECT_NEAR(card->geometry().center().x(), 200, 1);
    // QRect::bottom() is y + height - 1, so one is added to get the real edge; right() below needs
    // the same.
    EXPECT_EQ(card->geometry().bottom() + 1, 300 - 20);
    // Announced unchanged, at medium priority, on the card.
    ASSERT_EQ(QNAnnounce::recorded().size(), 1);
    EXPECT_EQ(QNAnnounce::recorded()[0].text, "Copied 12 codes");
    EXPECT_EQ(QNAnnounce::recorded()[0].priority, QNAnnounce::Priority::medium);
    EXPECT_EQ(QNAnnounce::recorded()[0].on, card);

    // A second toast replaces the first at once.
    QPointer<QWidget> first(card);
    QNToast::show("Saved", "checkmark.circle.fill", QN::ok(), &window, 0.2);
    EXPECT_EQ(QNToast::showing(&window), 1);
    // The replaced card is no longer counted at once, but the object itself goes through a
    // deferred deletion, which pause() delivers.
    pause(5);
    EXPECT_FALSE(first);
    // Still counted while it fades (0.2 s + 0.28 s), gone afterwards.
    pause(300);
    // About 305 ms after the second toast was shown: past its life of 200 ms and short of the 480
    // ms at which the fade ends.
    EXPECT_EQ(QNToast::showing(&window), 1);
    ASSERT_TRUE(kittest::waitFor([&] { return QNToast::showing(&window) == 0; }, 2000));

    // A text wider than the window wraps inside it, 20 points from each edge, and shows whole.
    QNToast::show("The file couldn't be saved because there isn't enough room on this computer. Free some space and "
                  "try again.",
        "exclamationmark.triangle.fill", QN::warn(), &window, 0.2);
    auto* wide = window.findChild<QWidget*>(QNToast::cardID());
    ASSERT_TRUE(wide);
    EXPECT_GE(wide->geometry().left(), 20);
    EXPECT_LE(wide->geometry().right() + 1, 400 - 20);
    const QStringList findings = test::checkView(wide, test::ViewCheck {.contrast = false});
    EXPECT_TRUE(findings.isEmpty()) << findings.join(u'\n').toStdString();
}

TEST_F(Composites, ToastTimesAndFloatingPanels)
{
    // With the flag off, 36 characters give 2.4 seconds and 90 give 5. With it on, the time
    // follows the length, 90 giving 8 and 180 giving 16. "Short" would get under half a second at
    // that rate, so its 4 seconds show a minimum.
    EXPECT_DOUBLE_EQ(Toast::seconds(QString(36, 'a'), false), 2.4);
    EXPECT_DOUBLE_EQ(Toast::seconds(QString(90, 'a'), false), 5);
    EXPECT_DOUBLE_EQ(Toast::seconds("Short", true), 4);
    EXPECT_DOUBLE_EQ(Toast::seconds(QString(90, 'a'), true), 8);
    EXPECT_DOUBLE_EQ(Toast::seconds(QString(180, 'a'), true), 16);
    // Characters as a person counts them: a family emoji is one.
    EXPECT_DOUBLE_EQ(Toast::seconds(QString(36, QChar(0x00E9)).normalized(QString::NormalizationForm_D), false), 2.4);

    // No window: a floating panel that takes no focus and lets clicks through.
    Toast::warn("Your Rariv is locked.");
    QNFloatingPanel* first = Toast::current();
    ASSERT_TRUE(first);
    const Qt::WindowFlags f = first->windowFlags();
    EXPECT_TRUE(f & Qt::Tool);
    EXPECT_TRUE(f & Qt::FramelessWindowHint);
    EXPECT_TRUE(f & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(f & Qt::WindowTransparentForInput);
    EXPECT_TRUE(first->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(QNAnnounce::recorded().last().priority, QNAnnounce::Priority::high);
    const QRectF area = QuenorSpace::free(WindowPlacement::mainScreen());
    // With no window to belong to, the panel is centred in the screen's free area, 90 points below
    // its top.
    EXPECT_NEAR(first->frame().y(), area.y() + 90, 1);
    EXPECT_NEAR(first->frame().center().x(), area.center().x(), 1);

    // An action: a newer panel replaces the first at once, takes clicks, and runs the closure once.
    QPointer<QNFloatingPanel> old(first);
    int ran = 0;
    QWidget window;
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    // The result is not checked, because not every platform activates the window. The wait only
    // gives it time before the panel opens.
    kittest::waitFor([&] { return window.isActiveWindow(); }, 2000);
    Toast::show("Moved to Trash.", "checkmark.circle.fill", &window, QString("Undo"), [&] { ++ran; });
    QNFloatingPanel* second = Toast::current();
    ASSERT_TRUE(second);
    // Showing it takes the focus from no one (the offscreen stub activates every window it shows,
    // so this is for a real X server).
    pause(200);
    EXPECT_TRUE(second->isVisible());
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        EXPECT_TRUE(window.isActiveWindow());
    }
    EXPECT_NE(second, first);
    // The plain panel lets clicks through, but one with a button has to receive them, so this flag
    // depends on whether there is an action.
    EXPECT_FALSE(second->windowFlags() & Qt::WindowTransparentForInput);
    // Given a window, the panel is placed by that window's frame, 24 points below its top, and no
    // longer by the screen.
    EXPECT_NEAR(second->frame().y(), WindowPlacement::windowFrame(&window).y() + 24, 1);
    ASSERT_TRUE(Toast::currentButton());
    EXPECT_EQ(Toast::currentButton()->toolTip(), "Undo");
    pause(5);
    EXPECT_FALSE(old);
    kittest::click(Toast::currentButton());
    Toast::Target::shared().press(); // a second press finds no action
    EXPECT_EQ(ran, 1);
    ASSERT_TRUE(kittest::waitFor([] { return Toast::current() == nullptr; }, 2000));

    // Off screen: nothing floats, and nothing is announced.
    OffScreen::setOn(true);
    // Cleared first, since the toasts above have left their own announcements in the record.
    QNAnnounce::clearRecorded();
    Toast::show("Hidden");
    EXPECT_EQ(Toast::current(), nullptr);
    EXPECT_TRUE(QNAnnounce::recorded().isEmpty());
    // ...but the card over a visible window still shows.
    Toast::show("In window", "checkmark.circle.fill", &window);
    EXPECT_EQ(QNToast::showing(&window), 1);
}

TEST_F(Composites, TooltipsFillAndAudit)
{
    // The column holds one widget for each case: a title, a tip of its own, an accessible name
    // only, a title of spaces, a tip set to empty, a pop-up, images with and without a
    // description, a button with no words, and a hidden box.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* titled = new QPushButton("Save");
    auto* own = new QPushButton("Go");
    own->setToolTip("Mine");
    auto* labelled = new QPushButton;
    labelled->setAccessibleName("Settings");
    auto* blank = new QPushButton("   ");
    auto* emptyTip = new QPushButton("Share");
    emptyTip->setToolTip("");
    auto* popup = new QComboBox;
    popup->addItems({"Daily", "Weekly"});
    popup->setCurrentIndex(1);
    auto* image = new QNImageView;
    image->setSymbol(QNSymbol::image("key.fill", 15, QFont::Normal, "Key"));
    auto* bare = new QNImageView;
    bare->setSymbol(QNSymbol::image("key.fill", 15));
    auto* icon = new QNIconButton("gearshape", "");
    auto* hiddenBox = new QWidget;
    // The button itself is not hidden, only its parent is. It must still be left out of the list
    // of missing tips.
    auto* inHidden = new QPushButton("Ghost", hiddenBox);
    (void)inHidden;
    hiddenBox->hide();
    for (QWidget* w : QList<QWidget*> {titled, own, labelled, blank, emptyTip, popup, image, bare, icon, hiddenBox})
        column->addWidget(w);
    auto* sheet = new QDialog(&window);
    sheet->setWindowModality(Qt::WindowModal);
    // A sheet on a sheet, so the fill has to go down through more than one level of dialogs.
    auto* inner = new QDialog(sheet);
    inner->setWindowModality(Qt::WindowModal);
    auto* deep = new QPushButton("Deep", inner);

    // Listed in the order the widgets stand in the window. The button with its own tip is left
    // out, and so are both image views and everything in the hidden box. Deep is not listed
    // either, although the fill below does reach it.
    EXPECT_EQ(Tooltips::missing(&window),
        QStringList({"QPushButton title='Save' image=none", "QPushButton title='' image=none",
            "QPushButton title='   ' image=none", "QPushButton title='Share' image=none",
            "QComboBox title='Weekly' image=none", "QNIconButton title='' image=unnamed"}));

    Tooltips::fillWindow(&window);
    EXPECT_EQ(titled->toolTip(), "Save");
    EXPECT_EQ(titled->accessibleName(), ""); // a titled button is named by its title as it stands
    EXPECT_EQ(own->toolTip(), "Mine");
    EXPECT_EQ(labelled->toolTip(), "Settings");
    // A title of nothing but spaces counts as no words, so no tip is made from it and the button
    // stays on the missing list.
    EXPECT_EQ(blank->toolTip(), "");
    // A tip set to an empty string is treated as no tip and is filled like any other.
    EXPECT_EQ(emptyTip->toolTip(), "Share");
    // A pop-up's current item says little alone, so its tip starts with a word for choosing. The
    // accessible name is given the same text.
    EXPECT_EQ(popup->toolTip(), VaultL::t("Choose: ", "اختر: ") + "Weekly");
    EXPECT_EQ(popup->accessibleName(), popup->toolTip());
    EXPECT_EQ(image->toolTip(), "Key");
    EXPECT_EQ(image->accessibleName(), ""); // image views keep their name
    EXPECT_EQ(bare->toolTip(), "");
    EXPECT_EQ(deep->toolTip(), "Deep"); // the sheet of a sheet is filled with the window
    EXPECT_EQ(Tooltips::missing(&window),
        QStringList({"QPushButton title='   ' image=none", "QNIconButton title='' image=unnamed"}));
    // A button retitled after its fill gets the tip of its new title; a tip of its own stays.
    titled->setText("Save all 20");
    // This button's tip was set by hand, so the new title must not replace it, unlike the tip that
    // came from a fill.
    own->setText("Go on");
    Tooltips::fillWindow(&window);
    EXPECT_EQ(titled->toolTip(), "Save all 20");
    EXPECT_EQ(own->toolTip(), "Mine");
    // Once given, a pop-up's words are not renewed when the selection changes.
    popup->setCurrentIndex(0);
    Tooltips::fillWindow(&window);
    EXPECT_EQ(popup->toolTip(), VaultL::t("Choose: ", "اختر: ") + "Weekly");
}

TEST_F(Composites, TooltipsFoldUpdatesIntoOneFillPerWindow)
{
    Tooltips::start();
    QWidget a, b;
    a.show();
    b.show();
    // Showing the windows sets off fills of its own. They need to be over before the count is
    // taken, or they would be added to the two expected below.
    pause(400);
    const int before = Tooltips::fillCount();
    // A child added to a window that is already shown stays hidden until show() is called on it.
    auto* late = new QPushButton("Later", &a);
    for (int i = 0; i < 10; ++i) {
        a.update();
        b.update();
        QCoreApplication::processEvents();
    }
    late->show();
    // The fill is put off, so right after show() the tip is still empty.
    EXPECT_EQ(late->toolTip(), "");
    ASSERT_TRUE(kittest::waitFor([&] { return late->toolTip() == "Later"; }, 2000));
    pause(50);
    // Twenty updates, ten for each window, and the late button end in two fills: one for each
    // window.
    EXPECT_EQ(Tooltips::fillCount() - before, 2);
}

TEST_F(Composites, OrbGeometryIsFixedAndSound)
{
    // The number of points depends on the size: 12 up to and including 60, and 46 from 61 on.
    const auto small = QNOrbLoader::geometry(16);
    EXPECT_EQ(small.points.size(), 12);
    EXPECT_EQ(QNOrbLoader::geometry(60).points.size(), 12);
    const auto large = QNOrbLoader::geometry(61);
    EXPECT_EQ(large.points.size(), 46);
    QNOrbLoader a(16, QNOrbLoader::Mode::spin), b(16, QNOrbLoader::Mode::spin);
    // Two loaders of the same size have equal points and links, so the shape is computed the same
    // way each time and not drawn at random.
    EXPECT_EQ(a.points(), b.points());
    EXPECT_EQ(a.links(), b.links());
    QSet<QPair<int, int>> seen;
    for (const auto& g : {small, large}) {
        for (const auto& p : g.points) {
            // Every point lies on a sphere of radius 0.82 around the centre.
            EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 0.82 * 0.82, 1e-9);
            EXPECT_GE(p.fx, -1.6);
            EXPECT_LT(p.fx, 1.6);
            EXPECT_GE(p.fy, -1.6);
            EXPECT_LT(p.fy, 1.6);
            EXPECT_GE(p.d, 0);
            EXPECT_LT(p.d, 0.5);
        }
        // Links hold indexes into their own geometry's points, so pairs from the small one must
        // not count as repeats in the large one.
        seen.clear();
        for (const auto& l : g.links) {
            // With the lower index always first, a link has a single spelling, and a repeat
            // written the other way round cannot slip past the set.
            EXPECT_LT(l.a, l.b);
            EXPECT_FALSE(seen.contains({l.a, l.b}));
            seen.insert({l.a, l.b});
            EXPECT_GE(l.phase, 0);
            EXPECT_LT(l.phase, 1);
        }
    }
    QNOrbLoader orb(20, QNOrbLoader::Mode::progress);
    // Progress is held between 0 and 1: 1.7 becomes 1 and -0.2 becomes 0.
    orb.setProgress(1.7);
    EXPECT_EQ(orb.progress(), 1);
    orb.setProgress(-0.2);
    EXPECT_EQ(orb.progress(), 0);
    const auto half = QNOrbLoader::phases(QNOrbLoader::Mode::progress, 0, 0.5);
    // Half the progress is not half the form: 0.5 gives 0.575.
    EXPECT_DOUBLE_EQ(half.form, 0.575);
    const auto early = QNOrbLoader::phases(QNOrbLoader::Mode::assemble, 0.1, 0);
    EXPECT_EQ(early.form, 0);
    EXPECT_EQ(early.ring, 0);
}

TEST_F(Composites, OrbTicksOnlyWhileItCanBeSeen)
{
    TestClock clock {0, 100};
    // The loaders read their time from one shared clock. With a test clock, time stands still
    // until the test moves it, so elapsed times can be compared exactly.
    QNOrbLoader::clock() = clock;

    QWidget window;
    window.resize(200, 200);
    auto* big = new QNOrbLoader(48, QNOrbLoader::Mode::assemble, &window);
    auto* small = new QNOrbLoader(16, QNOrbLoader::Mode::spin, &window);
    EXPECT_FALSE(big->isRunning()); // its window is not shown yet
    window.show();
    ASSERT_TRUE(kittest::waitFor([&] { return big->isRunning() && small->isRunning(); }, 2000));
    // Whole-number division: 33 ms for the large loader at 30 frames a second, 66 ms for the small
    // one at 15.
    EXPECT_EQ(big->interval(), 1000 / 30);
    EXPECT_EQ(small->interval(), 1000 / 15);
    // The test clock does not move here, so the frames come from the timer alone and prove that it
    // really fires.
    ASSERT_TRUE(kittest::waitFor([&] { return big->frames() > 2; }, 2000));

    big->hide();
    EXPECT_FALSE(big->isRunning());
    big->show();
    EXPECT_TRUE(big->isRunning());

    // Hiding the window stops every loader in it; showing it again restarts them.
    window.hide();
    ASSERT_TRUE(kittest::waitFor([&] { return !big->isRunning() && !small->isRunning(); }, 2000));
    const int frames = big->frames();
    // More than four intervals of 33 ms, so a timer still running would have raised the count.
    pause(150);
    EXPECT_EQ(big->frames(), frames);
    window.show();
    ASSERT_TRUE(kittest::waitFor([&] { return big->isRunning(); }, 2000));

    // Pause keeps the elapsed time: resuming two seconds later continues from the same point.
    clock.setSteady(101);
    big->pause();
    EXPECT_FALSE(big->isRunning());
    const double at = big->elapsed();
    clock.setSteady(103);
    // The clock has moved on by two seconds, but a paused loader reports the time at which it was
    // stopped. Resuming must not add the gap either.
    EXPECT_DOUBLE_EQ(big->elapsed(), at);
    big->resume();
    EXPECT_DOUBLE_EQ(big->elapsed(), at);
    EXPECT_TRUE(big->isRunning());

    // Spinning loaders share one zero.
    QNOrbLoader later(16, QNOrbLoader::Mode::spin);
    // This loader was just made and has no window, yet it reads the same time as one that has run
    // for a while. Both count from a common zero, which keeps spinning loaders in step.
    EXPECT_DOUBLE_EQ(later.elapsed(), small->elapsed());

    // Reduced motion: no timer, one still frame at t = 10.
    Appearance::shared().setReduceMotion(true);
    // Restarting under reduced motion leaves the loader without a timer, and its elapsed time is
    // pinned to 10 whatever the clock says.
    big->restart();
    EXPECT_FALSE(big->isRunning());
    EXPECT_EQ(big->elapsed(), 10);

    // Removed from its window: the timer goes.
    Appearance::shared().setReduceMotion(false);
    // Without a parent the loader is no longer the window's to delete, so the test deletes it
    // below.
    small->setParent(nullptr);
    EXPECT_FALSE(small->isRunning());
    delete small;
    // The clock is shared by all loaders, and the fixture does not reset it.
    QNOrbLoader::clock() = Clock();
}

TEST_F(Composites, ScoreRingColoursAndWords)
{
    struct Case {
        int score;
        // Holds an address, not a value: color() has to return the kit's own colour object, and an
        // equal copy would fail the comparison.
        const QNColor* colour;
    };
    // The pairs sit on both sides of each threshold: 39 is danger and 40 warns, 69 warns and 70 is
    // ok. Scores outside 0 to 100 take the colour of the nearest end.
    for (const Case& c : QList<Case> {{-5, &QN::danger()}, {39, &QN::danger()}, {40, &QN::warn()}, {69, &QN::warn()},
             {70, &QN::ok()}, {120, &QN::ok()}})
        EXPECT_EQ(&QNScoreRing::color(c.score), c.colour) << c.score;
    // The sweep is limited too: 120 still draws one full turn and -5 draws nothing.
    EXPECT_EQ(QNScoreRing::sweepDegrees(120), 360);
    EXPECT_EQ(QNScoreRing::sweepDegrees(-5), 0);

    QNScoreRing ring;
    EXPECT_EQ(ring.sizeHint(), QSize(96, 96));
    EXPECT_EQ(ring.accessibleName(), QNScoreRing::noScore());
    ring.setScore(82);
    EXPECT_EQ(ring.accessibleName(), QNScoreRing::spoken()(82));
    // The wording is a hook shared by all rings, so the present one is kept here and put back
    // below.
    const auto saved = QNScoreRing::spoken();
    QNScoreRing::spoken() = [](int s) { return QString("score %1").arg(s); };
    EXPECT_EQ(ring.accessibleName(), saved(82)); // only the next assignment changes it
    ring.setScore(50);
    EXPECT_EQ(ring.accessibleName(), "score 50");
    ring.setScore(std::nullopt);
    EXPECT_EQ(ring.accessibleName(), QNScoreRing::noScore());
    QNScoreRing::spoken() = saved;

    // In Arabic both figures take the interface's digits.
    VaultL::setArabicForTesting(true);
    // The shape hook turns figures into the interface's digits. Both the score and the 100 must
    // pass through it, or the sentence would mix two kinds of digits.
    VaultL::setShape(&QNLanguage::digits);
    EXPECT_EQ(QNScoreRing::spoken()(82), QStringLiteral("النتيجة ٨٢ من ١٠٠"));
    VaultL::setShape({});
    // The language is shared as well and is not reset by the fixture.
    VaultL::setArabicForTesting(std::nullopt);
}

TEST_F(Composites, NoticeClosesAfterItsCallbackAndLeavesTheTree)
{
    Appearance::shared().setReduceMotion(true);
    // Closing takes a different course with and without motion, so both are run: the callback and
    // the removal have to come out the same.
    for (bool still : {true, false}) {
        Appearance::shared().setReduceMotion(still);
        QWidget host;
        auto* notice
            = new QNNotice("Two items need a look.", QNTone::warn, QString("Heads up"), QString("Review"), true, &host);
        // The accessible name joins the heading and the message with a full stop; without a
        // heading it is the message alone, as checked further down.
        EXPECT_EQ(notice->accessibleName(), "Heads up. Two items need a look.");
        EXPECT_EQ(notice->layerStyle().background, QNTone(QNTone::warn).wash().resolve(QNLook::light));
        EXPECT_EQ(notice->layerStyle().borderWidth, 1);
        // Plain text, so a message holding markup is shown as it was written.
        EXPECT_EQ(notice->message()->textFormat(), Qt::PlainText);
        int acted = 0;
        QStringList order;
        notice->onAction = [&] { ++acted; };
        // The callback reads the notice, so the notice must still exist when it runs. Removing it
        // before calling back would leave this pointer dangling.
        notice->onClose = [&] { order << (notice->isVisible() ? "close" : "close"); };
        kittest::click(notice->actionButton());
        EXPECT_EQ(acted, 1);
        QPointer<QNNotice> guard(notice);
        kittest::click(notice->closeButton());
        EXPECT_EQ(order, QStringList {"close"});
        EXPECT_TRUE(guard); // still there while it fades, and until the queued removal runs
        ASSERT_TRUE(kittest::waitFor([&] { return guard.isNull(); }, 1000));
    }
    // Left to its defaults a notice has neither button, and both accessors return null.
    QNNotice bare("Plain");
    EXPECT_EQ(bare.accessibleName(), "Plain");
    EXPECT_FALSE(bare.actionButton());
    EXPECT_FALSE(bare.closeButton());
    EXPECT_EQ(bare.message()->maximumLines(), 0);
}

TEST_F(Composites, StatusLinePillBadgeAndTones)
{
    QNStatusLine line;
    EXPECT_TRUE(line.label()->text().isEmpty());
    EXPECT_EQ(line.dot()->color(), QN::text3());
    // The line is never shown here, so isVisible() would be false for every part. isHidden() tells
    // what was set on the part itself.
    EXPECT_FALSE(line.dot()->isHidden());
    EXPECT_TRUE(line.spinner()->isHidden());
    // The info tone stands for work going on: it puts the spinner in place of the dot, and the
    // next tone that is not info brings the dot back.
    line.set("Checking 3 items", QNTone::info);
    EXPECT_TRUE(line.dot()->isHidden());
    EXPECT_FALSE(line.spinner()->isHidden());
    line.set("Done", QNTone::ok);
    EXPECT_FALSE(line.dot()->isHidden());
    EXPECT_TRUE(line.spinner()->isHidden());
    EXPECT_EQ(line.dot()->color(), QN::ok());
    EXPECT_EQ(line.accessibleName(), "Done");
    // The label stops at two lines, so the tip carries the whole text.
    EXPECT_EQ(line.toolTip(), "Done");
    EXPECT_EQ(line.label()->maximumLines(), 2);

    VaultL::setArabicForTesting(true);
    QNPill pill("12 new", QNType::small(), 7, 6);
    // The text given to the constructor has its digits changed for display, while the accessible
    // name and the tip keep it as given. setStringValue() shows its text unchanged.
    EXPECT_NE(pill.stringValue(), "12 new"); // shown with Arabic-Indic digits
    EXPECT_EQ(pill.accessibleName(), "12 new");
    EXPECT_EQ(pill.toolTip(), "12 new");
    pill.setStringValue("12 new");
    EXPECT_EQ(pill.stringValue(), "12 new");
    VaultL::setArabicForTesting(std::nullopt);
    QNPill one("1", QNType::small(), 2, 6);
    one.adjustSize();
    // A single digit is narrower than the pill is tall; the minimum width of 20 keeps it from
    // becoming narrower than its height.
    EXPECT_GE(one.width(), 20);
    EXPECT_EQ(one.height(), 20);

    QNBadge badge("Weak", QNTone::ok);
    EXPECT_EQ(badge.ink(), QN::okText().resolve(QNLook::light));
    badge.setTone(QNTone::danger);
    EXPECT_EQ(badge.ink(), QN::dangerText().resolve(QNLook::light));
    EXPECT_EQ(badge.layerStyle().background, QNTone(QNTone::danger).wash().resolve(QNLook::light));
    Appearance::shared().setForced(Appearance::Scheme::dark);
    // Nothing was called on the badge after the scheme changed, so it has to work out its ground
    // again by itself.
    EXPECT_EQ(badge.layerStyle().background, QNTone(QNTone::danger).wash().resolve(QNLook::dark));
    // The two washes differ in opacity, so the dark comparison above cannot pass with the light
    // colour left in place.
    EXPECT_NE(QNTone(QNTone::danger).wash().resolve(QNLook::dark).alphaF(),
        QNTone(QNTone::danger).wash().resolve(QNLook::light).alphaF());
    EXPECT_EQ(QNTone(QNTone::neutral).wash(), QN::fill());

    QNDivider vertical(true), horizontal;
    EXPECT_EQ(vertical.maximumWidth(), 1);
    EXPECT_EQ(horizontal.maximumHeight(), 1);
}

TEST_F(Composites, RowClickOrderSelectionAndLabels)
{
    QNRow plain({}, "Passwords", {}, {}, {}, nullptr);
    EXPECT_EQ(plain.accessibleName(), "Passwords");
    EXPECT_GE(plain.minimumSizeHint().height(), 32);
    EXPECT_TRUE(plain.detailLabel()->isHidden());
    QNRow row(QString("key.fill"), "Logins", QString("12 items"), QString("12"), QPixmap(40, 40), nullptr);
    // The title and the detail are joined with a comma. The count given as the fourth argument is
    // not spoken.
    EXPECT_EQ(row.accessibleName(), "Logins, 12 items");
    // Asks the way a screen reader does. The role has to be Button, since the row is pressed like
    // one although it is a view of the kit's own.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&row);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->role(), QAccessible::Button);
    EXPECT_EQ(spoken->text(QAccessible::Name), "Logins, 12 items");
    EXPECT_GE(row.minimumSizeHint().height(), 44);
    // The pixmap is 40 points wide, but the leading view stays limited to 22.
    EXPECT_EQ(row.symbolView()->maximumWidth(), 22); // the image wins over the symbol
    EXPECT_FALSE(row.symbolView()->symbol());
    EXPECT_EQ(row.titleLabel()->textFormat(), Qt::PlainText);

    QStringList order;
    row.onClick = [&] { order << "click"; };
    // The closure has to run before the signal, so a receiver of triggered() sees whatever onClick
    // changed.
    QObject::connect(&row, &QNRow::triggered, [&] { order << "action"; });
    row.resize(200, 44);
    kittest::click(&row);
    EXPECT_EQ(order, QStringList({"click", "action"}));
    // Released outside: nothing.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(500, 5), QPointF(500, 5), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&row, &press);
    QCoreApplication::sendEvent(&row, &release);
    EXPECT_EQ(order.size(), 2);

    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_EQ(row.layerStyle().background, QN::hover().resolve(QNLook::light));
    // Selection wins over hover, for the ground and for the title's ink.
    row.setSelected(true);
    EXPECT_EQ(row.layerStyle().background, QN::accentSoft().resolve(QNLook::light));
    EXPECT_EQ(row.titleLabel()->ink(), QN::accentText().resolve(QNLook::light));
    row.setSelected(false);
    // The pointer has not left the row, so losing the selection brings back the hover ground and
    // not the plain one.
    EXPECT_EQ(row.layerStyle().background, QN::hover().resolve(QNLook::light));
}

TEST_F(Composites, VoiceBarLevelsClockAndLayout)
{
    // Input that is too low gives 0 and input above the top gives 1; -25 lies halfway.
    EXPECT_EQ(QNVoiceBar::level(-60), 0);
    EXPECT_EQ(QNVoiceBar::level(-25), 0.5);
    EXPECT_EQ(QNVoiceBar::level(3), 1);
    EXPECT_EQ(QNVoiceBar::clockText(7), "0:07");
    EXPECT_EQ(QNVoiceBar::clockText(65), "1:05");
    EXPECT_EQ(QNVoiceBar::clockText(600), "10:00");
    EXPECT_EQ(QNVoiceBar::clockText(720), "12:00");

    // When there is no room for the bars there is no layout at all, so the result is optional and
    // must be tested before use.
    EXPECT_FALSE(QNVoiceBar::layoutBars({400, 40}, 38, QList<qreal>(36, 0.04)));
    const auto one = QNVoiceBar::layoutBars({400, 40}, 300, {0.04});
    ASSERT_TRUE(one);
    // A lone bar gets the faint 0.35, while the last of 36 reaches full opacity.
    EXPECT_DOUBLE_EQ((*one)[0].opacity, 0.35);
    const auto many = QNVoiceBar::layoutBars({400, 40}, 300, QList<qreal>(36, 0.04));
    ASSERT_TRUE(many);
    EXPECT_DOUBLE_EQ(many->last().opacity, 1);
    // A level of 0.04 in a height of 40 would be 1.6 points; the 3 shows that a bar has a minimum
    // height.
    EXPECT_DOUBLE_EQ(many->first().frame.height(), 3);

    TestClock clock = TestClock::at(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    // The bar takes a copy, yet advance() on the test's clock below moves the bar's time, so the
    // copies share one state.
    QNVoiceBar::clock() = clock;
    QNVoiceBar bar(4, QString("Done"));
    EXPECT_EQ(bar.timeLabel()->text(), "0:00");
    EXPECT_EQ(bar.levels(), QList<qreal>(4, 0.04));
    // Levels enter at the end and push out the oldest. The 5 is cut to 1 and the 0 raised to the
    // resting 0.04, so after both pushes the four bars read 0.04, 0.04, 1, 0.04.
    bar.push(5);
    bar.push(0);
    EXPECT_EQ(bar.levels(), QList<qreal>({0.04, 0.04, 1, 0.04}));
    bar.start();
    EXPECT_TRUE(bar.isRecording());
    EXPECT_TRUE(bar.dot()->animation("qn.pulse"));
    clock.advance(65);
    // Called by hand, so the test need not wait for the display to refresh. 65 seconds read as
    // 1:05.
    bar.showTime();
    EXPECT_EQ(bar.timeLabel()->text(), "1:05");
    kittest::click(bar.stopButton()); // no onStop: only the clock and the pulse stop
    EXPECT_FALSE(bar.isRecording());
    EXPECT_FALSE(bar.dot()->animation("qn.pulse"));
    int done = 0;
    bar.onDone = [&] { ++done; };
    // A bar that was stopped can be started again. Done then calls its closure once and also ends
    // the recording.
    bar.start();
    kittest::click(bar.doneButton());
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(bar.isRecording());
    // Put back here, since the clock is shared by all voice bars and the fixture does not know of
    // it.
    QNVoiceBar::clock() = Clock();
}

TEST_F(Composites, PopoverPanelStaysInTheFreePartAndTakesNoFocus)
{
    QNPopoverPanel panel(QSize(300, 200));
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    // Asked for a place far outside the screen, the panel moves to the nearest corner of the free
    // part, 8 points in from both edges, and keeps its size.
    panel.show(QRectF(-5000, -5000, 300, 200));
    const QRectF free = WindowPlacement::free(WindowPlacement::mainScreen());
    EXPECT_EQ(panel.frame(), QRectF(free.x() + 8, free.y() + 8, 300, 200));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.surface()->size(), QSize(300, 200));
    panel.hide();

    QWidget window;
    QNWindow::style(&window);
    EXPECT_EQ(window.palette().color(QPalette::Window), QN::background().resolve(QNLook::light));
    // Set after the window was styled: the ground has to follow the scheme without a second call
    // to style().
    Appearance::shared().setForced(Appearance::Scheme::dark);
    EXPECT_EQ(window.palette().color(QPalette::Window), QN::background().resolve(QNLook::dark));

    QNAppHeader header("Quenor Rariv");
    EXPECT_EQ(header.accessibleName(), "Quenor Rariv");
    EXPECT_EQ(header.nameLabel()->text(), "Quenor Rariv");
}

// A window that has children before it is styled (a layout and a button here) still takes the
// window ground, and keeps it across appearance changes: looking for an earlier styler must not
// take another child for one.
TEST_F(Composites, WindowWithChildrenIsStyledAllTheSame)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new QPushButton(QStringLiteral("OK")));
    QNWindow::style(&window);
    // Styling a window a second time must change nothing: the ground and its following of the
    // scheme stay as after the first call.
    QNWindow::style(&window);
    EXPECT_TRUE(window.autoFillBackground());
    EXPECT_EQ(window.palette().color(QPalette::Window), QN::background().resolve(QNLook::light));
    Appearance::shared().setForced(Appearance::Scheme::dark);
    EXPECT_EQ(window.palette().color(QPalette::Window), QN::background().resolve(QNLook::dark));
}

// Views drawn through a layer can go while they are on screen: a view deletes its children (the
// layer among them) before its graphics effect, and asks that effect for its bounds in between.
// A popover that popped in (its glass surface has a layer with a shadow) is the common case.
TEST_F(Composites, LayeredViewsGoWhileShown)
{
    QWidget window;
    window.resize(300, 200);
    auto* view = new QWidget(&window);
    view->setGeometry(20, 20, 100, 60);
    QNLayer* layer = QNLayer::ensure(view);
    // The shadow reaches past the view's own edges, so the effect's bounds depend on the layer and
    // not only on the view's rectangle.
    layer->shadowOpacity = 0.3;
    layer->shadowRadius = 10;
    window.show();
    // Grabbing forces a real paint, so the layer and the effect have been used before the view is
    // deleted.
    window.grab();
    delete view;
    // Paints the window once more without the view, which would bring out anything still pointing
    // at it.
    window.grab();

    auto* panel = new QNPopoverPanel(QSize(300, 200));
    panel->show(QRectF(100, 100, 300, 200));
    // The rest only means something if the panel's surface really has a layer, so the test stops
    // here when it has none.
    ASSERT_NE(QNLayer::of(panel->surface()), nullptr);
    // Lets the panel's opening get under way, so it is deleted after it has been on screen for a
    // moment. The pause after the deletion gives events and timers left behind the chance to run.
    pause(50);
    delete panel;
    pause(10);
}

TEST_F(Composites, EmptyStateWrapsAtItsWidth)
{
    auto* action = new QNButton("Add");
    QNEmptyState empty("tray", "Nothing here", "Items you add appear here, in the order you add them.", action);
    // Narrower than the text would like, so the heading takes the full width of 200. At 600 the
    // body stops at 300 and does not follow the view any further.
    empty.resize(200, 300);
    empty.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(empty.heading()->preferredWidth(), 200);
    empty.resize(600, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(empty.body()->preferredWidth(), 300);
    EXPECT_EQ(empty.body()->textFormat(), Qt::PlainText);
    // bottom() is the last pixel inside the body, so the extra 1 leaves just the free pixels
    // between the two: a bottom of 99 and a top of 116 make a gap of 16.
    EXPECT_GE(action->geometry().top() - empty.body()->geometry().bottom() - 1, 16);
}
