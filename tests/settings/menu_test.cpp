// The running application's way in: the menu's "Settings…" opens the window over the main window
// while the vault is open, and does nothing while it is locked.
#include "SettingsFixture.h"

#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "platform/locking/LockWatcher.h"
#include "settings/SettingsLaunch.h"

#include <QAction>

using namespace settingstest;

TEST(SettingsMenu, SettingsOpensOverTheMainWindowOnAnOpenVault)
{
    Language english;
    Fixture f;
    const AppDelegate::LaunchSteps saved = AppDelegate::launchSteps();
    AppDelegate::launchSteps() = {};
    AppDelegate::setMainWindowFactory(&AppDelegate::plainWindow);
    {
        AppDelegate delegate;
        MemoryLockWatcher watcher;
        delegate.setLockWatcher(&watcher);
        delegate.willFinishLaunching();
        delegate.didFinishLaunching();
        SettingsLaunch::install();
        AppShell::menu().build();
        QAction* item = AppShell::menu().action(MainMenu::Action::plans);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));

        // Locked: nothing opens.
        QWidget* before = OffScreen::lastSheet();
        item->trigger();
        EXPECT_EQ(OffScreen::lastSheet(), before);

        VaultSession::shared().open(f.signup.account);
        // The application refreshes the items' enabling whenever the session changes.
        AppShell::menu().refreshEnabled();
        item->trigger();
        auto* sheet = qobject_cast<SettingsWindow*>(OffScreen::lastSheet());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->owner(), delegate.mainWindow());
        VaultSession::shared().lock();
        delete sheet;
    }
    AppDelegate::launchSteps() = saved;
}
