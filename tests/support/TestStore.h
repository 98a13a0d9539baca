#pragma once
// Starts the real test store (qv-teststore) as a child process on a free loopback port with a fresh
// database, and stops it when the object goes. Nothing the project provides is mocked.
#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace test {

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QByteArray setCookie; // the answer's Set-Cookie header, as sent
    QJsonObject json() const;
};

class TestStore {
public:
    explicit TestStore(bool testRoutes = true);
    ~TestStore();
    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    int port() const { return m_port; }
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    QUrl url() const;
    QString dataFolder() const { return m_dir.path(); }

    // A blocking HTTP request for tests only (the application's client is asynchronous).
    HttpAnswer post(const QString& path, const QByteArray& body, const QByteArray& token = {},
        const QByteArray& cookie = {}) const;
    HttpAnswer get(const QString& path) const;
    // Any method to any address (such as a storage address the store handed out), with raw bytes
    // and no token.
    HttpAnswer send(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
        const QByteArray& contentType = "application/octet-stream") const;

    // Stops the store and starts it again on the same port over the same data.
    void restart();
    // What the store printed after its first line and not read yet, waiting a moment for it.
    QByteArray output();

    static QString executable();

private:
    void start(int port);
    void stop();

    HttpAnswer request(const QByteArray& method, const QUrl& url, const QByteArray& body, const QByteArray& token,
        const QByteArray& contentType, const QByteArray& cookie = {}) const;

    bool m_testRoutes = true;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

} // namespace test
