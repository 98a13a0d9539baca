/*
 * Builds sheets directly, presents them over real or missing windows, and checks their width,
 * texts, look, keyboard handling and lifetime. A sheet goes from construction through present,
 * which ties it to a window, to dismiss, which takes it off the static openSheets list and leaves
 * the object to be deleted later. QPointers watch for that deletion, and the tests flush posted
 * deletions themselves because no event loop runs on its own. The off-screen switch is shared by
 * the whole process, so one test turns it on through a guard.
 */
#include "app/views/Sheet.h"

#include "app/views/UI.h"
#include "core/VaultError.h"
#include "design/windows/OffScreen.h"
#include "design/tokens/QNColor.h"
#include "design/controls/QNButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// The destructor switches off-screen mode back off even when an ASSERT leaves the test early, so
// later tests can show their sheets again.
struct OffScreenOn {
    OffScreenOn() { OffScreen::setOn(true); }
    ~OffScreenOn() { OffScreen::setOn(false); }
};

// Finds the label by object name below the sheet's column. It gives null when there is none, and
// the callers use the result unchecked, so renaming the label would crash them.
QLabel* heading(Sheet& sheet)
{
    return sheet.column()->findChild<QLabel*>(QStringLiteral("sheetHeading"));
}

// Sends Escape straight to the target and returns once it is handled, so the result does not
// depend on which widget has the focus.
void press(QWidget* target, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, modifiers);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST(Sheet, WidthRuleAndHeading)
{
    struct Case {
        qreal asked;
        bool wide;
        qreal width;
    };
    // Widths are held between 560 and 720, and the wide flag lifts the upper bound: 500 becomes
    // 560, 640 stays, and 900 becomes 720 unless wide is set.
    for (const Case c : {Case {500, false, 560}, Case {640, false, 640}, Case {900, false, 720}, Case {900, true, 900}})
        EXPECT_EQ(Sheet::widthFor(c.asked, c.wide), c.width) << c.asked;

    Sheet narrow(500, QStringLiteral("Bring in your passwords"));
    EXPECT_EQ(narrow.sheetWidth(), 560);
    // A full stop is added to the heading. The question below keeps its own mark, and the wide
    // sheet's heading is left as given.
    EXPECT_EQ(heading(narrow)->text(), QStringLiteral("Bring in your passwords."));
    EXPECT_EQ(heading(narrow)->textFormat(), Qt::PlainText);
    EXPECT_EQ(narrow.column()->findChild<QLabel*>(QStringLiteral("sheetSubheading")), nullptr);

    Sheet asking(560, QStringLiteral("Back up your Mac's Trash?"), QStringLiteral("<b>sub</b>"));
    EXPECT_EQ(heading(asking)->text(), QStringLiteral("Back up your Mac's Trash?"));
    auto* sub = asking.column()->findChild<QLabel*>(QStringLiteral("sheetSubheading"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->textFormat(), Qt::PlainText);

    Sheet wide(900, QStringLiteral("Settings"), {}, true);
    EXPECT_EQ(heading(wide)->text(), QStringLiteral("Settings"));
    EXPECT_LE(wide.tallest(), 0.7 * 100000);

    asking.setHeading(QStringLiteral("Renamed"), QStringLiteral("New sub"));
    EXPECT_EQ(heading(asking)->text(), QStringLiteral("Renamed."));
    // The label found earlier is read again, so setHeading must change the existing subheading and
    // not replace it.
    EXPECT_EQ(sub->text(), QStringLiteral("New sub"));
}

// Off screen a sheet is never shown, yet it is owned and ended as on screen: it goes when it is
// dismissed or with the window it came over, whichever is first.
TEST(Sheet, OffScreenBuildsButDoesNotShow)
{
    OffScreenOn offScreen;
    QPointer<Sheet> first = new Sheet(560, QStringLiteral("First"));
    QPointer<Sheet> second = new Sheet(560, QStringLiteral("Second"));
    QPointer<Sheet> nowhere = new Sheet(560, QStringLiteral("Nowhere"));
    {
        // The inner scope destroys the window while second is still presented, which shows that
        // the window takes its sheet with it.
        QMainWindow window;
        first->present(&window);
        second->present(&window);
        nowhere->present(nullptr);
        EXPECT_EQ(OffScreen::lastSheet(), nowhere);
        EXPECT_FALSE(first->isVisible());
        EXPECT_FALSE(second->isVisible());
        EXPECT_EQ(first->parentWidget(), &window);
        // The parent is there for ownership only. The sheet stays a window of its own and is not
        // laid inside the parent.
        EXPECT_TRUE(first->isWindow());
        // Off screen, a sheet presented over no window is listed as well. On screen it is left
        // out, as the next test shows.
        EXPECT_EQ(Sheet::openSheets(), (QList<Sheet*> {first, second, nowhere}));

        first->dismiss();
        nowhere->dismiss();
        EXPECT_EQ(Sheet::openSheets(), QList<Sheet*> {second});
        // dismiss only schedules the deletion. Without this flush the pointers would still be set,
        // since Qt runs deferred deletes from an event loop and none is running here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(first.isNull());
        EXPECT_TRUE(nowhere.isNull());
        EXPECT_FALSE(second.isNull());
    }
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(Sheet::openSheets().isEmpty());
}

TEST(Sheet, PresentAndDismissKeepTheOpenList)
{
    QMainWindow window;
    window.resize(900, 700);
    window.show();
    QPointer<Sheet> first = new Sheet(560, QStringLiteral("First"));
    QPointer<Sheet> second = new Sheet(560, QStringLiteral("Second"));
    QPointer<Sheet> nowhere = new Sheet(560, QStringLiteral("Nowhere"));
    first->present(&window);
    second->present(&window);
    nowhere->present(nullptr);
    EXPECT_EQ(Sheet::openSheets(), (QList<Sheet*> {first, second}));
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    EXPECT_EQ(first->parentWidget(), &window);
    EXPECT_LE(first->height(), first->tallest());

    first->dismiss();
    EXPECT_EQ(Sheet::openSheets(), QList<Sheet*> {second});
    // Asked to show with no window to come over, the sheet still goes when dismissed; one never
    // asked stays its builder's.
    nowhere->dismiss();
    // This sheet lives on the stack. If dismiss scheduled its deletion although it was never
    // presented, the flush below would delete an object that was not made with new.
    Sheet kept(560, QStringLiteral("Kept"));
    kept.dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(nowhere.isNull());
    second->dismiss();
}

// The sheet is built with no window, under the application's look. Over a window drawn in the
// other look, the texts it sets afterwards must still be of its ground's look, not the window's.
TEST(Sheet, TakesTheLookOfTheDarkWindowItComesDownOver)
{
    QMainWindow window;
    QN::setLook(&window, QNLook::dark);
    window.resize(900, 700);
    window.show();
    QPointer<Sheet> sheet = new Sheet(560, QStringLiteral("Over dark"));
    // Guards the premise: if the application's look were dark already, the checks after present
    // would pass without the sheet having taken anything from the window.
    ASSERT_EQ(QN::effectiveLook(sheet), QNLook::light); // the test's application look
    sheet->present(&window);
    EXPECT_EQ(QN::effectiveLook(sheet->column()), QNLook::dark);
    EXPECT_EQ(sheet->palette().color(QPalette::Window), QN::raised().resolve(QNLook::dark));
    sheet->dismiss();
}

TEST(Sheet, EscapePressesCancelOrDismisses)
{
    QMainWindow window;
    window.show();
    QPointer<Sheet> sheet = new Sheet(560, QStringLiteral("Ask"));
    QNButton* cancel = sheet->cancelButton(QStringLiteral("Cancel"));
    QNButton* ok = UI::button(QStringLiteral("Save"), true);
    sheet->addButtons({cancel, ok});
    // The test names no escape button itself, so cancelButton must have registered the one it
    // made.
    EXPECT_EQ(sheet->escapeButton(), cancel);
    sheet->present(&window);
    int clicked = 0;
    QObject::connect(cancel, &QAbstractButton::clicked, [&] { ++clicked; });

    press(sheet, Qt::ShiftModifier); // not Escape
    EXPECT_EQ(clicked, 0);
    EXPECT_TRUE(Sheet::openSheets().contains(sheet.data()));

    press(sheet, Qt::NoModifier);
    QElapsedTimer waited;
    waited.start();
    // The click is allowed to arrive after the key event has returned, so events are run in slices
    // of up to 20 ms until it comes or two seconds pass.
    while (clicked == 0 && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(clicked, 1);
    // The test connected only a counter to the button, so closing the sheet is the button's own
    // doing.
    EXPECT_FALSE(Sheet::openSheets().contains(sheet.data()));

    // A disabled cancel button does not keep Escape from closing the sheet.
    QPointer<Sheet> other = new Sheet(560, QStringLiteral("Other"));
    QNButton* off = other->cancelButton(QStringLiteral("Cancel"));
    off->setEnabled(false);
    other->addButtons({off});
    other->present(&window);
    // The keypad modifier still counts as plain Escape. With no button to click, the sheet must be
    // off the list as soon as the event returns, so there is no waiting here.
    press(other, Qt::KeypadModifier);
    EXPECT_FALSE(Sheet::openSheets().contains(other.data()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Sheet, FailShowsTheVaultText)
{
    Sheet sheet(560, QStringLiteral("Ask"));
    sheet.addButtons({UI::button(QStringLiteral("OK"), true)});
    // isHidden is used because the sheet is never shown: isVisible would be false whether or not
    // fail had revealed the label.
    EXPECT_TRUE(sheet.message()->isHidden());
    sheet.fail(VaultError::server(409, QStringLiteral("<i>Already taken</i>")));
    EXPECT_FALSE(sheet.message()->isHidden());
    // The markup must come through as literal characters, since the text comes from a server's
    // answer.
    EXPECT_EQ(sheet.message()->text(), QStringLiteral("<i>Already taken</i>"));
    EXPECT_EQ(sheet.message()->textFormat(), Qt::PlainText);

    int painted = 0;
    sheet.paintOnLookChange([&] { ++painted; });
    // The painter runs once on being registered, so a caller need not also call it for the first
    // paint.
    EXPECT_EQ(painted, 1);
}
