// The test store under a crowd: 200 keep-alive clients asking for their items at once, while eight
// connections sit half-open and say nothing, beside one client alone in the same run. Goal: the
// crowd's p99 for "items" under 250 ms on loopback. Each client sends a bounded number of requests
// and the whole run is bounded in time.
#include "BenchStore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval limit {10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// One keep-alive client: sends the request, reads one answer, and reconnects when the store
// closes the connection. Returns false when the store did not answer.
class Client {
public:
    Client(int port, std::string request)
        : m_port(port)
        , m_request(std::move(request))
    { }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool ask()
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_fd < 0 && (m_fd = connectTo(m_port)) < 0)
                return false;
            if (::send(m_fd, m_request.data(), m_request.size(), MSG_NOSIGNAL) == ssize_t(m_request.size())
                && readAnswer())
                return true;
            ::close(m_fd); // the store let an idle connection go: one new connection, then give up
            m_fd = -1;
            m_buffer.clear();
        }
        return false;
    }

private:
    bool readAnswer()
    {
        size_t headEnd;
        while ((headEnd = m_buffer.find("\r\n\r\n")) == std::string::npos)
            if (!more())
                return false;
        const std::string head = m_buffer.substr(0, headEnd);
        const size_t lengthAt = head.find("Content-Length: ");
        const size_t length = lengthAt == std::string::npos ? 0 : std::stoul(head.substr(lengthAt + 16));
        while (m_buffer.size() < headEnd + 4 + length)
            if (!more())
                return false;
        m_buffer.erase(0, headEnd + 4 + length);
        if (head.find("Connection: close") != std::string::npos) {
            ::close(m_fd);
            m_fd = -1;
            m_buffer.clear();
        }
        return head.rfind("HTTP/1.1 200", 0) == 0;
    }

    bool more()
    {
        char piece[16384];
        const ssize_t got = ::recv(m_fd, piece, sizeof piece, 0);
        if (got <= 0)
            return false;
        m_buffer.append(piece, size_t(got));
        return true;
    }

    int m_port;
    std::string m_request;
    int m_fd = -1;
    std::string m_buffer;
};

struct Figures {
    double p50 = 0;
    double p99 = 0;
    int failed = 0;
};

Figures run(int port, const std::string& request, int clients, int perClient)
{
    std::vector<double> seconds;
    std::mutex lock;
    std::atomic<int> failed {0};
    const auto stopAt = Clock::now() + std::chrono::seconds(60);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            Client client(port, request);
            std::vector<double> mine;
            for (int i = 0; i < perClient && Clock::now() < stopAt; ++i) {
                const auto start = Clock::now();
                if (!client.ask()) {
                    ++failed;
                    continue;
                }
                mine.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            }
            const std::lock_guard guard(lock);
            seconds.insert(seconds.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& t : threads)
        t.join();
    Figures out;
    out.failed = failed.load();
    if (seconds.empty())
        return out;
    std::sort(seconds.begin(), seconds.end());
    out.p50 = seconds[seconds.size() / 2];
    out.p99 = seconds[std::min(seconds.size() - 1, seconds.size() * 99 / 100)];
    return out;
}

void BM_ItemsUnderACrowd(benchmark::State& state)
{
    static BenchStore bench("bench_teststore_load");
    const int port = bench.store->port();
    const QByteArray token = bench.me->account->api().token().value_or(QString()).toUtf8();
    const std::string request = "POST /api/vault/items HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "
        + token.toStdString() + "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";

    // Connections that open and say nothing: they must not hold the store's workers.
    std::vector<int> silent;
    for (int i = 0; i < 8; ++i)
        silent.push_back(connectTo(port));

    Figures alone, crowd;
    for (auto _ : state) {
        alone = run(port, request, 1, 200);
        crowd = run(port, request, int(state.range(0)), 20);
    }
    for (int fd : silent)
        if (fd >= 0)
            ::close(fd);
    state.counters["alone p50 ms"] = alone.p50 * 1000;
    state.counters["crowd p50 ms"] = crowd.p50 * 1000;
    state.counters["crowd p99 ms"] = crowd.p99 * 1000;
    state.counters["p99 x alone p50"] = alone.p50 > 0 ? crowd.p99 / alone.p50 : 0;
    state.counters["failed"] = crowd.failed + alone.failed;
}
BENCHMARK(BM_ItemsUnderACrowd)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
