#include "fill/desktop/ScreenSpace.h"

#include <gtest/gtest.h>

TEST(ScreenSpace, DevicePixelsToPointsFromTheBottomLeftAndBack)
{
    // Two device pixels to a point; a second screen right of the primary one, taller than it.
    const ScreenSpace space {{QRectF(0, 0, 1440, 900), QRectF(1440, 0, 1920, 1080)}, 2};
    EXPECT_EQ(space.height(), 900);
    EXPECT_EQ(space.toWindow(QRectF(2880, 200, 100, 50)), QRectF(1440, 775, 50, 25));
    EXPECT_EQ(space.toDevice(QPointF(1465, 787.5)), QPoint(2930, 225));
    EXPECT_TRUE(space.onScreen(QPointF(1465, 787.5)));
    // Below the primary screen's bottom edge but on the taller second screen.
    EXPECT_TRUE(space.onScreen(QPointF(2000, -100)));
    EXPECT_FALSE(space.onScreen(QPointF(100, -100)));
    EXPECT_TRUE(space.meetsScreen(QRectF(-10, -10, 20, 20)));
    EXPECT_FALSE(space.meetsScreen(QRectF(-30, -30, 20, 20)));
    EXPECT_EQ(ScreenSpace {}.toWindow(QRectF(0, 0, 10, 10)), std::nullopt);
}
