#include "bridge/server/LocalBridge.h"

#include "app/launch/AppConfig.h"
#include "platform/instance/SingleInstance.h"
#include "platform/peers/PrivateSocket.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <nlohmann/json.hpp>

namespace {

const QString notUnderstood = QStringLiteral("That wasn't understood.");

} // namespace

// One accepted connection: read without blocking until a whole request, a failure or a time
// limit; then routed; then one reply, written without blocking and closed.
class BridgeConnection : public QObject {
public:
    BridgeConnection(LocalBridge* bridge, QLocalSocket* socket)
        : QObject(bridge)
        , m_bridge(bridge)
        , m_socket(socket)
    {
        socket->setParent(this);
        m_peer = peerCredentials(int(socket->socketDescriptor()));
        m_silence.setSingleShot(true);
        m_deadline.setSingleShot(true);
        connect(&m_silence, &QTimer::timeout, this, [this] { fail(); });
        connect(&m_deadline, &QTimer::timeout, this, [this] { fail(); });
        connect(socket, &QLocalSocket::readyRead, this, &BridgeConnection::readSome);
        connect(socket, &QLocalSocket::disconnected, this, &BridgeConnection::gone);
        m_silence.start(LocalBridge::silenceMs);
        m_deadline.start(LocalBridge::deadlineMs);
        readSome();
    }

    ~BridgeConnection() override
    {
        if (m_reading && m_bridge)
            m_bridge->finishedReading();
    }

    const std::optional<PeerCredentials>& peer() const { return m_peer; }
    const BridgeRequest& request() const { return m_reader.request(); }
    bool alive() const { return m_socket && m_socket->state() == QLocalSocket::ConnectedState && !m_replied; }

    void reply(const nlohmann::ordered_json& answer)
    {
        if (m_replied)
            return;
        m_replied = true;
        stopReading();
        if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState) {
            deleteLater();
            return;
        }
        // Written from the event loop: a peer that reads slowly never holds the main thread, and
        // a peer that has gone raises no signal (Qt's socket writes never raise SIGPIPE).
        m_socket->write(
            QByteArray::fromStdString(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
        m_socket->disconnectFromServer();
        QTimer::singleShot(LocalBridge::replyWithinMs, this, [this] {
            if (m_socket)
                m_socket->abort();
            deleteLater();
        });
    }

private:
    void readSome()
    {
        if (!m_reading || !m_socket)
            return;
        const QByteArray bytes = m_socket->readAll();
        if (bytes.isEmpty())
            return;
        m_silence.start(LocalBridge::silenceMs);
        switch (m_reader.add(bytes)) {
        case BridgeRequestReader::State::reading:
            return;
        case BridgeRequestReader::State::failed:
            fail();
            return;
        case BridgeRequestReader::State::complete:
            stopReading();
            m_bridge->received(this);
            return;
        }
    }

    void fail() { reply({{"error", notUnderstood.toStdString()}}); }

    void stopReading()
    {
        m_silence.stop();
        m_deadline.stop();
        if (m_reading) {
            m_reading = false;
            m_bridge->finishedReading();
        }
    }

    void gone()
    {
        // A peer that hangs up while it is still being read has asked for nothing.
        if (m_reading) {
            stopReading();
            m_replied = true;
        }
        if (m_replied)
            deleteLater();
    }

    QPointer<LocalBridge> m_bridge;
    QPointer<QLocalSocket> m_socket;
    std::optional<PeerCredentials> m_peer;
    BridgeRequestReader m_reader;
    QTimer m_silence;
    QTimer m_deadline;
    bool m_reading = true;
    bool m_replied = false;
};

LocalBridge::LocalBridge(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{ }

LocalBridge::~LocalBridge() = default;

LocalBridge& LocalBridge::shared()
{
    static LocalBridge* bridge = new LocalBridge();
    return *bridge;
}

LocalBridge::Families& LocalBridge::families()
{
    static Families registered;
    return registered;
}

QString LocalBridge::socketPath()
{
    return QDir(SingleInstance::defaultFolder()).filePath(QStringLiteral("qv.sock"));
}

bool LocalBridge::start(std::optional<QString> path, bool allowAll)
{
    const bool demo = AppConfig::isDemo();
    if (isListening() || path.has_value() != demo)
        return false;
    return listen(path.value_or(socketPath()), allowAll && demo);
}

bool LocalBridge::listen(const QString& path, bool allowAll)
{
    if (isListening())
        return false;
    auto* server = new QLocalServer(this);
    const PrivateSocket::Result result = PrivateSocket::listen(*server, path);
    if (result != PrivateSocket::Result::listening) {
        delete server;
        std::fprintf(
            stderr, "quenor-rariv: the bridge socket can't be opened at %s (%d)\n", qPrintable(path), int(result));
        return false;
    }
    m_server = server;
    m_allowAll = allowAll;
    connect(m_server, &QLocalServer::newConnection, this, &LocalBridge::accept);
    return true;
}

bool LocalBridge::isListening() const
{
    return m_server && m_server->isListening();
}

QString LocalBridge::path() const
{
    return m_server ? m_server->fullServerName() : QString();
}

void LocalBridge::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_reading >= maxReading) {
            // Too many requests half-sent at once: the newest are turned away unread.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_reading;
        new BridgeConnection(this, socket);
    }
}

void LocalBridge::received(BridgeConnection* connection)
{
    QPointer<BridgeConnection> guard(connection);
    Reply reply = [guard](const Json& answer) {
        if (guard)
            guard->reply(answer);
    };
    const auto& peer = connection->peer();
    BridgeCaller caller;
    if (peer)
        caller = m_hooks.identify ? m_hooks.identify(*peer) : BridgeCallers::identify(*peer, BridgeCallers::live());
    // Another account (root included) is never served, whatever it asks.
    if (!peer || !caller.sameUser) {
        reply({{"error", "Not allowed."}});
        return;
    }
    Routed routed;
    routed.request = connection->request();
    routed.caller = caller;
    routed.allowAll = m_allowAll;
    routed.alive = [guard] { return guard && guard->alive(); };
    // A "via" names the browser qv speaks for; only qv started by a browser may name one, so a
    // program cannot borrow a browser's name for the ask panel or the browser families.
    if (!caller.ownHelper && !m_allowAll)
        routed.request.via.reset();
    const std::optional<QString>& via = routed.request.via;
    routed.tool = via ? *via + QStringLiteral(" (") + caller.path + QLatin1Char(')') : caller.path;
    if (caller.known)
        routed.name = KnownCallers::name(*caller.known);
    else if (via)
        routed.name = *via;
    else
        routed.name = caller.path == BridgeCaller::unknownPath ? caller.path : QFileInfo(caller.path).fileName();
    auto task = route(std::move(routed), std::move(reply));
    Q_UNUSED(task);
}
