#pragma once
// The application delegate: runs the launch sequence once the event loop is up, owns the main
// window's controller, queues links that arrive before it exists, installs the locking triggers
// and answers quitting and the last window closing.
//
// Folders that start long-lived services plug their step into launchSteps() before the launch
// runs; a step nobody supplied does nothing. The main window's controller comes from the factory
// set with setMainWindowFactory (a plain window until the real one is plugged in).
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class LockWatcher;
class MainViewHost;
class UseTracker;

// The controller of the one main window, as the delegate and other folders see it.
class WindowController {
public:
    virtual ~WindowController() = default;
    virtual QWidget* window() const = 0;
    // Records the window with the shared placement and shows it in front.
    virtual void showWindow() = 0;
    // The open vault's main view while it is shown; none while the door is.
    virtual MainViewHost* mainView() const { return nullptr; }
};

class AppDelegate : public QObject {
    Q_OBJECT
public:
    using MainWindowFactory = std::function<std::unique_ptr<WindowController>()>;

    // The launch steps supplied by other folders, in the order they run (see didFinishLaunching).
    struct LaunchSteps {
        std::function<void()> loadBanks; // the bank registry, Banks.json
        std::function<void()> buildMainMenu;
        std::function<void()> installHotKeys; // the fill and quick-find hot keys; not under --demo
        std::function<void()> startBridge; // the local bridge on its default socket
        std::function<void()> tellTavio; // which account is signed in, to the side-column app
        std::function<void()> startSingleSignOn; // not under --demo
        std::function<QCoro::Task<void>()> refreshAccountSignIn; // awaited in its own task
        std::function<void(WindowController*)> runDemoIfAsked;
        std::function<void()> startTrashBackup;
        std::function<void()> startDailyScan;
        std::function<void()> startUpdater; // not under --demo
        std::function<void(const QUrl&)> handleLink; // a quenor-vault: link
        std::function<bool()> fillIsOn; // whether the fill engine keeps the application running
        std::function<void()> startFill; // the fill engine, on every open of the vault outside the demo
        RARIV_SLOTS(loadBanks, buildMainMenu, installHotKeys, startBridge, tellTavio, startSingleSignOn,
            refreshAccountSignIn, runDemoIfAsked, startTrashBackup, startDailyScan, startUpdater, handleLink, fillIsOn,
            startFill)
    };
    static LaunchSteps& launchSteps();
    static void setMainWindowFactory(MainWindowFactory factory);
    // A plain 1100 × 720 window titled with the application's name.
    static std::unique_ptr<WindowController> plainWindow();

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The running delegate, none before launching is about to finish.
    static AppDelegate* shared();

    // Before the event loop: becomes shared(); links from now on arrive at openLink.
    void willFinishLaunching();
    // The launch sequence: every step once, in order, on the main thread.
    void didFinishLaunching();
    // Locks the vault and leaves the side-column app an idle line without text.
    void willTerminate();

    // A link to the application's scheme: kept until the main window exists, then handled.
    void openLink(const QUrl& link);
    void showMain();
    void watchForLocking();

    WindowController* controller() const { return m_main.get(); }
    QWidget* mainWindow() const;
    const QList<QUrl>& earlyLinks() const { return m_earlyLinks; }
    // What the launch ran, in order, by step name: for tests and the start-up line.
    const QStringList& stepsRun() const { return m_stepsRun; }

    // Replaces the desktop's lock events (tests post their own).
    void setLockWatcher(LockWatcher* watcher);

private:
    void step(const char* name, const std::function<void()>& run);
    void lastWindowClosed();

    std::unique_ptr<WindowController> m_main;
    QList<QUrl> m_earlyLinks;
    QStringList m_stepsRun;
    QPointer<LockWatcher> m_lockWatcher;
    UseTracker* m_useTracker = nullptr;
    bool m_launched = false;
};
