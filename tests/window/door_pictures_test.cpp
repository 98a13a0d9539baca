#include "DoorFixture.h"

#include "text/VaultL.h"
#include "support/Pictures.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMainWindow>

using namespace doortest;
using Step = WelcomeView::Step;

namespace {

// A picture of the window once the entrance has played out, checked for what a person would see.
void picture(QWidget* window, const QString& name)
{
    test::PictureOptions options;
    // The application's name in the window's title line is the test program's.
    options.check.latin << QStringLiteral("re:test_\\w+");
    test::picture(window, name, options);
}

} // namespace

// Every card in both languages; in Arabic the door reads from the right: the card's column stands
// right of the fan.
TEST_F(Door, CardsInBothLanguages)
{
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        const QString language = arabic ? QStringLiteral("ar") : QStringLiteral("en");
        const QString address = QStringLiteral("pictures-%1@example.org").arg(language);
        WelcomeView* door = open();
        QWidget* window = controller->window();
        window->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(1240, 780);
        window->show();
        waitFor([] { return false; }, 100);
        ASSERT_TRUE(door->fan()->isVisible());
        const QRect column = door->card()->parentWidget()->geometry();
        if (arabic)
            EXPECT_GT(column.left(), door->fan()->geometry().right());
        else
            EXPECT_LT(column.right(), door->fan()->geometry().left());
        picture(window, QStringLiteral("door-signin-") + language);
        // The fan names what this build does: the TPM that guards the PIN, fingerprint unlock
        // through the desktop; no password check of its own, no keyring holding a key.
        auto* footer = door->fan()->findChild<QLabel*>(QStringLiteral("fanFooter"));
        ASSERT_TRUE(footer);
        EXPECT_TRUE(footer->text().contains(QStringLiteral("TPM 2.0")));
        EXPECT_FALSE(footer->text().contains(arabic ? QStringLiteral("سلسلة المفاتيح") : QStringLiteral("Keyring")));
        QStringList titles;
        for (QWidget* card : door->fan()->findChildren<QWidget*>(QStringLiteral("featureCard")))
            titles << card->accessibleName();
        EXPECT_TRUE(titles.join(u'|').contains(arabic ? QStringLiteral("فتح القفل بالبصمة") : QStringLiteral("Fingerprint unlock")))
            << titles.join(u'|').toStdString();

        door->goMake();
        door->demoFill(address, password);
        picture(window, QStringLiteral("door-make-") + language);
        door->understood()->setChecked(false);
        door->demoPress();
        picture(window, QStringLiteral("door-make-refused-") + language);
        door->understood()->setChecked(true);
        door->demoPress();
        picture(window, QStringLiteral("door-make-busy-") + language);
        ASSERT_TRUE(waitFor([door] { return door->step() == Step::code; }));
        picture(window, QStringLiteral("door-code-") + language);
        door->demoFillCode(mailedCode(address));
        door->demoPress();
        ASSERT_TRUE(waitFor([door] { return door->step() == Step::kit; }));
        picture(window, QStringLiteral("door-kit-") + language);
        door->finishKit();
        ASSERT_TRUE(waitFor([this] { return controller->main() != nullptr; }));
        waitFor([] { return false; }, 300);
        picture(window, QStringLiteral("open-") + language);
        session->lock();
        WelcomeView* again = controller->welcome();
        ASSERT_TRUE(waitFor([again] { return again->isReady(); }));
        // The stored Secret Key is read asynchronously; the card settles on unlock once it arrives.
        waitFor([again] { return again->step() == Step::unlock; }, 10000);
        EXPECT_EQ(again->step(), Step::unlock);
        waitFor([] { return false; }, 300);
        picture(window, QStringLiteral("door-unlock-") + language);

        // Narrow windows drop the fan.
        window->resize(1040, 660);
        waitFor([] { return false; }, 50);
        EXPECT_TRUE(again->fan()->isVisible());
        again->resize(751, 660);
        EXPECT_FALSE(again->fan()->isVisible());

        controller.reset();
        session.reset();
        AppConfig::defaults().clear();
        useKeys(std::make_shared<MemorySecretStore>());
    }
    VaultL::setArabicForTesting(false);
}

// Errors in an Arabic door: a refused sign-in in the door's own Arabic words (the server answers in
// English), and a network failure's name and number keep their order and Western digits.
TEST_F(Door, ErrorsInAnArabicDoor)
{
    const QString email = QStringLiteral("refused@example.org");
    WelcomeView* first = open();
    makeAccount(first, email, email);
    const QString keyText = first->demoPending()->secretKey.text();
    controller.reset();
    useKeys(std::make_shared<MemorySecretStore>());

    VaultL::setArabicForTesting(true);
    WelcomeView* door = open();
    QWidget* window = controller->window();
    window->setLayoutDirection(Qt::RightToLeft);
    window->resize(1240, 780);
    window->show();
    door->emailField()->setText(email);
    door->passwordField()->setText(QStringLiteral("a wrong password of some length"));
    door->demoFillSecretKey(keyText);
    door->demoPress();
    ASSERT_TRUE(waitIdle(door));
    EXPECT_EQ(door->shownMessage(), QStringLiteral("عنوان البريد الإلكتروني أو كلمة السر أو المفتاح السري غير صحيح."));
    picture(window, QStringLiteral("door-signin-refused-ar"));

    // Nothing listens on port 1.
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:1")});
    door->demoPress();
    ASSERT_TRUE(waitIdle(door));
    EXPECT_TRUE(door->shownMessage().contains(QChar(0x2068))) << door->shownMessage().toStdString();
    picture(window, QStringLiteral("door-signin-unreachable-ar"));
    VaultL::setArabicForTesting(false);
}

// After a wrong password the focus is back in the password box with what was typed selected, so
// the next try is typed straight in; in both languages.
TEST_F(Door, AWrongPasswordLeavesTheFocusInItsBox)
{
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        const QString language = arabic ? QStringLiteral("ar") : QStringLiteral("en");
        const QString address = QStringLiteral("wrong-%1@example.org").arg(language);
        WelcomeView* door = open();
        QWidget* window = controller->window();
        window->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(1240, 780);
        window->show();
        window->activateWindow();
        makeAccount(door, address, address);
        door->finishKit();
        ASSERT_TRUE(waitFor([this] { return controller->main() != nullptr; }));
        session->lock();
        WelcomeView* again = controller->welcome();
        ASSERT_TRUE(waitFor([again] { return again->isReady() && again->step() == Step::unlock; }, 10000));
        again->passwordField()->setText(QStringLiteral("not the password at all"));
        again->mainButton()->setFocus();
        again->demoPress();
        ASSERT_TRUE(waitIdle(again));
        EXPECT_FALSE(again->shownMessage().isEmpty());
        EXPECT_EQ(window->focusWidget(), again->passwordField());
        EXPECT_EQ(again->passwordField()->selectionLength(), again->passwordField()->text().size());
        waitFor([] { return false; }, 300);
        picture(window, QStringLiteral("door-unlock-wrong-") + language);
        controller.reset();
        session.reset();
        AppConfig::defaults().clear();
        useKeys(std::make_shared<MemorySecretStore>());
    }
    VaultL::setArabicForTesting(false);
}
