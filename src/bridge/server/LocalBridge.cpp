#include "bridge/server/LocalBridge.h"

#include "app/launch/AppConfig.h"
#include "platform/SeamSlots.h"
#include "platform/instance/SingleInstance.h"
#include "platform/peers/PrivateSocket.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QSocketNotifier>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString notUnderstood = QStringLiteral("That wasn't understood.");

} // namespace

// One accepted connection, served on its own descriptor: read without blocking until a whole
// request, a failure or a time limit; then routed; then one reply, written without blocking, and
// closed. A request that is whole when the connection is taken (nearly every one) is read, routed
// and, when its answer needs no wait, answered in the same turn of the event loop, with no timer
// or notifier made for it.
//
// A peer that only shut its sending side still reads: it gets its reply (or "That wasn't
// understood." for a request it never finished). A peer has gone only when the connection is
// closed at its end (the kernel then reports a hang-up on ours); its waiting request is then
// dropped, and whatever was asking for it is told.
class BridgeConnection : public QObject {
public:
    BridgeConnection(LocalBridge* bridge, int descriptor)
        : QObject(bridge)
        , m_bridge(bridge)
        , m_descriptor(descriptor)
    {
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
        m_peer = peerCredentials(descriptor);
        readSome();
        if (m_reading) {
            // A request that is not whole yet is judged later; the process as it is now is what
            // its later bytes must still come from (a program that runs another in its place
            // keeps its process id and start time).
            if (m_peer)
                m_atAccept = PeerProcesses::read(m_peer->pid, PeerProcesses::system(), PeerProcesses::Code::later);
            watchReading();
            m_silence.start(LocalBridge::silenceMs);
            m_deadline.start(LocalBridge::deadlineMs);
        }
    }

    ~BridgeConnection() override
    {
        if (m_reading && m_bridge)
            m_bridge->finishedReading();
        close();
    }

    const std::optional<PeerCredentials>& peer() const { return m_peer; }
    // Whether some byte of the request came from another process than the one that connected
    // (one that inherited the connection), or from none the kernel named, or the process that
    // connected runs another program since the connection was taken.
    bool otherSender() const
    {
        if (m_otherSender || !m_peer)
            return true;
        if (!m_atAccept)
            return false;
        const auto now = PeerProcesses::read(m_peer->pid, PeerProcesses::system(), PeerProcesses::Code::later);
        return !now || now->exe != m_atAccept->exe || now->started != m_atAccept->started
            || now->arguments != m_atAccept->arguments || now->tampered != m_atAccept->tampered;
    }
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
        if (m_gone || m_descriptor < 0)
            return finish();
        m_out = QByteArray::fromStdString(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        // What the socket takes at once goes now; the rest from the event loop, so a peer that
        // reads slowly never holds the main thread. A peer that has gone raises no signal.
        writeSome();
        if (!m_out.isEmpty()) {
            m_farewell.callOnTimeout(this, [this] { finish(); });
            m_farewell.start(LocalBridge::replyWithinMs);
        }
    }

private:
    static constexpr int hangUpPollMs = 250;

    void watchReading()
    {
        if (m_readable || m_descriptor < 0 || m_peerShut || m_replied)
            return;
        m_readable = new QSocketNotifier(qintptr(m_descriptor), QSocketNotifier::Read, this);
        connect(m_readable, &QSocketNotifier::activated, this, [this] { readSome(); });
        if (std::exchange(m_timersSet, true))
            return;
        m_silence.setSingleShot(true);
        m_deadline.setSingleShot(true);
        m_hangUp.setInterval(hangUpPollMs);
        connect(&m_silence, &QTimer::timeout, this, [this] { fail(); });
        connect(&m_deadline, &QTimer::timeout, this, [this] { fail(); });
        connect(&m_hangUp, &QTimer::timeout, this, [this] {
            if (hungUp())
                peerGone();
        });
    }

    void readSome()
    {
        char buffer[16384];
        // The kernel names the sender of each piece it hands over (the listening socket asks for
        // it, and the connection inherits that), and never joins pieces of two senders into one.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        while (m_descriptor >= 0 && !m_replied) {
            iovec part {buffer, sizeof buffer};
            msghdr message {};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(m_descriptor, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0)
                return shut(n == 0);
            if (!m_reading)
                return; // bytes after the request are ignored
            noteSender(message);
            if (m_timersSet)
                m_silence.start(LocalBridge::silenceMs);
            switch (m_reader.add(QByteArray::fromRawData(buffer, n))) {
            case BridgeRequestReader::State::reading:
                continue;
            case BridgeRequestReader::State::failed:
                return fail();
            case BridgeRequestReader::State::complete:
                stopReading();
                // Routing may answer at once; a request still waiting for its answer watches for
                // its peer closing the connection.
                m_bridge->received(this);
                if (!m_replied)
                    watchReading();
                return;
            }
        }
    }

    void noteSender(msghdr& message)
    {
        bool named = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                ucred sender {};
                std::memcpy(&sender, CMSG_DATA(c), sizeof sender);
                named = m_peer && qint64(sender.pid) == m_peer->pid && quint32(sender.uid) == m_peer->uid;
            } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                // Descriptors nobody asked for are closed, not kept.
                const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i) {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                    ::close(fd);
                }
            }
        }
        if (!named || (message.msg_flags & MSG_CTRUNC))
            m_otherSender = true;
    }

    // The peer shut its sending side (`orderly`), or the connection failed.
    void shut(bool orderly)
    {
        m_peerShut = true;
        delete std::exchange(m_readable, nullptr);
        if (m_reading) {
            // The peer stopped sending before a whole request: it hears so while it still reads;
            // to a peer that closed the connection nothing can be written.
            return fail();
        }
        // Waiting for its reply. A peer that only shut its sending side waits on; one that closed
        // the connection has gone, which is then watched for.
        if (!orderly || hungUp())
            peerGone();
        else
            m_hangUp.start();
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
        if (m_descriptor < 0)
            return true;
        pollfd state {m_descriptor, 0, 0};
        return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR)) != 0;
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

    void writeSome()
    {
        while (!m_out.isEmpty()) {
            const ssize_t n = ::send(m_descriptor, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                m_out.remove(0, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!m_writable) {
                    m_writable = new QSocketNotifier(qintptr(m_descriptor), QSocketNotifier::Write, this);
                    connect(m_writable, &QSocketNotifier::activated, this, [this] { writeSome(); });
                }
                return;
            }
            break; // the peer has gone
        }
        finish();
    }

    void finish()
    {
        m_out.clear();
        close();
        deleteLater();
    }

    void close()
    {
        delete std::exchange(m_readable, nullptr);
        delete std::exchange(m_writable, nullptr);
        m_farewell.stop();
        m_hangUp.stop();
        if (m_descriptor < 0)
            return;
        // Bytes the peer sent that were never read would turn our close into a reset at its end,
        // and a peer reading its reply would then see the reset instead of the reply's end.
        char buffer[4096];
        for (int i = 0; i < 16 && ::recv(m_descriptor, buffer, sizeof buffer, MSG_DONTWAIT) > 0; ++i) { }
        ::close(std::exchange(m_descriptor, -1));
    }

    QPointer<LocalBridge> m_bridge;
    int m_descriptor = -1;
    std::optional<PeerCredentials> m_peer;
    std::optional<PeerProcess> m_atAccept;
    bool m_otherSender = false;
    BridgeRequestReader m_reader;
    QTimer m_silence;
    QTimer m_deadline;
    QTimer m_hangUp;
    // The time a reply has to go out. A timer of the connection's own goes with it: a single-shot
    // timer stayed registered for its whole time after the connection had gone, and with many
    // such timers waiting every other timer of the main thread took longer to start and stop.
    QTimer m_farewell;
    QSocketNotifier* m_readable = nullptr;
    QSocketNotifier* m_writable = nullptr;
    QByteArray m_out;
    std::vector<std::function<void()>> m_onGone;
    bool m_reading = true;
    bool m_replied = false;
    bool m_gone = false;
    bool m_peerShut = false;
    bool m_timersSet = false;
};

// The listening socket: each connection it takes goes to the bridge as a bare descriptor, with no
// socket object of Qt's made for it.
class BridgeListener : public QLocalServer {
public:
    explicit BridgeListener(LocalBridge* bridge)
        : QLocalServer(bridge)
        , m_bridge(bridge)
    { }

protected:
    void incomingConnection(quintptr descriptor) override
    {
        m_bridge->accept(int(descriptor));
        // Connections that came meanwhile are taken in the same turn, a few at a time: a burst of
        // clients is served one after another, not one per pass of the event loop and all its
        // other sources, and the loop still gets its turn between the few.
        const int listener = int(socketDescriptor());
        for (int i = 0; i < takenAtOnce && listener >= 0; ++i) {
            pollfd waiting {listener, POLLIN, 0};
            if (::poll(&waiting, 1, 0) <= 0 || !(waiting.revents & POLLIN))
                return;
            const int next = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (next < 0)
                return;
            m_bridge->accept(next);
        }
    }

private:
    static constexpr int takenAtOnce = 16;
    LocalBridge* m_bridge;
};

LocalBridge::LocalBridge(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{ }

LocalBridge::~LocalBridge() = default;

LocalBridge& LocalBridge::shared()
{
    static LocalBridge* bridge = new LocalBridge(applicationHooks() ? applicationHooks()() : liveHooks());
    return *bridge;
}

std::function<LocalBridge::Hooks()>& LocalBridge::applicationHooks()
{
    static std::function<Hooks()> make;
    return make;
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
    auto* server = new BridgeListener(this);
    const PrivateSocket::Result result = PrivateSocket::listen(*server, path);
    if (result != PrivateSocket::Result::listening) {
        delete server;
        std::fprintf(
            stderr, "quenor-rariv: the bridge socket can't be opened at %s (%d)\n", qPrintable(path), int(result));
        return false;
    }
    // Every piece a peer sends then carries its sender, so that a request is judged by the process
    // that wrote it; the connections taken inherit the option.
    const int on = 1;
    if (::setsockopt(int(server->socketDescriptor()), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        delete server;
        std::fprintf(stderr, "quenor-rariv: the bridge socket can't learn who sends (%d)\n", errno);
        return false;
    }
    m_server = server;
    m_allowAll = allowAll;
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

void LocalBridge::accept(int descriptor)
{
    if (m_reading >= maxReading) {
        // Too many requests half-sent at once: the newest are turned away unread.
        ::close(descriptor);
        return;
    }
    ++m_reading;
    new BridgeConnection(this, descriptor);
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
    // Bytes that came from another process than the one judged speak for no one known.
    if (peer && caller.sameUser && connection->otherSender()) {
        caller.known.reset();
        caller.ownHelper = false;
        caller.tampered = true;
    }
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

RARIV_INSTALLED(LocalBridge::families())
RARIV_LONE_SLOT(LocalBridge::applicationHooks)
RARIV_INSTALLED(LocalBridge::shared().hooks())
