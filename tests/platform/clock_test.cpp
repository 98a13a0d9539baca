// The one clock: the system's readings agree with each other in every unit, and a test clock
// moves everything it was handed to.
#include "platform/Clock.h"

#include <gtest/gtest.h>

TEST(Clock, SystemUnitsAgree)
{
    const Clock clock;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 ms = clock.msSince1970();
    const double since1970 = clock.since1970();
    const double since2001 = clock.since2001();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_GE(ms, before);
    EXPECT_LE(ms, after);
    EXPECT_NEAR(since1970, double(ms) / 1000, 1);
    EXPECT_NEAR(since2001 + Clock::unixOffset, since1970, 1);
    EXPECT_EQ(clock.utc().timeSpec(), Qt::UTC);
    EXPECT_EQ(clock.local().timeSpec(), Qt::LocalTime);

    const double steady = clock.steadySeconds();
    EXPECT_GE(Clock().steadySeconds(), steady); // every default clock reads the one steady source
}

TEST(Clock, TestClockMovesEveryCopy)
{
    TestClock hand(1000, 5);
    const Clock given = hand;
    EXPECT_EQ(given.since2001(), 1000);
    EXPECT_EQ(given.steadySeconds(), 5);
    EXPECT_EQ(given.steadyMs(), 5000);

    hand.advance(0.25);
    EXPECT_EQ(given.since2001(), 1000.25);
    EXPECT_EQ(given.steadySeconds(), 5.25);

    hand.setSteady(0); // steady time is set apart from the wall
    EXPECT_EQ(given.since2001(), 1000.25);
    EXPECT_EQ(given.steadySeconds(), 0);

    hand.setMs(1'700'000'000'123);
    EXPECT_EQ(given.msSince1970(), 1'700'000'000'123);
    EXPECT_EQ(given.utc(), QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC));

    hand.setSince1970(1'700'000'000);
    EXPECT_EQ(given.since1970(), 1'700'000'000);
    EXPECT_EQ(given.since2001(), 1'700'000'000 - Clock::unixOffset);

    const QDateTime morning(QDate(2026, 12, 16), QTime(9, 30));
    hand.setDateTime(morning);
    EXPECT_EQ(given.local(), morning);
    EXPECT_EQ(given.local().time(), QTime(9, 30));
    EXPECT_EQ(TestClock::at(morning).local(), morning);
}
