/*
 * Runs the phone link over TCP, from opening the port to wiping what was to be handed over.
 * start() finds the addresses, listens, arms the code timer and reports Ready from the event loop;
 * then accept() takes connections in, read() gathers bytes up to a line feed and reply() writes
 * the answer. A refused request leaves the server running, while a successful one goes through
 * finish(), which calls end() and then reports the last state. m_connections holds the sockets
 * still waiting for their line, and m_done, once set, keeps the server from starting or reporting
 * again.
 */
#include "sharing/PhoneLinkServer.h"

#include "platform/SeamSlots.h"
#include "text/VaultL.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Virtual bridges and tunnels of containers, VMs and VPNs: a phone on the Wi-Fi cannot reach them.
bool isVirtual(const QString& name)
{
    // Matched from the start of the name: "docker0" and "br-1a2b" are left out, while "br0" is
    // kept because the prefix includes the dash. The names are needed because such interfaces can
    // report themselves as Ethernet and so pass the type check.
    static const char* const prefixes[] = {"docker", "veth", "br-", "virbr", "tun", "tap", "wg"};
    for (const char* prefix : prefixes) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

QList<NetworkEntry> liveInterfaces()
{
    QList<NetworkEntry> entries;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        NetworkEntry entry {interface.name(), interface.flags(), interface.type(), {}};
        for (const QNetworkAddressEntry& address : interface.addressEntries())
            entry.addresses.append(address.ip());
        entries.append(entry);
    }
    return entries;
}

} // namespace

PhoneLinkServer::PhoneLinkServer(
    VaultPhoneLink::Handoff handoff, std::function<void(const State&)> update, Clock clock, Limits limits)
    : m_offer(std::move(clock))
    , m_handoff(std::move(handoff))
    , m_update(std::move(update))
    , m_limits(limits)
{ }

PhoneLinkServer::~PhoneLinkServer()
{
    // end() instead of finish(), so the update callback is not called while the object is being
    // destroyed.
    end();
}

std::function<QList<NetworkEntry>()>& PhoneLinkServer::interfaces()
{
    static std::function<QList<NetworkEntry>()> source = liveInterfaces;
    return source;
}

QStringList PhoneLinkServer::localAddresses()
{
    // An emptied function gives no interfaces instead of throwing, and start() then reports
    // noNetworkText().
    return localAddresses(interfaces() ? interfaces()() : QList<NetworkEntry>());
}

QStringList PhoneLinkServer::localAddresses(const QList<NetworkEntry>& entries)
{
    QStringList found;
    for (const NetworkEntry& entry : entries) {
        const auto flags = entry.flags;
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        if (entry.type != QNetworkInterface::Ethernet && entry.type != QNetworkInterface::Wifi
            && entry.type != QNetworkInterface::Ieee80211)
            continue;
        if (isVirtual(entry.name))
            continue;
        for (const QHostAddress& address : entry.addresses) {
            // IPv4 only, to match the listener, which binds to AnyIPv4.
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
                continue;
            const QString text = address.toString();
            if (text.startsWith(QLatin1String("169.254.")) || found.contains(text))
                continue;
            found.append(text);
        }
    }
    return found;
}

QString PhoneLinkServer::noNetworkText()
{
    return VaultL::t(
        QStringLiteral("This computer isn't on a network. Join the same Wi-Fi as your phone and try again."),
        QStringLiteral("هذا الحاسوب غير متصل بشبكة. انضم إلى شبكة Wi-Fi نفسها التي عليها هاتفك ثم حاول مرة أخرى."));
}

QString PhoneLinkServer::notReadyText()
{
    return VaultL::t(QStringLiteral("Couldn't get ready to talk to your phone. Try again."),
        QStringLiteral("تعذّر الاستعداد للتحدث مع هاتفك. حاول مرة أخرى."));
}

QString PhoneLinkServer::ranOutText()
{
    return VaultL::t(QStringLiteral("The code ran out after two minutes. Close this and add your phone again."),
        QStringLiteral("انتهت صلاحية الرمز بعد دقيقتين. أغلق هذه النافذة وأضف هاتفك مرة أخرى."));
}

quint16 PhoneLinkServer::port() const
{
    // 0 before start() has opened the listener and again after end(), which clears the pointer.
    return m_listener ? m_listener->serverPort() : 0;
}

void PhoneLinkServer::start()
{
    // A second call does nothing, and a server that has ended cannot be started again.
    if (m_done || m_listener)
        return;
    m_hosts = localAddresses();
    if (m_hosts.isEmpty()) {
        // Reported synchronously, before start() returns, so whatever the callback uses must exist
        // by the time start() is called.
        finish(Failed {noNetworkText()});
        return;
    }
    m_listener = new QTcpServer(this);
    m_listener->setMaxPendingConnections(m_limits.connections);
    // Port 0 lets the system choose. The code carries the result of port(), so listening has to
    // succeed before Ready can be built.
    if (!m_listener->listen(QHostAddress::AnyIPv4, 0)) {
        finish(Failed {notReadyText()});
        return;
    }
    connect(m_listener, &QTcpServer::newConnection, this, &PhoneLinkServer::accept);
    connect(m_listener, &QTcpServer::acceptError, this, [this] { finish(Failed {notReadyText()}); });

    m_codeTimer = new QTimer(this);
    m_codeTimer->setSingleShot(true);
    connect(m_codeTimer, &QTimer::timeout, this, [this] { finish(Failed {ranOutText()}); });
    m_codeTimer->start(m_limits.codeMs);

    // Report readiness from the event loop, so the sheet first shows that the code is on its way
    // and a stop() in between leaves nothing to report.
    QPointer<PhoneLinkServer> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_done || !self->m_listener)
            return;
        const Ready ready {self->m_offer.code(self->m_handoff.email, self->m_hosts, self->port())};
        if (self->m_update)
            self->m_update(ready);
    });
}

void PhoneLinkServer::stop()
{
    end();
}

void PhoneLinkServer::finish(const State& state)
{
    // At most one final state is reported, and none after stop(). end() comes before the callback,
    // which therefore sees isDone() true and port() 0.
    if (m_done)
        return;
    end();
    if (m_update)
        m_update(state);
}

void PhoneLinkServer::end()
{
    m_done = true;
    if (m_codeTimer)
        m_codeTimer->stop();
    if (m_listener) {
        // This can run inside one of the listener's own signals, by way of accept(), read(),
        // reply() and finish(), so the listener is deleted later, not here. Clearing the pointer
        // also ends the loop in accept().
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    // Connections still open get nothing more: the handoff is gone with the server's end.
    const QList<Connection> open = m_connections;
    // The loop walks a copy because abort() emits disconnected, whose slot calls drop() and takes
    // the entry out of m_connections. The drop() that follows then finds nothing and returns.
    for (const Connection& connection : open) {
        if (connection.socket)
            connection.socket->abort();
        drop(connection.socket);
    }
    m_connections.clear();
    m_handoff.wipe();
}

void PhoneLinkServer::accept()
{
    // Several connections may be waiting at one signal. m_listener is tested on each round because
    // read() at the bottom can answer a request at once and end the server.
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket* socket = m_listener->nextPendingConnection();
        // With the default limit of 8, a ninth connection is cut while eight still wait for their
        // line; it gets no answer.
        if (m_done || m_connections.size() >= m_limits.connections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Owned by the socket, so it goes with it. Arriving bytes do not restart it: a peer that
        // sends one byte a second is still cut after lineMs.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
            socket->abort();
            drop(socket);
        });
        timer->start(m_limits.lineMs);
        m_connections.append(Connection {socket, {}, timer});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { drop(socket); });
        // Bytes may have arrived before readyRead was connected, and no further signal need come
        // for them. The entry must already be in m_connections, as read() looks the socket up
        // there.
        read(socket);
    }
}

void PhoneLinkServer::read(QTcpSocket* socket)
{
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
        [socket](const Connection& c) { return c.socket == socket; });
    if (it == m_connections.end())
        return;
    // Read in steps no larger than the line limit, so a flood never sits in memory whole.
    while (socket->bytesAvailable() > 0) {
        // The buffer holds at most lineBytes when a step begins, so it never exceeds twice that,
        // 8,192 bytes by default.
        it->buffer += socket->read(m_limits.lineBytes);
        const qsizetype feed = it->buffer.indexOf('\n');
        if (feed >= 0) {
            QByteArray line = it->buffer.left(feed);
            Crypto::wipe(it->buffer);
            it->timer->stop();
            // Stop listening to this connection: anything after the first line is ignored.
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            // reply() removes this connection's entry, so the iterator must not be used
            // afterwards.
            reply(socket, std::move(line));
            return;
        }
        // Checked after the search for a line feed: with the default limit, 4,096 bytes without
        // one keep waiting and 4,097 cut the connection.
        if (it->buffer.size() > m_limits.lineBytes) {
            socket->abort();
            drop(socket);
            return;
        }
    }
}

void PhoneLinkServer::reply(QTcpSocket* socket, QByteArray line)
{
    if (m_done || m_handedOver) {
        socket->abort();
        drop(socket);
        return;
    }
    QByteArray out;
    bool handed = false;
    // Only a normal return from answer() counts as handed over. Any exception becomes a refusal,
    // and the server stays open for another try until the code runs out.
    try {
        out = VaultPhoneLink::answer(line, m_offer, m_handoff);
        handed = true;
    } catch (const VaultPhoneLink::Refused& refused) {
        out = VaultPhoneLink::refusal(refused.problem());
    } catch (...) {
        out = VaultPhoneLink::refusal(VaultPhoneLink::Problem::damaged);
    }
    Crypto::wipe(line);
    socket->write(out);
    // Closing after the write lets Qt send what is queued first, then the socket goes.
    disconnect(socket, nullptr, this, nullptr);
    // Taking the entry out frees its place under the connection limit and, above all, keeps end()
    // from aborting this socket while its answer is still on the way.
    m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                            [socket](const Connection& c) { return c.socket == socket; }),
        m_connections.end());
    // The socket was a child of the listener, which end() deletes; without a parent it can outlive
    // the server and finish sending.
    socket->setParent(nullptr);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never lets the connection close is cut after lineMs. The socket is the timer's
    // context, so nothing fires once it is deleted.
    QTimer::singleShot(m_limits.lineMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
    // A socket already unconnected emits no further disconnected signal, so the deletion connected
    // above would not happen.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    // Comes last, since finish() closes the listener and wipes the handoff that the answer was
    // made from.
    if (handed) {
        m_handedOver = true;
        finish(Sent {});
    }
}

void PhoneLinkServer::drop(QTcpSocket* socket)
{
    if (!socket)
        return;
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
        [socket](const Connection& c) { return c.socket == socket; });
    // One closing socket can lead here several times, through errorOccurred, disconnected and the
    // caller that aborted it. The first call removes the entry and the others stop here.
    if (it == m_connections.end())
        return;
    m_connections.erase(it);
    disconnect(socket, nullptr, this, nullptr);
    socket->deleteLater();
}

RARIV_LONE_SLOT(PhoneLinkServer::interfaces)
