#include "window/VaultWindowController.h"

#include <QAbstractButton> // before Sheet.h, which points at one

#include "app/launch/AppConfig.h"
#include "app/launch/AppLinksHost.h"
#include "app/main/MainSeams.h"
#include "app/session/VaultSession.h"
#include "app/views/Sheet.h"
#include "core/VaultError.h"
#include "design/surfaces/QNKitView.h"
#include "design/motion/QNMotion.h"
#include "design/windows/WindowPlacement.h"
#include "design/messages/QNToast.h"
#include "design/windows/QNWindowStyle.h"
#include "platform/SharedSettings.h"
#include "window/MainView.h"
#include "window/MainWindowSizes.h"
#include "window/WelcomeView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>

namespace {

// Saves the window's frame whenever it moves or changes size.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, std::function<void()> changed)
        : QObject(window)
        , m_changed(std::move(changed))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            m_changed();
        return false;
    }

private:
    std::function<void()> m_changed;
};

// Zooming (the desktop's maximise) fills the free part of the window's screen, beside the side-column
// app, rather than the whole screen; zooming a window that already fills it takes it back to the
// frame it had before.
class ZoomWatch : public QObject {
public:
    explicit ZoomWatch(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const bool maximized = m_window->windowState() & Qt::WindowMaximized;
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && !maximized)
            m_normal = WindowPlacement::windowFrame(m_window);
        if (event->type() == QEvent::WindowStateChange && maximized)
            QTimer::singleShot(0, this, [this] { zoom(); });
        return false;
    }

private:
    void zoom()
    {
        if (!(m_window->windowState() & Qt::WindowMaximized))
            return;
        const QRectF target = WindowPlacement::zoomFrame(m_window, QStringLiteral("vault"));
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMaximized);
        // "Still zoomed" is judged by the frame the window took (its minimum size may exceed the area).
        const bool back = m_zoomedFrom && m_zoomedTo && WindowPlacement::closeEnough(m_normal, *m_zoomedTo);
        const QRectF frame = back ? *m_zoomedFrom : target;
        m_zoomedFrom = back ? std::nullopt : std::optional<QRectF>(m_normal);
        m_zoomedTo.reset();
        WindowPlacement::setWindowFrame(m_window, frame);
        if (!back)
            m_zoomedTo = WindowPlacement::windowFrame(m_window);
    }

    QWidget* m_window;
    QRectF m_normal;
    std::optional<QRectF> m_zoomedFrom;
    std::optional<QRectF> m_zoomedTo;
};

std::optional<QRectF> savedFrame()
{
    const QVariant value = AppConfig::defaults().value(VaultWindowController::frameKey);
    const QRectF frame = value.toRectF();
    if (!value.isValid() || frame.width() <= 0 || frame.height() <= 0)
        return std::nullopt;
    return frame;
}

} // namespace

VaultWindowController::VaultWindowController(VaultSession& session)
    : m_session(session)
    , m_window(std::make_unique<QMainWindow>())
{
    QMainWindow* window = m_window.get();
    window->resize(int(MainWindowSizes::defaultSize.width()), int(MainWindowSizes::defaultSize.height()));
    QNWindow::style(window);
    // The door and the vault's view are drawn dark whatever the desktop's appearance.
    QN::setLook(window, QNLook::dark);
    window->setWindowTitle(AppConfig::appName());
    window->setMinimumSize(MainWindowSizes::minSize.toSize());

    const bool demo = AppConfig::isDemo();
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        WindowPlacement::Values values;
        if (const auto shared = WindowPlacement::shared())
            values = shared->all();
        const bool tavioScreen = screen == QGuiApplication::primaryScreen();
        const QRectF frame = MainWindowSizes::startFrame(demo ? std::nullopt : savedFrame(), WindowPlacement::visibleFrame(screen),
            tavioScreen, values, [](const QString& app) { return WindowPlacement::isRunning(app); });
        WindowPlacement::setWindowFrame(window, frame);
    }
    if (!demo)
        new FrameWatch(window, [this] { rememberFrame(); });
    new ZoomWatch(window);

    connect(&m_session, &VaultSession::VaultSessionChanged, this, &VaultWindowController::sessionChanged);
    showDoor();
}

VaultWindowController::~VaultWindowController() = default;

WelcomeView* VaultWindowController::welcome() const
{
    return m_welcome;
}

MainView* VaultWindowController::main() const
{
    return m_main;
}

MainViewHost* VaultWindowController::mainView() const
{
    return m_main.data();
}

QWidget* VaultWindowController::window() const
{
    return m_window.get();
}

void VaultWindowController::showWindow()
{
    WindowPlacement::keep(m_window.get(), QStringLiteral("vault"));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void VaultWindowController::rememberFrame()
{
    // The content's rectangle, which is what the next start gives the window: the window manager
    // adds its title bar and borders around it again. (Its whole frame would grow the window by
    // them at every start.)
    if (m_window->isVisible())
        AppConfig::defaults().setValue(frameKey, WindowPlacement::fromQt(m_window->geometry()));
}

void VaultWindowController::showDoor()
{
    m_main = nullptr;
    m_prepared.reset();
    auto* door = new WelcomeView;
    QPointer<VaultWindowController> self(this);
    door->onOpen = [self](std::shared_ptr<VaultAccount> account) {
        if (self)
            self->opened(std::move(account));
    };
    m_welcome = door;
    // The window lets the old content go once control returns to the event loop.
    m_window->setCentralWidget(door);
}

void VaultWindowController::opened(std::shared_ptr<VaultAccount> account)
{
    m_session.open(std::move(account));
    m_opened = m_session.isUnlocked();
    m_loading = std::make_shared<QCoro::Task<std::optional<QString>>>(firstLoad());
    int delay = 0;
    if (m_welcome) {
        m_welcome->unlocked();
        delay = QNMotion::isStill() ? 0 : 750;
    }
    QTimer::singleShot(delay, this, [this] {
        // Locked again meanwhile, or already brought in another way: leave it.
        if (m_session.isUnlocked() && !m_main)
            showMain(false);
    });
}

QCoro::Task<std::optional<QString>> VaultWindowController::firstLoad()
{
    try {
        co_await m_session.refresh();
    } catch (const VaultError& error) {
        co_return error.shown();
    } catch (const std::exception& error) {
        co_return QString::fromLocal8Bit(error.what());
    }
    co_return std::nullopt;
}

void VaultWindowController::showMain(bool loaded)
{
    MainView* view = m_prepared ? m_prepared.release() : new MainView(m_session, mainSeams());
    m_main = view;
    m_welcome = nullptr;
    m_window->setCentralWidget(view);
    // Built before it had a window, its views painted under the application's look: they paint
    // again under the window's dark one.
    QNKit::notifyTree(view);
    view->arrive();
    std::shared_ptr<QCoro::Task<std::optional<QString>>> loading = std::move(m_loading);
    m_loading.reset();
    finishOpening(loaded, std::move(loading));
}

QCoro::Task<void> VaultWindowController::finishOpening(
    bool loaded, std::shared_ptr<QCoro::Task<std::optional<QString>>> loading)
{
    QPointer<VaultWindowController> self(this);
    std::optional<QString> failure;
    if (!loaded) {
        if (loading)
            failure = co_await std::move(*loading);
        else
            failure = co_await firstLoad();
        if (!self)
            co_return;
        // A failed first load still shows the vault; it says what went wrong over the window.
        if (failure)
            Toast::warn(*failure, m_window.get());
    }
    // A request link or connect request that arrived while locked is answered now, before the
    // Trash backup asks or starts.
    if (m_session.isUnlocked())
        AppShell::links().answerWaitingConnect();
    if (m_session.isUnlocked() && AppShell::features().vaultLoaded)
        AppShell::features().vaultLoaded(m_window.get());
}

void VaultWindowController::adoptUnlocked(bool loaded)
{
    if (m_session.isUnlocked() && !m_main)
        showMain(loaded);
}

void VaultWindowController::sessionChanged()
{
    if (m_session.isUnlocked()) {
        m_opened = true;
        if (m_main)
            m_main->reload(false);
        else if (m_prepared)
            m_prepared->reload(false);
        // The door is handing over and the first load brought the vault: the view is built now,
        // beside the door's motion, rather than after it.
        else if (m_welcome && m_loading && !m_session.snapshot().entries.isEmpty())
            m_prepared = std::make_unique<MainView>(m_session, mainSeams());
        return;
    }
    m_prepared.reset();
    // Every sheet over the window ends before the door comes back.
    for (;;) {
        Sheet* open = nullptr;
        for (Sheet* sheet : Sheet::openSheets())
            if (sheet->parentWidget() && sheet->parentWidget()->window() == m_window.get())
                open = sheet;
        if (!open)
            break;
        open->dismiss();
    }
    // A door still shown is the one that opened the vault, past its last card and fading out:
    // locking before the vault's view came in needs a fresh door as much as locking after.
    if (m_opened || !m_welcome)
        showDoor();
    m_opened = false;
}
