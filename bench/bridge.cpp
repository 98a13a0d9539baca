// The bridge as a person's application runs it: the install sequence of main(), the delegate's
// launch with the real main window shown, the vault unlocked against the test store, and the
// bridge started by its own launch step on its default socket. The clients are threads of this
// process speaking over real sockets, so every request identifies its caller through /proc, as
// the application does for every program that asks. The request is one that needs no panel: a
// stranger asking for the items, which the route refuses after checking who asks and whether the
// vault is open. The bare side is a plain AF_UNIX echo on a thread of its own, answering the same
// bytes, timed by the same client in alternating rounds.
//
// The caller in the first rows is this benchmark, a program the system did not install: it is a
// stranger whatever it has loaded, so its code files are not read. A program the system installed
// (a script's interpreter, the maker's apps, qv under a browser) has them read and checked as well:
// the last row's caller is the system's python3, against a bare side that reads the same /proc
// files of its caller and checks the ownership of the same files and folders plainly.
#include "Paired.h"
#include "WidgetsMain.h"
#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/session/VaultSession.h"
#include "assembly/Assembled.h"
#include "bridge/server/LocalBridge.h"
#include "BuildPath.h"
#include "platform/WaitFor.h"
#include "support/Accounts.h"
#include "support/TestStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Refused for any caller that is not one of the maker's apps, without a panel.
const std::string itemsRequest = R"({"command":"items","args":[]})";

int connectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One request and the whole reply until the server closes.
std::string exchange(const std::string& path, const std::string& request)
{
    const int fd = connectTo(path);
    if (fd < 0)
        return {};
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        ::close(fd);
        return {};
    }
    std::string got;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, size_t(n));
    }
    ::close(fd);
    return got;
}

// Microseconds for one exchange, or -1 when it did not bring back `expected`.
double roundTrip(const std::string& path, const std::string& request, const std::string& expected)
{
    const auto start = Clock::now();
    const std::string got = exchange(path, request);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return got == expected ? us : -1;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(p * double(values.size()))));
}

// Reads until the request's closing brace, answers `reply`, closes.
void answerOnce(int fd, const std::string& reply)
{
    char buffer[8192];
    std::string got;
    while (got.empty() || got.back() != '}') {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, size_t(n));
    }
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(fd);
}

// Answers every connection at once: the floor any socket server on this machine pays, one
// connection after another on one thread.
void echoServer(int listener, std::atomic<bool>* stop, std::string reply)
{
    while (!stop->load()) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        answerOnce(fd, reply);
    }
}

struct Echo {
    QTemporaryDir dir;
    std::string path = dir.filePath(QStringLiteral("echo.sock")).toStdString();
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    std::atomic<bool> stop {false};
    std::thread server;

    explicit Echo(std::string reply)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 128);
        server = std::thread(echoServer, listener, &stop, std::move(reply));
    }
    ~Echo()
    {
        stop = true;
        ::shutdown(listener, SHUT_RDWR);
        ::close(connectTo(path));
        server.join();
        ::close(listener);
    }
};

// Runs `work` on a thread while the main thread serves events as the application's does, asleep
// in its event loop until something arrives; returns when the work is done.
void whileServing(const std::function<void()>& work)
{
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

// The application as main() assembles and launches it, unlocked, with its bridge listening.
struct Application {
    QTemporaryDir root {QStringLiteral("/dev/shm/rariv-bench-XXXXXX")};
    std::unique_ptr<test::TestStore> store;
    AppDelegate* delegate = nullptr;
    std::string path;
    std::string problem;

    Application()
    {
        // The throw-away desktop gives a home and run folder of its own; without it, so do we,
        // so that no person's browsers hear of this run and no running copy's socket is taken.
        if (qgetenv("RARIV_DESKTOP_INSIDE") != "1") {
            qputenv("HOME", root.filePath(QStringLiteral("home")).toLocal8Bit());
            const QString run = root.filePath(QStringLiteral("run"));
            QDir().mkpath(run);
            ::chmod(QFile::encodeName(run).constData(), 0700);
            qputenv("XDG_RUNTIME_DIR", run.toLocal8Bit());
        }
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("TMPDIR", root.path().toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("RARIV_TESTSTORE"))
            qputenv("RARIV_TESTSTORE", QByteArray::fromStdString(buildProgram(RARIV_TESTSTORE_PATH)));
        store = std::make_unique<test::TestStore>();
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store->url().toString()});

        // The bridge's own launch step, kept before the quiet launch stills it.
        test::assembled();
        const std::function<void()> startBridge = AppDelegate::launchSteps().startBridge;
        delegate = test::launchedQuietly();
        const test::Signup me = test::signUp(*store, QStringLiteral("bridge@example.org"), QStringLiteral("correct horse battery"));
        VaultSession::shared().open(me.account);
        startBridge();
        if (!test::waitFor([this] {
                QWidget* window = delegate->mainWindow();
                return LocalBridge::shared().isListening() && VaultSession::shared().isUnlocked() && window
                    && window->isVisible();
            }, 20000)) {
            problem = "the application did not come up unlocked with its bridge listening";
            return;
        }
        // What the window does right after the unlock is not what is measured.
        test::waitFor([] { return false; }, 1500);
        path = LocalBridge::shared().path().toStdString();
    }

    static Application*& made()
    {
        static Application* app = nullptr;
        return app;
    }
    static Application& shared()
    {
        if (!made())
            made() = new Application();
        return *made();
    }
};

// The application's refusal, as the client reads it, or empty when it could not be had.
std::string refusalOf(const Application& app)
{
    if (!app.problem.empty())
        return {};
    std::string got;
    whileServing([&] { got = exchange(app.path, itemsRequest); });
    return got.find("Only Quenor apps") == std::string::npos ? std::string() : got;
}

std::string microseconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f us", value);
    return text;
}

std::string milliseconds(double us)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", us / 1000);
    return text;
}

// One request at a time, alternating rounds of `trips` requests against `server` and the echo.
struct Sequential {
    std::vector<double> project, bare;
};
Sequential sequentialRounds(
    const std::string& server, const std::string& echo, const std::string& request, const std::string& reply)
{
    // Many short rounds: each side's p99 then pools the same spread of the machine's moments.
    constexpr int rounds = 80;
    constexpr int trips = 100;
    Sequential out;
    const auto run = [&](const std::string& path, std::vector<double>& into) {
        whileServing([&] {
            for (int i = 0; i < trips; ++i)
                into.push_back(roundTrip(path, request, reply));
        });
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2) {
            run(echo, out.bare);
            run(server, out.project);
        } else {
            run(server, out.project);
            run(echo, out.bare);
        }
    }
    return out;
}

bool failed(const std::vector<double>& times)
{
    return std::count(times.begin(), times.end(), -1.0) > 0;
}

void BM_HarmlessRequestWindowShown(benchmark::State& state)
{
    Application& app = Application::shared();
    const std::string reply = refusalOf(app);
    if (!app.problem.empty() || reply.empty())
        return state.SkipWithError(app.problem.empty() ? "the bridge did not refuse the items to a stranger" : app.problem.c_str());
    Echo echo(reply);
    Sequential times;
    for (auto _ : state)
        times = sequentialRounds(app.path, echo.path, itemsRequest, reply);
    if (failed(times.project) || failed(times.bare))
        return state.SkipWithError("a round trip failed");
    const double p99 = percentile(times.project, 0.99);
    const double bareP99 = percentile(times.bare, 0.99);
    state.counters["p50_us"] = percentile(times.project, 0.50);
    state.counters["p99_us"] = p99;
    state.counters["bare_p50_us"] = percentile(times.bare, 0.50);
    state.counters["bare_p99_us"] = bareP99;
    bench::row("a harmless bridge request, window shown, p99 (bare: AF_UNIX echo)",
        microseconds(p99) + " (p50 " + microseconds(percentile(times.project, 0.50)) + ")",
        microseconds(bareP99) + " (p50 " + microseconds(percentile(times.bare, 0.50)) + ")", p99 / bareP99, 3, true);
}
BENCHMARK(BM_HarmlessRequestWindowShown)->Iterations(1)->Unit(benchmark::kMillisecond);

// 100 clients at once, five times for each side in alternation; every trip of a side pooled.
// Each trip is timed from its own connect to the end of its reply.
void BM_HundredClientsWindowShown(benchmark::State& state)
{
    Application& app = Application::shared();
    const std::string reply = refusalOf(app);
    if (!app.problem.empty() || reply.empty())
        return state.SkipWithError(app.problem.empty() ? "the bridge did not refuse the items to a stranger" : app.problem.c_str());
    Echo echo(reply);
    constexpr int clients = 100;
    constexpr int waves = 5;
    std::vector<double> project, bare;
    double worstStall = 0;
    const auto wave = [&](const std::string& path, std::vector<double>& into, bool watchStall) {
        // A heartbeat every 2 ms: the longest gap between beats, less the 2 ms, is the stall.
        QElapsedTimer since;
        since.start();
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            if (watchStall)
                worstStall = std::max(worstStall, double(since.nsecsElapsed()) / 1e6 - 2);
            since.restart();
        });
        beat.start(2);
        std::vector<double> trips(clients);
        whileServing([&] {
            // Every client is made first and all of them connect at once: otherwise a fast server
            // answers each before the next thread exists, and nothing is concurrent.
            std::atomic<int> ready {0};
            std::atomic<bool> go {false};
            std::vector<std::thread> threads;
            for (int i = 0; i < clients; ++i)
                threads.emplace_back([&, i] {
                    ++ready;
                    while (!go.load())
                        std::this_thread::yield();
                    trips[size_t(i)] = roundTrip(path, itemsRequest, reply);
                });
            while (ready.load() < clients)
                std::this_thread::yield();
            go = true;
            for (std::thread& t : threads)
                t.join();
        });
        beat.stop();
        into.insert(into.end(), trips.begin(), trips.end());
    };
    for (auto _ : state) {
        for (int i = 0; i < waves; ++i) {
            if (i % 2) {
                wave(echo.path, bare, false);
                wave(app.path, project, true);
            } else {
                wave(app.path, project, true);
                wave(echo.path, bare, false);
            }
        }
    }
    if (failed(project) || failed(bare))
        return state.SkipWithError("a round trip failed");
    const double p99 = percentile(project, 0.99);
    const double bareP99 = percentile(bare, 0.99);
    state.counters["p99_ms"] = p99 / 1000;
    state.counters["bare_p99_ms"] = bareP99 / 1000;
    state.counters["worst_stall_ms"] = worstStall;
    bench::row("100 concurrent bridge clients x 5, window shown, p99 (bare: AF_UNIX echo)",
        milliseconds(p99) + " (main thread stall " + std::to_string(int(worstStall)) + " ms)", milliseconds(bareP99),
        p99 / bareP99, 3, true);
}
BENCHMARK(BM_HundredClientsWindowShown)->Iterations(1)->Unit(benchmark::kMillisecond);

// The bare side for a caller the system installed: for each connection, what a check of that caller
// needs at least, done plainly. The peer's credentials; its stat, program, status, environment,
// command line and maps; each file it runs code from and each folder above those, stated once;
// its stat again; then the reply.
void checkingEchoServer(int listener, std::atomic<bool>* stop, std::string reply)
{
    const auto slurp = [](const std::string& path) {
        std::string out;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return out;
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            out.append(buffer, size_t(n));
        ::close(fd);
        return out;
    };
    while (!stop->load()) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        ucred peer {};
        socklen_t length = sizeof peer;
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length);
        const std::string proc = "/proc/" + std::to_string(peer.pid) + "/";
        slurp(proc + "stat");
        char target[4096];
        if (::readlink((proc + "exe").c_str(), target, sizeof target) < 0)
            target[0] = 0;
        slurp(proc + "status");
        slurp(proc + "environ");
        slurp(proc + "cmdline");
        std::set<std::string> seen;
        const std::string maps = slurp(proc + "maps");
        for (size_t at = 0; at < maps.size();) {
            const size_t end = std::min(maps.find('\n', at), maps.size());
            const std::string line = maps.substr(at, end - at);
            at = end + 1;
            const size_t slash = line.find('/');
            if (slash == std::string::npos || line.size() < 21 || line.find(" r-xp ") == std::string::npos)
                continue;
            for (std::string path = line.substr(slash); !path.empty(); path = path.substr(0, path.rfind('/'))) {
                if (!seen.insert(path).second)
                    break;
                struct stat info { };
                ::stat(path.c_str(), &info);
            }
        }
        slurp(proc + "stat");
        answerOnce(fd, reply);
    }
}

// The system's python3 asks `rounds` rounds of `trips` requests, alternating the two sockets, and
// prints each trip's microseconds as "<side> <us>" lines.
const char* const pythonClient = R"(
import socket, sys, time
bridge, bare, request, expected, rounds, trips = sys.argv[1], sys.argv[2], sys.argv[3].encode(), sys.argv[4].encode(), int(sys.argv[5]), int(sys.argv[6])
def trip(path):
    start = time.perf_counter_ns()
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    s.sendall(request)
    got = b""
    while True:
        piece = s.recv(65536)
        if not piece:
            break
        got += piece
    s.close()
    return (time.perf_counter_ns() - start) / 1000 if got == expected else -1
out = []
for r in range(rounds):
    sides = [("bridge", bridge), ("bare", bare)] if r % 2 == 0 else [("bare", bare), ("bridge", bridge)]
    for name, path in sides:
        for i in range(trips):
            out.append("%s %.1f" % (name, trip(path)))
print("\n".join(out))
)";

void BM_InstalledCallerWindowShown(benchmark::State& state)
{
    Application& app = Application::shared();
    const std::string reply = refusalOf(app);
    if (!app.problem.empty() || reply.empty())
        return state.SkipWithError(app.problem.empty() ? "the bridge did not refuse the items to a stranger" : app.problem.c_str());
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return state.SkipWithError("the system's python3 is not installed");
    QTemporaryDir dir;
    const std::string barePath = dir.filePath(QStringLiteral("checking.sock")).toStdString();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, barePath.data(), barePath.size());
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 128);
    std::atomic<bool> stop {false};
    std::thread server(checkingEchoServer, listener, &stop, reply);
    std::vector<double> project, bare;
    for (auto _ : state) {
        QByteArray output;
        whileServing([&] {
            QProcess python;
            python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            python.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QString::fromUtf8(pythonClient), QString::fromStdString(app.path),
                    QString::fromStdString(barePath), QString::fromStdString(itemsRequest), QString::fromStdString(reply),
                    QStringLiteral("40"), QStringLiteral("50")});
            python.waitForFinished(300000);
            output = python.readAllStandardOutput();
        });
        for (const QByteArray& line : output.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                (parts[0] == "bridge" ? project : bare).push_back(parts[1].toDouble());
        }
    }
    stop = true;
    ::shutdown(listener, SHUT_RDWR);
    ::close(connectTo(barePath));
    server.join();
    ::close(listener);
    if (project.empty() || bare.empty() || failed(project) || failed(bare))
        return state.SkipWithError("a round trip failed");
    const double p99 = percentile(project, 0.99);
    const double bareP99 = percentile(bare, 0.99);
    state.counters["p50_us"] = percentile(project, 0.50);
    state.counters["p99_us"] = p99;
    state.counters["bare_p50_us"] = percentile(bare, 0.50);
    state.counters["bare_p99_us"] = bareP99;
    bench::row("a harmless bridge request from the system's python3, p99 (bare: the same /proc reads and checks)",
        microseconds(p99) + " (p50 " + microseconds(percentile(project, 0.50)) + ")",
        microseconds(bareP99) + " (p50 " + microseconds(percentile(bare, 0.50)) + ")", p99 / bareP99, 3, true);
}
BENCHMARK(BM_InstalledCallerWindowShown)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv, [] {
        Application* app = Application::made();
        if (QWidget* window = app && app->delegate ? app->delegate->mainWindow() : nullptr)
            window->close();
        // The throw-away desktop's keyring asks for a new keyring's password that no one types;
        // the thread waiting on it would keep the process from ever ending.
        std::fflush(stdout);
        std::_Exit(0);
    });
}
