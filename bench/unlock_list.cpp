// The vault opened and searched as a person does it, in the application main() assembles
// (Assembly::install(), the delegate's launch, its real window under the desktop's window manager)
// against the real test store holding 10,000 items:
// - from the press of Unlock at the door (the password typed, the key derived, the sign-in, the
//   first load, the door's hand-over, the main view built) to the first frame a person can read:
//   the list's first rows painted at full opacity. The bare side derives a key through the same
//   rounds by plain PBKDF2, then builds, shows and paints a plain QListView over the same 10,000
//   titles in a window of the same size, rounds alternated;
// - of that, the main view's own part: a new view over the open vault built in a window to its
//   list's first paint;
// - keystrokes typed through the X server into the search field, each from the key to the end of
//   the window's next frame on screen, against a plain window whose field's changes find the rows
//   among the same search texts with a plain loop and hand them to a QListView's list model.
// The Secret Key is kept in memory rather than the desktop's keyring, which the throw-away
// desktop does not run; everything else is the application's own.
#include "Assembled.h"
#include "BenchRecords.h"
#include "BuildPath.h"
#include "Paired.h"
#include "WidgetsMain.h"
#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/main/MainSeams.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "core/crypto/VaultCrypto.h"
#include "core/records/VaultText.h"
#include "design/motion/QNLayer.h"
#include "platform/secrets/SecretStore.h"
#include "support/Accounts.h"
#include "support/RunTask.h"
#include "support/TestStore.h"
#include "text/VaultL.h"
#include "trash/views/TrashAskSheet.h"
#include "window/MainList.h"
#include "window/MainView.h"
#include "window/VaultWindowController.h"
#include "window/WalletCanvas.h"
#include "window/WalletTile.h"
#include "window/WelcomeView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QStandardPaths>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int vaultSize = 10000;
// The door's hand-over before the main view comes in: the door's own motion, taken off the figure.
constexpr double handOver = 0.75;
const QString password = QStringLiteral("correct horse battery");

// Serves events until `done` holds; false after `ms`.
bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Serves events for `ms`.
void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

// A round trip to the X server on the windows' own connection: whatever they sent before it (a
// frame's image) is done there, on the screen.
void xRoundTrip()
{
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
}

// How opaque a widget is drawn now: its own layer's opacity times its parents'.
qreal shownOpacity(const QWidget* widget)
{
    qreal opacity = 1;
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const QNLayer* layer = QNLayer::of(w))
            opacity *= layer->presentationOpacity();
    return opacity;
}

// Watches the whole application for the moments of one opening: the main view's build starting
// (its first child), its list's first paint at any opacity, and the end of the first frame on
// screen with a tile a person can read (drawn at full opacity): once that frame is sent and a round
// trip to the X server made (onScreen, called between turns of the event loop).
class OpeningWatch : public QObject {
public:
    QElapsedTimer clock;
    double built = -1;
    double firstPaint = -1;
    double readable = -1;
    bool readablePainted = false;

    // Whether the first readable frame is on screen; stamps it the first time it is.
    bool onScreen()
    {
        if (readable < 0 && readablePainted) {
            xRoundTrip();
            readable = double(clock.nsecsElapsed()) / 1e9;
        }
        return readable >= 0;
    }

    OpeningWatch()
    {
        clock.start();
        qApp->installEventFilter(this);
    }
    ~OpeningWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const double now = double(clock.nsecsElapsed()) / 1e9;
        if (built < 0 && event->type() == QEvent::ChildAdded && qobject_cast<MainView*>(watched))
            built = now;
        if (event->type() == QEvent::Paint && built >= 0) {
            if (auto* tile = qobject_cast<WalletTile*>(watched)) {
                if (firstPaint < 0)
                    firstPaint = now;
                if (shownOpacity(tile) >= 0.999)
                    readablePainted = true;
            }
        }
        return false;
    }
};

// Serves events until the window of `widget` has drawn a frame (its update request handled: every
// widget due for a paint painted and the window flushed), or until `widget` itself was painted.
class PaintEnd : public QObject {
public:
    explicit PaintEnd(QWidget* widget)
        : m_widget(widget)
        , m_window(widget->window())
    {
        widget->installEventFilter(this);
        m_window->installEventFilter(this);
        // A widget window's frames are asked for on its platform window.
        m_handle = m_window->windowHandle();
        if (m_handle)
            m_handle->installEventFilter(this);
    }
    ~PaintEnd() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
        if (m_window)
            m_window->removeEventFilter(this);
        if (m_handle)
            m_handle->removeEventFilter(this);
    }
    // Whether a frame was drawn since the last arm().
    void arm() { m_seen = false; }
    bool seen() const { return m_seen; }
    bool wait(int ms = 5000)
    {
        arm();
        QElapsedTimer limit;
        limit.start();
        while (!m_seen && limit.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        return m_seen;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        m_seen = m_seen || event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    bool m_seen = false;
};

struct App {
    QTemporaryDir root {QStringLiteral("/dev/shm/rariv-bench-XXXXXX")};
    std::unique_ptr<test::TestStore> store;
    std::unique_ptr<SecretKeyStore> keys;
    AppDelegate* delegate = nullptr;
    VaultWindowController* controller = nullptr;
    QStringList titles;
    QString error;

    App()
    {
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("TMPDIR", root.path().toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("RARIV_TESTSTORE"))
            qputenv("RARIV_TESTSTORE", QByteArray::fromStdString(buildProgram(RARIV_TESTSTORE_PATH)));
        QStandardPaths::setTestModeEnabled(true);
        store = std::make_unique<test::TestStore>();
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store->url().toString()});
        AppConfig::resetDefaultsForTesting();
        AppConfig::defaults().clear();
        VaultL::setArabicForTesting(false);
        keys = std::make_unique<SecretKeyStore>(std::make_shared<MemorySecretStore>());
        WelcomeView::setKeyStore(keys.get());

        // Signed up as the application signs a person up, with its own derivation rounds: every
        // unlock derives through all of them, as a person's does.
        const VaultAccount::Pending pending = test::runTask(VaultAccount::registerAccount(
            QStringLiteral("unlock@example.org"), password, test::client(*store), VaultCrypto::defaultRounds));
        const test::Signup me {pending.email, password, pending.secretKey,
            test::runTask(pending.finish(test::mailedCode(*store, pending.email)))};
        const VaultSpace vault = test::runTask(me.account->space(QStringLiteral("vault")));
        for (VaultRecord& record : benchRecords(vaultSize)) {
            titles.append(record.title);
            test::runTask(vault.save(std::move(record)));
        }
        test::runTask(keys->save(me.secretKey.bytes().view().toByteArray(), me.email));
        VaultSession::setEmail(me.email);

        delegate = test::launchedQuietly();
        controller = dynamic_cast<VaultWindowController*>(delegate->controller());
        if (!controller)
            error = QStringLiteral("no window controller");
        else
            controller->showWindow();
    }

    ~App() { WelcomeView::setKeyStore(nullptr); }

    // The door showing its unlock card, ready for the password.
    WelcomeView* door()
    {
        WelcomeView* found = nullptr;
        waitFor([&] {
            found = controller->welcome();
            return found && found->isReady() && found->step() == DoorRules::Step::unlock && found->passwordField()
                && found->passwordField()->isVisibleTo(found) && !found->isBusy();
        });
        return found;
    }

    MainView* openView()
    {
        MainView* view = nullptr;
        waitFor([&] {
            view = controller->main();
            return view && view->titles().size() == vaultSize;
        });
        return view;
    }
};

struct Opening {
    double readable = 0; // press to the first readable frame
    double build = 0; // the main view's build starting to its list's first paint
    double firstPaint = 0; // press to the list's first paint at any opacity
};

// One unlock through the door as a person presses it; the vault is locked again afterwards.
std::optional<Opening> unlockOnce(App& app)
{
    WelcomeView* door = app.door();
    if (!door)
        return std::nullopt;
    door->passwordField()->setText(password);
    settle(200);
    OpeningWatch watch;
    door->unlock();
    if (!waitFor([&] { return watch.onScreen(); }, 20000))
        return std::nullopt;
    const Opening out {watch.readable, watch.firstPaint - watch.built, watch.firstPaint};
    // The opening's own tail (the entrance, the first load's end, the health check) comes to rest.
    if (!app.openView())
        return std::nullopt;
    settle(1500);
    VaultSession::shared().lock();
    return out;
}

// The derivation an unlock cannot do without, by the plainest means: PBKDF2-HMAC-SHA-256 with the
// application's rounds, straight from OpenSSL.
void plainDerivation()
{
    const QByteArray typed = password.toUtf8();
    const QByteArray salt(16, 's');
    unsigned char key[32];
    PKCS5_PBKDF2_HMAC(typed.constData(), int(typed.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
        int(salt.size()), int(VaultCrypto::defaultRounds), EVP_sha256(), sizeof key, key);
    benchmark::DoNotOptimize(key);
}

// The bare opening: a plain list of the same titles, built, shown and painted once; for an unlock,
// after the derivation.
double plainListOnce(const QStringList& titles, QSize size, bool derive = false)
{
    QElapsedTimer clock;
    clock.start();
    if (derive)
        plainDerivation();
    auto window = std::make_unique<QMainWindow>();
    auto* list = new QListView;
    list->setModel(new QStringListModel(titles, list));
    window->setCentralWidget(list);
    window->resize(size);
    PaintEnd painted(list->viewport());
    window->show();
    // Its first paint is done once the event loop's turn that began it returns; then on screen.
    const bool seen = painted.wait();
    xRoundTrip();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    window.reset();
    settle(300);
    return seen ? seconds : -1;
}

std::unique_ptr<App>& appSlot()
{
    static std::unique_ptr<App> app;
    return app;
}

App& app()
{
    if (!appSlot())
        appSlot() = std::make_unique<App>();
    return *appSlot();
}

void BM_UnlockToReadableList(benchmark::State& state)
{
    App& a = app();
    if (!a.error.isEmpty()) {
        state.SkipWithError(a.error.toStdString().c_str());
        return;
    }
    std::vector<double> readable, built, bare, readableLessMotion;
    bool ok = true;
    for (auto _ : state) {
        for (int round = 0; round < 6 && ok; ++round) {
            const auto side = [&](bool project) {
                if (project) {
                    const std::optional<Opening> o = unlockOnce(a);
                    ok = ok && o;
                    if (o) {
                        readable.push_back(o->readable);
                        readableLessMotion.push_back(o->readable - handOver);
                        built.push_back(o->build);
                    }
                } else {
                    const double s = plainListOnce(a.titles, a.controller->window()->size(), true);
                    ok = ok && s > 0;
                    bare.push_back(s);
                }
            };
            side(round % 2 == 0);
            side(round % 2 != 0);
        }
    }
    if (!ok) {
        state.SkipWithError("the vault did not open, or a list was never painted");
        return;
    }
    const bench::Spread plain = bench::spreadOf(bare);
    state.counters["pressToReadableMs"] = bench::spreadOf(readable).median * 1e3;
    bench::row(state, "unlock press to first readable rows, 10,000 items, less the 0.75 s hand-over (bare: PBKDF2 650,000 rounds + plain QListView build+show+paint)",
        {bench::spreadOf(readableLessMotion), plain}, 2);
    char whole[64];
    std::snprintf(whole, sizeof whole, "%.0f ms with it", bench::spreadOf(readable).median * 1e3);
    std::printf("TABLE\t  (press to readable rows, hand-over included)\t%s\t-\t-\t-\n", whole);
    // The view is built while the door hands over: from its build to its paint spans the wait.
    state.counters["viewBuiltToPaintMs"] = bench::spreadOf(built).median * 1e3;
}
BENCHMARK(BM_UnlockToReadableList)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opens the vault through the door and waits for the main view with every item; none when it did
// not open. An open vault is kept.
MainView* openedVault(App& app)
{
    if (MainView* view = app.controller->main(); view && VaultSession::shared().isUnlocked())
        return app.openView();
    WelcomeView* door = app.door();
    if (!door)
        return nullptr;
    door->passwordField()->setText(password);
    door->unlock();
    MainView* view = app.openView();
    settle(1500);
    return view;
}

// The main view's own part of the opening, as the window controller builds it: a new view over the
// open vault's session and the application's seams, put in a window of the same size and shown,
// to the first paint of its list's tiles (no entrance motion: it is what the controller adds), beside
// the plain list of the same titles, rounds alternated.
void BM_MainViewBuildToPaint(benchmark::State& state)
{
    App& a = app();
    if (!a.error.isEmpty() || !openedVault(a)) {
        state.SkipWithError("the vault did not open");
        return;
    }
    const QSize size = a.controller->window()->size();
    std::vector<double> ours, bare;
    bool ok = true;
    const auto build = [&] {
        OpeningWatch watch;
        auto window = std::make_unique<QMainWindow>();
        auto* view = new MainView(VaultSession::shared(), mainSeams());
        window->setCentralWidget(view);
        window->resize(size);
        window->show();
        ok = waitFor([&] { return watch.firstPaint >= 0; }, 10000) && ok;
        const double seconds = watch.firstPaint;
        window.reset();
        settle(300);
        return seconds;
    };
    for (auto _ : state) {
        for (int round = 0; round < 8 && ok; ++round) {
            if (round % 2) {
                bare.push_back(plainListOnce(a.titles, size));
                ours.push_back(build());
            } else {
                ours.push_back(build());
                bare.push_back(plainListOnce(a.titles, size));
            }
        }
    }
    if (!ok || std::any_of(bare.begin(), bare.end(), [](double s) { return s < 0; })) {
        state.SkipWithError("a list was never painted");
        return;
    }
    bench::row(state,
        "of which the main view's build to its list's first paint, real seams and session, new window (bare: plain QListView)",
        {bench::spreadOf(ours), bench::spreadOf(bare)}, 1.5);
}
BENCHMARK(BM_MainViewBuildToPaint)->Unit(benchmark::kMillisecond)->Iterations(1);

// The rows whose text holds every typed word, as the search finds them.
QStringList holdingEvery(const QStringList& texts, const QStringList& words)
{
    QStringList found;
    for (const QString& text : texts)
        if (std::all_of(words.begin(), words.end(), [&](const QString& word) { return text.contains(word); }))
            found.append(text);
    return found;
}

// Keys typed through the X server, as a keyboard types them: the window with the input focus takes
// them from the server like any other key, and the server sees the frames it draws.
class XKeys {
public:
    XKeys()
    {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            m_window = x11->connection();
        // The keys come from a connection of their own, as from another program.
        m_connection = m_window ? xcb_connect(nullptr, nullptr) : nullptr;
        if (m_connection && !xcb_connection_has_error(m_connection))
            m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~XKeys()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    XKeys(const XKeys&) = delete;
    XKeys& operator=(const XKeys&) = delete;
    bool ok() const { return m_symbols; }
    // Presses and lets go of a key whose symbol is the character (small letters, digits, space).
    bool type(QChar c)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, c.unicode());
        if (!codes)
            return false;
        const xcb_keycode_t code = codes[0];
        std::free(codes);
        if (code == XCB_NO_SYMBOL)
            return false;
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
        return true;
    }
    // Moves the pointer to a point of the screen and clicks there.
    void click(QPoint at)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(at.x()), qint16(at.y()), 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }
    // Gives a window the input focus, as the window manager does when a person picks it.
    void focus(WId window)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, xcb_window_t(window), XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
    void sync() { xRoundTrip(); }

private:
    xcb_connection_t* m_window = nullptr;
    xcb_connection_t* m_connection = nullptr;
    xcb_key_symbols_t* m_symbols = nullptr;
};

// The end of a window's first frame on screen once `ready` holds: its update request handled
// (every widget due for a paint painted, the window's image sent to the X server) and a round trip
// to the server made, so that the image is on the screen. The moment is taken right there: what
// the same turn of the event loop runs after the frame is not part of it.
class FrameOnScreen : public QObject {
public:
    FrameOnScreen(QWidget* window, XKeys& keys)
        : m_window(window)
        , m_handle(window->windowHandle())
        , m_keys(keys)
    {
        // A widget window's frames are asked for on the widget, or on its platform window.
        window->installEventFilter(this);
        if (m_handle)
            m_handle->installEventFilter(this);
    }
    ~FrameOnScreen() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
        if (m_handle)
            m_handle->removeEventFilter(this);
    }
    bool wait(std::function<bool()> ready, int ms = 5000)
    {
        m_ready = std::move(ready);
        m_framed = false;
        QElapsedTimer limit;
        limit.start();
        while (!m_framed && limit.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        m_ready = nullptr;
        return m_framed;
    }
    // When the last frame waited for was on screen.
    std::chrono::steady_clock::time_point framedAt() const { return m_framedAt; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::UpdateRequest || m_framed || !m_ready || !m_ready())
            return false;
        // The frame is drawn here, as the window itself would draw it right after this returns.
        watched->event(event);
        m_keys.sync();
        m_framedAt = std::chrono::steady_clock::now();
        m_framed = true;
        return true;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    XKeys& m_keys;
    std::function<bool()> m_ready;
    bool m_framed = false;
    std::chrono::steady_clock::time_point m_framedAt;
};

// Clicks into the field, as a person does before typing: its window takes the X input focus from
// the window manager, and the field the keyboard.
bool focusOn(XKeys& keys, QLineEdit* field)
{
    QWidget* window = field->window();
    window->raise();
    settle(100);
    keys.click(field->mapToGlobal(field->rect().center()));
    // The window manager may leave a window of ours under the other: it is then picked as from the
    // desktop's list of windows.
    if (!waitFor([&] { return window->isActiveWindow(); }, 1000))
        keys.focus(window->winId());
    field->setFocus();
    return waitFor([&] {
        return window->isActiveWindow() && QApplication::focusWidget() == field;
    }, 5000);
}

// Types one character through X into the focused field; the time from the key to the end of the
// first frame on screen after the field took it, negative when none came, and to the end of the
// field's handling of it (its text's change and all that hangs on it).
double keyToFrame(XKeys& keys, FrameOnScreen& frame, QLineEdit* field, QChar c, double* handled = nullptr)
{
    using Clock = std::chrono::steady_clock;
    const QString want = field->text() + c;
    double took = -1;
    const Clock::time_point pressed = Clock::now();
    const auto since = [&pressed](Clock::time_point t) { return std::chrono::duration<double>(t - pressed).count(); };
    // Connected after the view's own handler: it runs once that is done.
    const QMetaObject::Connection after = QObject::connect(
        field, &QLineEdit::textChanged, field, [&] { took = since(Clock::now()); });
    const bool framed = keys.type(c) && frame.wait([&] { return field->text() == want; });
    QObject::disconnect(after);
    if (handled)
        *handled = took;
    return framed ? since(frame.framedAt()) : -1;
}

// Typing in search in the open vault's window, one character at a time through the X server, each
// timed from the key to the end of the window's next frame on screen; the bare side is a plain
// window whose field's every change finds the rows among the same search texts with a plain loop
// and hands them to a QListView's list model, typed and timed the same way, word by word in
// alternation.
void BM_KeystrokeToPaint(benchmark::State& state)
{
    App& a = app();
    if (!a.error.isEmpty()) {
        state.SkipWithError(a.error.toStdString().c_str());
        return;
    }
    MainView* view = openedVault(a);
    XKeys keys;
    if (!view || !keys.ok()) {
        state.SkipWithError(view ? "no X server to type through" : "the vault did not open");
        return;
    }
    // The opening's tail comes to rest before the first key, as it has when the rows before this one
    // ran: the health check over every item (on the pool), the leak check's answer and the health
    // check it starts again, each of which changes the session.
    {
        QElapsedTimer quiet;
        quiet.start();
        const QMetaObject::Connection changed = QObject::connect(
            &VaultSession::shared(), &VaultSession::VaultSessionChanged, [&quiet] { quiet.restart(); });
        QElapsedTimer waited;
        waited.start();
        while ((quiet.elapsed() < 3000 || QThreadPool::globalInstance()->activeThreadCount() > 0)
            && waited.elapsed() < 30000)
            settle(100);
        QObject::disconnect(changed);
    }
    // A first opening asks once whether the Trash is backed up, in a sheet that holds the window's
    // keys: a person answers it before typing anything.
    if (auto* ask = qobject_cast<TrashAskSheet*>(QApplication::activeModalWidget())) {
        QWidget* button = ask->declineButton();
        keys.click(button->mapToGlobal(button->rect().center()));
        if (!waitFor([] { return !QApplication::activeModalWidget(); }, 5000)) {
            state.SkipWithError("the first question's sheet did not close");
            return;
        }
    }
    QStringList folded;
    for (const VaultEntry& e : VaultSession::shared().snapshot().entries)
        folded.append(MainList::SearchTexts::build(e));
    QMainWindow plain;
    auto* column = new QWidget;
    auto* plainField = new QLineEdit(column);
    auto* list = new QListView(column);
    auto* model = new QStringListModel(folded, list);
    // Rows of one height: the plain list measures no row it does not paint.
    list->setUniformItemSizes(true);
    list->setModel(model);
    auto* stack = new QVBoxLayout(column);
    stack->addWidget(plainField);
    stack->addWidget(list);
    plain.setCentralWidget(column);
    QObject::connect(plainField, &QLineEdit::textChanged, list, [&](const QString& text) {
        const QStringList words = VaultText::searchWords(text);
        model->setStringList(words.isEmpty() ? folded : holdingEvery(folded, words));
    });
    plain.resize(a.controller->window()->size());
    plain.show();
    settle(500);

    const QStringList typed {QStringLiteral("example 12"), QStringLiteral("mail"), QStringLiteral("bank 3")};
    std::vector<double> all, changing, changingHandled, first, bareAll, bareChanging;
    bool ok = true;
    QLineEdit* field = view->searchField();
    FrameOnScreen ours(field->window(), keys);
    FrameOnScreen bare(plain.window(), keys);
    const auto word = [&](bool project, const QString& text) {
        QLineEdit* f = project ? field : plainField;
        f->clear();
        ok = focusOn(keys, f) && ok;
        settle(400);
        for (qsizetype n = 0; n < text.size() && ok; ++n) {
            const qsizetype before = project ? view->titles().size() : model->rowCount();
            double handled = 0;
            const double seconds = keyToFrame(keys, project ? ours : bare, f, text[n], &handled);
            ok = seconds > 0 && ok;
            const bool changed = before != (project ? view->titles().size() : model->rowCount());
            (project ? all : bareAll).push_back(seconds);
            if (changed)
                (project ? changing : bareChanging).push_back(seconds);
            if (changed && project)
                changingHandled.push_back(handled);
            if (project && n == 0)
                first.push_back(seconds);
            // A person types a few keys a second: what a key started goes on between them.
            settle(60);
        }
    };
    // Warm: the process's first key has the input method load its compose table, whichever window
    // takes it; one key into the plain field, not counted, does that before either side is timed.
    ok = focusOn(keys, plainField);
    settle(200);
    ok = keyToFrame(keys, bare, plainField, u'x') > 0 && ok;
    plainField->clear();
    for (auto _ : state) {
        for (int round = 0; round < 8 && ok; ++round)
            for (const QString& text : typed) {
                word(round % 2 == 0, text);
                word(round % 2 != 0, text);
            }
    }
    field->clear();
    if (!ok || changing.empty() || bareChanging.empty()) {
        state.SkipWithError("a key reached no field, or no frame came after it");
        return;
    }
    const auto slowest = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    // The median, the key that nine in ten keys beat, and the slowest, in milliseconds.
    const auto spread = [&](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const double p90 = v.empty() ? 0 : v[std::min(v.size() - 1, size_t(std::ceil(0.9 * double(v.size()))) - 1)];
        char text[80];
        std::snprintf(text, sizeof text, "%.1f ms (p90 %.1f, max %.1f)", bench::spreadOf(v).median * 1e3, p90 * 1e3,
            v.empty() ? 0 : v.back() * 1e3);
        return std::string(text);
    };
    const bench::Spread key = bench::spreadOf(all);
    const bench::Spread change = bench::spreadOf(changing);
    state.counters["medianMs"] = key.median * 1e3;
    state.counters["changingMedianMs"] = change.median * 1e3;
    state.counters["slowestMs"] = slowest(all) * 1e3;
    char bareText[96];
    std::snprintf(bareText, sizeof bareText, "%.1f ms, changing the list %.1f, slowest %.1f (plain loop + list model)",
        bench::spreadOf(bareAll).median * 1e3, bench::spreadOf(bareChanging).median * 1e3, slowest(bareAll) * 1e3);
    bench::row("key through X in search to the frame on screen, 10,000 items, median (ms, goal 5)",
        spread(all) + ", first keys of a word " + spread(first), bareText,
        key.median * 1e3, 5, true);
    bench::row("of which keys that change the list, median (ms, goal 5)",
        spread(changing) + ", handled in " + spread(changingHandled), "-",
        change.median * 1e3, 5, true);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ms", slowest(all) * 1e3);
    bench::row("key through X in search to the frame on screen, slowest of all (ms, goal 16)", text, "-",
        slowest(all) * 1e3, 16, true);
}
BENCHMARK(BM_KeystrokeToPaint)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The application's objects live to the end of the process, as they do in the application; the
    // test store goes with the benchmark's own objects.
    return runWidgetBenchmarks(argc, argv, [] {
        if (appSlot())
            appSlot()->store.reset();
        std::fflush(stdout);
        std::_Exit(0);
    });
}
