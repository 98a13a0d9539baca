// The bridge under load: one "list" round trip through the socket, reader, route, gate and answer
// against a bare Unix-socket echo in the same process, rounds alternated, and the main thread's longest stall while
// 100 clients ask at once. Clients run on threads with blocking sockets; the bridge runs on the
// main thread's event loop as in the application.
#include "bridge/gate/VaultAlwaysAllow.h"
#include "bridge/server/LocalBridge.h"
#include "core/records/VaultRecord.h"
#include "Paired.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include "platform/SharedSettings.h"
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string listRequest = R"({"command":"list","args":[]})";

int connectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One request, the whole reply until the server closes; microseconds, or -1 on failure.
double roundTrip(const std::string& path)
{
    const auto start = Clock::now();
    const int fd = connectTo(path);
    if (fd < 0)
        return -1;
    if (::send(fd, listRequest.data(), listRequest.size(), MSG_NOSIGNAL) != ssize_t(listRequest.size())) {
        ::close(fd);
        return -1;
    }
    char buffer[65536];
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    if (got == 0)
        return -1;
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(p * double(values.size()))));
}

// Reads until the request's closing brace, answers with a reply of the same size as the
// bridge's, closes: the floor any socket server on this machine pays.
void echoServer(int listener, std::atomic<bool>* stop, size_t replySize)
{
    const std::string reply(replySize, 'x');
    while (!stop->load()) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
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
}

struct Bridge {
    QTemporaryDir dir;
    MemorySettingsStore settings;
    VaultAlwaysAllow store {settings};
    QList<VaultEntry> entries;
    std::unique_ptr<LocalBridge> bridge;
    std::string path;

    Bridge()
    {
        for (int i = 0; i < 100; ++i) {
            VaultEntry e;
            e.id = QUuid::createUuid();
            e.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Login %1").arg(i));
            entries.append(e);
        }
        LocalBridge::Hooks hooks;
        hooks.unlocked = [] { return true; };
        hooks.entries = [this] { return entries; };
        // One of the maker's apps, always allowed: the route and gate run in full, no panel.
        hooks.identify = [](const PeerCredentials&) {
            BridgeCaller caller;
            caller.sameUser = true;
            caller.known = KnownCaller::pellan;
            caller.path = QStringLiteral("/usr/bin/pellan");
            return caller;
        };
        bridge = std::make_unique<LocalBridge>(hooks);
        bridge->setAlwaysAllow(&store);
        const QString socket = dir.filePath(QStringLiteral("qv.sock"));
        bridge->listen(socket);
        path = socket.toStdString();
    }
};

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

// Runs `work` on a thread while the main thread serves events as the application's does, asleep
// in its event loop until something arrives (a loop that polled without sleeping would be woken by
// nothing and would lose its turns on a busy core); returns when the work is done.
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

// A bare AF_UNIX echo on a thread of its own, answering as many bytes as the bridge does.
struct Echo {
    QTemporaryDir dir;
    std::string path = dir.filePath(QStringLiteral("echo.sock")).toStdString();
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    std::atomic<bool> stop {false};
    std::thread server;

    explicit Echo(size_t replySize)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 128);
        server = std::thread(echoServer, listener, &stop, replySize);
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

std::string microseconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f us", value);
    return text;
}

// One harmless request at a time, the bridge and the echo in alternating rounds of 100 trips,
// both while the main thread serves events as the application's does.
void BM_ListRoundTrip(benchmark::State& state)
{
    app();
    Bridge bridge;
    Echo echo(2300);
    // Many short rounds: each side's p99 then pools the same spread of the machine's moments. Ten
    // rounds of 200 trips left a handful of slow moments to decide either side's p99 on a busy
    // core, and the ratio wandered from 2 to 4 between runs of the same build.
    constexpr int rounds = 80;
    constexpr int trips = 100;
    std::vector<double> bridgeTimes, bareTimes;
    const auto run = [](const std::string& path, std::vector<double>& into) {
        whileServing([&] {
            for (int i = 0; i < trips; ++i)
                into.push_back(roundTrip(path));
        });
    };
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            if (round % 2) {
                run(echo.path, bareTimes);
                run(bridge.path, bridgeTimes);
            } else {
                run(bridge.path, bridgeTimes);
                run(echo.path, bareTimes);
            }
        }
    }
    if (std::count(bridgeTimes.begin(), bridgeTimes.end(), -1.0) > 0) {
        state.SkipWithError("a bridge round trip failed");
        return;
    }
    const double p99 = percentile(bridgeTimes, 0.99);
    const double bareP99 = percentile(bareTimes, 0.99);
    state.counters["p50_us"] = percentile(bridgeTimes, 0.50);
    state.counters["p99_us"] = p99;
    state.counters["bare_p50_us"] = percentile(bareTimes, 0.50);
    state.counters["bare_p99_us"] = bareP99;
    bench::row("a harmless bridge request, p99 (bare: AF_UNIX echo)",
        microseconds(p99) + " (p50 " + microseconds(percentile(bridgeTimes, 0.50)) + ")",
        microseconds(bareP99) + " (p50 " + microseconds(percentile(bareTimes, 0.50)) + ")", p99 / bareP99, 3, true);
}
BENCHMARK(BM_ListRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HundredClientsStall(benchmark::State& state)
{
    app();
    Bridge bridge;
    double worstStall = 0;
    std::vector<double> all;
    for (auto _ : state) {
        // A heartbeat every 2 ms: the longest gap between beats, less the 2 ms, is the stall.
        QElapsedTimer since;
        since.start();
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            worstStall = std::max(worstStall, double(since.nsecsElapsed()) / 1e6 - 2);
            since.restart();
        });
        beat.start(2);
        std::vector<double> trips(100);
        whileServing([&] {
            std::vector<std::thread> clients;
            for (int i = 0; i < 100; ++i)
                clients.emplace_back([&, i] { trips[size_t(i)] = roundTrip(bridge.path); });
            for (std::thread& c : clients)
                c.join();
        });
        beat.stop();
        all.insert(all.end(), trips.begin(), trips.end());
    }
    if (std::count(all.begin(), all.end(), -1.0) > 0) {
        state.SkipWithError("a bridge round trip failed");
        return;
    }
    const double p99 = percentile(all, 0.99) / 1000;
    state.counters["worst_stall_ms"] = worstStall;
    state.counters["p99_ms"] = p99;
    char text[48];
    std::snprintf(text, sizeof text, "%.1f ms (stall %.1f ms)", p99, worstStall);
    bench::row("100 bridge clients at once, p99 (ms, goal 50)", text, "-", p99, 50, true);
}
BENCHMARK(BM_HundredClientsStall)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
