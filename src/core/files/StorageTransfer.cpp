#include "core/files/StorageTransfer.h"

#include "platform/BlockingPool.h"
#include "platform/files/Descriptors.h"

#include <httplib.h>

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace StorageTransfer {

namespace {

// Bytes move between file and socket in pieces this large.
constexpr size_t pieceSize = 1 << 20;

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now; false when the close reported a failure to write.
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// A connection's reads and writes with as few system calls as the data allows: what the kernel
// holds is taken in one large read, and a wait comes only when the socket has nothing to give or
// no room to take. (The library's own stream waits before every read of 4 KiB.)
class PlainStream : public httplib::Stream {
public:
    PlainStream(int fd, int readMs, int writeMs)
        : m_fd(fd)
        , m_readMs(readMs)
        , m_writeMs(writeMs)
    { }

    bool is_readable() const override
    {
        return m_received.holdsBytes() || Descriptors::waitFor(m_fd, POLLIN, m_readMs);
    }
    bool is_writable() const override { return Descriptors::waitFor(m_fd, POLLOUT, m_writeMs); }

    ssize_t read(char* ptr, size_t size) override { return m_received.read(m_fd, ptr, size, m_readMs); }

    ssize_t write(const char* ptr, size_t size) override
    {
        for (;;) {
            const ssize_t sent = ::send(m_fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent >= 0)
                return sent;
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !Descriptors::waitFor(m_fd, POLLOUT, m_writeMs))
                return -1;
        }
    }

    // Only the server side asks for addresses.
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip.clear();
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip.clear();
        port = 0;
    }
    socket_t socket() const override { return m_fd; }

private:
    int m_fd;
    int m_readMs;
    int m_writeMs;
    Descriptors::ReceiveBuffer m_received {256 * 1024};
};

// Plain http over PlainStream; https keeps the library's TLS stream.
class PlainClient : public httplib::ClientImpl {
public:
    using ClientImpl::ClientImpl;

private:
    bool process_socket(const Socket& socket, std::function<bool(httplib::Stream&)> callback) override
    {
        PlainStream stream(socket.sock, int(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
            int(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
        return callback(stream);
    }
};

std::unique_ptr<httplib::ClientImpl> clientFor(const QUrl& url, int idleMs)
{
    const std::string host = url.host(QUrl::FullyEncoded).toStdString();
    const bool secure = url.scheme() == QLatin1String("https");
    const int port = url.port(secure ? 443 : 80);
    std::unique_ptr<httplib::ClientImpl> client;
    if (secure) {
        auto tls = std::make_unique<httplib::SSLClient>(host, port);
        tls->enable_server_certificate_verification(true);
        client = std::move(tls);
    } else {
        client = std::make_unique<PlainClient>(host, port);
    }
    const time_t seconds = idleMs / 1000;
    const time_t micro = (idleMs % 1000) * 1000;
    client->set_connection_timeout(seconds, micro);
    client->set_read_timeout(seconds, micro);
    client->set_write_timeout(seconds, micro);
    // The address is sent exactly as the server wrote it: a signature in it must not change.
    client->set_url_encode(false);
    client->set_follow_location(false);
    client->set_keep_alive(false);
    client->set_tcp_nodelay(true);
    return client;
}

std::string target(const QUrl& url)
{
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (url.hasQuery())
        path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return path.toStdString();
}

bool stopped(const Stop& stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

// Sends the request and fills in what came back.
void exchange(const QUrl& url, int idleMs, httplib::Request& request, Outcome& outcome)
{
    request.response_handler = [&outcome](const httplib::Response& response) {
        outcome.answered = true;
        outcome.status = response.status;
        return response.status == 200;
    };
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    const bool sent = clientFor(url, idleMs)->send(request, response, error);
    outcome.whole = outcome.whole && sent;
    // An answer without a body (204, 304) reaches no handler, only the response.
    if (!outcome.answered && response.status > 0) {
        outcome.answered = true;
        outcome.status = response.status;
    }
    if (!outcome.answered && !outcome.localFailure)
        outcome.failure = QStringLiteral("TransferError %1, %2")
                              .arg(int(error))
                              .arg(QString::fromStdString(httplib::to_string(error)));
}

Outcome sendNow(const QUrl& url, const QByteArray& method, const Headers& headers, const QString& file, int idleMs,
    const Stop& stop)
{
    Outcome outcome;
    const Descriptor in(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC));
    const off_t size = in.get() >= 0 ? ::lseek(in.get(), 0, SEEK_END) : -1;
    if (size < 0) {
        outcome.localFailure = true;
        return outcome;
    }
    httplib::Request request;
    request.method = method.toStdString();
    request.path = target(url);
    // Only the headers the target names: an address signed without a content type may refuse one.
    for (const auto& [name, value] : headers)
        request.set_header(name.toStdString(), value.toStdString());
    request.content_length_ = size_t(size);
    auto piece = std::make_shared<std::vector<char>>(pieceSize);
    bool readFailed = false;
    request.content_provider_
        = [fd = in.get(), piece, &readFailed, &stop](size_t offset, size_t length, httplib::DataSink& sink) {
              if (stopped(stop))
                  return false;
              ssize_t n;
              do
                  n = ::pread(fd, piece->data(), std::min(length, pieceSize), off_t(offset));
              while (n < 0 && errno == EINTR);
              // A file that shrank under us cannot give what its length promised.
              if (n <= 0) {
                  readFailed = true;
                  return false;
              }
              return sink.write(piece->data(), size_t(n));
          };
    outcome.whole = true;
    exchange(url, idleMs, request, outcome);
    outcome.localFailure = readFailed;
    return outcome;
}

Outcome fetchNow(const QUrl& url, const QString& file, int idleMs, const Stop& stop)
{
    Outcome outcome;
    const QByteArray name = QFile::encodeName(file);
    Descriptor out(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0) {
        outcome.localFailure = true;
        return outcome;
    }
    std::vector<char> piece;
    piece.reserve(pieceSize);
    bool writeFailed = false;
    const auto flush = [&] {
        writeFailed = writeFailed || !Descriptors::writeAll(out.get(), piece.data(), piece.size());
        piece.clear();
        return !writeFailed;
    };
    httplib::Request request;
    request.method = "GET";
    request.path = target(url);
    // The bytes are stored as they are: nothing is to be packed on the way.
    request.set_header("Accept-Encoding", "identity");
    request.content_receiver = [&](const char* data, size_t count, uint64_t, uint64_t) {
        if (stopped(stop))
            return false;
        while (count > 0) {
            const size_t take = std::min(count, pieceSize - piece.size());
            piece.insert(piece.end(), data, data + take);
            data += take;
            count -= take;
            if (piece.size() == pieceSize && !flush())
                return false;
        }
        return true;
    };
    outcome.whole = true;
    exchange(url, idleMs, request, outcome);
    const bool written = flush() && out.close();
    outcome.localFailure = !written;
    if (!outcome.succeeded() || stopped(stop))
        ::unlink(name.constData());
    return outcome;
}

} // namespace

QFuture<Outcome> send(QUrl url, QByteArray method, Headers headers, QString file, int idleMs, Stop stop)
{
    // Transfers wait on the network, sometimes for long: on the pool for waiting work.
    return QtConcurrent::run(&BlockingPool::shared(),
        [url = std::move(url), method = std::move(method), headers = std::move(headers), file = std::move(file),
            idleMs, stop = std::move(stop)] { return sendNow(url, method, headers, file, idleMs, stop); });
}

QFuture<Outcome> fetch(QUrl url, QString file, int idleMs, Stop stop)
{
    return QtConcurrent::run(&BlockingPool::shared(),
        [url = std::move(url), file = std::move(file), idleMs, stop = std::move(stop)] {
            return fetchNow(url, file, idleMs, stop);
        });
}

} // namespace StorageTransfer
