/*
 * Joins link routing and the main menu to the running application through one LiveHost, which
 * holds no state and serves as host to both. Some calls go straight to the session, the account
 * sign-in, the clipboard or toasts. The rest go to a function in features(), looked up at the
 * moment of the call, so a feature may supply it after the menu and links exist. installShell()
 * just stores launch steps; nothing is built until the delegate runs them.
 */
#include "app/launch/AppLinksHost.h"

#include "app/account/AccountSignIn.h"
#include "app/launch/AppDelegate.h"
#include "app/session/PasswordMaker.h"
#include "app/session/SafeClipboard.h"
#include "app/session/VaultSession.h"
#include "core/VaultError.h"
#include "platform/SeamSlots.h"
#include "text/VaultL.h"
#include "design/messages/QNToast.h"

#include <QDesktopServices>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

namespace AppShell {

namespace {

QWidget* mainWindow()
{
    // Null until a delegate exists, so callers here must cope with having no window.
    AppDelegate* delegate = AppDelegate::shared();
    return delegate ? delegate->mainWindow() : nullptr;
}

// Runs a feature's function if one was supplied and otherwise returns quietly. It gives no result,
// so members that need an answer test the function themselves and choose their own fallback.
template <typename F, typename... Args> void call(const F& f, Args&&... args)
{
    if (f)
        f(std::forward<Args>(args)...);
}

class LiveHost : public AppLinks::Host, public MainMenu::Host {
public:
    // Both hosts.
    bool isUnlocked() const override { return VaultSession::shared().isUnlocked(); }
    // With no function supplied the answer is false, which makes New, Find and Reload in
    // MainMenu::perform() do nothing.
    bool hasMainView() const override { return features().hasMainView && features().hasMainView(); }
    void openImport() override { call(features().openImport); }
    void lock() override { VaultSession::shared().lock(); }

    // Links.
    void showMain() override
    {
        if (AppDelegate* delegate = AppDelegate::shared())
            delegate->showMain();
    }
    void toast(const QString& text, const QString& symbol) override { Toast::show(text, symbol, mainWindow()); }
    void warn(const QString& text) override { Toast::warn(text, mainWindow()); }
    bool signedIn(const QUrl& url, bool quiet) override { return AccountSignIn::shared().handle(url, quiet); }
    void focusSearch() override { call(features().focusSearch); }
    void copyNewPassword() override
    {
        SafeClipboard::shared().copy(PasswordMaker::make(),
            VaultL::t(QStringLiteral("A strong new password"), QStringLiteral("كلمة مرور جديدة قوية")), mainWindow());
    }
    void openNotesImport(bool scan) override { call(features().openNotesImport, scan); }
    void openRequest(const QUrl& link) override { call(features().openRequest, link); }
    std::optional<AppLinks::Connect> connectRequest(const QUrl& link) override
    {
        return features().connectRequest ? features().connectRequest(link) : std::nullopt;
    }
    void presentConnect(const AppLinks::Connect& request, const AppSigner::Check& check) override
    {
        call(features().presentConnect, request, check);
    }
    void presentConnectAll(const QList<std::pair<AppLinks::Connect, AppSigner::Check>>& requests) override
    {
        call(features().presentConnectAll, requests);
    }
    std::optional<QString> knownAppName(const AppLinks::Connect& request) override
    {
        return features().knownAppName ? features().knownAppName(request) : std::nullopt;
    }
    bool alwaysAllowed(const AppLinks::Connect& request) override
    {
        // A missing check counts as a no, here and in signedAs(), so an absent feature can't
        // satisfy a condition of the silent grant.
        return features().alwaysAllowed && features().alwaysAllowed(request);
    }
    bool signedAs(const AppLinks::Connect& request, const QUrl& app) override
    {
        return features().signedAs && features().signedAs(request, app);
    }
    bool hasOpenAccount() const override { return VaultSession::shared().isUnlocked(); }
    QCoro::Task<QUrl> grant(AppLinks::Connect request) override
    {
        // The co_return below makes this a coroutine, so the exception is kept in the task and
        // surfaces where the caller awaits it, not at the call.
        if (!features().grant)
            throw VaultError::notConnected();
        co_return co_await features().grant(request);
    }
    QCoro::Task<void> refreshSession() override { co_await VaultSession::shared().refresh(); }
    void recordAlwaysAllowed(const QString& appName) override { call(features().recordAlwaysAllowed, appName); }
    void openReply(const QUrl& reply) override { QDesktopServices::openUrl(reply); }

    // Menu.
    bool hasAccountEmail() const override { return AccountSignIn::shared().email().has_value(); }
    void openSettings() override { call(features().openSettings); }
    QCoro::Task<void> signOut() override { co_await AccountSignIn::shared().signOut(); }
    void toast(const QString& text) override
    {
        Toast::show(text, QStringLiteral("checkmark.circle.fill"), mainWindow());
    }
    void showNew() override { call(features().showNew); }
    void openKeysImport() override { call(features().openKeysImport); }
    void ask() override { call(features().ask); }
    void addPhone() override { call(features().addPhone); }
    void exportFor(MainMenu::ExportStyle style) override { call(features().exportFor, style); }
    void focusSearchField() override { call(features().focusSearchField); }
    void reloadMain() override { call(features().reloadMain); }
    // Null when no updater supplied an item; MainMenu::build() then leaves it out.
    QAction* updateItem() override { return features().updateItem ? features().updateItem() : nullptr; }
};

LiveHost& host()
{
    // Made before the AppLinks that refers to it has finished construction, and therefore
    // destroyed after it.
    static LiveHost live;
    return live;
}

QCoro::Task<void> loadAndTell()
{
    co_await AccountSignIn::shared().startAtLaunch();
}

// The launch builds the menu before the main window exists; the bar joins the window as soon as
// the launch has made it.
void attachMenu()
{
    // The zero timer waits for the event loop's next pass. The window takes ownership of the bar,
    // and build() returns the one already made. If there is no QMainWindow by then, the cast gives
    // null and nothing is attached.
    QTimer::singleShot(0, &menu(), [] {
        if (auto* window = qobject_cast<QMainWindow*>(mainWindow()))
            window->setMenuBar(menu().build());
    });
}

} // namespace

Features& features()
{
    static Features supplied;
    return supplied;
}

AppLinks& links()
{
    static AppLinks shared(host());
    return shared;
}

MainMenu& menu()
{
    // Held by pointer and not deleted, so no destructor of this QObject runs during static
    // teardown, when the QApplication local to run() is already gone.
    static MainMenu* shared = new MainMenu(host());
    return *shared;
}

void installShell()
{
    AppDelegate::LaunchSteps& steps = AppDelegate::launchSteps();
    steps.buildMainMenu = [] {
        // Building asks features() for the update item, so an updater must supply it before this
        // step; one supplied later is not picked up by a bar that already exists.
        menu().build();
        attachMenu();
        // Covers locking and unlocking; the menu's constructor already listens for account
        // changes.
        QObject::connect(
            &VaultSession::shared(), &VaultSession::VaultSessionChanged, &menu(), &MainMenu::refreshEnabled);
    };
    steps.handleLink = [](const QUrl& link) { links().handle(link); };
    // Starts the load without handing its task back, unlike the refresh step below, which returns
    // what refresh() gives.
    steps.tellTavio = [] { loadAndTell(); };
    steps.refreshAccountSignIn = [] { return AccountSignIn::shared().refresh(); };
}

} // namespace AppShell

RARIV_INSTALLED(AppShell::features())
