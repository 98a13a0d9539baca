// Fingerprint unlock in the application as main() puts it together, against Debian's own polkitd
// on a private system bus (with-polkitd.sh: the policy file as scripts/setup installs it, rules
// that answer for the test) and a secret store of a private session: turned on at the Security
// page, then unlocking at the door (asked by itself once, waiting while polkit decides, the
// refusal and the missing agent said in words), in place for the fill card and for the browser.
#include "Assembled.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "app/unlock/FingerprintUnlock.h"
#include "app/unlock/PresenceCheck.h"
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

} // namespace fingerprintassembly

TEST(RealPolkit, FingerprintUnlockAsTheApplicationAssemblesIt)
{
    using namespace fingerprintassembly;
    RARIV_REQUIRE_REAL_POLKIT();
    if (qEnvironmentVariable("RARIV_PRIVATE_SESSION") != QLatin1String("1"))
        GTEST_SKIP() << "needs a private session bus and keyring: ctest -R assembly_realpolkit";
    polkit::answer(QStringLiteral("yes"));
    test::TestStore store;
    const test::Signup signup = test::signedUpForTheApplication(store, QStringLiteral("finger@example.org"));
    FingerprintUnlock& touch = FingerprintUnlock::shared();
    ASSERT_TRUE(test::waitFor([&touch] { return touch.isAvailable(); })) << "polkit lists the installed action";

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

    // Locked: the door leads with the fingerprint and asks by itself, once for the card. Polkit
    // says no after a while: the card says it waits, then why it stays locked.
    polkit::answer(QStringLiteral("slow-no"));
    lockAgain();
    view = door(true);
    ASSERT_TRUE(view);
    view->window()->activateWindow();
    EXPECT_TRUE(test::waitFor([view] { return view->autoAsks() == 1; }, 5000)) << "the door asks by itself";
    EXPECT_TRUE(test::waitFor([view] { return view->shownMessage() == FingerprintUnlock::waitingText(); }, 10000))
        << view->shownMessage().toStdString();
    const QString refused = FingerprintUnlock::failureText(BiometricError(BiometricError::Reason::refused, {}));
    EXPECT_TRUE(test::waitFor([&] { return view->shownMessage() == refused; }, 20000)) << view->shownMessage().toStdString();
    EXPECT_LE(view->autoAsks(), 1) << "asked by itself once per card";
    EXPECT_FALSE(VaultSession::shared().isUnlocked());

    // The waiting line and the refusal as a person sees them, in both languages (the door turns
    // as a relaunch in Arabic would; the card shown anew asks by itself, or the press asks).
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        view->window()->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        view->show(DoorRules::Step::signIn, false);
        view->show(DoorRules::Step::unlock, false);
        view = door(true);
        ASSERT_TRUE(view);
        const QString language = arabic ? QStringLiteral("-ar") : QStringLiteral("-en");
        test::ViewCheck check;
        check.latin << signup.email;
        polkit::answer(QStringLiteral("slow-no"));
        pressFingerprint(view);
        ASSERT_TRUE(test::waitFor([view] { return view->shownMessage() == FingerprintUnlock::waitingText(); }, 10000));
        test::checkedPicture(view->card(), QStringLiteral("door-fingerprint-waiting") + language, check);
        const QString no = FingerprintUnlock::failureText(BiometricError(BiometricError::Reason::refused, {}));
        ASSERT_TRUE(test::waitFor([&] { return view->shownMessage() == no; }, 20000)) << view->shownMessage().toStdString();
        test::checkedPicture(view->card(), QStringLiteral("door-fingerprint-refused") + language, check);
    }
    VaultL::setArabicForTesting(std::nullopt);
    view->window()->setLayoutDirection(Qt::LeftToRight);

    // The person's own authentication with no agent in this session: said, not swallowed.
    polkit::answer(QStringLiteral("self"));
    pressFingerprint(view);
    const QString noAgent = FingerprintUnlock::failureText(BiometricError(BiometricError::Reason::noAgent, {}));
    EXPECT_TRUE(test::waitFor([&] { return view->shownMessage() == noAgent; }, 20000)) << view->shownMessage().toStdString();
    EXPECT_FALSE(VaultSession::shared().isUnlocked());


    // Yes: the check opens it.
    polkit::answer(QStringLiteral("yes"));
    view = door(true);
    ASSERT_TRUE(view);
    pressFingerprint(view);
    ASSERT_TRUE(test::waitFor([] { return VaultSession::shared().isUnlocked(); }, 30000)) << view->shownMessage().toStdString();

    // In place, as the locked fill card does: it offers the fingerprint, and the check opens it.
    lockAgain();
    EXPECT_TRUE(test::runTask(FillHelper::shared().unlocksWithFingerprint()));
    test::runTask(FillHelper::shared().unlockHere({}));
    EXPECT_TRUE(VaultSession::shared().isUnlocked());
    EXPECT_TRUE(FillHelper::shared().unlocksInPlace());

    // Presence for a program that asked (the fill card, passkeys, the agent): polkit's check while
    // fingerprint unlock is on; when it did not pass, the password prompt says what polkit answered
    // and the password still proves presence.
    const struct {
        const char* answer;
        std::optional<BiometricError::Reason> said; // none: no password prompt
        bool typeRight;
        bool present;
    } presence[] = {
        {"yes", std::nullopt, false, true},
        {"no", BiometricError::Reason::refused, true, true},
        {"self", BiometricError::Reason::noAgent, false, false},
    };
    for (const auto& c : presence) {
        polkit::answer(QString::fromLatin1(c.answer));
        std::optional<bool> present;
        auto asking = [&present]() -> QCoro::Task<void> {
            present = co_await PresenceCheck::shared().confirm(QStringLiteral("A program wants to fill a login."));
        };
        auto running = asking();
        std::optional<QString> prompted;
        EXPECT_TRUE(test::waitFor([&] {
            auto* alert = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet());
            if (!present && alert && !alert->isAnswered() && alert->detail().startsWith(QStringLiteral("A program"))) {
                prompted = alert->detail();
                if (c.typeRight)
                    for (QLineEdit* field : alert->findChildren<QLineEdit*>())
                        field->setText(signup.password);
                alert->answer(QNAlertDialog::firstButton + (c.typeRight ? 0 : 1));
            }
            return present.has_value();
        }, 30000)) << c.answer;
        EXPECT_EQ(present, c.present) << c.answer;
        EXPECT_EQ(prompted.has_value(), c.said.has_value()) << c.answer;
        if (c.said && prompted)
            EXPECT_TRUE(prompted->endsWith(FingerprintUnlock::failureText(BiometricError(*c.said, {}))))
                << c.answer << ": " << prompted->toStdString();
    }
    EXPECT_TRUE(VaultSession::shared().isUnlocked());

    // The browser's unlock: opened by the check; refused, it answers that it is locked.
    const auto browser = [](const QString& answer) {
        polkit::answer(answer);
        std::optional<bool> opened;
        BrowserUnlock::unlock(BridgeLaunch::browserHooks(), [&opened](bool open) { opened = open; });
        EXPECT_TRUE(test::waitFor([&opened] { return opened.has_value(); }, 30000));
        return opened.value_or(false);
    };
    lockAgain();
    EXPECT_TRUE(browser(QStringLiteral("yes")));
    lockAgain();
    EXPECT_FALSE(browser(QStringLiteral("no")));
    EXPECT_FALSE(VaultSession::shared().isUnlocked());

    polkit::answer(QStringLiteral("yes"));
    OffScreen::setOn(false);
    VaultSession::setEmail(std::nullopt);
    AppConfig::setArgumentsForTesting(std::nullopt);
}
