// Fingerprint unlock in the application as main() puts it together, against polkit's authority and
// fprintd stood in on a private system bus (with-system-bus.sh) and a secret store of a private
// session: turned on at the Security page, then unlocking at the door, in place for the fill card
// and for the browser, with the refused, dismissed and forgotten-key answers on the way.
#include "Assembled.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "app/unlock/FingerprintUnlock.h"
#include "bridge/BridgeLaunch.h"
#include "bridge/commands/BrowserFamilies.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNSettingRow.h"
#include "design/messages/QNAlert.h"
#include "design/windows/OffScreen.h"
#include "fill/engine/FillHelper.h"
#include "platform/WaitFor.h"
#include "platform/locking/LockWatcher.h"
#include "settings/SettingsWindow.h"
#include "support/Accounts.h"
#include "support/Pictures.h"
#include "support/PolkitStandIn.h"
#include "support/RunTask.h"
#include "support/TestStore.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace fingerprintassembly {

namespace polkit = test::polkit;

AppDelegate& launched()
{
    static AppDelegate* delegate = [] {
        return test::launchedQuietly();
    }();
    return *delegate;
}

// The door once it shows the unlock card, with the fingerprint form when `touch`.
WelcomeView* door(bool touch)
{
    auto* controller = dynamic_cast<VaultWindowController*>(launched().controller());
    WelcomeView* found = nullptr;
    test::waitFor(
        [&] {
            found = controller ? controller->welcome() : nullptr;
            return found && found->step() == DoorRules::Step::unlock
                && bool(found->findChild<QNButton*>(QStringLiteral("touchUnlock"))) == touch
                && found->passwordField();
        },
        20000);
    return found;
}

void pressFingerprint(WelcomeView* view)
{
    QNButton* button = view->findChild<QNButton*>(QStringLiteral("touchUnlock"));
    ASSERT_TRUE(button);
    button->click();
}

void lockAgain()
{
    VaultSession::shared().lock();
    ASSERT_TRUE(test::waitFor([] { return !VaultSession::shared().isUnlocked(); }));
}

// The agent's prompt closed by the person.
void dismiss()
{
    // A plain call, as the stand-in's own controls are made (no introspection kept by QtDBus).
    QDBusMessage cancel = QDBusMessage::createMethodCall(polkit::authority, polkit::authorityPath,
        QStringLiteral("org.freedesktop.PolicyKit1.Authority"), QStringLiteral("CancelCheckAuthorization"));
    cancel.setArguments({QString()});
    QDBusConnection::systemBus().call(cancel);
}

} // namespace fingerprintassembly

TEST(SystemBus, FingerprintUnlockAsTheApplicationAssemblesIt)
{
    using namespace fingerprintassembly;
    RARIV_REQUIRE_PRIVATE_SYSTEM_BUS();
    // A session keyring of the test's own holds the key (no TPM here), before anything asks for it.
    polkit::ownKeyring();
    polkit::allow(true);
    polkit::hold(false);
    polkit::fingers({QStringLiteral("right-index-finger")});
    test::TestStore store;
    const test::Signup signup = test::signedUpForTheApplication(store, QStringLiteral("finger@example.org"));
    FingerprintUnlock& touch = FingerprintUnlock::shared();
    ASSERT_TRUE(test::waitFor([&touch] { return touch.isAvailable(); })) << "polkit on the bus makes it available";

    // Opened by password at the door: the offer of quicker unlocking comes once; the person keeps
    // the password for now.
    launched();
    OffScreen::setOn(true);
    WelcomeView* view = door(false);
    ASSERT_TRUE(view);
    view->passwordField()->setText(signup.password);
    view->unlock();
    ASSERT_TRUE(test::waitFor([] { return VaultSession::shared().isUnlocked(); }, 30000));
    QNAlertDialog* offer = nullptr;
    ASSERT_TRUE(test::waitFor([&offer] {
        offer = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet());
        return offer && offer->objectName() == QStringLiteral("quickUnlockOffer") && !offer->isAnswered();
    }));
    offer->answer(QNAlertDialog::firstButton + offer->buttons().size() - 1);

    // Turned on at the Security page, after the password proved itself.
    SettingsWindow* settings = SettingsWindow::openOver(nullptr, SettingsWindow::Section::security);
    QNSwitch* toggle = settings->touchSwitch();
    ASSERT_TRUE(toggle);
    toggle->click();
    QNAlertDialog* asked = nullptr;
    ASSERT_TRUE(test::waitFor([&asked] {
        asked = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet());
        return asked && asked->objectName() == QStringLiteral("touchPasswordAlert") && !asked->isAnswered();
    }));
    for (QLineEdit* field : asked->findChildren<QLineEdit*>())
        field->setText(signup.password);
    asked->answer(QNAlertDialog::firstButton);
    ASSERT_TRUE(test::waitFor([toggle] { return toggle->isChecked(); }, 30000));
    EXPECT_TRUE(test::runTask(touch.isOn(signup.email)));
    delete settings;

    // Locked: the door leads with the fingerprint. Refused and dismissed checks leave it locked,
    // saying nothing, with the password field there; a passed check opens it.
    polkit::allow(false);
    lockAgain();
    view = door(true);
    ASSERT_TRUE(view);
    // The fingerprint form's card in both languages (the door turns as a relaunch in Arabic would).
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        view->window()->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        view->show(DoorRules::Step::signIn, false);
        view->show(DoorRules::Step::unlock, false);
        test::ViewCheck check;
        check.latin << signup.email;
        test::checkedPicture(view->card(),
            arabic ? QStringLiteral("door-unlock-fingerprint-ar") : QStringLiteral("door-unlock-fingerprint-en"), check);
    }
    VaultL::setArabicForTesting(std::nullopt);
    view->window()->setLayoutDirection(Qt::LeftToRight);
    view = door(true);
    ASSERT_TRUE(view);
    pressFingerprint(view);
    test::waitFor([] { return false; }, 300);
    EXPECT_FALSE(VaultSession::shared().isUnlocked());
    polkit::allow(true);
    polkit::hold(true);
    pressFingerprint(view);
    ASSERT_TRUE(test::waitFor([] { return polkit::held() > 0; }));
    dismiss();
    polkit::hold(false);
    test::waitFor([] { return false; }, 300);
    EXPECT_FALSE(VaultSession::shared().isUnlocked());
    ASSERT_TRUE(door(true));
    pressFingerprint(door(true));
    ASSERT_TRUE(test::waitFor([] { return VaultSession::shared().isUnlocked(); }, 30000));

    // In place, as the locked fill card does: it offers the fingerprint, and the check opens it.
    lockAgain();
    EXPECT_TRUE(test::runTask(FillHelper::shared().unlocksWithFingerprint()));
    test::runTask(FillHelper::shared().unlockHere({}));
    EXPECT_TRUE(VaultSession::shared().isUnlocked());
    EXPECT_TRUE(FillHelper::shared().unlocksInPlace());

    // The browser's unlock: opened by the check; refused, it answers at once that it is locked.
    const auto browser = [](bool allowed) {
        polkit::allow(allowed);
        std::optional<bool> opened;
        BrowserUnlock::unlock(BridgeLaunch::browserHooks(), [&opened](bool open) { opened = open; });
        EXPECT_TRUE(test::waitFor([&opened] { return opened.has_value(); }, 30000));
        return opened.value_or(false);
    };
    lockAgain();
    EXPECT_TRUE(browser(true));
    lockAgain();
    EXPECT_FALSE(browser(false));
    EXPECT_FALSE(VaultSession::shared().isUnlocked());

    // A restart clears the kernel's keyring: the fingerprint no longer opens it, says why, and
    // the door asks for the password.
    polkit::allow(true);
    keyctl_clear(KEY_SPEC_SESSION_KEYRING);
    view = door(true);
    ASSERT_TRUE(view);
    pressFingerprint(view);
    EXPECT_TRUE(door(false)) << "the card turns to the password form";
    EXPECT_FALSE(test::runTask(touch.isOn(signup.email)));
    EXPECT_FALSE(VaultSession::shared().isUnlocked());

    OffScreen::setOn(false);
    VaultSession::setEmail(std::nullopt);
    AppConfig::setArgumentsForTesting(std::nullopt);
}
