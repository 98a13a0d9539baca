#pragma once
// A door against the real test store: the application's arguments point at the store, settings
// live in a test folder, Secret Keys in memory, new accounts use the lowest rounds the server
// accepts, and the session is a real one with nothing outside it hooked up.
#include "app/launch/AppConfig.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "text/VaultL.h"
#include "design/controls/QNButton.h"
#include "support/RunTask.h"
#include "support/TestStore.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace doortest {

inline bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline const QString password = QStringLiteral("correct horse battery staple");

class Door : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
        AppConfig::resetDefaultsForTesting();
        AppConfig::defaults().clear();
        WelcomeView::setRounds(VaultAccount::minRounds);
        VaultL::setArabicForTesting(false);
        useKeys(std::make_shared<MemorySecretStore>());
    }

    void TearDown() override
    {
        controller.reset();
        session.reset();
        WelcomeView::setKeyStore(nullptr);
        WelcomeView::setRounds(std::nullopt);
        VaultL::setArabicForTesting(std::nullopt);
        AppConfig::defaults().clear();
        AppConfig::setArgumentsForTesting(std::nullopt);
        AppConfig::resetDefaultsForTesting();
    }

    // Another computer, as far as the Secret Key goes.
    void useKeys(std::shared_ptr<SecretStore> store)
    {
        keyItems = store;
        keys = std::make_unique<SecretKeyStore>(store);
        WelcomeView::setKeyStore(keys.get());
    }

    // A window with its door, once the door has chosen its first card.
    WelcomeView* open()
    {
        if (!session) {
            VaultSession::Hooks hooks;
            session = std::make_unique<VaultSession>(hooks);
        }
        controller = std::make_unique<VaultWindowController>(*session);
        WelcomeView* door = controller->welcome();
        EXPECT_TRUE(waitFor([door] { return door->isReady(); }));
        return door;
    }

    QString mailedCode(const QString& email) const
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("email"), email);
        return store.get(QStringLiteral("/test/mail?") + query.toString(QUrl::FullyEncoded))
            .json()
            .value(QStringLiteral("code"))
            .toString();
    }

    // Makes an account through the door's make and code cards; leaves the door on the kit card.
    void makeAccount(WelcomeView* door, const QString& typed, const QString& email)
    {
        door->goMake();
        door->demoFill(typed, password);
        door->demoPress();
        ASSERT_TRUE(waitFor([door] { return door->step() == WelcomeView::Step::code; }));
        door->demoFillCode(mailedCode(email));
        door->demoPress();
        ASSERT_TRUE(waitFor([door] { return door->step() == WelcomeView::Step::kit; }))
            << door->shownMessage().toStdString();
    }

    bool waitIdle(WelcomeView* door)
    {
        return waitFor([door] { return !door->isBusy(); });
    }

    test::TestStore store;
    std::shared_ptr<SecretStore> keyItems;
    std::unique_ptr<SecretKeyStore> keys;
    std::unique_ptr<VaultSession> session;
    std::unique_ptr<VaultWindowController> controller;
};

} // namespace doortest
