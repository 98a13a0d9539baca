/*
 * Takes an OAuth redirect from the browser over loopback HTTP and turns it into a single callback.
 * Each accepted socket gathers bytes until a newline, the size limit or a timer, then `answer`
 * classifies the request with `read` and replies, or parks the socket when it carries the code.
 * `end` is the one place that runs the callback, and `m_finished` makes later calls do nothing.
 * `m_outcome` stays empty between the code's arrival and `conclude`, which is what decides whether
 * a request waits or is answered at once.
 */
#include "settings/drives/DriveCodeListener.h"

#include "text/VaultL.h"

#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <openssl/crypto.h>

namespace {

// CRYPTO_memcmp takes the same time wherever the bytes differ, so the reply's timing doesn't show
// how much of a guess matched. The size test must come first, because the comparison reads
// x.size() bytes from both arrays.
bool sameSecret(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    return x.size() == y.size() && CRYPTO_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

// The query's items as written: a name without "=" has no value, "name=" an empty one.
struct Item {
    QString name;
    std::optional<QString> value;
};

// Splits before decoding, so an escaped separator stays inside its value: "code=4%2F0%26b&state=s"
// gives code "4/0&b" and state "s". Only the first "=" divides a piece, and "+" stays a plus sign
// because percent-decoding leaves it alone.
QList<Item> items(const QString& query)
{
    QList<Item> out;
    for (const QString& piece : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        const auto decoded = [](const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()); };
        if (equals < 0)
            out.append({decoded(piece), std::nullopt});
        else
            out.append({decoded(piece.left(equals)), decoded(piece.mid(equals + 1))});
    }
    return out;
}

std::optional<Item> firstNamed(const QList<Item>& all, const QString& name)
{
    for (const Item& item : all) {
        if (item.name == name)
            return item;
    }
    return std::nullopt;
}

} // namespace

DriveCodeListener::DriveCodeListener(quint16 port, QString state, DriveProvider provider,
    std::function<void(std::optional<QString>)> finish, QObject* parent)
    : QObject(parent)
    , m_port(port)
    , m_state(std::move(state))
    , m_provider(provider)
    , m_finish(std::move(finish))
{ }

DriveCodeListener::~DriveCodeListener()
{
    // A browser still waiting hears that nothing came of it.
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_held)) {
        if (socket) {
            socket->write(reply(true, page(false, m_provider)));
            // The sockets are children and die with the listener right after this, so the bytes
            // have to be pushed out now.
            socket->flush();
        }
    }
}

bool DriveCodeListener::isLoopback(const QHostAddress& peer)
{
    bool mapped = false;
    const QHostAddress v4(peer.toIPv4Address(&mapped));
    return peer.isLoopback() || (mapped && v4.isLoopback());
}

bool DriveCodeListener::isListening() const
{
    return !m_servers.isEmpty();
}

bool DriveCodeListener::start()
{
    // Port 0 would let the system choose a port, and the provider's redirect couldn't find it. A
    // finished attempt is refused, since its callback has been used up.
    if (m_port == 0 || m_finished || isListening())
        return false;
    // Loopback only: a browser may take "localhost" as either address; nothing else can reach us.
    for (const QHostAddress& address : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        auto* server = new QTcpServer(this);
        if (!server->listen(address, m_port)) {
            // A machine without IPv6 carries on with the IPv4 server, which was opened first. An
            // IPv6 port in use is a failure instead, as a browser that takes "localhost" that way
            // would reach the other program.
            const bool noIPv6 = address.protocol() == QAbstractSocket::IPv6Protocol
                && server->serverError() != QAbstractSocket::AddressInUseError;
            delete server;
            if (noIPv6)
                continue;
            close();
            return false;
        }
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            while (server->hasPendingConnections())
                serve(server->nextPendingConnection());
        });
        m_servers.append(server);
    }
    m_giveUp = new QTimer(this);
    m_giveUp->setSingleShot(true);
    connect(m_giveUp, &QTimer::timeout, this, [this] {
        end(std::nullopt);
        close();
    });
    m_giveUp->start(m_giveUpMs);
    return true;
}

void DriveCodeListener::stop()
{
    end(std::nullopt);
    close();
}

void DriveCodeListener::conclude(bool signedIn)
{
    if (m_outcome && *m_outcome == signedIn && m_held.isEmpty())
        return;
    m_outcome = signedIn;
    const QList<QPointer<QTcpSocket>> held = std::exchange(m_held, {});
    for (const QPointer<QTcpSocket>& socket : held) {
        if (socket)
            send(socket, reply(true, page(signedIn, m_provider)));
    }
    QTimer::singleShot(closeDelayMs, this, [this] { close(); });
}

void DriveCodeListener::serve(QTcpSocket* socket)
{
    // Sockets outlive the listening servers, which close before a held page is sent.
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (!isLoopback(socket->peerAddress())) {
        socket->abort();
        return;
    }
    auto* wait = new QTimer(socket);
    wait->setSingleShot(true);
    connect(wait, &QTimer::timeout, socket, [this, socket] { answer(socket); });
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        QByteArray bytes = socket->property("request").toByteArray();
        bytes += socket->read(readLimit - bytes.size());
        socket->setProperty("request", bytes);
        // Only the request line is used, and it comes first.
        if (bytes.contains('\n') || bytes.size() >= readLimit)
            answer(socket);
    });
    wait->start(requestWaitMs);
}

void DriveCodeListener::answer(QTcpSocket* socket)
{
    // The timer and readyRead can both lead here; the property lets only the first one reply.
    if (socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    const Answer got = read(socket->property("request").toByteArray(), m_state);
    switch (got.kind) {
    case Answer::Kind::notFound:
        send(socket, reply(false, {}));
        return;
    case Answer::Kind::failed:
        send(socket, reply(true, page(false, m_provider)));
        end(std::nullopt);
        return;
    case Answer::Kind::code:
        // With a known outcome, a repeat of the redirect gets its page at once. Otherwise the
        // socket waits, and a second one with the code joins it, while `end` ignores the repeat.
        if (m_outcome) {
            send(socket, reply(true, page(*m_outcome, m_provider)));
            return;
        }
        m_held.append(socket);
        end(got.code);
        return;
    }
}

void DriveCodeListener::send(QTcpSocket* socket, const QByteArray& bytes)
{
    socket->write(bytes);
    // Closes once the bytes are out.
    socket->disconnectFromHost();
}

void DriveCodeListener::end(std::optional<QString> code)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_giveUp)
        m_giveUp->stop();
    // With a code, the outcome stays open and the port stays up until `conclude` or `stop`.
    // Without one the failure is settled here, so a late redirect gets the failure page.
    if (!code) {
        m_outcome = false;
        // The browser's last requests are still answered for a moment.
        QTimer::singleShot(closeDelayMs, this, [this] { close(); });
    }
    if (m_finish) {
        // Moved out before the call, so the closure and what it captured are released once the
        // call is over; no member is read here after it.
        auto finish = std::move(m_finish);
        m_finish = {};
        finish(std::move(code));
    }
}

void DriveCodeListener::close()
{
    // Emptying the list makes a second call harmless, which `stop` relies on: its own call is
    // followed by the delayed one from `end`.
    for (QTcpServer* server : std::exchange(m_servers, {})) {
        server->close();
        server->deleteLater();
    }
    // Once the attempt has ended and no browser waits, nothing is left to do.
    if (m_autoDelete && m_finished && m_held.isEmpty())
        deleteLater();
}

DriveCodeListener::Answer DriveCodeListener::read(const QByteArray& request, const QString& state)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(request);
    if (decoder.hasError())
        text.clear();
    const QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "GET /callback?code=c1&state=s1 HTTP/1.1" splits at the blanks, and the second piece is the
    // target. The host put in front only makes it a complete URL to parse.
    const QString target = pieces.size() >= 2 ? pieces.at(1) : QString();
    const QUrl url(QStringLiteral("http://localhost") + target, QUrl::StrictMode);
    if (!url.isValid() || url.path(QUrl::FullyEncoded) != u"/callback")
        return {};
    const QList<Item> all = items(url.query(QUrl::FullyEncoded));
    const std::optional<Item> given = firstNamed(all, QStringLiteral("state"));
    const std::optional<Item> code = firstNamed(all, QStringLiteral("code"));
    // Both names need an "=": a bare "state" or "code" has no value and makes the request failed,
    // as a state that differs does.
    if (given && given->value && sameSecret(*given->value, state) && code && code->value)
        return {Answer::Kind::code, code->value};
    return {Answer::Kind::failed, std::nullopt};
}

QByteArray DriveCodeListener::reply(bool found, const QByteArray& body)
{
    QByteArray out = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
    out += "Content-Type: text/html; charset=utf-8\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "Content-Length: " + QByteArray::number(found ? body.size() : 0) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (found)
        out += body;
    return out;
}

QByteArray DriveCodeListener::page(bool success, DriveProvider provider)
{
    const QString name = DriveProviders::name(provider);
    const QString message = success
        ? VaultL::t(QStringLiteral("Signed in to ") + name
                  + QStringLiteral(", read-only. You can close this tab and go back to Quenor Rariv."),
            QStringLiteral("تم تسجيل الدخول إلى ") + name
                + QStringLiteral("، للقراءة فقط. يمكنك إغلاق هذا التبويب والعودة إلى Quenor Rariv."))
        : VaultL::t(QStringLiteral("That sign-in didn't go through. Go back to Quenor Rariv and try again."),
            QStringLiteral("لم يكتمل تسجيل الدخول هذا. عُد إلى Quenor Rariv وحاول مرة أخرى."));
    QString html = QStringLiteral("<!doctype html><meta charset=utf-8><title>Quenor Rariv</title><body");
    if (VaultL::isArabic())
        html += QStringLiteral(" dir=rtl");
    html += QStringLiteral(" style=\"font:16px system-ui,sans-serif;padding:48px\"><h2>Quenor Rariv</h2><p>");
    // Escaped as a whole, after the drive's name is joined in, so no part of the text is taken as
    // markup.
    html += message.toHtmlEscaped();
    html += QStringLiteral("</p>");
    return html.toUtf8();
}
