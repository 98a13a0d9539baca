/*
 * Checks which strings may be shown as digit tiles, and that a built row has one direct child
 * widget per character left once white space is dropped.
 */
#include "design/display/DigitTiles.h"

#include <gtest/gtest.h>

TEST(DigitTiles, WhatSuitsTiles)
{
    struct Case {
        const char* text;
        bool suits;
    };
    // Both ends of the length range are here: "12" fails and "*#1" passes, twelve digits pass and
    // thirteen fail.
    for (const Case c : {Case {"12 34", true}, Case {"12", false}, Case {"1234567890123", false},
             Case {"123456789012", true}, Case {"*#1", true}, Case {"12a", false}, Case {"٣٤٥٦", true},
             Case {" 1 2 3 ", true}, Case {"", false}})
        EXPECT_EQ(DigitTiles::suits(QString::fromUtf8(c.text)), c.suits) << c.text;

    // One tile for each character that is not white space.
    const DigitTiles tiles(QStringLiteral("12 3\t4"), 15);
    EXPECT_EQ(tiles.shown(), QStringLiteral("1234"));
    EXPECT_EQ(tiles.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 4);
}
