/*
 * Checks a main menu from three sides: the rule that says which actions are enabled, the built
 * menu bar with its titles, states, shortcuts and colours, and what performing an action makes the
 * host do. A fake host answers the menu's questions from plain flags and logs each request as a
 * short word, so a test can compare a whole list of calls in order. Language and layout direction
 * belong to the process, not to one menu, so tests that change them put them back at the end.
 */
#include "app/launch/MainMenu.h"
#include "text/VaultL.h"
#include "design/tokens/QNColor.h"
#include "design/tokens/QNLook.h"
#include "platform/WaitFor.h"
#include "support/Pictures.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The flags start false: locked, no main view, no account email. Changing one tells the menu
// nothing, so a test has to have the menu read them again.
struct MenuHost : MainMenu::Host {
    bool unlocked = false;
    bool mainView = false;
    bool email = false;
    QStringList calls;

    bool isUnlocked() const override { return unlocked; }
    bool hasMainView() const override { return mainView; }
    bool hasAccountEmail() const override { return email; }
    void lock() override { calls << "lock"; }
    void openSettings() override { calls << "settings"; }
    // The co_return after the throw is never reached, but it makes this function a coroutine. The
    // exception is therefore kept in the task and surfaces where the task is awaited; without
    // co_return it would be thrown straight at the caller.
    QCoro::Task<void> signOut() override
    {
        calls << "signOut";
        throw std::runtime_error("site unreachable");
        co_return;
    }
    void toast(const QString& text) override { calls << "toast:" + text; }
    void showNew() override { calls << "new"; }
    void openImport() override { calls << "import"; }
    void openKeysImport() override { calls << "keys"; }
    void ask() override { calls << "ask"; }
    void addPhone() override { calls << "phone"; }
    void exportFor(MainMenu::ExportStyle style) override
    {
        calls << (style == MainMenu::ExportStyle::apple ? "export:apple" : "export:google");
    }
    void focusSearchField() override { calls << "find"; }
    void reloadMain() override { calls << "reload"; }
};

using A = MainMenu::Action;

} // namespace

TEST(MainMenu, EnablingRule)
{
    const std::vector<A> needUnlock = {A::newItem, A::plans, A::bringIn, A::bringInKeys, A::ask};
    // Enabled does not mean effective: addPhone, findInVault and refresh stay enabled while
    // locked, yet ActionsAndTheirGuards shows that performing them then does nothing.
    const std::vector<A> always
        = {A::lockNow, A::addPhone, A::exportApple, A::exportGoogle, A::findInVault, A::refresh};
    // Two flags give four combinations. With five actions tied to the lock, six always on and
    // sign-out, that makes 48 checks.
    for (const bool unlocked : {false, true})
        for (const bool email : {false, true}) {
            for (const A a : needUnlock)
                EXPECT_EQ(MainMenu::enabled(a, unlocked, email), unlocked);
            for (const A a : always)
                EXPECT_TRUE(MainMenu::enabled(a, unlocked, email));
            // Sign-out follows the account email alone, whether the vault is open or not.
            EXPECT_EQ(MainMenu::enabled(A::signOutAccount, unlocked, email), email);
        }
}

TEST(MainMenu, BuiltMenusFollowTheRule)
{
    VaultL::setArabicForTesting(false);
    MenuHost host;
    MainMenu menu(host);
    // The test owns the bar. Declared after the menu, it is destroyed before it.
    std::unique_ptr<QMenuBar> bar(menu.build());
    QStringList titles;
    for (QAction* top : bar->actions())
        titles << top->text();
    EXPECT_EQ(titles, (QStringList {"Quenor Rariv", "File", "Edit", "View", "Window"}));

    EXPECT_FALSE(menu.action(A::newItem)->isEnabled());
    EXPECT_FALSE(menu.action(A::signOutAccount)->isEnabled());
    EXPECT_TRUE(menu.action(A::lockNow)->isEnabled());
    host.unlocked = true;
    host.email = true;
    // The host's flags are plain fields that send no signal, so the menu is told to ask again
    // before the new states are checked.
    menu.refreshEnabled();
    EXPECT_TRUE(menu.action(A::newItem)->isEnabled());
    EXPECT_TRUE(menu.action(A::signOutAccount)->isEnabled());

    EXPECT_EQ(menu.action(A::lockNow)->shortcut(), QKeySequence("Ctrl+Shift+L"));
    EXPECT_EQ(menu.action(A::plans)->shortcut(), QKeySequence("Ctrl+,"));
    // The list comparison is ordered: Ctrl+F must come first, which makes it the one
    // QAction::shortcut() returns.
    EXPECT_EQ(menu.action(A::findInVault)->shortcuts(),
        (QList<QKeySequence> {QKeySequence("Ctrl+F"), QKeySequence("Ctrl+K")}));
    EXPECT_EQ(menu.action(A::bringInKeys)->text(), QStringLiteral("Bring In API Keys…"));
    // A second build hands back the same bar. A fresh one would have no owner here, and the
    // actions checked above would no longer be the ones in use.
    EXPECT_EQ(menu.build(), bar.get());
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(MainMenu, ArabicMenusShowShortcutsLeftToRight)
{
    VaultL::setArabicForTesting(true);
    MenuHost host;
    MainMenu menu(host);
    std::unique_ptr<QMenuBar> bar(menu.build());
    // The shortcut column stays "Ctrl+," rather than reading ",+Ctrl" from the right.
    const QString settings = menu.action(A::plans)->text();
    // The tab starts the shortcut column of a menu item. U+2066 and U+2069 open and close a
    // left-to-right isolate, so the right-to-left text around it cannot reorder the keys.
    EXPECT_TRUE(settings.endsWith(QStringLiteral("\t\u2066Ctrl+,\u2069"))) << settings.toStdString();
    // The isolates belong to the displayed text; the key sequence that triggers the action stays
    // plain.
    EXPECT_EQ(menu.action(A::plans)->shortcut(), QKeySequence("Ctrl+,"));
    // Items without a shortcut keep their text.
    EXPECT_FALSE(menu.action(A::ask)->text().contains(QLatin1Char('\t')));
    VaultL::setArabicForTesting(std::nullopt);
}

// Menus and the About box take the appearance of the window they belong to, as the dark door's.
TEST(MainMenu, MenusAndAboutBoxTakeTheWindowsLook)
{
    QN::installAppearance();
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        MenuHost host;
        MainMenu menu(host);
        QWidget window;
        // The look is set on the window alone, so dark colours in the menu and the About box must
        // have come from it.
        QN::setLook(&window, QNLook::dark);
        window.resize(420, 300);
        QMenuBar* bar = menu.build();
        // From here the window owns the bar and deletes it, which is why no unique_ptr holds it as
        // in the other tests.
        bar->setParent(&window);
        window.show();
        QMenu* app = bar->actions().front()->menu();
        app->popup(QPoint(20, 40));
        test::settle();
        const QColor ground = app->palette().color(QPalette::Window);
        // Lightness runs from 0 to 255. A ground below 80 with text above 180 shows that both
        // colours changed together, not just the background.
        EXPECT_LT(ground.lightness(), 80);
        EXPECT_GT(app->palette().color(QPalette::WindowText).lightness(), 180);
        test::picture(app, arabic ? QStringLiteral("menu-app-ar-dark") : QStringLiteral("menu-app-en-dark"));
        app->hide();

        window.activateWindow();
        QApplication::setActiveWindow(&window);
        // The first entry of the first menu opens the About box. The box must not block: trigger()
        // has to return while it is still open for the lines below to find it.
        app->actions().front()->trigger();
        test::settle();
        auto* about = window.findChild<QMessageBox*>();
        ASSERT_TRUE(about);
        EXPECT_LT(about->palette().color(QPalette::Window).lightness(), 80);
        EXPECT_TRUE(about->informativeText().contains(QN::appVersion())) << about->informativeText().toStdString();
        test::checkedPicture(about, arabic ? QStringLiteral("about-ar-dark") : QStringLiteral("about-en-dark"));
        about->close();
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
    VaultL::setArabicForTesting(std::nullopt);
}

// Calls perform() directly, past the enabled state of the menu items, so the guards inside
// perform() are what is tested.
TEST(MainMenu, ActionsAndTheirGuards)
{
    VaultL::setArabicForTesting(false);
    MenuHost host;
    MainMenu menu(host);
    // Locked: everything that needs the open vault or the main view does nothing.
    for (const A a :
        {A::plans, A::newItem, A::bringIn, A::bringInKeys, A::ask, A::addPhone, A::findInVault, A::refresh})
        menu.perform(a);
    EXPECT_TRUE(host.calls.isEmpty());
    // These three reach the host with the vault locked and no main view.
    menu.perform(A::lockNow);
    menu.perform(A::exportApple);
    menu.perform(A::exportGoogle);
    EXPECT_EQ(host.calls, (QStringList {"lock", "export:apple", "export:google"}));

    host.calls.clear();
    host.unlocked = true;
    menu.perform(A::newItem); // no main view yet
    host.mainView = true;
    for (const A a :
        {A::plans, A::newItem, A::bringIn, A::bringInKeys, A::ask, A::addPhone, A::findInVault, A::refresh})
        menu.perform(a);
    // Eight actions give eight calls in the order performed. A second "new" at the front would
    // mean that the attempt without a main view had got through.
    EXPECT_EQ(host.calls, (QStringList {"settings", "new", "import", "keys", "ask", "phone", "find", "reload"}));

    // The sign-out toast comes whatever the sign-out met.
    host.calls.clear();
    // host.email is still false: perform() passes a sign-out on even where the enabling rule would
    // grey the item out.
    menu.perform(A::signOutAccount);
    // The host's signOut throws after logging itself, so the second call can come only from the
    // code that carries on after the failure.
    EXPECT_TRUE(test::waitFor([&] { return host.calls.size() == 2; }));
    EXPECT_EQ(host.calls.last(), QStringLiteral("toast:Signed out of your Quenor Account. Your Rariv is unchanged."));
    VaultL::setArabicForTesting(std::nullopt);
}
