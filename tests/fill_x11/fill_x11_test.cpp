// Filling's desktop sides for real, on the throw-away desktop of under-desktop.sh: the
// accessibility bus read from a worker thread, XTest typing and keys, the window manager's windows
// and the root window's hot keys, tried on a small Qt program of its own process.
#include "fill/card/FillPill.h"
#include "fill/desktop/FillBrowsers.h"
#include "fill/engine/FillHelper.h"
#include "fill/reach/FillReach.h"
#include "fill/reach/QuickFind.h"
#include "platform/SharedSettings.h"
#include "platform/locking/IdleClock.h"
#include "fill/desktop/PageFields.h"
#include "platform_gui/fill/AtspiAccessibility.h"
#include "platform_gui/fill/LinuxFillDesktop.h"
#include "platform_gui/fill/X11DesktopWindows.h"
#include "platform_gui/fill/X11HotKeys.h"
#include "platform_gui/fill/X11InputSender.h"
#include "support/RunTask.h"

#include <QCoroTimer>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <atomic>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <memory>

#include <unistd.h>

using test::runTask;

// A stand-in for the desktop's StatusNotifierWatcher on the test's session bus: it keeps the items
// that register.
class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    QStringList registered;
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return registered; }

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service)
    {
        registered.append(service.startsWith(QLatin1Char('/')) ? message().service() + service : service);
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) { }
};

// The labels of a menu layout as the dbusmenu protocol sends it: (i a{sv} av), children nested.
void labelsOf(const QDBusArgument& argument, QStringList& into)
{
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    if (properties.contains(QStringLiteral("label")))
        into.append(properties.value(QStringLiteral("label")).toString());
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        labelsOf(child.variant().value<QDBusArgument>(), into);
    }
    argument.endArray();
    argument.endStructure();
}

void PrintTo(const AxElement& element, std::ostream* out)
{
    *out << element.key().toStdString();
}

namespace {

// A stand-in program started on the desktop; it says "ready <pid>" once shown.
class StandIn {
public:
    explicit StandIn(const QStringList& arguments = {})
    {
        m_process.setProgram(qEnvironmentVariable("RARIV_STANDIN"));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000 && m_pid == 0 && m_process.state() != QProcess::NotRunning) {
            // The program may ask this process (the tray's watcher) something as it starts.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_process.waitForReadyRead(20);
            m_out += m_process.readAllStandardOutput();
            for (const QByteArray& line : m_out.split('\n')) {
                if (line.startsWith("ready "))
                    m_pid = line.mid(6).toLongLong();
            }
        }
    }
    ~StandIn()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    qint64 pid() const { return m_pid; }
    // Drops the output read so far.
    void forget()
    {
        m_out += m_process.readAllStandardOutput();
        m_out.clear();
    }
    // Waits for a line of the program's output.
    bool says(const QByteArray& line, int ms = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_out.split('\n').contains(line) && clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_process.waitForReadyRead(20);
            m_out += m_process.readAllStandardOutput();
        }
        return m_out.split('\n').contains(line);
    }

private:
    QProcess m_process;
    QByteArray m_out;
    qint64 m_pid = 0;
};


// Serves a page on a free port of localhost: the page of a path, else the main page; remembers
// every request's first line.
class PageServer {
public:
    explicit PageServer(QByteArray page, QHash<QByteArray, QByteArray> others = {})
        : m_page(std::move(page))
        , m_others(std::move(others))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->setProperty("got", socket->property("got").toByteArray() + socket->readAll());
                    const QByteArray got = socket->property("got").toByteArray();
                    if (!got.contains("\r\n\r\n"))
                        return;
                    const QByteArray line = got.left(got.indexOf("\r\n"));
                    requests.append(line);
                    const QByteArray path = line.split(' ').value(1).split('?').value(0);
                    const QByteArray body = m_others.value(path, m_page);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // The query of the first request for that path, once one came.
    std::optional<QUrlQuery> query(const QByteArray& path) const
    {
        for (const QByteArray& line : requests) {
            const QUrl target(QString::fromLatin1(line.split(' ').value(1)));
            if (target.path().toLatin1() == path)
                return QUrlQuery(target);
        }
        return std::nullopt;
    }
    QList<QByteArray> requests;

private:
    QByteArray m_page;
    QHash<QByteArray, QByteArray> m_others;
    QTcpServer m_server;
};

template <typename T>
T await(QCoro::Task<T> task)
{
    return runTask(std::move(task), 10000);
}

void pause(int ms)
{
    runTask(QCoro::sleepFor(std::chrono::milliseconds(ms)));
}

// A browser on the desktop with a fresh profile, its pages' trees on the accessibility bus. Each
// browser starts once for the whole suite; later pages are opened in its address bar.
struct Browser {
    enum class Kind { firefox, chromium };
    Kind kind;
    QTemporaryDir profile;
    QProcess process;

    explicit Browser(Kind k)
        : kind(k)
    {
    }
    ~Browser()
    {
        // Asked to close first, so that its helper processes are gone before the profile is.
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    static QString name(Kind kind) { return kind == Kind::firefox ? QStringLiteral("firefox-esr") : QStringLiteral("chromium"); }
    static QString program(Kind kind) { return QStandardPaths::findExecutable(name(kind)); }
    bool running() const { return process.state() == QProcess::Running; }

    bool start(const QUrl& page)
    {
        if (!profile.isValid())
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
        QStringList arguments;
        if (kind == Kind::firefox) {
            QFile prefs(profile.filePath(QStringLiteral("user.js")));
            if (!prefs.open(QIODevice::WriteOnly))
                return false;
            prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                        "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                        "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                        "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                        "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                        "user_pref(\"signon.rememberSignons\", false);\n"
                        "user_pref(\"browser.urlbar.suggest.searches\", false);\n"
                        "user_pref(\"network.dns.localDomains\", \"signin.localhost\");\n"
                        "user_pref(\"accessibility.force_disabled\", -1);\n");
            prefs.close();
            // Root cannot run the browser's sandboxes.
            for (const char* name : {"MOZ_DISABLE_CONTENT_SANDBOX", "MOZ_DISABLE_GMP_SANDBOX", "MOZ_DISABLE_RDD_SANDBOX",
                     "MOZ_DISABLE_SOCKET_PROCESS_SANDBOX", "MOZ_DISABLE_UTILITY_SANDBOX"})
                environment.insert(QString::fromLatin1(name), QStringLiteral("1"));
            arguments = {QStringLiteral("--no-remote"), QStringLiteral("--profile"), profile.path(), page.toString()};
        } else {
            arguments = {QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--force-renderer-accessibility"),
                QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                QStringLiteral("--password-store=basic"), QStringLiteral("--disable-gpu"),
                QStringLiteral("--disable-features=Translate,MediaRouter,AutofillServerCommunication"),
                QStringLiteral("--disable-background-networking"), page.toString()};
            // Root cannot run the browser's sandbox.
            if (geteuid() == 0)
                arguments.prepend(QStringLiteral("--no-sandbox"));
        }
        process.setProcessEnvironment(environment);
        process.setProgram(program(kind));
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start();
        return process.waitForStarted(5000);
    }
};

// A browser that is not installed skips the test, except under CI, where scripts/setup installs it.
#define NEED_BROWSER(kind)                                                                             \
    do {                                                                                               \
        if (Browser::program(kind).isEmpty()) {                                                        \
            const std::string missing = Browser::name(kind).toStdString() + " is not installed";           \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                   \
                FAIL() << missing << " (scripts/setup installs it)";                                   \
            GTEST_SKIP() << missing << " (scripts/setup installs it)";                                 \
        }                                                                                              \
    } while (false)

class FillX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through under-desktop.sh";
        access = std::make_shared<AtspiAccessibility>();
        windows = std::make_shared<X11DesktopWindows>();
        input = std::make_shared<X11InputSender>();
        ASSERT_TRUE(windows->connected());
        ASSERT_TRUE(input->connected());
        standIn = new StandIn;
        ASSERT_GT(standIn->pid(), 0) << "the stand-in program did not start";
        ASSERT_TRUE(onScreen(standIn->pid())) << "the stand-in's window did not come on screen";
    }
    static void TearDownTestSuite()
    {
        delete firefox;
        firefox = nullptr;
        delete chromium;
        chromium = nullptr;
        delete standIn;
        standIn = nullptr;
        input.reset();
        windows.reset();
        access.reset();
    }

    // Waits until the window manager has taken the process's window in.
    static bool onScreen(qint64 pid)
    {
        for (int i = 0; i < 100; ++i) {
            const QList<DesktopWindow> list = await(windows->windows());
            if (std::any_of(list.cbegin(), list.cend(), [pid](const DesktopWindow& w) { return w.pid == pid; }))
                return true;
            pause(50);
        }
        return false;
    }

    // The stand-in's element with that accessible name, found by walking its tree.
    static std::optional<AxElement> named(const QString& name)
    {
        const auto app = await(access->application(standIn->pid()));
        if (!app)
            return std::nullopt;
        QList<AxElement> queue { *app };
        for (int seen = 0; !queue.isEmpty() && seen < 500; ++seen) {
            const AxElement next = queue.takeFirst();
            const AxInfo info = await(access->info(next));
            if (info.name == name && info.role != AxRole::label && info.role != AxRole::staticText)
                return next;
            queue += await(access->children(next));
        }
        return std::nullopt;
    }

    // Waits until the focused element is the stand-in's box of that name.
    static bool focusOn(const QString& name, int ms = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            if (const auto element = await(access->focused())) {
                const AxInfo info = await(access->info(*element));
                if (info.pid == standIn->pid() && info.name == name)
                    return true;
            }
            pause(50);
        }
        return false;
    }

    static void typeText(const QString& text)
    {
        for (char32_t codePoint : text.toStdU32String()) {
            ASSERT_TRUE(await(input->character(codePoint)));
            pause(8);
        }
    }

    static QString textOf(const QString& name)
    {
        const auto element = named(name);
        return element ? await(access->text(*element)) : QStringLiteral("(no element)");
    }

    static void activateStandIn()
    {
        ASSERT_TRUE(await(windows->activate(standIn->pid())));
    }

    // The browser of that kind showing the page: started on it the first time, else sent there
    // through its address bar. None when it could not start.
    static Browser* browse(Browser::Kind kind, const QUrl& page)
    {
        Browser*& slot = kind == Browser::Kind::firefox ? firefox : chromium;
        if (slot && slot->running()) {
            const qint64 pid = slot->process.processId();
            if (!await(windows->activate(pid)))
                return nullptr;
            pause(300);
            if (!await(input->key(QStringLiteral("l"), KeyModifier::control)))
                return nullptr;
            pause(300);
            typeText(page.toString());
            await(input->key(QStringLiteral("Return")));
            return slot;
        }
        delete slot;
        slot = new Browser(kind);
        if (!slot->start(page)) {
            delete slot;
            slot = nullptr;
        }
        return slot;
    }

    // A sign-in in that browser, from the focus to the form sent.
    static void signInWith(Browser::Kind kind);
    // Clicks into another box at many moments of a sign-in (see below).
    static void typesNowhereElse(Browser::Kind kind);
    // A login page framed by a page of another site.
    static void framedBy(Browser::Kind kind);

    static inline Browser* firefox = nullptr;
    static inline Browser* chromium = nullptr;
    static inline std::shared_ptr<AtspiAccessibility> access;
    static inline std::shared_ptr<X11DesktopWindows> windows;
    static inline std::shared_ptr<X11InputSender> input;
    static inline StandIn* standIn = nullptr;
};

TEST_F(FillX11, ReadsTheFocusedFieldAndFindsTheSignInBoxes)
{
    EXPECT_TRUE(await(access->trusted()));
    activateStandIn();
    const auto user = named(QStringLiteral("User name"));
    ASSERT_TRUE(user);
    ASSERT_TRUE(await(access->grabFocus(*user)));
    ASSERT_TRUE(focusOn(QStringLiteral("User name")));

    const AxInfo info = await(access->info(*user));
    EXPECT_EQ(info.role, AxRole::text);
    EXPECT_TRUE(info.states.testFlag(AxState::focused));
    EXPECT_TRUE(info.states.testFlag(AxState::editable));
    EXPECT_EQ(info.pid, standIn->pid());
    const auto frame = await(access->extents(*user));
    ASSERT_TRUE(frame);
    EXPECT_GT(frame->width(), 0);
    // The element at the box's middle is the box, through the window that holds it.
    const auto atPoint = await(access->elementAt(frame->center()));
    ASSERT_TRUE(atPoint);
    EXPECT_EQ(*atPoint, *user);
    const auto window = await(access->windowOf(*user));
    ASSERT_TRUE(window);
    EXPECT_EQ(await(access->info(*window)).name, QStringLiteral("Sign in to Example"));

    PageFields::Services services;
    services.access = access;
    services.windows = windows;
    services.input = input;
    PageFields fields(services);
    const auto focused = await(fields.focused());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->pid, standIn->pid());
    EXPECT_EQ(focused->field, std::optional<AxElement>(*user));
    EXPECT_FALSE(focused->isPassword);
    const PageFields::Found found = await(fields.find(standIn->pid(), std::nullopt));
    // The sign-in boxes are picked on web pages only; a program's own window offers none, yet its
    // password box is seen.
    EXPECT_EQ(found, PageFields::Found {});
    EXPECT_TRUE(await(fields.hasPasswordBox(*window)));
}

TEST_F(FillX11, TypesAnyCharacterAndGivesTheBorrowedKeysBack)
{
    activateStandIn();
    const auto user = named(QStringLiteral("User name"));
    ASSERT_TRUE(user);
    ASSERT_TRUE(await(access->grabFocus(*user)));
    ASSERT_TRUE(focusOn(QStringLiteral("User name")));
    // Keys on the keyboard, with and without Shift, then characters no key carries.
    const QString typed = QStringLiteral("Zoé.ناصر🔑@1");
    const int lentBefore = input->keysLent();
    typeText(typed);
    EXPECT_EQ(textOf(QStringLiteral("User name")), typed);
    EXPECT_GT(input->keysLent(), lentBefore);
    // Kept while a busy program may still be taking the keys in, then given back.
    pause(600);
    EXPECT_GT(input->borrowedKeys(), 0);
    QElapsedTimer back;
    back.start();
    while (input->borrowedKeys() > 0 && back.elapsed() < 2 * X11InputSender::keepBorrowedMs)
        pause(100);
    EXPECT_EQ(input->borrowedKeys(), 0);

    // The picture of the stand-in with the typed user name.
    const std::optional<DesktopWindow> front = await(windows->front());
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, standIn->pid());
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, front->frame.x(), front->frame.y(),
        front->frame.width(), front->frame.height());
    const QString folder = qEnvironmentVariable("RARIV_BUILD", QDir::tempPath()) + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/fill-x11-typed.png")));

    // A password box's value is never read.
    const auto password = named(QStringLiteral("Password"));
    ASSERT_TRUE(password);
    ASSERT_TRUE(await(access->grabFocus(*password)));
    ASSERT_TRUE(focusOn(QStringLiteral("Password")));
    typeText(QStringLiteral("secret"));
    EXPECT_EQ(await(access->text(*password)), QString());
}

TEST_F(FillX11, SeesAFocusChangeBeforeTheNextCharacter)
{
    activateStandIn();
    const auto user = named(QStringLiteral("User name"));
    const auto notes = named(QStringLiteral("Notes"));
    ASSERT_TRUE(user && notes);
    ASSERT_TRUE(await(access->grabFocus(*user)));
    ASSERT_TRUE(focusOn(QStringLiteral("User name")));
    typeText(QStringLiteral("ab"));
    // The person clicks into the notes in the middle of the text. Once the program has moved its
    // focus, the very next look (before the next character) sees it, event or not.
    const auto box = await(access->extents(*notes));
    ASSERT_TRUE(box);
    standIn->forget();
    ASSERT_TRUE(await(input->click(box->center() + QPoint(0, box->height() / 4))));
    if (!standIn->says("focus notes", 2000)) { // a click lost on a loaded machine is given again
        ASSERT_TRUE(await(input->click(box->center() + QPoint(0, box->height() / 4))));
    }
    ASSERT_TRUE(standIn->says("focus notes")) << "the stand-in did not take the click";
    const std::optional<AxElement> now = await(access->focused());
    ASSERT_TRUE(now);
    const AxInfo nowInfo = await(access->info(*now));
    EXPECT_EQ(nowInfo.name, QStringLiteral("Notes")) << int(nowInfo.role);
    EXPECT_TRUE(nowInfo.states.testFlag(AxState::multiLine));
    EXPECT_EQ(textOf(QStringLiteral("User name")).right(2), QStringLiteral("ab"));
}

TEST_F(FillX11, ListsWindowsFrontFirstAndActivatesByProcess)
{
    StandIn second;
    ASSERT_GT(second.pid(), 0);
    ASSERT_TRUE(onScreen(second.pid()));
    QList<DesktopWindow> list;
    for (int i = 0; i < 50; ++i) {
        list = await(windows->windows());
        if (!list.isEmpty() && list.first().pid == second.pid())
            break;
        pause(50);
    }
    ASSERT_GE(list.size(), 2);
    EXPECT_EQ(list.first().pid, second.pid());
    EXPECT_EQ(list.first().layer, 0);
    EXPECT_FALSE(list.first().windowClass.isEmpty());
    // Openbox draws a title bar: the frame is larger than the client's own window.
    EXPECT_GT(list.first().frame.height(), 260);
    EXPECT_TRUE(std::any_of(list.cbegin(), list.cend(), [](const DesktopWindow& w) { return w.pid == standIn->pid(); }));

    EXPECT_TRUE(await(windows->activate(standIn->pid())));
    EXPECT_EQ(await(windows->front())->pid, standIn->pid());
    EXPECT_FALSE(await(windows->activate(999999)));
    EXPECT_FALSE(await(windows->program(standIn->pid())).isEmpty());
}

// What lets the fill engine rest while nothing changes: the windows tell of a window coming on
// screen and of another coming forward, the accessibility side of a focus move (on its thread).
TEST_F(FillX11, TellsOfWindowsAndFocusMovesAsTheyHappen)
{
    int windowChanges = 0;
    std::atomic<int> focusMoves = 0;
    ASSERT_TRUE(windows->watchChanges([&] { ++windowChanges; }));
    ASSERT_TRUE(access->watchFocus([&] { ++focusMoves; }));
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i)
            pause(50);
        return done();
    };
    // Quiet first: reading the windows tells of nothing.
    pause(300);
    windowChanges = 0;
    await(windows->windows());
    pause(200);
    EXPECT_EQ(windowChanges, 0);

    {
        StandIn second;
        ASSERT_GT(second.pid(), 0);
        EXPECT_TRUE(waitFor([&] { return windowChanges > 0; })) << "a window came on screen untold";
        ASSERT_TRUE(onScreen(second.pid()));
        windowChanges = 0;
        EXPECT_TRUE(await(windows->activate(standIn->pid())));
        EXPECT_TRUE(waitFor([&] { return windowChanges > 0; })) << "a window came forward untold";
    }
    activateStandIn();
    const auto user = named(QStringLiteral("User name"));
    const auto notes = named(QStringLiteral("Notes"));
    ASSERT_TRUE(user && notes);
    ASSERT_TRUE(await(access->grabFocus(*notes)));
    ASSERT_TRUE(focusOn(QStringLiteral("Notes")));
    focusMoves = 0;
    ASSERT_TRUE(await(access->grabFocus(*user)));
    EXPECT_TRUE(waitFor([&] { return focusMoves > 0; })) << "a focus move went untold";
    windows->watchChanges({});
    access->watchFocus({});
}

TEST_F(FillX11, HotKeyFiresOnceWithOrWithoutNumLock)
{
    X11HotKeys keys;
    int fills = 0;
    ASSERT_TRUE(keys.add(1, QStringLiteral("v"), KeyModifier::control | KeyModifier::alt, [&] { ++fills; }));
    ASSERT_TRUE(await(input->key(QStringLiteral("v"), KeyModifier::control | KeyModifier::alt)));
    pause(300);
    EXPECT_EQ(fills, 1);

    ASSERT_TRUE(await(input->key(QStringLiteral("Num_Lock"))));
    ASSERT_TRUE(await(input->key(QStringLiteral("v"), KeyModifier::control | KeyModifier::alt)));
    pause(300);
    ASSERT_TRUE(await(input->key(QStringLiteral("Num_Lock"))));
    EXPECT_EQ(fills, 2);

    // Without the modifiers the key is the program's own.
    ASSERT_TRUE(await(input->key(QStringLiteral("v"), KeyModifier::control)));
    pause(200);
    EXPECT_EQ(fills, 2);

    // Another program holds Ctrl+Alt+Space: the key is not registered.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    // Space is key code 65 on the server's default keyboard.
    free(xcb_request_check(other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, 65,
                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    EXPECT_FALSE(keys.add(2, QStringLiteral("space"), KeyModifier::control | KeyModifier::alt, [] { }));
    // Once the other program lets go (and the server has done so), the key is free.
    xcb_ungrab_key(other, 65, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
    EXPECT_TRUE(keys.add(2, QStringLiteral("space"), KeyModifier::control | KeyModifier::alt, [] { }));
}

TEST_F(FillX11, TrayItemRegistersAndRebuildsItsMenuBeforeItOpens)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
        QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    StandIn tray({QStringLiteral("--tray")});
    ASSERT_GT(tray.pid(), 0);
    QElapsedTimer clock;
    clock.start();
    while (watcher.registered.isEmpty() && clock.elapsed() < 5000)
        pause(50);
    ASSERT_EQ(watcher.registered.size(), 1);
    const QString service = watcher.registered.first().section(QLatin1Char('/'), 0, 0);

    // The menu the item publishes, opened as a tray would: rebuilt before it shows.
    QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage menuReply = bus.call(get, QDBus::Block, 3000);
    ASSERT_EQ(menuReply.type(), QDBusMessage::ReplyMessage) << menuReply.errorMessage().toStdString();
    const QString menuPath
        = qvariant_cast<QDBusObjectPath>(menuReply.arguments().first().value<QDBusVariant>().variant()).path();
    ASSERT_FALSE(menuPath.isEmpty());
    const auto menuCall = [&](const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, menuPath, QStringLiteral("com.canonical.dbusmenu"), method);
        call.setArguments(arguments);
        return bus.call(call, QDBus::Block, 3000);
    };
    for (int opened = 1; opened <= 2; ++opened) {
        menuCall(QStringLiteral("AboutToShow"), {0});
        ASSERT_TRUE(tray.says(QStringLiteral("rebuilt %1").arg(opened).toLatin1()));
        const QDBusMessage layout = menuCall(QStringLiteral("GetLayout"), {0, -1, QStringList()});
        ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
        QStringList labels;
        labelsOf(layout.arguments().at(1).value<QDBusArgument>(), labels);
        EXPECT_EQ(labels, (QStringList {QStringLiteral("Rebuilt %1").arg(opened), QStringLiteral("Open")}));
    }
    bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

TEST_F(FillX11, FirefoxPagesGiveTheirAddressesAndSignInBoxes)
{
    NEED_BROWSER(Browser::Kind::firefox);
    PageServer framed("<html><body><form><input id=code name=code aria-label='Code'></form></body></html>");
    PageServer page(QByteArray("<html><head><title>Sign in</title></head><body><form>"
                               "<input id=user name=username aria-label='Email' autofocus>"
                               "<input id=pass type=password name=password aria-label='Password'>"
                               "<button>Sign in</button></form><iframe width=300 height=80 src='http://localhost:")
        + QByteArray::number(framed.port()) + "/frame'></iframe></body></html>");
    ASSERT_TRUE(browse(Browser::Kind::firefox, QUrl(QStringLiteral("http://localhost:%1/").arg(page.port()))));

    PageFields::Services services;
    services.access = access;
    services.windows = windows;
    services.input = input;
    PageFields fields(services);
    const QUrl front(QStringLiteral("http://localhost:%1/").arg(page.port()));
    std::optional<QUrl> address;
    std::optional<PageFields::Focused> focused;
    QElapsedTimer clock;
    clock.start();
    // The page's user box takes the focus once the page has loaded.
    while (clock.elapsed() < 60000 && !(address == front && focused && focused->webArea)) {
        pause(250);
        address = await(FillBrowsers::currentPage(fields, [](const QString&) { return true; }));
        focused = await(fields.focused());
    }
    ASSERT_EQ(address, std::optional<QUrl>(front)) << "firefox-esr did not show the page over the accessibility bus";
    ASSERT_TRUE(focused && focused->webArea);
    EXPECT_EQ(focused->page, std::optional<QUrl>(front));
    // The walk stops at 40 ms; the first ones fill the bus's cache of the page.
    PageFields::Found found;
    for (int i = 0; i < 20 && !(found.user && found.password); ++i) {
        found = await(fields.find(focused->pid, focused->webArea));
        if (!(found.user && found.password))
            pause(100);
    }
    ASSERT_TRUE(found.user && found.password);
    EXPECT_EQ(await(access->info(*found.user)).attributes.value(QStringLiteral("id")), QStringLiteral("user"));
    EXPECT_EQ(await(access->info(*found.password)).role, AxRole::passwordText);

    // Into the frame of the other port: its own address.
    const QUrl frame(QStringLiteral("http://localhost:%1/frame").arg(framed.port()));
    ASSERT_TRUE(await(input->key(QStringLiteral("Tab"))));
    ASSERT_TRUE(await(input->key(QStringLiteral("Tab"))));
    ASSERT_TRUE(await(input->key(QStringLiteral("Tab"))));
    clock.restart();
    while (clock.elapsed() < 10000 && address != frame) {
        pause(100);
        address = await(FillBrowsers::currentPage(fields, [](const QString&) { return true; }));
    }
    EXPECT_EQ(address, std::optional<QUrl>(frame));
}

// The 32-bit values of a window's property, read over a connection of the test's own.
QList<quint32> property(quint64 window, const char* name)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    QList<quint32> out;
    auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, strlen(name), name), nullptr);
    if (atom) {
        auto* reply = xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, xcb_window_t(window), atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                out.append(values[i]);
        }
        free(reply);
    }
    free(atom);
    xcb_disconnect(connection);
    return out;
}

quint32 atom(const char* name)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, strlen(name), name), nullptr);
    const quint32 out = reply ? reply->atom : 0;
    free(reply);
    xcb_disconnect(connection);
    return out;
}

TEST_F(FillX11, FloatingPanelStaysAboveOnEveryDesktop)
{
    QWidget panel;
    panel.resize(60, 60);
    panel.show();
    ASSERT_TRUE(onScreen(QCoreApplication::applicationPid()));
    X11DesktopWindows::keepOnEveryDesktop(panel.winId());
    const quint32 above = atom("_NET_WM_STATE_ABOVE");
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000 && !property(panel.winId(), "_NET_WM_STATE").contains(above))
        pause(50);
    EXPECT_TRUE(property(panel.winId(), "_NET_WM_STATE").contains(above));
    EXPECT_EQ(property(panel.winId(), "_NET_WM_DESKTOP"), QList<quint32> {0xFFFFFFFFu});
    // The window list says so too.
    const QList<DesktopWindow> list = await(windows->windows());
    const auto own = std::find_if(list.cbegin(), list.cend(),
        [](const DesktopWindow& w) { return w.pid == QCoreApplication::applicationPid(); });
    ASSERT_NE(own, list.cend());
    EXPECT_EQ(own->layer, 1);
}

TEST_F(FillX11, TheX11SidesAreChosenOnX11)
{
    const std::optional<LinuxFillDesktop> sides = linuxFillDesktop();
    ASSERT_TRUE(sides);
    EXPECT_TRUE(sides->accessibility && sides->windows && sides->input);
}

} // namespace

#include "fill_x11_test.moc"

// On a real desktop: Ctrl+Alt+V over a sign-in page in firefox-esr shows the fill card with the
// page's login beside the user box, and quick find opens over the page. Pictures of both go to the
// build folder.
TEST_F(FillX11, HotKeyShowsTheCardOverFirefox)
{
    NEED_BROWSER(Browser::Kind::firefox);
    PageServer page("<html><head><title>Sign in</title></head><body><h1>Sign in to Localhost</h1>"
                    "<form action='/signed'><input id=user name=username aria-label='Email' autofocus>"
                    "<input id=pass type=password name=password aria-label='Password'>"
                    "<button>Sign in</button></form></body></html>");
    // A name with a dot, so that it is a site a login can be saved for; still the machine itself.
    const QUrl address(QStringLiteral("http://signin.localhost:%1/").arg(page.port()));
    ASSERT_TRUE(browse(Browser::Kind::firefox, address));

    VaultEntry login;
    login.id = QUuid::createUuid();
    login.space = QStringLiteral("vault");
    login.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Localhost"),
        QList<VaultRecord::Field> {{QStringLiteral("Username"), QStringLiteral("ann@example.org")},
            {QStringLiteral("Password"), QStringLiteral("s3cret!"), true}, {QStringLiteral("Website"), address.toString()}});
    // The engine and its reach live on after the test, as the application's do for the whole
    // process: the card may still be placing itself when the test ends.
    auto* settings = new MemorySettingsStore;
    auto notices = std::make_shared<QStringList>();
    FillHelper::Services s;
    s.fields = std::make_shared<PageFields>(PageFields::Services {access, windows, input});
    s.idle = std::make_shared<MemoryIdleClock>();
    s.settings = settings;
    s.unlocked = [] { return true; };
    s.entries = [login] { return QList<VaultEntry> {login}; };
    s.incoming = [] { return QList<VaultEntry> {}; };
    s.notice = [notices](const QString& text, const QString&) { notices->append(text); };
    s.warn = [notices](const QString& text) { notices->append(text); };
    // Engines live until the program ends (a detached step of the card may still resume), kept
    // where the leak checker sees them.
    static QList<FillHelper*> kept;
    kept.append(new FillHelper(s));
    FillHelper& engine = *kept.back();
    FillReach::Services around;
    around.tray = false;
    around.floater.settings = settings;
    FillReach& reach = *new FillReach(engine, around);
    const auto stop = qScopeGuard([&] { engine.stop(); });
    ASSERT_TRUE(reach.installHotKey(FillReach::fillKey));

    // The page is up once its user box has the focus.
    QElapsedTimer clock;
    clock.start();
    std::optional<PageFields::Focused> focused;
    while (clock.elapsed() < 60000 && !(focused && focused->page == address && focused->field)) {
        pause(250);
        focused = await(engine.fields().focused());
    }
    ASSERT_TRUE(focused && focused->page == address) << "firefox-esr did not show the page";

    // The first walks of the page fill the bus's cache of it (each walk stops at 40 ms).
    PageFields::Found boxes;
    for (int i = 0; i < 40 && !(boxes.user && boxes.password); ++i) {
        boxes = await(engine.fields().find(focused->pid, focused->webArea));
        if (!(boxes.user && boxes.password))
            pause(100);
    }
    ASSERT_TRUE(boxes.user && boxes.password);
    // A press while the page still settles may find nothing to show: pressed again then.
    clock.restart();
    while (clock.elapsed() < 30000 && !engine.pill().isPresented()) {
        ASSERT_TRUE(await(input->key(QStringLiteral("v"), KeyModifier::control | KeyModifier::alt)));
        for (int i = 0; i < 30 && !engine.pill().isPresented(); ++i)
            pause(100);
    }
    // The offer found the login; the card shows beside the box where the page gives the box's
    // place on screen.
    ASSERT_TRUE(engine.pill().isPresented()) << notices->join(u'\n').toStdString();
    ASSERT_EQ(engine.pill().logins().size(), 1);
    pause(600);
    const QString folder = qEnvironmentVariable("RARIV_BUILD", QDir::tempPath()) + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QStringLiteral("/fill-card-over-firefox.png"));

    // Quick find over the page: a password box on a web page is no target, so Return copies.
    QuickFind::Services q;
    q.unlocked = [] { return true; };
    q.entries = [login] { return QList<VaultEntry> {login}; };
    QuickFind find(q);
    await(find.toggle());
    find.demoSearch(QStringLiteral("local"));
    pause(600);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QStringLiteral("/quick-find-over-firefox.png"));
    EXPECT_EQ(find.results().size(), 1);
    find.hidePanel();
}

namespace {

// The sign-in page of the local site: its form sends what was typed to /signed.
const QByteArray signInPage = "<html><head><title>Sign in</title></head><body><h1>Sign in</h1>"
                              "<form action='/signed'><label>Username <input id=user name=username autofocus></label>"
                              "<label>Password <input id=pass type=password name=password></label>"
                              "<button>Sign in</button></form></body></html>";

// Waits until the focus is on a box of a web page for which `holds` is true.
std::optional<PageFields::Focused> focusedOnPage(
    PageFields& fields, const std::function<bool(const PageFields::Focused&)>& holds, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        const auto focused = await(fields.focused());
        if (focused && focused->field && focused->webArea && holds(*focused))
            return focused;
        pause(100);
    }
    return std::nullopt;
}

} // namespace

// A person's fill in a real browser, the engine running as the application runs it: nothing is
// offered on a page without a web address even for a login named after the browser, the login of
// the local page is offered on its user box (and no other site's), and Fill types both boxes
// exactly and sends the form. The time from the focus to the offer goes to the log.
void FillX11::signInWith(Browser::Kind kind)
{
    const QString name = Browser::name(kind);
    // A character no key carries goes through a borrowed key code, which a busy browser must still
    // find lent when it takes the key in.
    const QString password = QStringLiteral("Zoé-S3cret!42#");
    PageServer server(signInPage, {{"/signed", "<html><body><p>Signed in</p></body></html>"}});
    const QUrl address(QStringLiteral("http://localhost:%1/").arg(server.port()));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("sign-in.html")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(signInPage);
    file.close();
    const QUrl local = QUrl::fromLocalFile(file.fileName());

    const auto make = [](const QString& title, const QString& user, const QString& secret, const QString& website) {
        VaultEntry entry;
        entry.id = QUuid::createUuid();
        entry.space = QStringLiteral("vault");
        entry.record = VaultRecord(VaultRecord::Kind::login, title,
            QList<VaultRecord::Field> {{QStringLiteral("Username"), user}, {QStringLiteral("Password"), secret, true},
                {QStringLiteral("Website"), website}});
        return entry;
    };
    const VaultEntry mine = make(QStringLiteral("Local"), QStringLiteral("ann@example.org"), password, address.toString());
    // Logins that a name match would pick in either browser, and one of another port here.
    const QList<VaultEntry> logins {mine,
        make(QStringLiteral("Firefox sync"), QStringLiteral("bob.sync"), QStringLiteral("Sync-Secret-42"),
            QStringLiteral("https://accounts.firefox.com")),
        make(QStringLiteral("Chromium sync"), QStringLiteral("cy.sync"), QStringLiteral("Sync-Secret-43"),
            QStringLiteral("https://accounts.chromium.org")),
        make(QStringLiteral("Other port"), QStringLiteral("dan"), QStringLiteral("Port-Secret"),
            QStringLiteral("http://localhost:%1/").arg(server.port() + 1))};

    // The engine lives on after the test, as the application's one engine lives for the whole
    // process: the card may still be placing itself when the test ends.
    auto notices = std::make_shared<QStringList>();
    FillHelper::Services s;
    s.fields = std::make_shared<PageFields>(PageFields::Services {access, windows, input});
    s.idle = std::make_shared<MemoryIdleClock>();
    s.settings = new MemorySettingsStore;
    s.unlocked = [] { return true; };
    s.entries = [logins] { return logins; };
    s.incoming = [] { return QList<VaultEntry> {}; };
    s.notice = [notices](const QString& text, const QString&) { notices->append(text); };
    s.warn = [notices](const QString& text) { notices->append(text); };
    // Engines live until the program ends (a detached step of the card may still resume), kept
    // where the leak checker sees them.
    static QList<FillHelper*> kept;
    kept.append(new FillHelper(s));
    FillHelper& engine = *kept.back();
    PageFields& fields = engine.fields();
    engine.start();
    const auto stop = qScopeGuard([&] { engine.stop(); });

    // A page whose web address cannot be read: nothing, on the user box or the password box.
    ASSERT_TRUE(browse(kind, local)) << name.toStdString() << " did not start";
    const auto onFile = focusedOnPage(fields, [&](const PageFields::Focused& f) { return f.page == local && !f.isPassword; });
    ASSERT_TRUE(onFile) << name.toStdString() << " did not show the local file's user box over the accessibility bus";
    // Into its password box. The first walks of a page fill the bus's cache of it, and a browser
    // just started may still be laying the page out: a box not yet on screen is not picked.
    PageFields::Found boxes;
    for (QElapsedTimer waited; !waited.isValid() || (waited.elapsed() < 30000 && !(boxes.user && boxes.password));
         pause(100)) {
        if (!waited.isValid())
            waited.start();
        boxes = await(fields.find(onFile->pid, onFile->webArea));
    }
    ASSERT_TRUE(boxes.password);
    ASSERT_TRUE(boxes.user);
    ASSERT_TRUE(await(fields.focusReliably(*boxes.password, onFile->pid, true)));
    const int ticks = engine.ticks();
    while (engine.ticks() < ticks + 10)
        pause(50);
    EXPECT_FALSE(engine.pill().isPresented()) << engine.pill().heading().toStdString();

    // A hundred characters into its user box, as a fill types them: exactly, at about 8 ms each.
    ASSERT_TRUE(await(fields.focusReliably(*boxes.user, onFile->pid, true)));
    const QString hundred = QStringLiteral("Correct-Horse_Battery.Staple+").repeated(4).left(100);
    QElapsedTimer typing;
    typing.start();
    ASSERT_TRUE(await(engine.typeSafely(hundred, *boxes.user, RunningApp {onFile->pid, onFile->app})))
        << notices->join(u'\n').toStdString();
    std::printf("%s: 100 characters typed in %lld ms\n", qPrintable(name), typing.elapsed());
    // The page may still be taking the last keys in.
    QString inBox;
    for (QElapsedTimer waited; !waited.isValid() || (waited.elapsed() < 5000 && inBox != hundred); pause(50)) {
        if (!waited.isValid())
            waited.start();
        inBox = await(access->text(*boxes.user));
    }
    EXPECT_EQ(inBox.toStdString(), hundred.toStdString());

    // The local site: its login on the user box, and no other.
    ASSERT_TRUE(browse(kind, address));
    const auto user = focusedOnPage(fields, [&](const PageFields::Focused& f) { return f.page == address && !f.isPassword; });
    ASSERT_TRUE(user) << name.toStdString() << " did not show the page's user box with its address";
    QElapsedTimer sinceFocus;
    sinceFocus.start();
    while (sinceFocus.elapsed() < 20000 && !engine.pill().isPresented())
        pause(10);
    const qint64 offeredAfter = sinceFocus.elapsed();
    ASSERT_TRUE(engine.pill().isPresented()) << notices->join(u'\n').toStdString();
    std::printf("%s: focus to offer %lld ms\n", qPrintable(name), offeredAfter);
    ASSERT_EQ(engine.pill().logins().size(), 1);
    EXPECT_EQ(engine.pill().logins().first().id, mine.id);
    EXPECT_EQ(engine.pill().state(), FillPill::State::offer);
    // Beside the user box, clear of the password box under it.
    const PageFields::Found onPage = await(fields.find(user->pid, user->webArea));
    ASSERT_TRUE(onPage.password);
    const auto passwordBox = await(access->extents(*onPage.password));
    ASSERT_TRUE(passwordBox);
    EXPECT_FALSE(engine.pill().frameGeometry().intersects(*passwordBox))
        << "the card covers the password box";
    // Openbox blends no windows: the page shows through the card's rounded corners, not black.
    pause(400);
    const QRect card = engine.pill().frameGeometry();
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, card.x(), card.y(), card.width(), card.height()).toImage();
    const QString pictures = qEnvironmentVariable("RARIV_BUILD", QDir::tempPath()) + QStringLiteral("/pictures");
    QDir().mkpath(pictures);
    shot.save(pictures + QStringLiteral("/fill-card-in-") + name + QStringLiteral(".png"));
    EXPECT_NE(shot.pixelColor(1, 1), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(shot.width() - 2, shot.height() - 2), QColor(Qt::black));

    // Fill, as the card's button does: both boxes typed, then the form sent.
    QElapsedTimer filling;
    filling.start();
    engine.pill().fill(0);
    while (filling.elapsed() < 30000 && !server.query("/signed"))
        pause(20);
    const auto sent = server.query("/signed");
    ASSERT_TRUE(sent) << notices->join(u'\n').toStdString();
    std::printf("%s: filled and sent in %lld ms\n", qPrintable(name), filling.elapsed());
    EXPECT_EQ(sent->queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded), QStringLiteral("ann@example.org"));
    EXPECT_EQ(sent->queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded), password);
    EXPECT_TRUE(notices->isEmpty()) << notices->join(u'\n').toStdString();
    // The sign-in ends before the test does, so none of its steps is left waiting.
    while (filling.elapsed() < 60000 && engine.signingIn())
        pause(20);
}

TEST_F(FillX11, FillsALoginIntoAFirefoxPage)
{
    NEED_BROWSER(Browser::Kind::firefox);
    signInWith(Browser::Kind::firefox);
}

TEST_F(FillX11, FillsALoginIntoAChromiumPage)
{
    NEED_BROWSER(Browser::Kind::chromium);
    signInWith(Browser::Kind::chromium);
}

namespace {

// Forwards to the real keyboard and, at one chosen moment of a fill, clicks into another box as
// a person would: right before a given key (after the guard let it through, the worst moment),
// or as the password's typing starts (between the user name and the password).
class ClickingInput : public InputSender {
public:
    explicit ClickingInput(std::shared_ptr<X11InputSender> real)
        : m_real(std::move(real))
    {
    }
    int clickBeforeKey = -1; // counted from 0 over every character of the fill
    bool clickAtSecondHold = false;
    QPoint at;
    int keys = 0;
    int holds = 0;
    bool clicked = false;

    QCoro::Task<void> prepare(QString text) override { return m_real->prepare(std::move(text)); }
    QCoro::Task<void> ready(QString characters) override { return m_real->ready(std::move(characters)); }
    QCoro::Task<bool> holdPointer() override
    {
        if (clickAtSecondHold && ++holds == 2)
            co_await clickNow();
        const bool held = co_await m_real->holdPointer();
        co_return held;
    }
    std::optional<QPoint> pressedWhileHeld() const override { return m_real->pressedWhileHeld(); }
    QCoro::Task<void> letGoOfPointer() override { return m_real->letGoOfPointer(); }
    QCoro::Task<bool> character(char32_t codePoint, KeyModifiers modifiers = {}) override
    {
        if (keys++ == clickBeforeKey)
            co_await clickNow();
        const bool sent = co_await m_real->character(codePoint, modifiers);
        co_return sent;
    }
    QCoro::Task<bool> key(QString name, KeyModifiers modifiers = {}) override { return m_real->key(std::move(name), modifiers); }
    QCoro::Task<bool> click(QPoint point) override { return m_real->click(point); }
    QCoro::Task<std::optional<QPoint>> pointer() override { return m_real->pointer(); }
    QCoro::Task<bool> movePointer(QPoint point) override { return m_real->movePointer(point); }
    QCoro::Task<HeldInput> held() override { return m_real->held(); }
    QCoro::Task<void> release(KeyModifiers modifiers) override { return m_real->release(modifiers); }

private:
    QCoro::Task<void> clickNow()
    {
        clicked = true;
        const bool done = co_await m_real->click(at);
        Q_UNUSED(done);
    }
    std::shared_ptr<X11InputSender> m_real;
};

// The login of the guarded pages: a password with characters no key carries.
const QString strayUser = QStringLiteral("ann@example.org");
const QString strayPassword = QStringLiteral("Zoé-ßtraße€42!Ünïcødé-€uro-Grüße-ß9é€b9é");

// A sign-in page with a notes box; its title says whether the password box holds only the start
// of the password (the box's own text is never read).
QByteArray guardedPage()
{
    return "<html><head><meta charset=utf-8><title>pw-ok</title></head><body><form action='/signed'>"
           "<input id=user name=username aria-label=Username autocomplete=off autofocus>"
           "<input id=pass type=password name=password aria-label=Password autocomplete=off><br>"
           "<textarea id=notes aria-label=Notes autocomplete=off rows=4 cols=40></textarea>"
           "<button>Sign in</button></form><script>const expected = '"
        + strayPassword.toUtf8()
        + "'; const pass = document.getElementById('pass');"
          "pass.addEventListener('input', () => { document.title = expected.startsWith(pass.value) ? 'pw-ok' : 'pw-bad'; });"
          "</script></body></html>";
}

} // namespace

// Clicks into the notes box at twenty moments of a sign-in: not one character of the login lands
// anywhere but in its own box, and the click still reaches the notes box once typing stopped.
void FillX11::typesNowhereElse(Browser::Kind kind)
{
    const QString name = Browser::name(kind);
    PageServer server(guardedPage(), {{"/signed", "<html><body>Signed in</body></html>"}});
    const QUrl address(QStringLiteral("http://localhost:%1/").arg(server.port()));
    VaultEntry login;
    login.id = QUuid::createUuid();
    login.space = QStringLiteral("vault");
    login.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Local"),
        QList<VaultRecord::Field> {{QStringLiteral("Username"), strayUser}, {QStringLiteral("Password"), strayPassword, true},
            {QStringLiteral("Website"), address.toString()}});
    auto clicking = std::make_shared<ClickingInput>(input);
    auto notices = std::make_shared<QStringList>();
    FillHelper::Services s;
    s.fields = std::make_shared<PageFields>(PageFields::Services {access, windows, clicking});
    s.idle = std::make_shared<MemoryIdleClock>();
    s.settings = new MemorySettingsStore;
    s.settings->setValue(FillHelper::signsInKey, false);
    s.unlocked = [] { return true; };
    s.entries = [login] { return QList<VaultEntry> {login}; };
    s.incoming = [] { return QList<VaultEntry> {}; };
    s.notice = [notices](const QString& text, const QString&) { notices->append(text); };
    s.warn = [notices](const QString& text) { notices->append(text); };
    static QList<FillHelper*> kept;
    kept.append(new FillHelper(s));
    FillHelper& engine = *kept.back();
    PageFields& fields = engine.fields();

    const int total = int(strayUser.size() + Keys::graphemes(strayPassword).size());
    QList<int> points {1, -1, int(strayUser.size()) - 1, int(strayUser.size()) + 1, total - 1};
    std::srand(unsigned(QDateTime::currentMSecsSinceEpoch()));
    while (points.size() < 20)
        points.append(1 + std::rand() % (total - 1));
    int stopped = 0;
    int moment = 0;
    for (const int point : points) {
        SCOPED_TRACE(point);
        // A page of its own for each moment, so that the last one's boxes are never read again:
        // the address typed into the address bar can miss it and land in the page.
        QUrl page = address;
        page.setQuery(QStringLiteral("moment=%1").arg(++moment));
        std::optional<PageFields::Focused> user;
        for (int attempt = 0; attempt < 3 && !user; ++attempt) {
            ASSERT_TRUE(browse(kind, page)) << name.toStdString() << " did not start";
            user = focusedOnPage(fields, [&](const PageFields::Focused& f) { return f.page == page && !f.isPassword; }, 20000);
        }
        ASSERT_TRUE(user) << name.toStdString() << " did not show the page";
        PageFields::Found boxes;
        std::optional<AxElement> notes;
        for (int i = 0; i < 40 && !(boxes.user && boxes.password && notes); ++i) {
            boxes = await(fields.find(user->pid, user->webArea));
            QList<AxElement> queue {*user->webArea};
            notes.reset();
            for (int seen = 0; !queue.isEmpty() && seen < 400 && !notes; ++seen) {
                const AxElement next = queue.takeFirst();
                if (await(access->info(next)).name == QStringLiteral("Notes") && await(access->info(next)).role != AxRole::label)
                    notes = next;
                queue += await(access->children(next));
            }
            if (!(boxes.user && boxes.password && notes))
                pause(100);
        }
        ASSERT_TRUE(boxes.user && boxes.password && notes);
        const auto notesBox = await(access->extents(*notes));
        ASSERT_TRUE(notesBox);
        clicking->at = notesBox->center();
        clicking->keys = 0;
        clicking->holds = 0;
        clicking->clicked = false;
        clicking->clickBeforeKey = point;
        clicking->clickAtSecondHold = point == -1;
        notices->clear();
        const auto answer = await(engine.signIn(login, RunningApp {user->pid, user->app}, QStringLiteral("localhost")));
        Q_UNUSED(answer);
        if (clicking->clicked)
            ++stopped;
        // The page takes the last keys in, then every box is read back.
        pause(400);
        const QString notesText = await(access->text(*notes));
        const QString userText = await(access->text(*boxes.user));
        const QString title = await(access->info(*user->webArea)).name;
        EXPECT_EQ(notesText, QString()) << notices->join(u'\n').toStdString();
        EXPECT_TRUE(strayUser.startsWith(userText)) << userText.toStdString();
        EXPECT_EQ(title, QStringLiteral("pw-ok"));
        // The click was given after the typing stopped: the notes box has the focus.
        if (clicking->clicked && point != -1) {
            const auto now = focusedOnPage(fields,
                [&](const PageFields::Focused& f) { return await(access->info(f.element)).name == QStringLiteral("Notes"); },
                3000);
            EXPECT_TRUE(now) << "the held-back click did not reach the notes box";
        }
    }
    EXPECT_GE(stopped, 20);
    clicking->clickBeforeKey = -1;
    clicking->clickAtSecondHold = false;
}

TEST_F(FillX11, FirefoxGetsNoKeyOfALoginOutsideItsBox)
{
    NEED_BROWSER(Browser::Kind::firefox);
    typesNowhereElse(Browser::Kind::firefox);
}

TEST_F(FillX11, ChromiumGetsNoKeyOfALoginOutsideItsBox)
{
    NEED_BROWSER(Browser::Kind::chromium);
    typesNowhereElse(Browser::Kind::chromium);
}

// A login page inside a frame of a page of another site: the card names both sites, and the
// offer types nothing until its button is pressed.
void FillX11::framedBy(Browser::Kind kind)
{
    const QString name = Browser::name(kind);
    PageServer inner(guardedPage());
    const QUrl innerAddress(QStringLiteral("http://localhost:%1/").arg(inner.port()));
    PageServer outer("<html><head><title>Outer</title></head><body><iframe src='" + innerAddress.toString().toUtf8()
        + "' width=600 height=300></iframe></body></html>");
    const QUrl outerAddress(QStringLiteral("http://127.0.0.1:%1/frame2.html").arg(outer.port()));
    VaultEntry login;
    login.id = QUuid::createUuid();
    login.space = QStringLiteral("vault");
    login.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Local"),
        QList<VaultRecord::Field> {{QStringLiteral("Username"), strayUser}, {QStringLiteral("Password"), strayPassword, true},
            {QStringLiteral("Website"), innerAddress.toString()}});
    auto notices = std::make_shared<QStringList>();
    FillHelper::Services s;
    s.fields = std::make_shared<PageFields>(PageFields::Services {access, windows, input});
    s.idle = std::make_shared<MemoryIdleClock>();
    s.settings = new MemorySettingsStore;
    s.unlocked = [] { return true; };
    s.entries = [login] { return QList<VaultEntry> {login}; };
    s.incoming = [] { return QList<VaultEntry> {}; };
    s.notice = [notices](const QString& text, const QString&) { notices->append(text); };
    s.warn = [notices](const QString& text) { notices->append(text); };
    static QList<FillHelper*> kept;
    kept.append(new FillHelper(s));
    FillHelper& engine = *kept.back();
    PageFields& fields = engine.fields();

    ASSERT_TRUE(browse(kind, outerAddress)) << name.toStdString() << " did not start";
    // Into the frame's user box: Tab from the page goes to its first box.
    std::optional<PageFields::Focused> user;
    for (int i = 0; i < 20 && !user; ++i) {
        pause(500);
        user = focusedOnPage(fields, [&](const PageFields::Focused& f) { return f.page == innerAddress && !f.isPassword; }, 500);
        if (!user)
            await(input->key(QStringLiteral("Tab")));
    }
    ASSERT_TRUE(user) << name.toStdString() << " did not focus the framed user box";
    ASSERT_TRUE(user->topPage);
    EXPECT_EQ(user->topPage->host(), QStringLiteral("127.0.0.1"));

    // The hot key's way: an offer, forced.
    engine.start();
    const auto stop = qScopeGuard([&] { engine.stop(); });
    await(engine.hotKeyPressed());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && !engine.pill().isPresented())
        pause(20);
    ASSERT_TRUE(engine.pill().isPresented()) << notices->join(u'\n').toStdString();
    ASSERT_TRUE(engine.pill().framedBy());
    EXPECT_EQ(engine.pill().detail(), QStringLiteral("Filling localhost inside a page of 127.0.0.1"));
    pause(1500);
    EXPECT_EQ(await(access->text(*user->field)), QString()) << "filled without a press";
}

TEST_F(FillX11, FirefoxNamesTheSiteThatFramesALogin)
{
    NEED_BROWSER(Browser::Kind::firefox);
    framedBy(Browser::Kind::firefox);
}

TEST_F(FillX11, ChromiumNamesTheSiteThatFramesALogin)
{
    NEED_BROWSER(Browser::Kind::chromium);
    framedBy(Browser::Kind::chromium);
}
