#include "platform/TimerWait.h"

#include "WaitFor.h"
#include <QCoroTask>
#include <QTimer>
#include <gtest/gtest.h>

// A coroutine woken by a callback that starts its timer, as the panels and the gate's queue do:
// each wait takes exactly one timeout, and the coroutine goes on from the event loop, not inside
// the call that woke it.
TEST(TimerWait, EachWaitTakesOneTimeoutAndResumesFromTheEventLoop)
{
    QTimer timer;
    timer.setSingleShot(true);
    int passed = 0;
    auto waiter = [&]() -> QCoro::Task<> {
        co_await nextTimeout(&timer);
        ++passed;
        co_await nextTimeout(&timer);
        ++passed;
    };
    auto task = waiter();
    EXPECT_EQ(passed, 0);

    timer.start(0);
    EXPECT_EQ(passed, 0) << "resumed inside the wake-up";
    ASSERT_TRUE(test::waitFor([&] { return passed == 1; }));
    // The first wait let go of the timer: a timeout now belongs to the second wait only.
    QCoreApplication::processEvents();
    EXPECT_EQ(passed, 1);

    timer.start(0);
    ASSERT_TRUE(test::waitFor([&] { return passed == 2; }));
    timer.start(0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(passed, 2) << "a finished coroutine was resumed again";
}
