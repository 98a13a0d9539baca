// A connect link through the running application's pieces: the shell's link routing with the
// slots ConnectLaunch fills, the open session, and the desktop handing the reply link to the app
// (caught here by a URL handler for the app's scheme). An app's destination takes the reply.
#include "platform/WaitFor.h"
#include "support/Accounts.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppLinksHost.h"
#include "app/launch/AppSigner.h"
#include "app/session/VaultSession.h"
#include "bridge/log/BridgeAccess.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/controls/QNButton.h"
#include "settings/SettingsPages.h"
#include "siblings/connect/ConnectLaunch.h"
#include "siblings/connect/ConnectSheet.h"
#include "siblings/connect/VaultDestination.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QStandardPaths>

using test::runTask;

class ReplyCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> caught;
public Q_SLOTS:
    void take(const QUrl& url) { caught << url; }
};

namespace {

struct ConnectLinks : ::testing::Test {
    ConnectLinks()
    {
        QStandardPaths::setTestModeEnabled(true);
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--demo")});
        AppConfig::resetDefaultsForTesting();
        VaultL::setArabicForTesting(false);
        AppSigner::setHandlers(handlers);
        QDesktopServices::setUrlHandler(QStringLiteral("quenor-pellan"), &catcher, "take");
        ConnectLaunch::install();
        OffScreen::setOn(true);
        VaultSession::shared().open(me.account);
        runTask(VaultSession::shared().refresh());
    }
    ~ConnectLinks() override
    {
        OffScreen::setOn(false);
        VaultSession::shared().lock();
        QDesktopServices::unsetUrlHandler(QStringLiteral("quenor-pellan"));
        AppSigner::setHandlers(nullptr);
        AppConfig::setArgumentsForTesting(std::nullopt);
        AppConfig::resetDefaultsForTesting();
        VaultL::setArabicForTesting(std::nullopt);
    }

    void installed(const QString& desktopId)
    {
        handlers->setHandler(QStringLiteral("quenor-pellan"),
            {desktopId, QStringLiteral("/usr/share/applications/") + desktopId}, true);
    }

    std::shared_ptr<MemoryAppHandlers> handlers = std::make_shared<MemoryAppHandlers>();
    ReplyCatcher catcher;
    test::TestStore store;
    test::Signup me = test::signUp(store, QStringLiteral("links@example.org"), QStringLiteral("correct horse battery"));
};

} // namespace

TEST_F(ConnectLinks, AskedThenSilentlyGrantedThenDisconnected)
{
    const auto pellan = runTask(VaultDestination::make(
        QStringLiteral("pellan"), QStringLiteral("quenor-pellan"), std::make_shared<MemoryGrantStore>()));

    // An installed app that is not the known caller's own program: the person is asked.
    installed(QStringLiteral("com.quenor.pellan-nightly.desktop"));
    AppShell::links().handle(pellan->connectLink());
    auto* sheet = qobject_cast<ConnectSheet*>(OffScreen::lastSheet());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->allowButton());
    EXPECT_TRUE(catcher.caught.isEmpty());
    sheet->allowButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return catcher.caught.size() == 1; }, 20000));
    EXPECT_TRUE(runTask(pellan->handle(catcher.caught.last())));
    EXPECT_EQ(VaultSession::shared().snapshot().apps.size(), 1);

    // The known caller's own program, installed by the system, with Always Allow on: no sheet.
    installed(QStringLiteral("com.quenor.pellan.desktop"));
    OffScreen::setLastSheet(nullptr);
    AppShell::links().handle(pellan->connectLink());
    ASSERT_TRUE(test::waitFor([&] { return catcher.caught.size() == 2; }, 20000));
    EXPECT_EQ(OffScreen::lastSheet(), nullptr);
    EXPECT_TRUE(runTask(pellan->handle(catcher.caught.last())));
    ASSERT_FALSE(BridgeAccess::log().all().isEmpty());
    EXPECT_EQ(BridgeAccess::log().all().first().how, "Always allowed");
    EXPECT_EQ(BridgeAccess::log().all().first().app, "Quenor Pellan");
    ASSERT_TRUE(test::waitFor([] { return VaultSession::shared().snapshot().apps.size() == 2; }, 20000));

    // The settings' disconnect revokes every grant of the app; the destination meets 401.
    for (const auto& app : VaultSession::shared().snapshot().apps)
        runTask(SettingsPages::seams().disconnect(app.grant, false));
    EXPECT_EQ(test::errorOf(pellan->list()).status(), 401);
    EXPECT_FALSE(pellan->isConnected());
}

#include "connect_links_test.moc"
