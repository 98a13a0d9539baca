#pragma once
// A Unix-socket listener that plays the side-column app for one connection: it reads the request
// line, then answers with the given bytes, or never answers, or reads until the caller leaves.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <atomic>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace test {

class TavioStandIn {
public:
    enum class Mode { answer, silent };

    explicit TavioStandIn(QByteArray reply, Mode mode = Mode::answer)
        : m_reply(std::move(reply))
        , m_mode(mode)
    {
        static std::atomic<int> counter {0};
        m_path = QDir::temp().filePath(QStringLiteral("rariv-sso-%1-%2.sock").arg(::getpid()).arg(++counter));
        ::unlink(m_path.toUtf8().constData());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = m_path.toUtf8();
        std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 1);
        m_thread = std::thread([this] { serve(); });
    }

    ~TavioStandIn()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
        ::unlink(m_path.toUtf8().constData());
    }

    const QString& path() const { return m_path; }
    // What arrived, once the connection ended (call after the exchange).
    QByteArray received() const
    {
        while (!m_done)
            std::this_thread::yield();
        return m_received;
    }
    bool accepted() const { return m_accepted; }

private:
    void serve()
    {
        const int peer = ::accept(m_fd, nullptr, nullptr);
        if (peer < 0) {
            m_done = true;
            return;
        }
        m_accepted = true;
        char c;
        while (::recv(peer, &c, 1, 0) == 1) {
            if (c == '\n')
                break;
            m_received.append(c);
        }
        if (m_mode == Mode::answer) {
            ::send(peer, m_reply.constData(), size_t(m_reply.size()), MSG_NOSIGNAL);
        } else {
            // Waits for the caller to give up.
            while (::recv(peer, &c, 1, 0) > 0) { }
        }
        ::close(peer);
        m_done = true;
    }

    QByteArray m_reply;
    Mode m_mode;
    QString m_path;
    int m_fd = -1;
    std::thread m_thread;
    QByteArray m_received;
    std::atomic<bool> m_accepted {false};
    std::atomic<bool> m_done {false};
};

} // namespace test
