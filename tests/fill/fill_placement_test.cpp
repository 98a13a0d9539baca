#include "fill/rules/FillGuard.h"

#include <gtest/gtest.h>

using namespace FillGuard;

namespace {
const QRectF screen(0, 0, 1440, 900);
const QSizeF cardSize(340, 120);
} // namespace

TEST(FillPlacement, BelowThenAbove)
{
    EXPECT_EQ(placement(cardSize, {100, 500, 200, 24}, std::nullopt, {}, screen), QRectF(100, 374, 340, 120));
    // 20 points above the bottom: below would leave the allowed area, 8 points inside.
    EXPECT_EQ(placement(cardSize, {100, 20, 200, 24}, std::nullopt, {}, screen), QRectF(100, 50, 340, 120));
}

TEST(FillPlacement, SidewaysBelowBeforeAnythingAbove)
{
    const QRectF field(300, 500, 200, 24);
    const QList<QRectF> controls {
        {300, 470, 40, 24}, // under the field's left end: blocks below, +40 and −40
        {0, 530, 1440, 200}, // over the field
        {505, 500, 100, 24}, // right
        {0, 500, 295, 24}, // left
    };
    EXPECT_EQ(placement(cardSize, field, std::nullopt, controls, screen), QRectF(380, 374, 340, 120));
}

TEST(FillPlacement, WindowTitleBarAndWindowCandidates)
{
    const QRectF window(50, 100, 600, 500); // title bar 572 to 600
    const QRectF field(100, 540, 200, 24);
    const QList<QRectF> under {{0, 380, 650, 150}};
    // Above the field would cover the title bar; so would right of the field: right of the window.
    EXPECT_EQ(placement(cardSize, field, window, under, screen), QRectF(656, 492, 340, 120));
    // Without the window the card goes above the field.
    EXPECT_EQ(placement(cardSize, field, std::nullopt, under, screen), QRectF(100, 570, 340, 120));
}

TEST(FillPlacement, Obstacles)
{
    const QRectF field(100, 100, 200, 24);
    const QRectF around(90, 95, 300, 40); // holds the field's centre
    const QRectF half(500, 0, 500, 400); // half of the window
    const QRectF button(320, 100, 60, 24);
    EXPECT_EQ(obstacles({around, half, button}, field, QRectF(0, 0, 1000, 400)), (QList<QRectF> {button}));
    EXPECT_EQ(obstacles({around, half, button}, field, std::nullopt), (QList<QRectF> {half, button}));
}

TEST(FillPlacement, FallbackCorners)
{
    const QRectF free(0, 0, 400, 300);
    EXPECT_EQ(placement(cardSize, {10, 10, 380, 280}, std::nullopt, {}, free), std::nullopt);
    EXPECT_EQ(fallback(cardSize, {0, 0, 20, 20}, free), QRectF(48, 168, 340, 120));
    // Within 4 points of the top-right corner's card: the bottom-right corner.
    EXPECT_EQ(fallback(cardSize, {40, 146, 20, 20}, free), QRectF(48, 12, 340, 120));
    EXPECT_EQ(fallback(cardSize, {40, 140, 20, 20}, free), QRectF(48, 168, 340, 120));
}
