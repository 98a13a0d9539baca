// "Bring In API Keys…" in the application menu opens the sheet over the main window while the
// vault is open, and does nothing while it is locked.
#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/session/SessionFixture.h"
#include "design/windows/OffScreen.h"
#include "import/KeysSheet.h"
#include "platform/locking/LockWatcher.h"

#include <QWidget>

TEST(KeysMenu, OpensTheSheetOverTheMainWindow)
{
    // The server argument points the app at the test store, and it is set before the delegate
    // launches so that the launch already runs with it.
    test::TestStore store;
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
    // The launch steps live outside this test, so they are copied here, emptied for the launch and
    // put back at the end.
    const AppDelegate::LaunchSteps saved = AppDelegate::launchSteps();
    AppDelegate::launchSteps() = {};
    AppDelegate::setMainWindowFactory([] { return AppDelegate::plainWindow(); });
    AppDelegate delegate;
    MemoryLockWatcher watcher;
    delegate.setLockWatcher(&watcher);
    delegate.didFinishLaunching();
    AppDelegate::setMainWindowFactory({});
    KeysSheet::install();

    OffScreen::setOn(true);
    // No session is open yet, so the action must leave no sheet behind. The same action succeeds
    // below once a session is open.
    AppShell::menu().perform(MainMenu::Action::bringInKeys);
    EXPECT_EQ(OffScreen::lastSheet(), nullptr);

    VaultSession::shared().open(sessiontest::signUp(store, QStringLiteral("keys-menu@example.org")));
    AppShell::menu().perform(MainMenu::Action::bringInKeys);
    auto* sheet = qobject_cast<KeysSheet*>(OffScreen::lastSheet());
    OffScreen::setOn(false);
    ASSERT_NE(sheet, nullptr);
    sheet->dismiss();

    VaultSession::shared().lock();
    // The hook, the launch steps and the arguments outlast the local objects, so each is reset by
    // hand for the tests that follow.
    AppShell::features().openKeysImport = nullptr;
    AppDelegate::launchSteps() = saved;
    AppConfig::setArgumentsForTesting(std::nullopt);
}
