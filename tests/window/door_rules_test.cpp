#include "window/DoorRules.h"

#include <gtest/gtest.h>

// The door's columns: the fan shows from 752 points on and the column does not move when it goes;
// wide windows keep the card at 380 and the gap at 96, centred.
TEST(DoorFrame, PlacesTheColumnsAndHidesTheFanWhenNarrow)
{
    const auto column = [](qreal) { return qreal(400); };
    const DoorRules::Frame at752 = DoorRules::place({752, 700}, column, 340);
    const DoorRules::Frame at751 = DoorRules::place({751, 700}, column, 340);
    EXPECT_TRUE(at752.fanShown);
    EXPECT_FALSE(at751.fanShown);
    EXPECT_EQ(at752.column.left(), 40);
    EXPECT_EQ(at751.column.left(), 40);
    EXPECT_EQ(at752.cardWidth, 280);
    EXPECT_EQ(at752.gap, 24);

    const DoorRules::Frame wide = DoorRules::place({1240, 780}, column, 340);
    EXPECT_EQ(wide.cardWidth, 380);
    EXPECT_EQ(wide.gap, 96);
    EXPECT_EQ(wide.fan.left() - wide.column.right(), 96);
    EXPECT_DOUBLE_EQ(wide.column.left(), 1240 - wide.fan.right());
    // Centred 23 points below the middle, the fan level with the column.
    EXPECT_DOUBLE_EQ(wide.column.center().y(), 780 / 2.0 + 23);
    EXPECT_DOUBLE_EQ(wide.fan.center().y(), wide.column.center().y());

    // Short of room the gap gives way before the card.
    const DoorRules::Frame mid = DoorRules::place({900, 780}, column, 340);
    EXPECT_EQ(mid.cardWidth, 380);
    EXPECT_EQ(mid.gap, 900 - 80 - 380 - 368);
    // A tall column never slides under the toolbar.
    const DoorRules::Frame low = DoorRules::place(
        {1240, 500}, [](qreal) { return qreal(600); }, 340);
    EXPECT_EQ(low.column.top(), 46 + 24);
}

TEST(DoorRules, FirstCardAndStrength)
{
    using DoorRules::Step;
    EXPECT_EQ(DoorRules::firstStep(true, true), Step::unlock);
    EXPECT_EQ(DoorRules::firstStep(false, true), Step::make);
    EXPECT_EQ(DoorRules::firstStep(false, false), Step::signIn);

    EXPECT_EQ(DoorRules::strength(QString()), 0);
    EXPECT_EQ(DoorRules::strength(QStringLiteral("short")), 1);
    EXPECT_EQ(DoorRules::strength(QStringLiteral("123456789012345")), 1);
    EXPECT_EQ(DoorRules::strength(QStringLiteral("abababababababab")), 1);
    EXPECT_EQ(DoorRules::strength(QStringLiteral("plainlowercase")), 1); // one kind: 2 − 1
    EXPECT_EQ(DoorRules::strength(QStringLiteral("Mixed case 12")), 2);
    EXPECT_EQ(DoorRules::strength(QStringLiteral("Mixed case 12 more")), 3);
    EXPECT_EQ(DoorRules::strength(QStringLiteral("Mixed case 12 and more")), 4);
    // Characters as a person counts them: an accent written as two code points is one.
    EXPECT_EQ(DoorRules::visibleLength(QStringLiteral("e\u0301e\u0301")), 2);
}

TEST(DoorRules, AMakerSignInRebuildsOnlyAnUntouchedSignInOrMakeCard)
{
    using DoorRules::Step;
    const QString ann = QStringLiteral("ann@example.org");
    const QString bob = QStringLiteral("bob@example.org");
    const struct {
        Step step;
        QString typed, maker, shown;
        bool rebuilds;
    } cases[] = {
        {Step::signIn, {}, ann, {}, true},
        {Step::make, ann, ann, {}, true},
        {Step::make, bob, ann, {}, false}, // typed by the person: left alone
        {Step::make, bob, ann, bob, true}, // the card's own prefill of the account before
        {Step::signIn, ann, {}, ann, true}, // signed out: the stale chip goes
        {Step::signIn, {}, {}, {}, true},
        {Step::code, {}, ann, {}, false},
        {Step::kit, {}, ann, {}, false},
        {Step::unlock, {}, ann, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DoorRules::rebuildsForMakerChange(c.step, c.typed, c.maker, c.shown), c.rebuilds)
            << rawValue(c.step).toStdString() << " " << c.typed.toStdString() << " " << c.maker.toStdString();
}
