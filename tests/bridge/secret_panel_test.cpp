// The secret panel: its placement as a table in the app's y-up space, its buttons, closing, the
// edit confirmation's lines, and pictures of the panels and the alert.
#include "bridge/commands/inline/InlineBridge.h"
#include "support/Folders.h"
#include "bridge/commands/inline/SecretPanel.h"
#include "bridge/log/VaultActivity.h"

#include "app/session/SafeClipboard.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/messages/QNAlert.h"
#include "design/controls/QNButton.h"
#include "platform/Appearance.h"
#include "platform/WaitFor.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

using SecretPanelPlace::Screen;

// A main screen of 1000 × 800 with 24 points of panel at the top, and one to its right.
const QList<Screen> screens {{QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 776)},
    {QRectF(1000, 0, 800, 600), QRectF(1000, 0, 800, 600)}};

// The expected numbers follow from a width of 340, a gap of 6 to the control and a margin of 8 to
// the edges. Below a control at y 500: 500 - 6 - 120 = 374. With the control at y 60 that would be
// -66, off the screen, so the panel goes above it: 60 + 20 + 6 = 86. At the right edge: 1000 - 340
// - 8 = 652.
TEST(SecretPanelPlace, Table)
{
    struct Case {
        const char* what;
        qreal height;
        std::optional<QRectF> near;
        // Each screen is given as its whole area and then the part free for windows. The top limit
        // comes from the second: 776 - 120 - 8 = 648, not 672.
        QList<Screen> screens;
        // The corner with the smallest x and y, which is the lower left one because y runs upwards
        // here.
        QPointF origin;
    } cases[] = {
        {"centred without a rectangle", 120, std::nullopt, screens, {330, 388}},
        {"just below the control", 120, QRectF(100, 500, 80, 20), screens, {100, 374}},
        {"above it near the bottom", 120, QRectF(100, 60, 80, 20), screens, {100, 86}},
        {"pulled in at the right", 120, QRectF(950, 500, 40, 20), screens, {652, 374}},
        {"on the second screen", 120, QRectF(1500, 300, 40, 20), screens, {1452, 174}},
        {"off every screen: the main one", 120, QRectF(5000, 5000, 10, 10), screens, {652, 648}},
        {"kept under the top", 120, QRectF(100, 900, 10, 10), screens, {100, 648}},
        {"no screen at all", 96, std::nullopt, {}, {-348, -104}},
    };
    for (const Case& c : cases) {
        const QRectF frame = SecretPanelPlace::frame(c.height, c.near, c.screens);
        // topLeft() only means the smallest x and y to Qt; in this space that is the panel's
        // bottom edge.
        EXPECT_EQ(frame.topLeft(), c.origin) << c.what;
        EXPECT_EQ(frame.size(), QSizeF(SecretPanelPlace::width, c.height)) << c.what;
    }
}

// The flip keeps x and the size and measures y from the other edge of the main screen: 800 - (0 +
// 50) = 750. Flipping twice must give back the rectangle it began with.
TEST(SecretPanelPlace, FlipsBetweenSpaces)
{
    const QRect main(0, 0, 1000, 800);
    EXPECT_EQ(SecretPanelPlace::toUp(QRectF(10, 0, 100, 50), main), QRectF(10, 750, 100, 50));
    EXPECT_EQ(SecretPanelPlace::toDown(SecretPanelPlace::toUp(QRectF(3, 4, 5, 6), main), main), QRectF(3, 4, 5, 6));
}

// The login has no fields, as a panel is handed its field separately and takes the entry beside
// it.
VaultEntry bareLogin(const QString& title)
{
    VaultEntry entry;
    entry.id = QUuid::createUuid();
    entry.space = QStringLiteral("vault");
    entry.record = VaultRecord(VaultRecord::Kind::login, title, QList<VaultRecord::Field> {});
    return entry;
}

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override { OffScreen::setOn(true); }
    void TearDown() override
    {
        // The open panels are shared by the whole process, so one left by a failed test would
        // spoil the next test's counts.
        SecretPanel::closeAll();
        OffScreen::setOn(false);
    }
};

TEST_F(PanelTest, MakeOneOnlyForPasswordAndSaveNeedsAValue)
{
    // The label is matched exactly: "password" in small letters gets no button for making one,
    // just as "PIN" doesn't.
    for (const char* label : {"Password", "password", "PIN"}) {
        // The outer optional tells whether the panel has called back at all, the inner one whether
        // it brought a value or was closed without saving.
        std::optional<std::optional<QString>> heard;
        SecretPanel* panel = SecretPanel::edit({QString::fromUtf8(label), QStringLiteral("x"), true},
            bareLogin(QStringLiteral("Bank")), std::nullopt, [&](std::optional<QString> v) { heard = v; });
        EXPECT_EQ(bool(panel->button(QStringLiteral("make"))), QByteArray(label) == "Password") << label;
        // The field already holds "x", but its box starts empty, so a bare press on Save must not
        // be taken as an answer.
        panel->savePressed();
        EXPECT_FALSE(heard) << "an empty box stays open";
        if (panel->button(QStringLiteral("make"))) {
            panel->makePressed();
            EXPECT_EQ(panel->box()->text().size(), 20);
        } else {
            panel->box()->setText(QStringLiteral("9999"));
        }
        // Read before saving, because Save closes the panel that owns the box.
        const QString typed = panel->box()->text();
        panel->savePressed();
        ASSERT_TRUE(heard);
        EXPECT_EQ(*heard, typed);
    }
    EXPECT_TRUE(SecretPanel::open().isEmpty());
}

TEST_F(PanelTest, HideOneCopyAnotherLockClosesTheRest)
{
    const VaultRecord::Field pin {QStringLiteral("PIN"), QStringLiteral("4321"), true};
    SecretPanel* first = SecretPanel::reveal(pin, bareLogin(QStringLiteral("A")), std::nullopt);
    SecretPanel* second = SecretPanel::reveal(pin, bareLogin(QStringLiteral("B")), std::nullopt);
    std::optional<std::optional<QString>> heard;
    SecretPanel::edit(pin, bareLogin(QStringLiteral("C")), std::nullopt, [&](std::optional<QString> v) { heard = v; });
    ASSERT_EQ(SecretPanel::open().size(), 3);
    EXPECT_TRUE(first->testAttribute(Qt::WA_ShowWithoutActivating)); // a reveal never takes the keyboard
    // The edit panel is there to be typed in, so unlike a reveal it may take the keyboard.
    EXPECT_FALSE(SecretPanel::open().last()->testAttribute(Qt::WA_ShowWithoutActivating));
    first->hidePressed();
    EXPECT_EQ(SecretPanel::open().size(), 2);

    // This scheduler drops whatever it is given, so no timed clearing can empty the clipboard
    // before the check; clearNow does it by hand afterwards.
    SafeClipboard::shared().setScheduler([](double, std::function<void()>) { });
    // Copying also closes the panel it was pressed in, which leaves just the edit open.
    second->copyPressed();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("4321"));
    EXPECT_EQ(SecretPanel::open().size(), 1);
    SafeClipboard::shared().clearNow();

    SecretPanel::closeAll();
    EXPECT_TRUE(SecretPanel::open().isEmpty());
    // Closing an edit from outside still calls back, once with no value, so whoever waits for the
    // answer isn't left hanging.
    ASSERT_TRUE(heard);
    EXPECT_FALSE(*heard);
}

TEST(EditConfirmation, LinesAsThePersonSeesThem)
{
    const QString eighty(80, QLatin1Char('a'));
    const QString eightyOne(81, QLatin1Char('b'));
    EXPECT_EQ(InlineBridge::shownValue(eighty), eighty);
    // 80 characters are shown whole; the 81st makes it 77 characters and an ellipsis, 78 in all.
    EXPECT_EQ(InlineBridge::shownValue(eightyOne), QString(77, QLatin1Char('b')) + QStringLiteral("…"));
    // A line break becomes a space, so that a value stays on the one line given to its change.
    EXPECT_EQ(InlineBridge::shownValue(QStringLiteral("two\nlines")), QStringLiteral("two lines"));
    EXPECT_EQ(InlineBridge::shownValue(QString()), QStringLiteral("(empty)"));
    // One line for each change, then a blank line and a closing remark. Only the start is
    // compared, so the rest of that remark isn't fixed by this test.
    const QString detail = InlineBridge::confirmDetail(
        {{QStringLiteral("Title"), QStringLiteral("Bank"), QStringLiteral("Bank 2")}, {QStringLiteral("Member"), QString(), QStringLiteral("Ada")}});
    EXPECT_TRUE(detail.startsWith(QStringLiteral("Title: Bank  →  Bank 2\nMember: (empty)  →  Ada\n\nThe old values")));
    // The language is set for the whole process, so it has to be given back at the end or later
    // tests would read Arabic.
    VaultL::setArabicForTesting(true);
    EXPECT_TRUE(InlineBridge::confirmDetail({{QStringLiteral("Notes"), QString(), QStringLiteral("x")}})
                    .contains(QStringLiteral("(فارغ)")));
    // The log keeps its English words and they are translated only when shown. A wording it
    // doesn't know, as in the last of these checks, comes back unchanged.
    EXPECT_EQ(VaultActivity::howShown(QStringLiteral("Allowed once")), QStringLiteral("مسموح مرة واحدة"));
    EXPECT_EQ(VaultActivity::howShown(QStringLiteral("Touch ID")), QStringLiteral("كلمة المرور"));
    EXPECT_EQ(VaultActivity::howShown(QStringLiteral("You said Save")), QStringLiteral("You said Save"));
    VaultL::setArabicForTesting(std::nullopt);
}

// Takes three pictures for each pairing of two languages and two colour schemes, twelve in all.
// The test only checks that they can be saved; judging them is left to the eye.
TEST(InlinePictures, PanelsAndConfirmation)
{
    const QString root = test::picturesRoot();
    QDir dir(root + QStringLiteral("/inline-shots"));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    VaultEntry bank = bareLogin(QStringLiteral("Bank of the North"));
    const VaultRecord::Field password {QStringLiteral("Password"), QStringLiteral("tq7-Rm2x-9Kp4-vw8Z"), true};
    for (bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        for (auto scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            Appearance::shared().setForced(scheme);
            // Keeps the rounds from overwriting each other, with names such as reveal-ar-dark.png.
            const QString tag = QStringLiteral("%1-%2").arg(arabic ? QStringLiteral("ar") : QStringLiteral("en"),
                scheme == Appearance::Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            auto save = [&](QWidget* widget, const QString& name) {
                widget->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
                // The condition is never true, so this is a plain pause of 700 ms during which
                // events, and with them the animation, go on running.
                test::waitFor([] { return false; }, 700); // the panel's glass pops in
                const QString file = dir.filePath(name + QLatin1Char('-') + tag + QStringLiteral(".png"));
                EXPECT_TRUE(widget->grab().toImage().save(file)) << file.toStdString();
            };
            SecretPanel* reveal = SecretPanel::reveal(password, bank, QRectF(200, 500, 120, 24));
            save(reveal, QStringLiteral("reveal"));
            // No callback is given, although closing an edit reports back, so the closeAll below
            // also goes through a panel that has nobody to tell.
            SecretPanel* edit = SecretPanel::edit(password, bank, std::nullopt, {});
            save(edit, QStringLiteral("edit"));
            SecretPanel::closeAll();
            // The alert belongs to the caller and isn't one of the panels closeAll knows, so the
            // pointer deletes it at the end of each round.
            std::unique_ptr<QNAlertDialog> alert(InlineBridge::makeConfirm(
                {{QStringLiteral("Username"), QStringLiteral("ada"), QStringLiteral("ada.lovelace")},
                    {QStringLiteral("Notes"), QString(), QStringLiteral("Branch on the corner")}},
                bank.record.title, QStringLiteral("Quenor Ostrim")));
            alert->show();
            save(alert.get(), QStringLiteral("confirm"));
        }
    }
    VaultL::setArabicForTesting(std::nullopt);
    // The forced scheme is shared like the language and has to be lifted too.
    Appearance::shared().setForced(std::nullopt);
}

} // namespace
