#include "DoorFixture.h"

#include "app/account/AccountSignIn.h"

#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/VaultList.h"
#include "window/ForgotPasswordSheet.h"
#include "window/MainView.h"
#include "support/Pictures.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QScopeGuard>

using namespace doortest;
using Step = WelcomeView::Step;

namespace {

const QString email = QStringLiteral("new.person@example.org");

} // namespace

// From nothing to an open vault and back: make, confirm the e-mailed code, the kit, the open
// vault listing what is in it, locking, a wrong password, then unlocking.
TEST_F(Door, FromSignUpToAnOpenVaultAndBack)
{
    WelcomeView* door = open();
    EXPECT_EQ(door->step(), Step::signIn);
    EXPECT_TRUE(door->serviceLive());

    makeAccount(door, QStringLiteral("  New.Person@Example.org\t"), email);
    ASSERT_TRUE(door->demoPending());
    EXPECT_EQ(door->demoPending()->email, email);
    // The Secret Key is on this computer before the kit card shows.
    const auto stored = test::runTask(keys->load(email));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, door->demoPending()->secretKey.bytes().view().toByteArray());
    const QString keyText = door->demoPending()->secretKey.text();
    EXPECT_EQ(door->content()->findChild<QLabel*>(QStringLiteral("kitKey"))->text(), keyText);

    door->finishKit();
    ASSERT_TRUE(waitFor([this] { return controller->main() != nullptr; }));
    EXPECT_TRUE(session->isUnlocked());
    EXPECT_EQ(VaultSession::email(), email);

    // Something saved elsewhere shows after the next refresh.
    VaultSpace space = test::runTask(session->space());
    VaultRecord note(VaultRecord::Kind::note, QStringLiteral("<b>Gate code</b>"));
    test::runTask(space.save(note));
    test::runTask(session->refresh());
    EXPECT_EQ(controller->main()->titles(), QStringList {QStringLiteral("<b>Gate code</b>")});

    session->lock();
    ASSERT_TRUE(controller->welcome());
    WelcomeView* again = controller->welcome();
    ASSERT_TRUE(waitFor([again] { return again->isReady(); }));
    EXPECT_EQ(again->step(), Step::unlock);
    EXPECT_TRUE(again->lockedChip()->isVisibleTo(again));

    // The sign-in card fills in the key kept here, hidden until the person reveals it.
    again->show(Step::signIn, false);
    QLineEdit* key = again->secretField();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->text(), keyText);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    auto* reveal = key->findChild<QAction*>(QStringLiteral("reveal"));
    ASSERT_TRUE(reveal);
    EXPECT_EQ(reveal->toolTip(), VaultL::t(QStringLiteral("Show the Secret Key"), QStringLiteral("أظهر المفتاح السري")));
    reveal->trigger();
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    reveal->trigger();
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    again->show(Step::unlock, false);

    again->passwordField()->setText(QStringLiteral("not the password at all"));
    again->demoPress();
    EXPECT_TRUE(again->isBusy());
    ASSERT_TRUE(waitIdle(again));
    EXPECT_FALSE(again->shownMessage().isEmpty());
    EXPECT_EQ(again->step(), Step::unlock);
    EXPECT_TRUE(again->mainButton()->isEnabled());
    EXPECT_EQ(again->mainButton()->title(), VaultL::t(QStringLiteral("Unlock"), QStringLiteral("فتح")));
    EXPECT_FALSE(session->isUnlocked());

    again->passwordField()->setText(password);
    again->demoPress();
    ASSERT_TRUE(waitFor([this] { return controller->main() != nullptr; }));
    ASSERT_TRUE(waitFor([this] { return controller->main()->titles().size() == 1; }));
}

// The vault's view is made while the door hands over, once the first load is in: the door stays
// the window's content until the hand-over ends, and the view that comes in shows the vault as it
// is then, a change during the hand-over included.
TEST_F(Door, TheViewMadeDuringTheHandOverShowsTheVaultAsItIsWhenItComesIn)
{
    WelcomeView* door = open();
    makeAccount(door, email, email);
    door->finishKit();
    ASSERT_TRUE(waitFor([this] { return controller->main() != nullptr; }));
    VaultSpace space = test::runTask(session->space());
    test::runTask(space.save(VaultRecord(VaultRecord::Kind::note, QStringLiteral("First"))));
    test::runTask(session->refresh());
    session->lock();
    ASSERT_TRUE(waitFor([this] { return controller->welcome() && controller->welcome()->isReady(); }));
    door = controller->welcome();
    door->passwordField()->setText(password);
    door->demoPress();
    ASSERT_TRUE(waitFor([this] { return session->isUnlocked() && !session->snapshot().entries.isEmpty(); }));
    QStringList expected {QStringLiteral("First")};
    if (!controller->main()) {
        EXPECT_EQ(controller->welcome(), door);
        EXPECT_EQ(qobject_cast<QMainWindow*>(controller->window())->centralWidget(), door) << "made out of the window";
        test::runTask(space.save(VaultRecord(VaultRecord::Kind::note, QStringLiteral("Second"))));
        test::runTask(session->refresh());
        expected.prepend(QStringLiteral("Second"));
    }
    ASSERT_TRUE(waitFor([this] { return controller->main() != nullptr; }));
    EXPECT_EQ(qobject_cast<QMainWindow*>(controller->window())->centralWidget(), controller->main());
    QStringList titles = controller->main()->titles();
    titles.sort();
    expected.sort();
    EXPECT_EQ(titles, expected);
}

// Unlocking shows a tick over the card while the card's content fades through an effect of its
// own: every frame of it is drawn with no painter refused, so the content is in each.
TEST_F(Door, TheUnlockAnimationDrawsEveryFrameWhole)
{
    WelcomeView* door = open();
    makeAccount(door, email, email);
    door->finishKit();
    ASSERT_TRUE(waitFor([this] { return controller->main() != nullptr; }));
    session->lock();
    WelcomeView* again = controller->welcome();
    ASSERT_TRUE(waitFor([again] { return again->isReady(); }));
    QWidget* window = controller->window();
    window->resize(1040, 700);
    window->show();
    waitFor([] { return false; }, 100);
    again->passwordField()->setText(password);

    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings.append(text); });
    again->demoPress();
    int frames = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 600 && controller->welcome() == again) {
        window->repaint();
        window->grab();
        ++frames;
        waitFor([] { return false; }, 40);
    }
    qInstallMessageHandler(before);
    EXPECT_GT(frames, 0);
    EXPECT_TRUE(warnings.filter(QStringLiteral("QPainter")).isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// On a computer that has never seen the account: the sign-in card with e-mail, password and the
// Secret Key as a person types it; the key is kept here afterwards.
TEST_F(Door, SignsInOnAnotherComputerAndKeepsTheKey)
{
    WelcomeView* first = open();
    makeAccount(first, email, email);
    const QString keyText = first->demoPending()->secretKey.text();
    controller.reset();

    useKeys(std::make_shared<MemorySecretStore>());
    AppConfig::defaults().clear();
    WelcomeView* door = open();
    ASSERT_EQ(door->step(), Step::signIn);
    door->emailField()->setText(email);
    door->passwordField()->setText(password);
    // Lower case, no "QV1", no dashes.
    door->demoFillSecretKey(keyText.mid(4).remove(QLatin1Char('-')).toLower());
    door->demoPress();
    ASSERT_TRUE(waitFor([this] { return controller->main() != nullptr; })) << door->shownMessage().toStdString();
    EXPECT_EQ(test::runTask(keys->load(email)), SecretKey::fromText(keyText)->bytes().view().toByteArray());
}

TEST_F(Door, SignInRefusesAMalformedKeyBeforeSendingAndShowsTheServersRefusal)
{
    WelcomeView* first = open();
    makeAccount(first, email, email);
    const QString keyText = first->demoPending()->secretKey.text();
    controller.reset();
    useKeys(std::make_shared<MemorySecretStore>());

    WelcomeView* door = open();
    door->emailField()->setText(email);
    door->passwordField()->setText(password);
    door->demoFillSecretKey(keyText.left(keyText.size() - 1)); // 25 characters
    door->demoPress();
    // Refused at once: nothing went to the server, so nothing is busy.
    EXPECT_FALSE(door->isBusy());
    EXPECT_EQ(door->shownMessage(),
        VaultL::t(
            QStringLiteral("That Secret Key doesn't look right. It starts with QV1 and has 26 letters and numbers "
                           "after it."),
            QStringLiteral("لا يبدو هذا المفتاح السري صحيحًا. يبدأ بـ QV1 وبعده 26 حرفًا ورقمًا.")));

    door->demoFillSecretKey(keyText);
    door->passwordField()->setText(QStringLiteral("a wrong password of some length"));
    door->demoPress();
    ASSERT_TRUE(waitIdle(door));
    EXPECT_EQ(door->shownMessage(), QStringLiteral("The e-mail address, password or Secret Key is wrong."));
    EXPECT_EQ(door->step(), Step::signIn);
    EXPECT_EQ(door->passwordField()->text(), QStringLiteral("a wrong password of some length"));
    EXPECT_FALSE(session->isUnlocked());
}

TEST_F(Door, MakeChecksWhatWasTypedInOrder)
{
    WelcomeView* door = open();
    door->goMake();
    struct Case {
        QString email, password, repeated;
        bool ticked;
        QString message;
    };
    const QString eleven = QStringLiteral("abcdefghijk");
    const QList<Case> cases = {
        {QStringLiteral("person@example"), password, password, true, QStringLiteral("Enter your email address.")},
        {QStringLiteral("person.example.org"), password, password, true, QStringLiteral("Enter your email address.")},
        {email, eleven, eleven, true,
            QStringLiteral("Use at least 12 characters. A short sentence is easy to remember and hard to guess.")},
        {email, password, password + QLatin1Char(' '), false, QStringLiteral("The two passwords are different.")},
        {email, password, password, false,
            QStringLiteral("Tick the box to say you understand. It matters: nobody can reset a Rariv password.")},
    };
    VaultL::setArabicForTesting(false);
    for (const Case& c : cases) {
        door->emailField()->setText(c.email);
        door->passwordField()->setText(c.password);
        door->repeatField()->setText(c.repeated);
        door->understood()->setChecked(c.ticked);
        door->demoPress();
        EXPECT_FALSE(door->isBusy()) << c.message.toStdString();
        EXPECT_EQ(door->shownMessage(), c.message);
    }
    VaultL::setArabicForTesting(std::nullopt);
    // Twelve characters, spaces counted, are enough.
    door->demoFill(email, QStringLiteral(" twelve char"));
    door->demoPress();
    EXPECT_TRUE(door->isBusy());
    ASSERT_TRUE(waitFor([door] { return door->step() == Step::code; }));
}

TEST_F(Door, AWrongCodeKeepsTheCodeCardAndLinksWaitWhileBusy)
{
    WelcomeView* door = open();
    door->goMake();
    door->demoFill(email, password);
    door->demoPress();
    // While the keys are being made the links do nothing.
    ASSERT_TRUE(door->isBusy());
    door->goSignIn();
    EXPECT_EQ(door->step(), Step::make);
    ASSERT_TRUE(waitFor([door] { return door->step() == Step::code; }));

    const QString code = mailedCode(email);
    const QString wrong = QString::number((code.toInt() + 1) % 1000000).rightJustified(6, QLatin1Char('0'));
    door->demoFillCode(wrong);
    door->demoPress();
    ASSERT_TRUE(waitIdle(door));
    EXPECT_EQ(door->step(), Step::code);
    EXPECT_EQ(door->shownMessage(), QStringLiteral("That code isn't right. Check the e-mail we sent and try again."));
    EXPECT_TRUE(door->mainButton()->isEnabled());
    EXPECT_FALSE(test::runTask(keys->load(email)));

    // The right code, typed with a space and in Arabic-Indic digits, is sent as its digits.
    QString arabic;
    for (const QChar c : code)
        arabic += QChar(0x0660 + c.digitValue());
    door->demoFillCode(arabic.left(3) + QStringLiteral(" ") + arabic.mid(3));
    door->demoPress();
    EXPECT_TRUE(door->shownMessage().isEmpty()); // the new attempt clears the last one's error
    ASSERT_TRUE(waitFor([door] { return door->step() == Step::kit; })) << door->shownMessage().toStdString();
}

TEST_F(Door, ForgottenPasswordSheetStartsAgainOnTheMakeCard)
{
    OffScreen::setOn(true);
    WelcomeView* door = open();
    door->forgotPassword();
    auto* sheet = qobject_cast<ForgotPasswordSheet*>(OffScreen::lastSheet());
    ASSERT_TRUE(sheet);
    sheet->makeNew();
    EXPECT_EQ(door->step(), Step::make);
    EXPECT_FALSE(door->demoPending());

    // Made without a callback it only closes.
    ForgotPasswordSheet bare;
    bare.makeNew();
    OffScreen::setOn(false);
}

// The sheet hangs from the window, yet takes the door's dark look and reading direction, whatever
// the window around the door shows.
TEST_F(Door, ForgottenPasswordSheetTakesTheDoorsLookAndDirection)
{
    OffScreen::setOn(true);
    test::inEachLanguageAndLook([this](bool arabic, QNLook look, const QString& suffix) {
        WelcomeView* door = open();
        QWidget* window = controller->window();
        QN::setLook(window, look);
        window->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        door->forgotPassword();
        auto* sheet = qobject_cast<ForgotPasswordSheet*>(OffScreen::lastSheet());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(QN::effectiveLook(sheet), QNLook::dark);
        EXPECT_EQ(sheet->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        sheet->resize(560, 470);
        test::picture(sheet, QStringLiteral("door-forgot-sheet") + suffix);
        sheet->dismiss();
        delete sheet;
        controller.reset();
        session.reset();
    });
    OffScreen::setOn(false);
}

namespace {

QStringList cardTexts(WelcomeView* door)
{
    QStringList out;
    if (!door->content())
        return out;
    for (QLabel* label : door->content()->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            out << label->text();
    return out;
}

bool shows(WelcomeView* door, const QString& text)
{
    return cardTexts(door).join(QLatin1Char('\n')).contains(text);
}

} // namespace

// Single sign-on finishing while the door shows: the sign-in card is rebuilt with the account's
// chip and address, unless the person has typed an address of their own.
TEST_F(Door, AMakerSignInWhileTheDoorShowsRebuildsTheCardForIt)
{
    std::optional<QString> maker;
    const auto restore = qScopeGuard([saved = WelcomeView::makerEmail()] { WelcomeView::makerEmail() = saved; });
    WelcomeView::makerEmail() = [&maker] { return maker; };
    WelcomeView* door = open();
    ASSERT_EQ(door->step(), Step::signIn);
    EXPECT_TRUE(door->emailField()->text().isEmpty());

    maker = QStringLiteral("Sam@Example.org");
    Q_EMIT AccountSignIn::shared().changed();
    ASSERT_TRUE(waitFor([door] { return shows(door, QStringLiteral("Signed in with Quenor as sam@example.org")); }))
        << cardTexts(door).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(door->step(), Step::signIn);
    EXPECT_EQ(door->emailField()->text(), QStringLiteral("sam@example.org"));

    // An address the person typed stays, and so does the card.
    door->goMake();
    door->emailField()->setText(QStringLiteral("mine@example.org"));
    maker = QStringLiteral("other@example.org");
    Q_EMIT AccountSignIn::shared().changed();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(door->emailField()->text(), QStringLiteral("mine@example.org"));
    EXPECT_FALSE(shows(door, QStringLiteral("other@example.org")));
}

// The service check: a service answering "not here" (404) turns the sign-in card into the service
// card, which returns by itself once the service answers; an unreachable server is not "down".
TEST_F(Door, ADownServiceShowsTheServiceCardUntilItAnswersAgain)
{
    const auto restore = qScopeGuard([] { WelcomeView::serviceRecheck() = std::chrono::seconds(20); });
    WelcomeView::serviceRecheck() = std::chrono::milliseconds(50);
    AppConfig::setArgumentsForTesting(
        QStringList {QStringLiteral("--server"), store.url().toString() + QStringLiteral("/gone")});
    WelcomeView* door = open();
    ASSERT_TRUE(waitFor([door] { return !door->serviceLive(); })) << cardTexts(door).join(u'|').toStdString();
    EXPECT_TRUE(shows(door, QStringLiteral("Back in a moment.")));
    EXPECT_TRUE(shows(door, QStringLiteral("Rariv service")));
    EXPECT_FALSE(door->mainButton());

    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
    ASSERT_TRUE(waitFor([door] { return door->serviceLive(); }));
    EXPECT_FALSE(shows(door, QStringLiteral("Back in a moment.")));
    ASSERT_TRUE(door->mainButton());
    EXPECT_EQ(door->mainButton()->title(), QStringLiteral("Sign in"));
    controller.reset();

    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:9")});
    WelcomeView* unreachable = open();
    waitFor([] { return false; }, 300); // time for the check to fail
    EXPECT_TRUE(unreachable->serviceLive());
    EXPECT_TRUE(unreachable->mainButton());
}
