#pragma once
// The controller of the one main window: builds and places the window, and switches its content
// between the door while no vault is open and the open vault's view. It is the one place that
// turns the session's change notice into a reload or a return to the door, and it runs the fixed
// sequence from a finished door to the open vault: open the session, start the first load, let
// the door play its closing animation, bring in the vault's view, then report a failed first
// load. Main thread only.
//
// While it lives it also answers the menu's and the links' main-view commands (AppShell::features).
#include "app/launch/AppDelegate.h"
#include "core/account/VaultAccount.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QMainWindow;
class MainView;
class VaultSession;
class WelcomeView;

class VaultWindowController : public QObject, public WindowController {
    Q_OBJECT
public:
    // The key of the window's remembered frame in the settings.
    static inline const QString frameKey = QStringLiteral("VaultWindow");

    explicit VaultWindowController(VaultSession& session);
    ~VaultWindowController() override;

    QWidget* window() const override;
    void showWindow() override;
    MainViewHost* mainView() const override;

    // Forgets the open view and shows a fresh door.
    void showDoor();
    // Brings in the open view at once when the session is open and the door still shows; `loaded`
    // says the caller has loaded the vault already.
    void adoptUnlocked(bool loaded);

    WelcomeView* welcome() const;
    MainView* main() const;

private:
    void opened(std::shared_ptr<VaultAccount> account);
    void showMain(bool loaded);
    void sessionChanged();
    void rememberFrame();
    QCoro::Task<std::optional<QString>> firstLoad();
    QCoro::Task<void> finishOpening(bool loaded, std::shared_ptr<QCoro::Task<std::optional<QString>>> loading);

    VaultSession& m_session;
    std::unique_ptr<QMainWindow> m_window;
    QPointer<WelcomeView> m_welcome;
    QPointer<MainView> m_main;
    std::shared_ptr<QCoro::Task<std::optional<QString>>> m_loading;
    // The main view built while the door plays its hand-over, once the first load brought the
    // vault: kept out of the window and reloaded at every change until the hand-over ends, and let
    // go when the vault locks first.
    std::unique_ptr<MainView> m_prepared;
    // The session was open at its last notice: the next locked notice is a lock, not a change
    // while the door shows.
    bool m_opened = false;
};
