#pragma once
// The throw-away desktop's fixture, shared by the suite's files: a stand-in program on the desktop,
// a local page server, the browsers (each started once for the whole suite), and the desktop
// sides the tests try.
#include "core/records/VaultEntry.h"
#include "fill/desktop/PageFields.h"
#include "fill/engine/FillHelper.h"
#include "platform/SharedSettings.h"
#include "platform/locking/IdleClock.h"
#include "platform_gui/fill/AtspiAccessibility.h"
#include "platform_gui/fill/X11DesktopWindows.h"
#include "platform_gui/fill/X11InputSender.h"
#include "platform_gui/fill/XcbConnection.h"
#include "support/RunTask.h"

#include <QCoroTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>
#include <vector>

#include <xcb/xinput.h>
#include <xcb/xtest.h>

inline void PrintTo(const AxElement& element, std::ostream* out)
{
    *out << element.key().toStdString();
}

namespace fillx11 {

using test::runTask;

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

// The person's own keyboard: keys pressed on the desktop's keyboard device, not through the test
// keyboard the typist's keys come from, as a person's hands press them.
class PersonKeyboard {
public:
    PersonKeyboard()
    {
        if (!m_x.connect())
            return;
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_x.connection, &xcb_input_id);
        if (!extension || !extension->present)
            return;
        // The extension's device key events are its second and third.
        m_press = uint8_t(extension->first_event + 1);
        m_release = uint8_t(extension->first_event + 2);
        auto devices = xcbOwned(xcb_input_xi_query_device_reply(
            m_x.connection, xcb_input_xi_query_device(m_x.connection, XCB_INPUT_DEVICE_ALL), nullptr));
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); devices && it.rem && !m_device;
             xcb_input_xi_device_info_next(&it)) {
            const QByteArray name(xcb_input_xi_device_info_name(it.data), xcb_input_xi_device_info_name_length(it.data));
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD && !name.contains("XTEST"))
                m_device = uint8_t(it.data->deviceid);
        }
        const xcb_setup_t* setup = xcb_get_setup(m_x.connection);
        m_min = setup->min_keycode;
        auto map = xcbOwned(xcb_get_keyboard_mapping_reply(m_x.connection,
            xcb_get_keyboard_mapping(m_x.connection, m_min, uint8_t(setup->max_keycode - m_min + 1)), nullptr));
        if (map) {
            m_per = map->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
            m_keymap.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map.get()));
        }
    }
    bool ready() const { return m_device != 0 && m_per > 0; }
    // Presses the keys (X keysyms) in order and lets go of them in reverse; true once the server
    // has taken them in.
    bool press(const QList<quint32>& keysyms)
    {
        QList<uint8_t> codes;
        for (const quint32 keysym : keysyms) {
            const uint8_t code = codeOf(keysym);
            if (!code)
                return false;
            codes.append(code);
        }
        for (const uint8_t code : codes)
            xcb_test_fake_input(m_x.connection, m_press, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, m_device);
        for (auto it = codes.crbegin(); it != codes.crend(); ++it)
            xcb_test_fake_input(m_x.connection, m_release, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, m_device);
        auto synced = xcbOwned(xcb_get_input_focus_reply(m_x.connection, xcb_get_input_focus(m_x.connection), nullptr));
        return synced != nullptr;
    }
    static constexpr quint32 tab = 0xff09, escape = 0xff1b, enter = 0xff0d, shift = 0xffe1, alt = 0xffe9;

private:
    uint8_t codeOf(quint32 keysym) const
    {
        for (size_t i = 0; m_per > 0 && i < m_keymap.size(); i += size_t(m_per))
            if (m_keymap[i] == keysym)
                return uint8_t(m_min + i / size_t(m_per));
        return 0;
    }
    XcbClient m_x;
    uint8_t m_device = 0;
    uint8_t m_press = 0;
    uint8_t m_release = 0;
    int m_min = 8;
    int m_per = 0;
    std::vector<quint32> m_keymap;
};

template <typename T>
T await(QCoro::Task<T> task)
{
    return runTask(std::move(task), 10000);
}

inline void pause(int ms)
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

    // An engine as the application runs one, over these logins, on the suite's desktop sides (or
    // another keyboard) and with a settings store of its own (a fresh one when none); what it tells
    // the person goes to `notices`. Engines live until the program ends (a detached step of the
    // card may still resume), kept where the leak checker sees them.
    static FillHelper& keptEngine(QList<VaultEntry> logins, const std::shared_ptr<QStringList>& notices,
        SettingsStore* settings = nullptr, std::shared_ptr<InputSender> keys = nullptr)
    {
        FillHelper::Services s;
        s.fields = std::make_shared<PageFields>(PageFields::Services {access, windows, keys ? keys : input});
        s.idle = std::make_shared<MemoryIdleClock>();
        s.settings = settings ? settings : new MemorySettingsStore;
        s.unlocked = [] { return true; };
        s.entries = [logins] { return logins; };
        s.incoming = [] { return QList<VaultEntry> {}; };
        s.notice = [notices](const QString& text, const QString&) { notices->append(text); };
        s.warn = [notices](const QString& text) { notices->append(text); };
        static QList<FillHelper*> kept;
        kept.append(new FillHelper(s));
        return *kept.back();
    }

    // A sign-in in that browser, from the focus to the form sent.
    static void signInWith(Browser::Kind kind);
    // Clicks into another box, or presses keys, at many moments of a sign-in (see below).
    static void typesNowhereElse(Browser::Kind kind, bool keys = false);
    // A login page framed by a page of another site.
    static void framedBy(Browser::Kind kind);
    // Logins of this machine's address and of its name, each on its own page.
    static void offersEachMachineItsOwn(Browser::Kind kind);

    static inline Browser* firefox = nullptr;
    static inline Browser* chromium = nullptr;
    static inline std::shared_ptr<AtspiAccessibility> access;
    static inline std::shared_ptr<X11DesktopWindows> windows;
    static inline std::shared_ptr<X11InputSender> input;
    static inline StandIn* standIn = nullptr;
};

// Waits until the focus is on a box of a web page for which `holds` is true.
inline std::optional<PageFields::Focused> focusedOnPage(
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

} // namespace fillx11
