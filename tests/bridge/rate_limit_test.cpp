// The sliding window of the rate limit.
#include "bridge/VaultRateLimit.h"

#include <gtest/gtest.h>

TEST(RateLimit, SixAMinutePerKey)
{
    VaultRateLimit limit(6, 60);
    const double t = 1000;
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(limit.take(QStringLiteral("a"), t));
    EXPECT_FALSE(limit.take(QStringLiteral("a"), t));
    EXPECT_TRUE(limit.take(QStringLiteral("b"), t));

    // Refused attempts do not push recovery back: exactly a window after the six, room for six more.
    for (double s = 1; s < 60; s += 1)
        EXPECT_FALSE(limit.take(QStringLiteral("a"), t + s));
    EXPECT_FALSE(limit.take(QStringLiteral("a"), t + 59.9));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(limit.take(QStringLiteral("a"), t + 60));
    EXPECT_FALSE(limit.take(QStringLiteral("a"), t + 60));

    // With the clock set back, times now in the future still count.
    EXPECT_FALSE(limit.take(QStringLiteral("a"), t - 500));
    EXPECT_FALSE(VaultRateLimit(0).take(QStringLiteral("x"), t));
}
