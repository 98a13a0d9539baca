/*
 * Checks that the idle clock gives no value away from X11 and a plausible number of seconds on it;
 * each test skips where the other runs.
 */
#include "platform_gui/locking/X11IdleClock.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

TEST(IdleClock, UnknownOffX11)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "runs on a platform without X11 (the offscreen test run)";
    EXPECT_EQ(X11IdleClock().secondsSinceLastInput(), std::nullopt);
}

TEST(X11, IdleTimeIsReadFromTheDisplay)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X11 display: run through tests/app/under-x11.sh (ctest -R platform_x11)";
    const std::optional<double> idle = X11IdleClock().secondsSinceLastInput();
    // Ends the test when there is no value, since the lines below dereference it.
    ASSERT_TRUE(idle.has_value());
    EXPECT_GE(*idle, 0.0);
    EXPECT_LT(*idle, 24 * 3600.0);
}
