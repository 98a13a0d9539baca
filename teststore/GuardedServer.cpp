#include "GuardedServer.h"

#include "platform/files/Descriptors.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace teststore {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 1'000'000));
}

void addressOf(int fd, bool remote, std::string& ip, int& port)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    const int got = remote ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                           : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ip.clear();
    port = 0;
    if (got != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// A connection's stream. While a request's head is being read it counts the bytes and watches
// the head's deadline; once the blank line that ends the head has gone by, the body is read as
// the routes ask for it (their own limits count it).
class GuardedStream : public httplib::Stream {
public:
    GuardedStream(int fd, const ServerLimits& limits)
        : m_fd(fd)
        , m_limits(limits)
    { }

    // Waits, at most the idle time, for the next request to begin.
    bool nextRequest()
    {
        if (!m_received.holdsBytes() && !Descriptors::waitFor(m_fd, POLLIN, int(m_limits.idleTime.count())))
            return false;
        m_inHead = true;
        m_headRead = 0;
        m_lastFour = 0;
        m_headEnds = Clock::now() + m_limits.headTime;
        return true;
    }

    bool is_readable() const override
    {
        return m_received.holdsBytes() || Descriptors::waitFor(m_fd, POLLIN, readWait());
    }

    bool is_writable() const override { return Descriptors::waitFor(m_fd, POLLOUT, int(m_limits.writeTime.count())); }

    ssize_t read(char* ptr, size_t size) override
    {
        const ssize_t got = m_received.read(m_fd, ptr, size, readWait());
        if (got <= 0)
            return got;
        const size_t take = size_t(got);
        if (m_inHead) {
            for (size_t i = 0; i < take && m_inHead; ++i) {
                m_lastFour = (m_lastFour << 8) | static_cast<unsigned char>(ptr[i]);
                if (++m_headRead > m_limits.headBytes)
                    return -1;
                if (m_lastFour == 0x0d0a0d0aU)
                    m_inHead = false;
            }
        }
        return ssize_t(take);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t sent;
        do
            sent = ::send(m_fd, ptr, size, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(m_fd, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(m_fd, false, ip, port); }
    socket_t socket() const override { return m_fd; }

private:
    // While the head is read, the head's own deadline bounds every wait, so a client that sends a
    // byte now and then cannot keep a worker.
    int readWait() const
    {
        const int read = int(m_limits.readTime.count());
        return m_inHead ? std::min(read, millisecondsUntil(m_headEnds)) : read;
    }

    int m_fd;
    const ServerLimits& m_limits;
    // A file's bytes arrive far faster than one wait and one small read per piece could take them.
    Descriptors::ReceiveBuffer m_received {256 * 1024};
    bool m_inHead = false;
    size_t m_headRead = 0;
    unsigned m_lastFour = 0;
    Clock::time_point m_headEnds;
};

} // namespace

GuardedServer::GuardedServer(ServerLimits limits)
    : m_limits(limits)
{
    const size_t workers = m_limits.workers;
    new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    // The Keep-Alive header of each answer tells the client how long an idle connection stays
    // open; it names less than the real wait, so that a client that goes by it never sends a
    // request on a connection that is being closed as it arrives.
    const auto idleSeconds = std::chrono::duration_cast<std::chrono::seconds>(m_limits.idleTime).count();
    set_keep_alive_timeout(std::max<time_t>(1, time_t(idleSeconds) - 1));
    set_keep_alive_max_count(m_limits.requestsPerConnection);
    // A restarted store listens again on the port it had, though the last run's connections still
    // linger; and without SO_REUSEPORT a second store cannot quietly share a port with the first.
    set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

void GuardedServer::widenQueue()
{
    // Listening again on a listening socket only changes the length of its queue.
    ::listen(svr_sock_, 1024);
}

bool GuardedServer::process_and_close_socket(socket_t sock)
{
    // Headers and body may go out in separate writes; with Nagle's rule on, each answer on a reused
    // connection would wait for the client's delayed acknowledgement.
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    bool ok = false;
    {
        GuardedStream stream(sock, m_limits);
        for (size_t left = m_limits.requestsPerConnection; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
            if (!stream.nextRequest())
                break;
            bool closed = false;
            ok = process_request(stream, left == 1, closed, nullptr);
            if (!ok || closed)
                break;
        }
    }
    // A lingering close: closing with unread bytes from the client (a body refused before it was
    // read) would reset the connection and could take the answer with it. The client sees the end
    // of the answer, and what it still sends is read and dropped while it keeps coming: a client
    // slowed down by its machine may take seconds over a large refused body. Two seconds of
    // silence end it, and half a minute in all.
    ::shutdown(sock, SHUT_WR);
    const auto last = Clock::now() + std::chrono::seconds(30);
    auto until = std::min(last, Clock::now() + std::chrono::seconds(2));
    char drop[16 * 1024];
    while (Descriptors::waitFor(sock, POLLIN, millisecondsUntil(until)) && ::recv(sock, drop, sizeof drop, 0) > 0)
        until = std::min(last, Clock::now() + std::chrono::seconds(2));
    ::close(sock);
    return ok;
}

} // namespace teststore
