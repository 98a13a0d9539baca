#pragma once
// A small HTTP server on a free loopback port, run on a thread of its own, for answers the test
// store never gives (odd statuses, slow or redirecting answers, providers' key checks).
#include <QUrl>
#include <httplib.h>
#include <thread>

namespace test {

class LocalServer {
public:
    LocalServer()
    {
        // Each answer closes its connection. A connection the client keeps open for another request
        // holds a server thread until its five idle seconds are up, and stopping waits for that
        // thread, so every server a test made cost it five seconds at its end.
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LocalServer()
    {
        m_server.stop();
        m_thread.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    httplib::Server& http() { return m_server; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace test
