#include "platform/instance/SingleInstance.h"

#include "platform/Paths.h"
#include "platform/instance/Relaunch.h"

#include <QCoroLocalSocket>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A link is a short address; anything longer is not a link of ours and is not read further.
constexpr qint64 maxMessage = 8192;
constexpr int answerWithinMs = 2000;
// How long a relaunched start waits for the instance it follows to end.
constexpr int followWithinMs = 15000;

bool peerIsSameUser(const QLocalSocket& socket)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    const int fd = int(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

bool isOurLink(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(QLatin1String("quenor-vault"), Qt::CaseInsensitive) == 0;
}

} // namespace

SingleInstance::SingleInstance(QString folder, QString name, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_name(std::move(name))
{ }

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder()
{
    // The runtime folder is per user and 0700 by definition; Qt falls back to a private folder of
    // its own when the variable is unset.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("quenor-rariv"));
    return QDir(Paths::dataFolder()).filePath(QStringLiteral("run"));
}

std::optional<QString> SingleInstance::linkFromArguments(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (isOurLink(argument))
            return argument;
    }
    return std::nullopt;
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral(".sock"));
}

QCoro::Task<bool> SingleInstance::claim(std::optional<QString> link)
{
    // Read once and dropped, so programs we start later do not inherit it.
    const bool after = qEnvironmentVariableIsSet(Relaunch::afterVariable);
    qunsetenv(Relaunch::afterVariable);
    if (!Paths::makePrivateFolder(m_folder))
        throw std::runtime_error("the application's private run folder can't be made");

    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(m_name + QStringLiteral(".lock")));
    // A lock left by a process that no longer runs is taken over at once; age alone never counts.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        co_return true;
    }
    // A relaunch follows an instance that is quitting: it waits for that one to let go of the
    // slot instead of handing its start over to it, which would end both.
    if (after) {
        for (int waited = 0; waited < followWithinMs; waited += 100) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(100));
            if (m_lock->tryLock(0)) {
                listen();
                co_return true;
            }
        }
    }
    m_lock.reset();
    co_return co_await handOver(link);
}

QCoro::Task<bool> SingleInstance::handOver(const std::optional<QString>& link)
{
    // The holder of the lock may still be starting: give it a moment to begin listening.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QLocalSocket socket;
        const bool connected = co_await qCoro(socket).connectToServer(
            socketPath(), QIODevice::ReadWrite, std::chrono::milliseconds(answerWithinMs));
        if (connected) {
            if (!peerIsSameUser(socket))
                throw std::runtime_error("the running instance's socket belongs to another user");
            QByteArray message = link.value_or(QString()).toUtf8();
            message += '\n';
            co_await qCoro(socket).write(message);
            // The first instance closes the connection once it has the message.
            co_await qCoro(socket).waitForDisconnected(std::chrono::milliseconds(answerWithinMs));
            co_return false;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("the running instance does not answer");
}

void SingleInstance::listen()
{
    const QString path = socketPath();
    // We hold the lock, so a socket file left here is from an instance that has ended.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        throw std::runtime_error("the application's instance socket can't be opened");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->canReadLine() || socket->bytesAvailable() > maxMessage)
                finish(socket);
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that connects and says nothing is dropped.
        QTimer::singleShot(answerWithinMs, socket, [socket] { socket->abort(); });
        if (socket->canReadLine())
            finish(socket);
    }
}

void SingleInstance::finish(QLocalSocket* socket)
{
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    const QByteArray line = socket->readLine(maxMessage).trimmed();
    socket->disconnectFromServer();
    const QString text = QString::fromUtf8(line);
    // Anything that is not one of our links only brings the window forward.
    Q_EMIT activated(isOurLink(text) ? std::optional<QString>(text) : std::nullopt);
}
