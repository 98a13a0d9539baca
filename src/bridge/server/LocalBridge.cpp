#include "bridge/server/LocalBridge.h"

#include "app/launch/AppConfig.h"
#include "platform/instance/SingleInstance.h"
#include "platform/peers/PrivateSocket.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString notUnderstood = QStringLiteral("That wasn't understood.");

} // namespace

// One accepted connection: read without blocking until a whole request, a failure or a time
// limit; then routed; then one reply, written without blocking and closed.
//
// Qt lets go of a connection as soon as the peer stops sending, but a peer that only shut its
// sending side still reads: a second descriptor of the same connection is kept for it, so that
// such a peer still gets its reply (or "That wasn't understood." for a request it never finished).
// A peer has gone only when the connection is closed at its end (the kernel then reports a hang-up
// on ours); its waiting request is then dropped, and whatever was asking for it is told.
class BridgeConnection : public QObject {
public:
    BridgeConnection(LocalBridge* bridge, QLocalSocket* socket)
        : QObject(bridge)
        , m_bridge(bridge)
        , m_socket(socket)
    {
        socket->setParent(this);
        const int descriptor = int(socket->socketDescriptor());
        m_peer = peerCredentials(descriptor);
        m_copy = descriptor >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1;
        m_silence.setSingleShot(true);
        m_deadline.setSingleShot(true);
        m_hangUp.setInterval(hangUpPollMs);
        m_farewell.setSingleShot(true);
        connect(&m_silence, &QTimer::timeout, this, [this] { fail(); });
        connect(&m_deadline, &QTimer::timeout, this, [this] { fail(); });
        connect(&m_hangUp, &QTimer::timeout, this, [this] {
            if (hungUp())
                peerGone();
        });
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
        closeCopy();
    }

    const std::optional<PeerCredentials>& peer() const { return m_peer; }
    const BridgeRequest& request() const { return m_reader.request(); }
    bool alive() const { return !m_replied && !m_gone; }

    void whenGone(std::function<void()> then)
    {
        if (m_gone)
            return then();
        m_onGone.push_back(std::move(then));
    }

    void reply(const nlohmann::ordered_json& answer)
    {
        if (m_replied)
            return;
        m_replied = true;
        stopReading();
        m_hangUp.stop();
        m_onGone.clear();
        const QByteArray bytes
            = QByteArray::fromStdString(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState) {
            // Qt has let go: the peer shut its sending side, and may still read on ours.
            if (m_gone || hungUp())
                return deleteLater();
            m_out = bytes;
            m_farewell.callOnTimeout(this, [this] { deleteLater(); });
            m_farewell.start(LocalBridge::replyWithinMs);
            return writeCopy();
        }
        // The copy would keep the connection open after Qt closes it: the peer reads until the end.
        closeCopy();
        // Written without blocking: what the socket takes at once goes now, rather than on the
        // event loop's next turn, and the rest from the event loop, so a peer that reads slowly
        // never holds the main thread. A peer that has gone raises no signal (Qt's socket writes
        // never raise SIGPIPE).
        m_socket->write(bytes);
        m_socket->flush();
        m_socket->disconnectFromServer();
        m_farewell.callOnTimeout(this, [this] {
            if (m_socket)
                m_socket->abort();
            deleteLater();
        });
        m_farewell.start(LocalBridge::replyWithinMs);
    }

private:
    static constexpr int hangUpPollMs = 250;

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

    // Whether the peer has closed the connection at its end (not merely shut its sending side).
    bool hungUp() const
    {
        if (m_copy < 0)
            return true;
        pollfd state {m_copy, 0, 0};
        return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR)) != 0;
    }

    void gone()
    {
        if (m_reading) {
            // The peer stopped sending before a whole request: it hears so while it still reads;
            // to a peer that closed the connection nothing can be written.
            readSome();
            if (m_reading)
                fail();
            return;
        }
        if (m_replied) {
            if (m_out.isEmpty())
                deleteLater();
            return;
        }
        // Waiting for its reply. A peer that only shut its sending side waits on; one that closed
        // the connection has gone, which is then watched for.
        if (hungUp())
            peerGone();
        else
            m_hangUp.start();
    }

    void peerGone()
    {
        if (std::exchange(m_gone, true))
            return;
        m_hangUp.stop();
        const auto waiting = std::move(m_onGone);
        m_onGone.clear();
        for (const auto& then : waiting)
            then();
    }

    void writeCopy()
    {
        while (!m_out.isEmpty() && m_copy >= 0) {
            const ssize_t n = ::send(m_copy, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                m_out.remove(0, n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                if (!m_writable) {
                    m_writable = new QSocketNotifier(qintptr(m_copy), QSocketNotifier::Write, this);
                    connect(m_writable, &QSocketNotifier::activated, this, [this] { writeCopy(); });
                }
                return;
            }
            break; // the peer has gone after all
        }
        m_out.clear();
        deleteLater();
    }

    void closeCopy()
    {
        delete std::exchange(m_writable, nullptr);
        if (m_copy >= 0)
            ::close(std::exchange(m_copy, -1));
    }

    QPointer<LocalBridge> m_bridge;
    QPointer<QLocalSocket> m_socket;
    std::optional<PeerCredentials> m_peer;
    BridgeRequestReader m_reader;
    QTimer m_silence;
    QTimer m_deadline;
    QTimer m_hangUp;
    // The time a reply has to go out. A timer of the connection's own goes with it: a single-shot
    // timer stayed registered for its whole time after the connection had gone, and with many
    // such timers waiting every other timer of the main thread took longer to start and stop.
    QTimer m_farewell;
    int m_copy = -1;
    QSocketNotifier* m_writable = nullptr;
    QByteArray m_out;
    std::vector<std::function<void()>> m_onGone;
    bool m_reading = true;
    bool m_replied = false;
    bool m_gone = false;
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
    routed.whenGone = [guard](std::function<void()> then) {
        if (guard)
            guard->whenGone(std::move(then));
        else
            then();
    };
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
