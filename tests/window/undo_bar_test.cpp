// The undo bar against a clock the test moves: 8 seconds on screen, a later offer replaces an
// earlier one, a press runs the pending undo once.
#include "MainFixture.h"

#include "window/UndoBar.h"

#include <QLabel>

namespace {

// Timers the test fires by hand: each remembers when it is due.
struct HandTimers {
    double now = 0;
    QList<std::pair<double, std::function<void()>>> due;
    UndoBar::Later later()
    {
        return [this](double seconds, std::function<void()> fire) { due.append({now + seconds, std::move(fire)}); };
    }
    void advance(double seconds)
    {
        now += seconds;
        for (int i = 0; i < due.size();)
            if (due[i].first <= now) {
                auto fire = std::move(due[i].second);
                due.removeAt(i);
                fire();
            } else {
                ++i;
            }
    }
};

} // namespace

TEST(UndoBar, ShowsEightSecondsAfterTheLastOfferAndRunsOnlyThatUndo)
{
    HandTimers clock;
    QWidget host;
    UndoBar bar(&host, clock.later());
    host.show();
    QStringList ran;
    bar.show(QStringLiteral("First"), [&] { ran << QStringLiteral("first"); });
    EXPECT_TRUE(bar.isVisible());
    clock.advance(5);
    bar.show(QStringLiteral("Second"), [&] { ran << QStringLiteral("second"); });
    clock.advance(4); // 9 s after the first offer, 4 after the second
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.message()->text(), QStringLiteral("Second"));
    clock.advance(4);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_TRUE(ran.isEmpty()) << "hiding never runs the undo";

    // The demo's press still reaches the stored undo once.
    bar.demoPress();
    bar.demoPress();
    EXPECT_EQ(ran, QStringList {QStringLiteral("second")});
}

TEST(UndoBar, PressHidesAtOnceAndRunsOnce)
{
    HandTimers clock;
    QWidget host;
    UndoBar bar(&host, clock.later());
    host.show();
    int runs = 0;
    bar.show(QStringLiteral("Moved to the Trash"), [&] { ++runs; });
    bar.undoPressed();
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(bar.hasPending());
    bar.undoPressed();
    EXPECT_EQ(runs, 1);
}
