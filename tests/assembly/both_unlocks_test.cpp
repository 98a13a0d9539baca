// PIN and fingerprint unlock together in the application as main() puts it together: a software
// TPM holds the PIN's key, Debian's polkitd answers the fingerprint check on a private system bus
// (with-polkitd.sh), the secret store runs in a private session (ctest -R assembly_both, through
// both wrappers).
// The door's three forms, the fingerprint from the PIN form, and the one offer after a password.
#include "Assembled.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "app/unlock/FingerprintUnlock.h"
#include "app/unlock/PinUnlock.h"
#include "dashboard/SetupGuide.h"
#include "design/controls/QNButton.h"
#include "design/messages/QNAlert.h"
#include "design/windows/OffScreen.h"
#include "platform/WaitFor.h"
#include "platform/locking/LockWatcher.h"
#include "support/Accounts.h"
#include "support/English.h"
#include "support/Pictures.h"
#include "support/PolkitStandIn.h"
#include "support/RunTask.h"
#include "support/SoftwareTpm.h"
#include "support/TestStore.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace bothunlocks {

namespace polkit = test::polkit;

const QString pin = QStringLiteral("493817");

// The door's unlock card once it shows this form.
enum class Form { pinAndFingerprint, pin, fingerprint, password };

WelcomeView* door(VaultWindowController* controller, Form form)
{
    WelcomeView* found = nullptr;
    test::waitFor(
        [&] {
            found = controller->welcome();
            if (!found || !found->isReady() || found->step() != DoorRules::Step::unlock || !found->passwordField())
                return false;
            // A card still coming in (its rows not all shown yet) is not the card to read.
            if (!found->passwordField()->isVisibleTo(found))
                return false;
            const bool touch = found->findChild<QNButton*>(QStringLiteral("touchUnlock")) != nullptr;
            const bool asksPin = found->passwordField()->placeholderText() == QStringLiteral("6-digit PIN");
            switch (form) {
            case Form::pinAndFingerprint:
                return touch && asksPin;
            case Form::pin:
                return !touch && asksPin;
            case Form::fingerprint:
                return touch && !asksPin;
            case Form::password:
                return !touch && !asksPin;
            }
            return false;
        },
        20000);
    return found;
}

QNButton* link(WelcomeView* view, const QString& title)
{
    QStringList seen;
    for (QNButton* button : view->findChildren<QNButton*>()) {
        if (button->text() == title && button->isVisibleTo(view))
            return button;
        seen << button->text() + (button->isVisibleTo(view) ? QString() : QStringLiteral(" (hidden)"));
    }
    ADD_FAILURE() << "no " << title.toStdString() << " among " << seen.join(QStringLiteral(", ")).toStdString();
    return nullptr;
}

// Presses the link when it is there.
void pressLink(WelcomeView* view, const QString& title)
{
    if (QNButton* button = view ? link(view, title) : nullptr)
        button->click();
}

QList<QNAlertDialog*> openAlerts()
{
    QList<QNAlertDialog*> open;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* alert = qobject_cast<QNAlertDialog*>(widget); alert && !alert->isAnswered())
            open << alert;
    return open;
}

// The offer's buttons, in order, once the password opened the vault; empty when none came.
QStringList offered()
{
    test::waitFor([] { return !openAlerts().isEmpty(); }, 3000);
    const QList<QNAlertDialog*> open = openAlerts();
    EXPECT_LE(open.size(), 1) << "one offer at a time";
    if (open.isEmpty())
        return {};
    EXPECT_EQ(open.first()->objectName(), QStringLiteral("quickUnlockOffer"));
    QStringList titles;
    for (QNButton* button : open.first()->buttons())
        titles << button->text();
    return titles;
}

void answerOffer(int button)
{
    const QList<QNAlertDialog*> open = openAlerts();
    ASSERT_EQ(open.size(), 1);
    open.first()->answer(QNAlertDialog::firstButton + button);
}

void unlockByPassword(WelcomeView* view, const QString& password)
{
    view->passwordField()->setText(password);
    view->unlock();
    ASSERT_TRUE(test::waitFor([] { return VaultSession::shared().isUnlocked(); }, 30000))
        << view->shownMessage().toStdString();
}

// Whether the setup guide's fingerprint step is done, once the guide's answer is `expected`: the
// guide reads the secret store's answer of its last build, so it is built until it answers.
bool fingerprintStepDone(const QString& email, bool expected)
{
    test::waitFor([&] { return SetupGuide::State::live().fingerprintOn(email) == expected; }, 10000);
    return SetupGuide::State::live().fingerprintOn(email);
}

// Every view of the door's card where it stays: a card shown anew gains its views on later turns
// of the event loop, so a picture waits until two looks in a row find the same places.
void settled(WelcomeView* view)
{
    QList<QRect> before;
    int same = 0;
    test::waitFor([&] {
        QList<QRect> now;
        for (QWidget* widget : view->card()->findChildren<QWidget*>())
            now << (widget->isVisibleTo(view) ? QRect(widget->mapTo(view, QPoint()), widget->size()) : QRect());
        same = now == before ? same + 1 : 0;
        before = now;
        return same >= 3;
    }, 5000);
}

void lockAgain()
{
    VaultSession::shared().lock();
    ASSERT_TRUE(test::waitFor([] { return !VaultSession::shared().isUnlocked(); }));
}

// The card in both languages and both looks, checked for what a person would see. The door is
// drawn dark in either look; the application's look is what the sheets over it take.
void pictures(WelcomeView* view, const QString& name, const QString& email)
{
    // A check asked for by itself while the card turns must not open the vault.
    polkit::answer(QStringLiteral("no"));
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        test::appLookForTesting(look);
        view->window()->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        view->show(DoorRules::Step::signIn, false);
        view->show(DoorRules::Step::unlock, false);
        settled(view);
        test::ViewCheck check;
        check.latin << email;
        test::checkedPicture(view->card(), name + suffix, check);
    });
    VaultL::setArabicForTesting(false);
    view->window()->setLayoutDirection(Qt::LeftToRight);
    view->show(DoorRules::Step::signIn, false);
    view->show(DoorRules::Step::unlock, false);
    settled(view);
    polkit::answer(QStringLiteral("yes"));
    EXPECT_FALSE(VaultSession::shared().isUnlocked());
}

} // namespace bothunlocks

struct BothUnlocks : test::English { };

TEST_F(BothUnlocks, PinAndFingerprintTogetherAtTheDoor)
{
    using namespace bothunlocks;
    RARIV_REQUIRE_REAL_POLKIT();
    if (qEnvironmentVariable("RARIV_PRIVATE_SESSION") != QLatin1String("1"))
        GTEST_SKIP() << "needs a private session bus and keyring: ctest -R assembly_both";
    test::SoftwareTpm tpm;
    RARIV_REQUIRE_SOFTWARE_TPM(tpm);
    // Read once, when the application first asks for its PIN and fingerprint unlocks.
    qputenv("RARIV_TPM_TCTI", tpm.tcti().toUtf8());
    polkit::answer(QStringLiteral("yes"));

    test::TestStore store;
    const test::Signup signup = test::signedUpForTheApplication(store, QStringLiteral("both@example.org"));
    const QString email = signup.email;
    FingerprintUnlock& touch = FingerprintUnlock::shared();
    PinUnlock& pins = PinUnlock::shared();
    ASSERT_TRUE(test::waitFor([&touch] { return touch.isAvailable(); })) << "polkit lists the installed action";
    ASSERT_TRUE(pins.isAvailable()) << "the software TPM makes the PIN available";

    AppDelegate* delegate = test::launchedQuietly();
    auto* controller = dynamic_cast<VaultWindowController*>(delegate->controller());
    ASSERT_TRUE(controller);
    OffScreen::setOn(true);
    const QString asked = QStringLiteral("touchAsked.") + email;
    const QString fingerprint = QStringLiteral("My fingerprint");
    const QString sixDigits = QStringLiteral("A 6-digit PIN");
    const QString eachTime = QStringLiteral("My password each time");

    // Neither on: the password form; the offer brings both, the fingerprint first; it is taken.
    WelcomeView* view = door(controller, Form::password);
    ASSERT_TRUE(view);
    pictures(view, QStringLiteral("door-unlock-password"), email);
    unlockByPassword(view, signup.password);
    EXPECT_EQ(offered(), (QStringList {fingerprint, sixDigits, eachTime}));
    answerOffer(0);
    ASSERT_TRUE(test::waitFor([&] { return test::runTask(touch.isOn(email)); }, 30000));
    EXPECT_FALSE(test::runTask(pins.isOn(email)));

    // The fingerprint on: its form. Asked again after the password (the flag cleared, as for
    // another account), the offer is the PIN alone.
    lockAgain();
    view = door(controller, Form::fingerprint);
    ASSERT_TRUE(view);
    pictures(view, QStringLiteral("door-unlock-fingerprint"), email);
    AppConfig::defaults().remove(asked);
    unlockByPassword(view, signup.password);
    EXPECT_EQ(offered(), (QStringList {sixDigits, eachTime}));
    answerOffer(1);

    // Both on: the PIN form with the fingerprint button above the PIN field, a step back from the
    // PIN's own Unlock; pressing it opens the vault.
    test::runTask(pins.turnOn(email, signup.password, pin));
    lockAgain();
    view = door(controller, Form::pinAndFingerprint);
    ASSERT_TRUE(view);
    auto* press = view->findChild<QNButton*>(QStringLiteral("touchUnlock"));
    ASSERT_TRUE(press);
    EXPECT_LT(press->mapTo(view, QPoint()).y(), view->passwordField()->mapTo(view, QPoint()).y());
    EXPECT_EQ(press->kind(), QNButton::Kind::secondary);
    pictures(view, QStringLiteral("door-unlock-pin-fingerprint"), email);
    view = door(controller, Form::pinAndFingerprint);
    view->findChild<QNButton*>(QStringLiteral("touchUnlock"))->click();
    ASSERT_TRUE(test::waitFor([] { return VaultSession::shared().isUnlocked(); }, 30000)) << view->shownMessage().toStdString();
    EXPECT_TRUE(offered().isEmpty()) << "no offer after the fingerprint";
    EXPECT_TRUE(fingerprintStepDone(email, true));

    // "Use my password" from the PIN form gives the fingerprint form; with both on, the password
    // brings no offer, and the flag is not spent.
    lockAgain();
    view = door(controller, Form::pinAndFingerprint);
    ASSERT_TRUE(view);
    QNButton* usePassword = link(view, QStringLiteral("Use my password"));
    ASSERT_TRUE(usePassword);
    AppConfig::defaults().remove(asked);
    polkit::answer(QStringLiteral("no")); // the fingerprint form asks by itself; refused, the password is typed
    usePassword->click();
    view = door(controller, Form::fingerprint);
    ASSERT_TRUE(view);
    polkit::answer(QStringLiteral("yes"));
    unlockByPassword(view, signup.password);
    EXPECT_TRUE(offered().isEmpty());
    EXPECT_FALSE(AppConfig::defaults().value(asked).toBool());

    // The PIN alone: the setup guide's fingerprint step is not done; the door has the PIN form, and
    // the password form one link away; the offer is the fingerprint.
    test::runTask(touch.turnOff(email));
    EXPECT_FALSE(fingerprintStepDone(email, false)) << "a PIN is not the fingerprint";
    lockAgain();
    view = door(controller, Form::pin);
    ASSERT_TRUE(view);
    pictures(view, QStringLiteral("door-unlock-pin"), email);
    pressLink(view, QStringLiteral("Use my password"));
    view = door(controller, Form::password);
    ASSERT_TRUE(view);
    unlockByPassword(view, signup.password);
    EXPECT_EQ(offered(), (QStringList {fingerprint, eachTime}));
    answerOffer(1);
    // Asked once: the next password brings nothing.
    lockAgain();
    pressLink(door(controller, Form::pin), QStringLiteral("Use my password"));
    view = door(controller, Form::password);
    ASSERT_TRUE(view);
    unlockByPassword(view, signup.password);
    EXPECT_TRUE(offered().isEmpty());

    test::runTask(pins.turnOff(email));
    OffScreen::setOn(false);
    VaultSession::setEmail(std::nullopt);
    AppConfig::setArgumentsForTesting(std::nullopt);
}
