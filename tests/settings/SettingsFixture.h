#pragma once
// A Settings window over a real account on the real test store: an open session that refreshed
// once (so this computer is checked in as a device), the Secret Key kept in an in-memory secret
// store, a PIN unlock with an in-memory hardware key, and a recorder for the main view's undo bar.
// Sheets and alerts are built off screen; the window itself is shown, so toasts land on it.
#include "app/account/AccountSignIn.h"
#include "app/launch/AppConfig.h"
#include "app/main/MainViewHost.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "app/unlock/FingerprintUnlock.h"
#include "app/unlock/PinUnlock.h"
#include "text/QNLanguage.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/messages/QNAlert.h"
#include "design/controls/QNField.h"
#include "design/tokens/QNLook.h"
#include "design/messages/QNToast.h"
#include "platform/SharedSettings.h"
#include "platform/hardware/HardwareKeys.h"
#include "platform/locking/IdleClock.h"
#include "platform/secrets/SecretStore.h"
#include "settings/SettingsWindow.h"
#include "support/Accounts.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace settingstest {

inline void settle(int ms = 30)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The undo bar as the main view offers it.
struct UndoRecorder : MainViewHost {
    QString message;
    Undo undo;
    void select(const QUuid&) override { }
    void selectKey(const QString&) override { }
    void offerUndo(const QString& text, Undo run) override
    {
        message = text;
        undo = std::move(run);
    }
    void choose(const Shelf&) override { }
    void startSearch(const QString&) override { }
    bool hasRows() const override { return false; }
    bool hasRow(const QUuid&) const override { return false; }
};

// The language stores and the interface language, put back afterwards.
struct Language {
    std::shared_ptr<MemorySettingsStore> shared = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<MemorySettingsStore> own = std::make_shared<MemorySettingsStore>();
    explicit Language(bool arabic = false)
    {
        QNLanguage::setShared(shared);
        QNLanguage::setOwn(own);
        QNLanguage::setSystemLanguagesForTesting(QStringList {QStringLiteral("en_GB")});
        VaultL::setArabicForTesting(arabic);
        VaultL::setShape(&QNLanguage::digits);
    }
    ~Language()
    {
        QNLanguage::setShared(nullptr);
        QNLanguage::setOwn(nullptr);
        QNLanguage::setSystemLanguagesForTesting(std::nullopt);
        VaultL::setArabicForTesting(std::nullopt);
        VaultL::setShape(nullptr);
    }
};

class Fixture {
public:
    explicit Fixture(const QString& email = QStringLiteral("settings@example.org"))
        : signup(prepare(email))
    {
        test::runTask(keys.save(signup.secretKey.bytes().toByteArray(), signup.email));
        VaultSession::setEmail(signup.email);

        VaultSession::Hooks hooks;
        hooks.idle = std::make_shared<MemoryIdleClock>();
        hooks.server = std::make_shared<LiveSessionServer>();
        session = std::make_unique<VaultSession>(hooks);
        session->open(signup.account);
        test::runTask(session->refresh());

        test::runTask(signIn.load());
        SettingsWindow::Services& services = SettingsWindow::services();
        saved = services;
        services.session = session.get();
        services.signIn = &signIn;
        services.pin = &pin;
        services.touch = &touch;
        services.keys = &keys;
        services.api = [this] { return test::client(store); };
        services.relaunch = [this] { ++relaunches; };
        services.clock = TestClock {800000000};
        services.mainView = [this] { return &undoBar; };
        OffScreen::setOn(true);
    }
    ~Fixture()
    {
        OffScreen::setOn(false);
        delete window.data();
        SettingsWindow::services() = saved;
        session->lock();
        AppConfig::setArgumentsForTesting(std::nullopt);
        AppConfig::resetDefaultsForTesting();
    }

    // A new window, shown on its own so toasts show on it, counting its settled flows.
    SettingsWindow* open(std::optional<SettingsWindow::Section> section = std::nullopt)
    {
        delete window.data();
        window = section ? SettingsWindow::openOver(nullptr, *section) : SettingsWindow::openOver(nullptr);
        QObject::connect(window, &SettingsWindow::settled, [this] { ++settled; });
        window->show();
        return window;
    }
    // Waits for the next flow of the window to end.
    bool flowEnds(int before)
    {
        return waitFor([&] { return settled > before; });
    }

    // The newest alert built off screen, once it is there.
    QNAlertDialog* alert(const QString& name)
    {
        QNAlertDialog* found = nullptr;
        waitFor([&] {
            found = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet());
            return found && !found->isAnswered() && (name.isEmpty() || found->objectName() == name);
        });
        return found && (name.isEmpty() || found->objectName() == name) ? found : nullptr;
    }
    // Types into the alert's field (the first of its fields) and presses a button.
    static void answer(QNAlertDialog* alert, const QString& typed, int button = QNAlertDialog::firstButton)
    {
        ASSERT_TRUE(alert);
        const QList<QNField*> fields = alert->findChildren<QNField*>();
        if (!fields.isEmpty())
            fields.first()->setText(typed);
        alert->answer(button);
    }

    // The toasts shown on the window now.
    QStringList toasts() const
    {
        QStringList texts;
        if (!window)
            return texts;
        for (QWidget* card : window->findChildren<QWidget*>(QNToast::cardID()))
            for (QLabel* label : card->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    texts << label->text();
        return texts;
    }

    // The servers are the test store's, and the settings start empty, before the account is made.
    test::Signup prepare(const QString& email)
    {
        QStandardPaths::setTestModeEnabled(true);
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString(),
            QStringLiteral("--account-server"), store.url().toString()});
        AppConfig::resetDefaultsForTesting();
        return test::signUp(store, email, QStringLiteral("correct horse battery"));
    }

    test::TestStore store;
    test::Signup signup;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    SecretKeyStore keys {secrets};
    std::shared_ptr<MemoryHardwareKeys> chip = std::make_shared<MemoryHardwareKeys>();
    PinUnlock pin {secrets, chip, false};
    std::shared_ptr<MemoryBiometrics> sensor = std::make_shared<MemoryBiometrics>();
    FingerprintUnlock touch {secrets, sensor, false};
    AccountSignIn signIn {secrets, false};
    std::unique_ptr<VaultSession> session;
    UndoRecorder undoBar;
    int relaunches = 0;
    int settled = 0;
    QPointer<SettingsWindow> window;

private:
    SettingsWindow::Services saved;
};

// Writes a picture of the widget into the build folder's pictures, as a person would see it, and
// checks what it shows.
inline void picture(QWidget* view, const QString& name, test::ViewCheck check = {})
{
    test::PictureOptions options;
    options.check = std::move(check);
    // The test's devices, drives and safety words keep their names; a command is a code.
    options.check.latin << QStringLiteral("Ana's phone") << QStringLiteral("re:(Dropbox|Google Drive|OneDrive)")
                        << QStringLiteral("re:\\x{200f}?[a-z]+( \\x{00b7} [a-z]+){3}") << QStringLiteral("re:sudo .*");
    options.folder = QStringLiteral("settings");
    test::picture(view, name, options);
}

} // namespace settingstest
