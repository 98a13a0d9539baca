// The security gauge's entrance and hover: the arcs drawn in one after another while the number
// counts up, once per gauge; the arc under the pointer widening and narrowing again.
#include "dashboard/SecurityGauge.h"
#include "design/messages/QNAnnounce.h"
#include "platform/Appearance.h"
#include "platform/WaitFor.h"
#include "text/QNLanguage.h"
#include "text/VaultL.h"

#include <QMouseEvent>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

QList<SecurityGauge::Part> threeParts()
{
    return {{QStringLiteral("Strong"), 6, QN::ok()}, {QStringLiteral("Reused"), 3, QN::warn()},
        {QStringLiteral("In a leak"), 1, QN::danger()}};
}

void moveTo(SecurityGauge& gauge, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, gauge.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&gauge, &move);
}

} // namespace

TEST(SecurityGaugeMotion, EachArcIsHiddenUntilItsTurnThenDrawsInOverItsTime)
{
    const struct {
        int arc;
        double at;
        double drawn;
    } cases[] = {{0, 0, 0}, {0, 0.7, 1}, {0, 2, 1}, {1, 0.21, 0}, {1, 0.22 + 0.7, 1}, {2, 0.44, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(SecurityGauge::drawnAt(c.arc, c.at), c.drawn, 1e-9) << c.arc << " at " << c.at;
    // The curve starts fast and settles: past halfway a third of the way in, never past the end.
    EXPECT_GT(SecurityGauge::drawnAt(0, 0.7 / 3), 0.5);
    EXPECT_LT(SecurityGauge::drawnAt(1, 0.3), SecurityGauge::drawnAt(0, 0.3));
}

TEST(SecurityGaugeMotion, PlayCountsUpInPlainDigitsOnceAndStillMotionShowsTheScore)
{
    VaultL::setArabicForTesting(true);
    VaultL::setShape(&QNLanguage::digits);
    const auto restore = qScopeGuard([] {
        VaultL::setShape({});
        VaultL::setArabicForTesting(std::nullopt);
        Appearance::shared().setReduceMotion(false);
    });
    Appearance::shared().setReduceMotion(false);
    SecurityGauge gauge(threeParts(), 82);
    gauge.resize(320, 190);
    gauge.show();
    EXPECT_EQ(gauge.shownNumber(), VaultL::n(82)) << "before the entrance";
    EXPECT_EQ(QNAccessibility::role(&gauge), QAccessible::Graphic);
    gauge.play();
    EXPECT_EQ(gauge.shownNumber(), QStringLiteral("0"));
    EXPECT_EQ(gauge.drawn(0), 0);
    EXPECT_TRUE(test::waitFor([&] { return gauge.drawn(2) == 1 && gauge.shownNumber() == QStringLiteral("82"); }, 5000))
        << gauge.shownNumber().toStdString();
    gauge.play(); // a second time does nothing
    EXPECT_EQ(gauge.shownNumber(), QStringLiteral("82"));
    EXPECT_EQ(gauge.drawn(0), 1);

    Appearance::shared().setReduceMotion(true);
    SecurityGauge still(threeParts(), 82);
    still.play();
    EXPECT_TRUE(still.played());
    EXPECT_EQ(still.shownNumber(), VaultL::n(82));
    EXPECT_EQ(still.drawn(1), 1);
}

TEST(SecurityGaugeMotion, TheArcUnderThePointerWidensAndNarrowsAgain)
{
    Appearance::shared().setReduceMotion(false);
    SecurityGauge gauge(threeParts(), 70);
    gauge.resize(320, 190);
    gauge.show();
    // The top of the ring (centre 150 down, radius 150 - 11 - 4): half way round, inside the
    // first part, which runs to six tenths.
    const QPointF top(160, 150 - 135);
    moveTo(gauge, top);
    ASSERT_EQ(gauge.hovered(), 0);
    EXPECT_LT(gauge.widened(0), 6) << "it widens over time, not at once";
    EXPECT_TRUE(test::waitFor([&] { return gauge.widened(0) == 6; }, 3000));
    moveTo(gauge, QPointF(5, 5)); // off the ring
    EXPECT_EQ(gauge.hovered(), std::nullopt);
    EXPECT_TRUE(test::waitFor([&] { return gauge.widened(0) == 0; }, 3000));
}
