/*
 * Brings the application up, decides whether it lives on without a window, and locks the vault on
 * the way out. willFinishLaunching() makes the delegate reachable through shared(), then
 * didFinishLaunching() runs named steps in a fixed order, mixing built-in ones with those other
 * code put into launchSteps(). The "window" step is the turning point: before it openLink() queues
 * links, after it they are handed on, and the "links" step empties the queue. The launch slots and
 * the window factory therefore have to be filled in before the launch.
 */
#include "app/launch/AppDelegate.h"

#include "app/launch/AppConfig.h"
#include "app/session/UseTracker.h"
#include "app/session/VaultSession.h"
#include "core/banks/VaultBanks.h"
#include "core/sites/VaultDomains.h"
#include "design/messages/Tooltips.h"
#include "design/surfaces/QNKitView.h"
#include "design/surfaces/QNViews.h"
#include "design/tokens/QNColor.h"
#include "platform/Appearance.h"
#include "platform/Paths.h"
#include "platform/SeamSlots.h"
#include "platform/locking/LockWatcher.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QMainWindow>
#include <cstdio>
#include <utility>

namespace {

AppDelegate::MainWindowFactory& factory()
{
    static AppDelegate::MainWindowFactory made;
    return made;
}

// A QPointer turns null when the delegate is destroyed, so shared() cannot return a dead object.
QPointer<AppDelegate>& running()
{
    static QPointer<AppDelegate> delegate;
    return delegate;
}

class PlainWindowController : public WindowController {
public:
    PlainWindowController()
    {
        m_window.setWindowTitle(AppConfig::appName());
        m_window.resize(1100, 720);
        m_window.move(40, 40);
    }
    QWidget* window() const override { return const_cast<QMainWindow*>(&m_window); }
    void showWindow() override
    {
        m_window.show();
        m_window.raise();
    }

private:
    QMainWindow m_window;
};

// Runs a step's task to its end on its own; a failure has no one to show it to, so it is one line.
QCoro::Task<void> detached(std::function<QCoro::Task<void>()> start)
{
    // start was passed by value and sits in the coroutine's frame, so a lambda's captures outlive
    // every suspension of the task it made.
    try {
        co_await start();
    } catch (const std::exception& error) {
        std::fprintf(stdout, "quenor-rariv: %s\n", error.what());
        std::fflush(stdout);
    }
}

} // namespace

AppDelegate::LaunchSteps& AppDelegate::launchSteps()
{
    static LaunchSteps steps {.loadBanks = [] { VaultBanks::load(QString::fromLatin1(VaultBanks::bundledRegistry)); }};
    return steps;
}

void AppDelegate::setMainWindowFactory(MainWindowFactory make)
{
    factory() = std::move(make);
}

std::unique_ptr<WindowController> AppDelegate::plainWindow()
{
    return std::make_unique<PlainWindowController>();
}

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{ }

AppDelegate::~AppDelegate()
{
    // The tracker is made with plain new and no parent, so it is released here.
    delete m_useTracker;
}

AppDelegate* AppDelegate::shared()
{
    return running();
}

QWidget* AppDelegate::mainWindow() const
{
    return m_main ? m_main->window() : nullptr;
}

void AppDelegate::willFinishLaunching()
{
    running() = this;
}

void AppDelegate::step(const char* name, const std::function<void()>& run)
{
    // The name is noted before the step runs and even if its slot is empty, so stepsRun() lists
    // what was reached, not what did something. Steps skipped under --demo are absent, since
    // step() is not called for them.
    m_stepsRun << QString::fromLatin1(name);
    if (run)
        run();
}

void AppDelegate::didFinishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;
    const LaunchSteps& steps = launchSteps();
    // Every "unless demo" test reads the arguments afresh.
    const auto demo = [] { return AppConfig::isDemo(); };

    step("shared", [this] { running() = this; });
    // Temporary and work files a killed run left (some hold plain bytes of the vault) go first.
    step("leftovers", [] { Paths::clearLeftovers(); });
    step("fonts", [] { Brand::registerFonts(); });
    step("banks", steps.loadBanks);
    step("suffixes", [] {
        // Sites are told apart by the public-suffix list shipped with the application.
        const QString path = QString::fromLatin1(VaultDomains::bundledList);
        VaultDomains::load(QFile::exists(path) ? std::optional<QString>(path) : std::nullopt);
    });
    step("menu", steps.buildMainMenu);
    // Icon-only buttons get their tooltip and accessible name from what they say about themselves.
    step("tooltips", [] { Tooltips::start(); });
    step("appearance", [] {
        const AppOptions options = AppConfig::options();
        if (options.light)
            Appearance::shared().setForced(Appearance::Scheme::light);
        else if (options.dark)
            Appearance::shared().setForced(Appearance::Scheme::dark);
        QN::installAppearance();
        QNKit::watchAppearance();
    });
    step("window", [this] {
        const MainWindowFactory& make = factory();
        // No factory and a factory that returns null both end in the plain window, so m_main is
        // set from here on.
        m_main = make ? make() : nullptr;
        if (!m_main)
            m_main = plainWindow();
        m_main->showWindow();
    });
    step("activate", [this] {
        if (QWidget* window = mainWindow())
            window->activateWindow();
    });
    step("locking", [this] { watchForLocking(); });
    if (!demo())
        step("hotKeys", steps.installHotKeys);
    step("bridge", steps.startBridge);
    step("tellTavio", steps.tellTavio);
    if (!demo())
        step("singleSignOn", steps.startSingleSignOn);
    step("accountRefresh", [&steps] {
        // The task runs up to its first suspension here, then the launch goes on without waiting
        // for it.
        if (steps.refreshAccountSignIn)
            detached(steps.refreshAccountSignIn);
    });
    step("demo", [this, &steps] {
        if (steps.runDemoIfAsked)
            steps.runDemoIfAsked(m_main.get());
    });
    step("macTrash", steps.startTrashBackup);
    step("dailyScan", steps.startDailyScan);
    if (!demo())
        step("updater", steps.startUpdater);
    step("links", [this] {
        // The queue is emptied before the links are handled. As m_main exists by now, openLink()
        // passes each one on and does not append it again.
        const QList<QUrl> links = std::exchange(m_earlyLinks, {});
        for (const QUrl& link : links)
            openLink(link);
    });

    // Qt would otherwise quit by itself with the last window, before lastWindowClosed() could ask
    // whether filling is on.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &AppDelegate::lastWindowClosed, Qt::UniqueConnection);
}

void AppDelegate::lastWindowClosed()
{
    // With filling on the application keeps running without a window, for its tray item,
    // floating button and hot keys.
    const auto& fillIsOn = launchSteps().fillIsOn;
    // An empty fillIsOn slot counts as off, so the application quits.
    if (!(fillIsOn && fillIsOn()))
        QCoreApplication::quit();
}

void AppDelegate::willTerminate()
{
    VaultSession& session = VaultSession::shared();
    // The empty report goes out after the lock, so it is the later word should locking report
    // something itself.
    session.lock();
    if (session.hooks().report)
        session.hooks().report(TavioStatus::Report {});
}

void AppDelegate::openLink(const QUrl& link)
{
    if (!m_main) {
        m_earlyLinks.append(link);
        return;
    }
    if (const auto& handle = launchSteps().handleLink)
        handle(link);
}

void AppDelegate::showMain()
{
    if (!m_main)
        return;
    m_main->showWindow();
    if (QWidget* window = mainWindow()) {
        window->raise();
        window->activateWindow();
    }
}

void AppDelegate::setLockWatcher(LockWatcher* watcher)
{
    m_lockWatcher = watcher;
}

void AppDelegate::watchForLocking()
{
    // The tracker doubles as the mark that the triggers are installed. A watcher given to
    // setLockWatcher() after this has run is stored but not connected.
    if (m_useTracker)
        return; // installed once, for the life of the process
    if (!m_lockWatcher) {
        // Parented to the delegate, which therefore deletes it; a watcher handed in from outside
        // is held only weakly.
        auto* watcher = new DBusLockWatcher(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), this);
        watcher->start();
        m_lockWatcher = watcher;
    }
    // Sleep, a locked screen and another session taking over all lock; locking twice is harmless.
    connect(m_lockWatcher, &LockWatcher::lockRequested, this, [] { VaultSession::shared().lock(); });
    m_useTracker = new UseTracker([] { VaultSession::shared().touched(); });
}

RARIV_INSTALLED(AppDelegate::launchSteps())
