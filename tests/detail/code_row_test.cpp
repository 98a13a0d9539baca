// The live one-time-code row with a clock the test sets: halves, dial, colour, copy, and no tick
// once the row has left its window.
#include "DetailFixture.h"

#include "detail/OneTimeCodeRow.h"
#include "design/tokens/QNColor.h"

#include <QClipboard>

using namespace detailtest;

namespace {

// Checks the row against a clock moved by hand, where code, seconds and ring must match that
// moment, and in a real window, where ticking must end once the row is taken out or hidden. The
// setups differ only in digit count, so the row and the expected code work from the same secret.
VaultOTP setup(int digits)
{
    VaultOTP otp = *VaultOTP::parse(QStringLiteral("JBSWY3DPEHPK3PXP"));
    otp.digits = digits;
    return otp;
}

} // namespace

using CodeRow = English;

TEST_F(CodeRow, HalvesAndDialFollowTheClock)
{
    EXPECT_EQ(OneTimeCodeRow::halves(QStringLiteral("123456")), QStringLiteral("123 456"));
    EXPECT_EQ(OneTimeCodeRow::halves(QStringLiteral("1234567")), QStringLiteral("123 4567"));
    EXPECT_EQ(OneTimeCodeRow::halves(QStringLiteral("12345678")), QStringLiteral("1234 5678"));

    // 2001-01-01 falls on a 30-second boundary of Unix time, so 18 seconds past one leaves 12.
    TestClock clock {30 * 26000000.0 + 18};
    for (const int digits : {6, 7, 8}) {
        OneTimeCodeRow row(setup(digits), nullptr, clock);
        EXPECT_EQ(row.shownCode(), OneTimeCodeRow::halves(setup(digits).code(clock.since2001())));
        // The extra character is the blank that halves puts in, so 6 digits show as 7 characters.
        EXPECT_EQ(row.shownCode().size(), digits + 1);
    }
    OneTimeCodeRow row(setup(6), nullptr, clock);
    EXPECT_EQ(row.shownSeconds(), QStringLiteral("12"));
    // The ring follows the time left: 12 of 30 seconds is 12 / 30 = 0.4.
    EXPECT_DOUBLE_EQ(row.ringEnd(), 0.4);
    EXPECT_EQ(row.ringColour(), QN::accent().resolve(row.look()));
    clock.advance(7); // 5 left
    row.tick();
    EXPECT_EQ(row.lastLeft(), 5);
    EXPECT_EQ(row.ringColour(), QN::warn().resolve(row.look()));

    row.copyCode();
    EXPECT_EQ(QApplication::clipboard()->text(), setup(6).code(clock.since2001())) << "copied without the blank";
}

TEST_F(CodeRow, NoTickAfterItLeavesItsWindow)
{
    QWidget window;
    auto* row = new OneTimeCodeRow(setup(6), &window, {}, &window);
    window.show();
    ASSERT_TRUE(waitFor([row] { return row->ticks() >= 2; }, 5000));
    // Without a parent the row is no longer owned by the window, so the test deletes it below.
    row->setParent(nullptr);
    EXPECT_FALSE(row->isTicking());
    const int ticks = row->ticks();
    // The condition is never met, so this spends the whole 1.5 seconds in which a stray tick could
    // arrive.
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(row->ticks(), ticks);
    delete row;

    auto* hidden = new OneTimeCodeRow(setup(6), &window, {}, &window);
    hidden->show();
    hidden->hide();
    EXPECT_FALSE(hidden->isTicking());
}
