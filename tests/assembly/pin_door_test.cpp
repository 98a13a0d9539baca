// The PIN as a person meets it in the application main() assembles: turned on from the Security
// page with the password proven, then used at the door, against a software TPM and the desktop's
// keyring of a private session (run by ctest as "assembly_pin", through with-session-bus.sh).
#include "Assembled.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "app/unlock/PinUnlock.h"
#include "core/account/VaultAccount.h"
#include "design/controls/QNField.h"
#include "design/controls/QNSettingRow.h"
#include "design/messages/QNAlert.h"
#include "platform/WaitFor.h"
#include "platform/locking/LockWatcher.h"
#include "platform/secrets/SecretStore.h"
#include "settings/SettingsWindow.h"
#include "support/Accounts.h"
#include "support/English.h"
#include "support/PlainTpm.h"
#include "support/RunTask.h"
#include "support/SoftwareTpm.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

const QString pinPassword = QStringLiteral("correct horse battery");

QNAlertDialog* pinAlert(const QString& name = {})
{
    const auto open = [&name]() -> QNAlertDialog* {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* alert = qobject_cast<QNAlertDialog*>(widget))
                if (!alert->isAnswered() && (name.isEmpty() || alert->objectName() == name))
                    return alert;
        return nullptr;
    };
    test::waitFor([&] { return open() != nullptr; }, 10000);
    return open();
}

// Types into each of the alert's fields and presses its first button.
void pinAnswer(QNAlertDialog* alert, const QString& typed)
{
    ASSERT_TRUE(alert);
    for (QNField* field : alert->findChildren<QNField*>())
        field->setText(typed);
    alert->answer(QNAlertDialog::firstButton);
}

struct PinAtTheDoor : test::English { };

TEST_F(PinAtTheDoor, OnFromSettingsThenUnlockWrongTriesAndTheTwoWeekRule)
{
    if (qEnvironmentVariable("RARIV_PRIVATE_SESSION") != QLatin1String("1"))
        GTEST_SKIP() << "needs a private session bus and keyring: ctest -R assembly_pin";
    test::SoftwareTpm tpm;
    RARIV_REQUIRE_SOFTWARE_TPM(tpm);
    // Read once, when the application first asks for its PIN unlock.
    qputenv("RARIV_TPM_TCTI", tpm.tcti().toUtf8());
    // The chip's lockout as computers commonly set it (32 tries, one back every two hours), not
    // the software TPM's 3: the five tries the person is given come first.
    test::PlainTpm other(tpm.tcti());
    other.setLockoutRules(32, 7200, 86400);

    test::TestStore store;
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
    AppDelegate* delegate = test::launchedQuietly();
    auto* controller = dynamic_cast<VaultWindowController*>(delegate->controller());
    ASSERT_TRUE(controller && controller->welcome());
    ASSERT_TRUE(PinUnlock::shared().isAvailable());

    // A new account, opened at the door, its Secret Key kept on this computer.
    const QString email = QStringLiteral("pin@example.org");
    const test::Signup signup = test::signUp(store, email, pinPassword);
    const SecretKey key = signup.secretKey;
    const auto account = signup.account;
    test::runTask(SecretKeyStore::shared().save(key.bytes().view().toByteArray(), email));
    controller->welcome()->onOpen(account);
    ASSERT_TRUE(test::waitFor([] { return VaultSession::shared().isUnlocked(); }, 30000));
    test::runTask(PinUnlock::shared().turnOff(email));

    // The Security page's switch: the password proven by a sign-in, the PIN twice, then on.
    SettingsWindow* settings = SettingsWindow::openOver(delegate->mainWindow(), SettingsWindow::Section::security);
    ASSERT_TRUE(settings && settings->pinSwitch());
    settings->pinSwitch()->click();
    pinAnswer(pinAlert(QStringLiteral("pinPasswordAlert")), pinPassword);
    QNAlertDialog* choose = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        choose = pinAlert();
        return choose && choose->objectName() != QStringLiteral("pinPasswordAlert");
    }, 30000));
    pinAnswer(choose, QStringLiteral("493817"));
    ASSERT_TRUE(test::waitFor([&] { return settings->pinSwitch()->isChecked(); }, 30000));
    EXPECT_TRUE(test::runTask(PinUnlock::shared().isOn(email)));
    settings->dismiss();

    const auto lockAndWait = [controller]() -> WelcomeView* {
        VaultSession::shared().lock();
        WelcomeView* door = nullptr;
        test::waitFor([&] {
            door = controller->welcome();
            return door && door->isReady() && door->passwordField();
        }, 30000);
        return door;
    };
    const auto typeAndPress = [](WelcomeView* door, const QString& text) {
        door->passwordField()->setText(text);
        door->demoPress();
        test::waitFor([door] { return !door->isBusy(); }, 30000);
    };

    // Locked: the door asks for the PIN, and the right one opens the vault.
    WelcomeView* door = lockAndWait();
    ASSERT_TRUE(door);
    EXPECT_EQ(door->passwordField()->placeholderText(), QStringLiteral("6-digit PIN"));
    door->passwordField()->setText(QStringLiteral("493817"));
    door->demoPress();
    ASSERT_TRUE(test::waitFor([] { return VaultSession::shared().isUnlocked(); }, 30000)) << door->shownMessage().toStdString();

    // Five wrong PINs: four say how many tries are left, the fifth ends the PIN and the door asks
    // for the password.
    door = lockAndWait();
    ASSERT_TRUE(door);
    const QStringList said {QStringLiteral("That PIN isn't right. 4 tries left."),
        QStringLiteral("That PIN isn't right. 3 tries left."), QStringLiteral("That PIN isn't right. 2 tries left."),
        QStringLiteral("That PIN isn't right. One more try, then Rariv asks for your password.")};
    for (const QString& text : said) {
        typeAndPress(door, QStringLiteral("111222"));
        EXPECT_EQ(door->shownMessage(), text);
        EXPECT_TRUE(door->passwordField()->text().isEmpty());
    }
    typeAndPress(door, QStringLiteral("111222"));
    EXPECT_TRUE(door->shownMessage().startsWith(QStringLiteral("Too many wrong PINs")));
    EXPECT_EQ(door->passwordField()->placeholderText(), QStringLiteral("Password"));
    EXPECT_FALSE(test::runTask(PinUnlock::shared().isOn(email)));
    typeAndPress(door, pinPassword);
    ASSERT_TRUE(test::waitFor([] { return VaultSession::shared().isUnlocked(); }, 30000));
    // After the password, once per account, a PIN is offered again.
    QNAlertDialog* offer = pinAlert(QStringLiteral("quickUnlockOffer"));
    ASSERT_TRUE(offer);
    ASSERT_EQ(offer->buttons().size(), 2);
    offer->answer(QNAlertDialog::firstButton + 1); // my password each time

    // Fourteen days and a second after the password was last typed, the door asks for it again.
    test::runTask(PinUnlock::shared().turnOn(email, pinPassword, QStringLiteral("493817")));
    LibsecretStore keyring;
    auto record = VaultPinLock::Sealed::fromJson(*test::runTask(keyring.find(PinUnlock::service, email)));
    ASSERT_TRUE(record);
    record->passwordAt -= 1'209'601;
    test::runTask(keyring.store(PinUnlock::service, email, record->toJson(), PinUnlock::itemLabel));
    door = lockAndWait();
    ASSERT_TRUE(door);
    EXPECT_EQ(door->passwordField()->placeholderText(), QStringLiteral("Password"));
    typeAndPress(door, pinPassword);
    ASSERT_TRUE(test::waitFor([] { return VaultSession::shared().isUnlocked(); }, 30000));
    // The password typed restarts the count: the next lock asks for the PIN.
    EXPECT_FALSE(test::runTask(PinUnlock::shared().needsPassword(email)));
    door = lockAndWait();
    ASSERT_TRUE(door);
    EXPECT_EQ(door->passwordField()->placeholderText(), QStringLiteral("6-digit PIN"));

    // A chip in its lockout (other programs' wrong guesses count too) refuses the right PIN: the
    // door says so, in its own words, and asks for the password.
    other.setLockoutRules(0, 7200, 86400);
    typeAndPress(door, QStringLiteral("493817"));
    EXPECT_EQ(door->shownMessage(),
        QStringLiteral("This computer's security chip has had too many wrong PINs, so it refuses PINs for a while. "
                       "Unlock with your password."));
    EXPECT_EQ(door->passwordField()->placeholderText(), QStringLiteral("Password"));
    EXPECT_FALSE(VaultSession::shared().isUnlocked());
    typeAndPress(door, pinPassword);
    ASSERT_TRUE(test::waitFor([] { return VaultSession::shared().isUnlocked(); }, 30000));

    test::runTask(PinUnlock::shared().turnOff(email));
    AppConfig::setArgumentsForTesting(std::nullopt);
}

} // namespace
