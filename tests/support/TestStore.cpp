/*
 * Runs a store executable as a child process and talks to it over blocking HTTP. Construction
 * launches the process and reads its first output line to learn the port, from which every store
 * address is then built. The post, get and send calls all funnel into one request method that
 * spins a local event loop until the reply ends. Restarting reuses the stored port and the same
 * temporary folder, so addresses and data carry over.
 */
#include "TestStore.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>

namespace test {

QJsonObject HttpAnswer::json() const
{
    // A body that is not a JSON object, or not JSON at all, yields an empty object, not an error.
    return QJsonDocument::fromJson(body).object();
}

QString TestStore::executable()
{
    const QByteArray path = qgetenv("RARIV_TESTSTORE");
    if (path.isEmpty())
        throw std::runtime_error("RARIV_TESTSTORE is not set; run the tests through ctest");
    return QString::fromLocal8Bit(path);
}

TestStore::TestStore(bool testRoutes)
    : m_testRoutes(testRoutes)
{
    // Port 0 leaves the choice open; start() then learns the real port from the store's first
    // line.
    start(0);
}

void TestStore::start(int port)
{
    m_process = std::make_unique<QProcess>();
    QStringList args {QStringLiteral("--port"), QString::number(port), QStringLiteral("--db"),
        m_dir.filePath(QStringLiteral("store.sqlite"))};
    if (m_testRoutes)
        args << QStringLiteral("--test-routes");
    // Only stderr is passed through: stdout must stay captured, as the port line and output() are
    // read from it.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The store goes with the test that started it, even when the test aborts: an orphaned store
    // would hold the test runner's output open until its time-out.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start(executable(), args);
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("the test store did not start");
    // The first line is "listening <port>".
    QByteArray line;
    // One read may bring only part of the line, so pieces are joined until the newline. The 10
    // seconds apply to each wait, not to the whole loop.
    while (!line.endsWith('\n')) {
        if (!m_process->waitForReadyRead(10000))
            throw std::runtime_error("the test store said nothing");
        line += m_process->readLine();
    }
    const QList<QByteArray> parts = line.trimmed().split(' ');
    // For example, "listening 40123" splits into two parts and sets m_port to 40123.
    if (parts.size() != 2 || parts[0] != "listening")
        throw std::runtime_error("unexpected first line from the test store: " + line.toStdString());
    m_port = parts[1].toInt();
}

TestStore::~TestStore()
{
    stop();
}

void TestStore::stop()
{
    // Does nothing when the process has already ended. Otherwise it gets 3 seconds to end by
    // itself before it is killed.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
}

void TestStore::restart()
{
    stop();
    start(m_port);
}

QByteArray TestStore::output()
{
    // With bytes already buffered this does not wait; otherwise it waits up to one second, and the
    // result may be empty.
    m_process->waitForReadyRead(m_process->bytesAvailable() > 0 ? 0 : 1000);
    return m_process->readAllStandardOutput();
}

QUrl TestStore::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

HttpAnswer TestStore::post(
    const QString& path, const QByteArray& body, const QByteArray& token, const QByteArray& cookie) const
{
    return request("POST", url().resolved(QUrl(path)), body, token, "application/json", cookie);
}

HttpAnswer TestStore::get(const QString& path) const
{
    return request("GET", url().resolved(QUrl(path)), {}, {}, "application/json");
}

HttpAnswer TestStore::send(
    const QByteArray& method, const QUrl& url, const QByteArray& body, const QByteArray& contentType) const
{
    return request(method, url, body, {}, contentType);
}

HttpAnswer TestStore::request(const QByteArray& method, const QUrl& url, const QByteArray& body,
    const QByteArray& token, const QByteArray& contentType, const QByteArray& cookie) const
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Cookies only as the caller hands them over: each test says which client it plays.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(contentType));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounds the wait at 30 seconds. If no response header has come by then, or the connection
    // failed, status is 0.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Copied out before returning, because the reply belongs to the local manager and goes with
    // it.
    answer.body = reply->readAll();
    answer.setCookie = reply->rawHeader("Set-Cookie");
    reply->deleteLater();
    return answer;
}

} // namespace test
