// Filling's desktop sides on a real X11 desktop (run it through tests/fill_x11/under-desktop.sh),
// each beside a bare baseline in the same run:
// - the focused field and the sign-in box walk (PageFields::focused and find) on the stand-in Qt
//   program, against one bare role read from that program past the cache;
// - 20 characters typed with XTest (half of them through borrowed key codes, lent ahead as a fill
//   lends them), against the budget of 20 characters at 8 ms each plus the one wait a freshly lent
//   key code needs before a busy program has read the new key map;
// - 100 characters typed the way a fill types them (FillHelper::typeSafely: the pointer held,
//   select-all first, the typing guard asked afresh before each key), against plain XTest keys at
//   the same 8 ms pace after the same select-all, in alternation; the guard's cost a character is
//   the goal (under 2 ms);
// - the main thread's worst stall while a read waits on a program that does not answer (stopped),
//   against its worst stall over the same time with nothing waiting; the goal is under 50 ms.
#include "../tests/support/RunTask.h"
#include "Paired.h"
#include "fill/desktop/PageFields.h"
#include "fill/engine/FillHelper.h"
#include "fill/engine/Keys.h"
#include "platform/SharedSettings.h"
#include "platform/locking/IdleClock.h"
#include "platform_gui/fill/AtspiAccessibility.h"
#include "platform_gui/fill/X11DesktopWindows.h"
#include "platform_gui/fill/X11InputSender.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QFile>
#include <QTimer>
#include <QCoroTimer>

#include <benchmark/benchmark.h>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>

#include <unistd.h>

namespace {

struct Desktop {
    QProcess standIn;
    qint64 pid = 0;
    std::shared_ptr<AtspiAccessibility> access;
    std::shared_ptr<X11DesktopWindows> windows;
    std::shared_ptr<X11InputSender> input;
    std::optional<AxElement> user;
    std::optional<AxElement> app;
    QString error;

    Desktop()
    {
        static int argc = 1;
        static char name[] = "bench_fill_desktop";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            error = QStringLiteral("needs an X11 desktop: run it through tests/fill_x11/under-desktop.sh");
            return;
        }
        access = std::make_shared<AtspiAccessibility>();
        windows = std::make_shared<X11DesktopWindows>();
        input = std::make_shared<X11InputSender>();
        QString program = qEnvironmentVariable("RARIV_STANDIN");
        if (program.isEmpty())
            program = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/fill-standin");
        standIn.setProgram(program);
        standIn.start();
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (pid == 0 && clock.elapsed() < 15000 && standIn.state() != QProcess::NotRunning) {
            standIn.waitForReadyRead(100);
            out += standIn.readAllStandardOutput();
            const qsizetype at = out.indexOf("ready ");
            if (at >= 0 && out.indexOf('\n', at) > at)
                pid = out.mid(at + 6, out.indexOf('\n', at) - at - 6).toLongLong();
        }
        for (int i = 0; i < 100 && pid && !user; ++i) {
            const auto focused = test::runTask(access->focused(), 5000);
            if (focused && test::runTask(access->info(*focused), 5000).pid == pid)
                user = focused;
            else
                test::runTask(QCoro::sleepFor(std::chrono::milliseconds(50)));
        }
        if (!user)
            error = QStringLiteral("the stand-in program did not start or show its user box");
        else
            app = test::runTask(access->application(pid), 5000);
    }
    ~Desktop()
    {
        standIn.kill();
        standIn.waitForFinished(3000);
    }
};

Desktop& desktop()
{
    static Desktop d;
    return d;
}

void BM_FocusedAndFind(benchmark::State& state)
{
    Desktop& d = desktop();
    if (!d.error.isEmpty()) {
        state.SkipWithError(d.error.toStdString().c_str());
        return;
    }
    PageFields::Services services;
    services.access = d.access;
    services.windows = d.windows;
    services.input = d.input;
    PageFields fields(services);
    bool found = true;
    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            30,
            [&] {
                const auto focused = test::runTask(fields.focused(), 5000);
                found = found && focused && focused->field;
                const auto boxes = test::runTask(fields.find(d.pid, std::nullopt), 5000);
                benchmark::DoNotOptimize(boxes);
            },
            [&] { benchmark::DoNotOptimize(test::runTask(d.access->rawRole(*d.user), 5000)); });
        bench::row(state, "focused() + find on the Qt program / one bare role round trip", pair,
            std::numeric_limits<double>::quiet_NaN());
    }
    if (!found)
        state.SkipWithError("the focused field was not read");
}
BENCHMARK(BM_FocusedAndFind)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TypeTwentyCharacters(benchmark::State& state)
{
    Desktop& d = desktop();
    if (!d.error.isEmpty()) {
        state.SkipWithError(d.error.toStdString().c_str());
        return;
    }
    // Half on keys, half through borrowed key codes.
    const std::u32string text = U"Anna.Smith" U"é€ناصرßøñ🔑";
    std::vector<double> samples;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            test::runTask(d.access->grabFocus(*d.user), 5000);
            d.input->restoreKeyboard();
            samples.push_back(bench::secondsOf([&] {
                test::runTask(d.input->prepare(QString::fromStdU32String(text)), 5000);
                for (char32_t c : text)
                    test::runTask(d.input->character(c), 5000);
            }));
            // Clears the box for the next round.
            test::runTask(d.input->key(QStringLiteral("a"), KeyModifier::control));
            test::runTask(d.input->key(QStringLiteral("BackSpace")));
        }
    }
    d.input->restoreKeyboard();
    const bench::Spread typed = bench::spreadOf(samples);
    const double budget = 20 * 0.008 + X11InputSender::settleMs / 1000.0;
    state.counters["typedMs"] = typed.median * 1e3;
    bench::row("20 characters typed by XTest, key codes lent ahead / 20 x 8 ms + one key-map settle",
        bench::milliseconds(typed), QString::number(budget * 1e3, 'f', 1).toStdString() + " ms",
        typed.median / budget, 1.0, true);
}
BENCHMARK(BM_TypeTwentyCharacters)->Iterations(1)->Unit(benchmark::kMillisecond);

// A fill engine on the desktop's real sides, with the vault open.
FillHelper::Services engineOn(Desktop& d, MemorySettingsStore& settings)
{
    FillHelper::Services s;
    s.fields = std::make_shared<PageFields>(PageFields::Services {d.access, d.windows, d.input});
    s.idle = std::make_shared<MemoryIdleClock>();
    s.settings = &settings;
    s.unlocked = [] { return true; };
    return s;
}

// What any typist must do: lend the key codes, select the box's text, then one XTest key every
// 8 ms, and give the program a key press's pause at the end.
void typeBare(X11InputSender& input, const QString& text)
{
    using namespace std::chrono;
    test::runTask(input.prepare(text), 5000);
    test::runTask(input.key(QStringLiteral("a"), KeyModifier::control), 5000);
    std::this_thread::sleep_for(milliseconds(Keys::pressMs));
    steady_clock::time_point next = steady_clock::now();
    for (const char32_t c : text.toStdU32String()) {
        std::this_thread::sleep_until(next);
        test::runTask(input.character(c), 5000);
        next = steady_clock::now() + milliseconds(Keys::characterMs);
    }
    std::this_thread::sleep_for(milliseconds(Keys::pressMs));
}

// Per character, the select-all's and the last key's pauses left out on both sides.
double perCharacterMs(double seconds, size_t characters)
{
    const double fixed = 2 * Keys::pressMs / 1000.0;
    return (seconds - fixed) * 1e3 / double(characters);
}

void BM_GuardedTyping(benchmark::State& state)
{
    Desktop& d = desktop();
    if (!d.error.isEmpty()) {
        state.SkipWithError(d.error.toStdString().c_str());
        return;
    }
    MemorySettingsStore settings;
    FillHelper engine(engineOn(d, settings));
    const FillGuard::App facts = test::runTask(engine.fields().facts(d.pid), 5000);
    const RunningApp app {d.pid, facts};
    // A password's mix: mostly keys, a few characters through borrowed key codes.
    const QString text = QStringLiteral("correct-horse-\u00e9\u20ac\u00df-battery-staple-").repeated(4).left(100);
    const std::u32string characters = text.toStdU32String();
    bool typed = true;
    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            10,
            [&] { typed = test::runTask(engine.typeSafely(text, *d.user, app), 20000) && typed; },
            [&] { typeBare(*d.input, text); },
            [&] {
                // Each side lends its own key codes, into the box with the focus.
                d.input->restoreKeyboard();
                test::runTask(d.windows->activate(d.pid), 5000);
                test::runTask(d.access->grabFocus(*d.user), 5000);
            });
        const double project = perCharacterMs(pair.project.median, characters.size());
        const double bare = perCharacterMs(pair.bare.median, characters.size());
        const double extra = project - bare;
        state.counters["msPerCharacter"] = project;
        state.counters["bareMsPerCharacter"] = bare;
        state.counters["guardMsPerCharacter"] = extra;
        char projectText[64];
        char bareText[64];
        std::snprintf(projectText, sizeof projectText, "%.2f ms a character (guard +%.2f)", project, extra);
        std::snprintf(bareText, sizeof bareText, "%.2f ms a character", bare);
        // The goal is absolute: the guard's cost over the bare typing, under 2 ms a character.
        bench::row("100 characters typed by a fill, guard before each key / XTest at 8 ms, no guard (goal: guard < "
                   "2 ms a character)",
            projectText, bareText, extra / 2.0, 1.0, true);
    }
    d.input->restoreKeyboard();
    if (!typed)
        state.SkipWithError("the typing guard stopped the typing");
}
BENCHMARK(BM_GuardedTyping)->Iterations(1)->Unit(benchmark::kMillisecond);

// A sign-in page served on this machine, in a browser of a fresh profile.
struct BrowserPage {
    QTcpServer server;
    QTemporaryDir profile;
    QProcess browser;
    QUrl address;
    std::optional<PageFields::Focused> box;
    QString error;

    BrowserPage(const QString& program, PageFields& fields)
    {
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) {
            error = program + QStringLiteral(" is not installed");
            return;
        }
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray body = "<html><body><form><input id=user name=username aria-label=Username "
                                            "autocomplete=off autofocus></form></body></html>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        address = QUrl(QStringLiteral("http://localhost:%1/").arg(server.serverPort()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
        QStringList arguments;
        if (program.startsWith(QLatin1String("firefox"))) {
            QFile prefs(profile.filePath(QStringLiteral("user.js")));
            if (prefs.open(QIODevice::WriteOnly))
                prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                            "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                            "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                            "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                            "user_pref(\"accessibility.force_disabled\", -1);\n");
            for (const char* name : {"MOZ_DISABLE_CONTENT_SANDBOX", "MOZ_DISABLE_GMP_SANDBOX", "MOZ_DISABLE_RDD_SANDBOX",
                     "MOZ_DISABLE_SOCKET_PROCESS_SANDBOX", "MOZ_DISABLE_UTILITY_SANDBOX"})
                environment.insert(QString::fromLatin1(name), QStringLiteral("1"));
            arguments = {QStringLiteral("--no-remote"), QStringLiteral("--profile"), profile.path(), address.toString()};
        } else {
            arguments = {QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--force-renderer-accessibility"),
                QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                QStringLiteral("--password-store=basic"), QStringLiteral("--disable-gpu"), address.toString()};
            if (geteuid() == 0)
                arguments.prepend(QStringLiteral("--no-sandbox"));
        }
        browser.setProcessEnvironment(environment);
        browser.setProgram(path);
        browser.setArguments(arguments);
        browser.setStandardOutputFile(QProcess::nullDevice());
        browser.setStandardErrorFile(QProcess::nullDevice());
        browser.start();
        QElapsedTimer clock;
        clock.start();
        while (!box && clock.elapsed() < 60000) {
            test::runTask(QCoro::sleepFor(std::chrono::milliseconds(200)));
            const auto focused = test::runTask(fields.focused(), 5000);
            if (focused && focused->field && focused->page == address)
                box = focused;
        }
        if (!box)
            error = program + QStringLiteral(" did not show the page's box");
    }
    ~BrowserPage()
    {
        browser.terminate();
        if (!browser.waitForFinished(5000)) {
            browser.kill();
            browser.waitForFinished(5000);
        }
    }
};

void BM_GuardedTypingInABrowser(benchmark::State& state, const char* program)
{
    Desktop& d = desktop();
    if (!d.error.isEmpty()) {
        state.SkipWithError(d.error.toStdString().c_str());
        return;
    }
    MemorySettingsStore settings;
    FillHelper::Services s = engineOn(d, settings);
    QStringList said;
    s.warn = [&said](const QString& text) { said.append(text); };
    FillHelper engine(s);
    BrowserPage page(QString::fromLatin1(program), engine.fields());
    if (!page.error.isEmpty()) {
        state.SkipWithError(page.error.toStdString().c_str());
        return;
    }
    const RunningApp app {page.box->pid, page.box->app};
    const AxElement box = *page.box->field;
    const QString text = QStringLiteral("correct-horse-\u00e9\u20ac\u00df-battery-staple-").repeated(4).left(100);
    const std::u32string characters = text.toStdU32String();
    bool typed = true;
    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            6,
            [&] { typed = test::runTask(engine.typeSafely(text, box, app), 30000) && typed; },
            [&] { typeBare(*d.input, text); },
            [&] {
                d.input->restoreKeyboard();
                test::runTask(d.windows->activate(app.pid), 5000);
                test::runTask(d.access->grabFocus(box), 5000);
                test::runTask(QCoro::sleepFor(std::chrono::milliseconds(200)));
            });
        const double project = perCharacterMs(pair.project.median, characters.size());
        const double bare = perCharacterMs(pair.bare.median, characters.size());
        state.counters["msPerCharacter"] = project;
        state.counters["bareMsPerCharacter"] = bare;
        char projectText[64];
        char bareText[64];
        std::snprintf(projectText, sizeof projectText, "%.2f ms a character", project);
        std::snprintf(bareText, sizeof bareText, "%.2f ms a character", bare);
        // The goal is absolute: at most 12 ms a character in the browser.
        bench::row(std::string("100 characters typed by a fill into a page in ") + program
                + " / XTest at 8 ms, no guard (goal: <= 12 ms a character)",
            projectText, bareText, project / 12.0, 1.0, true);
    }
    d.input->restoreKeyboard();
    if (!typed)
        state.SkipWithError(("the typing guard stopped the typing: " + said.join(u' ')).toStdString().c_str());
}
BENCHMARK_CAPTURE(BM_GuardedTypingInABrowser, firefox, "firefox-esr")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GuardedTypingInABrowser, chromium, "chromium")->Iterations(1)->Unit(benchmark::kMillisecond);

// The longest gap between ticks of a 1 ms timer on the main thread while `busy` runs.
template <class Busy>
double worstStall(Busy&& busy)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 worst = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start();
    busy();
    const qint64 now = clock.nsecsElapsed();
    worst = std::max(worst, now - last);
    return double(worst) / 1e9;
}

void BM_StallOnAHungProgram(benchmark::State& state)
{
    Desktop& d = desktop();
    if (!d.error.isEmpty()) {
        state.SkipWithError(d.error.toStdString().c_str());
        return;
    }
    std::vector<double> hung, idle;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            ::kill(pid_t(d.pid), SIGSTOP);
            hung.push_back(worstStall([&] {
                // A read the stopped program cannot answer: every step waits for the time-out.
                const QList<AxElement> children = test::runTask(d.access->children(*d.app), 20000);
                benchmark::DoNotOptimize(children);
                const QString text = test::runTask(d.access->text(*d.user), 20000);
                benchmark::DoNotOptimize(text);
            }));
            ::kill(pid_t(d.pid), SIGCONT);
            idle.push_back(worstStall([] { test::runTask(QCoro::sleepFor(std::chrono::milliseconds(500))); }));
        }
    }
    const bench::Spread stall = bench::spreadOf(hung);
    const bench::Spread base = bench::spreadOf(idle);
    state.counters["stallMs"] = stall.median * 1e3;
    // The goal is absolute: each round's worst stall, at the median over the rounds (a machine
    // loaded by others stalls the idle rounds too, which the bare column shows), under 50 ms.
    state.counters["worstRoundMs"] = *std::max_element(hung.begin(), hung.end()) * 1e3;
    bench::row("main thread's worst stall while a read waits on a stopped program (goal < 50 ms)",
        bench::milliseconds(stall), bench::milliseconds(base), stall.median * 1e3 / 50.0, 1.0, true);
}
BENCHMARK(BM_StallOnAHungProgram)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
