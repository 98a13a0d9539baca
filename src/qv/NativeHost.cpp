#include "qv/NativeHost.h"

#include "bridge/commands/BrowserManifests.h"
#include "platform/apps/Browsers.h"
#include "platform/peers/BrowserParent.h"
#include "platform/peers/PeerProcess.h"
#include "text/VaultL.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace NativeHost {

namespace {

using Json = nlohmann::json;

void write(const QByteArray& framed)
{
    std::fwrite(framed.constData(), 1, size_t(framed.size()), stdout);
    std::fflush(stdout);
}

} // namespace

bool startedByBrowser(const QStringList& args)
{
    if (args.isEmpty())
        return false;
    if (args.first().startsWith(QLatin1String("chrome-extension://")))
        return true;
    return args.size() >= 2 && args.first().endsWith(QLatin1String(".json")) && QFileInfo(args.first()).isAbsolute();
}

QByteArray frame(const QByteArray& json)
{
    const quint32 length = quint32(json.size());
    QByteArray out(reinterpret_cast<const char*>(&length), sizeof length);
    return out + json;
}

QList<FrameReader::Message> FrameReader::add(const QByteArray& bytes)
{
    QList<Message> messages;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (m_left == 0 && !m_skipping) {
            const qsizetype take = std::min<qsizetype>(4 - m_header.size(), bytes.size() - at);
            m_header += bytes.mid(at, take);
            at += take;
            if (m_header.size() < 4)
                break;
            quint32 length = 0;
            std::memcpy(&length, m_header.constData(), sizeof length);
            m_header.clear();
            if (length == 0) {
                messages.append(Message {});
                continue;
            }
            m_left = length;
            m_skipping = length > maxMessage;
            m_body.clear();
            continue;
        }
        const qsizetype take = std::min<qsizetype>(m_left, bytes.size() - at);
        if (!m_skipping)
            m_body += bytes.mid(at, take);
        at += take;
        m_left -= quint32(take);
        if (m_left == 0) {
            messages.append(Message {m_skipping ? QByteArray() : std::exchange(m_body, {}), m_skipping});
            m_skipping = false;
        }
    }
    return messages;
}

std::optional<QByteArray> request(const QByteArray& message, const QString& via, std::optional<QByteArray>* id)
{
    const Json parsed = Json::parse(message.toStdString(), nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    if (const auto found = parsed.find("id"); found != parsed.end() && id)
        *id = QByteArray::fromStdString(found->dump());
    Json out = {{"command", ""}, {"args", Json::array()}, {"via", via.toStdString()}};
    if (const auto command = parsed.find("command"); command != parsed.end() && command->is_string())
        out["command"] = *command;
    if (const auto args = parsed.find("args"); args != parsed.end() && args->is_array())
        out["args"] = *args;
    return QByteArray::fromStdString(out.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QByteArray error(const QString& text, const std::optional<QByteArray>& id)
{
    Json out = {{"error", text.toStdString()}};
    if (id)
        out["id"] = Json::parse(id->toStdString());
    return QByteArray::fromStdString(out.dump());
}

QByteArray reply(const QByteArray& answer, const std::optional<QByteArray>& id)
{
    Json out = Json::parse(answer.toStdString(), nullptr, false);
    if (!out.is_object())
        return error(answer.isEmpty() ? QStringLiteral("Quenor Rariv didn't answer.")
                                      : QStringLiteral("Quenor Rariv's answer wasn't understood."),
            id);
    out.erase("id");
    if (id)
        out["id"] = Json::parse(id->toStdString());
    const QByteArray text = QByteArray::fromStdString(out.dump(-1, ' ', false, Json::error_handler_t::replace));
    if (text.size() > maxReply)
        return error(QStringLiteral("The answer is too long for the browser."), id);
    return text;
}

QString via()
{
    // Shown in the panel as who asks, so in the person's language.
    const QString someProgram = VaultL::t(QStringLiteral("A program"), QStringLiteral("برنامج"));
    const auto parent = PeerProcesses::read(::getppid());
    if (!parent)
        return someProgram;
    // The Rariv believes the name only when the browser itself started qv, so only the parent
    // is looked at.
    if (const auto browser = Browsers::byProgram(parent->exe))
        return browser->name;
    return parent->exe.isEmpty() ? someProgram : QFileInfo(parent->exe).fileName();
}

bool extensionAllowed(const QStringList& args)
{
    const BrowserManifests::Ids ids = BrowserManifests::configured();
    return BrowserParent::extensionAllowed(QStringList {QStringLiteral("qv")} + args, ids.chromium, ids.firefox);
}

int run(const QString& socketPath, bool allowed)
{
    const QString browser = via();
    FrameReader reader;
    auto* app = QCoreApplication::instance();
    auto answer = [](const QByteArray& text) { write(frame(text)); };

    auto ask = [&](const QByteArray& json) {
        std::optional<QByteArray> id;
        const std::optional<QByteArray> bridgeRequest = request(json, browser, &id);
        if (bridgeRequest && !allowed)
            return answer(error(QStringLiteral("Not allowed."), id));
        if (!bridgeRequest)
            return answer(error(QStringLiteral("That wasn't understood."), std::nullopt));
        auto* socket = new QLocalSocket(app);
        auto received = std::make_shared<QByteArray>();
        auto finished = std::make_shared<bool>(false);
        auto finish = [socket, received, finished, id, answer](bool failed) {
            if (std::exchange(*finished, true))
                return;
            answer(failed ? error(QStringLiteral("Quenor Rariv isn't running."), id) : reply(*received, id));
            socket->deleteLater();
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, received] {
            *received += socket->readAll();
        });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, received, finish] {
            *received += socket->readAll();
            finish(false);
        });
        QObject::connect(socket, &QLocalSocket::errorOccurred, socket,
            [socket, received, finish](QLocalSocket::LocalSocketError e) {
                if (e == QLocalSocket::PeerClosedError) {
                    *received += socket->readAll();
                    return finish(false);
                }
                finish(received->isEmpty());
            });
        socket->connectToServer(socketPath);
        socket->write(*bridgeRequest);
        socket->flush();
    };

    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, app, [&] {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            // The browser closed its end: nobody is left to read what is still on its way.
            notifier.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        for (const FrameReader::Message& message : reader.add(QByteArray(buffer, n))) {
            if (message.tooLong)
                answer(error(QStringLiteral("The message is too long."), std::nullopt));
            else if (message.json.isEmpty())
                answer(error(QStringLiteral("That wasn't understood."), std::nullopt));
            else
                ask(message.json);
        }
    });
    return QCoreApplication::exec();
}

} // namespace NativeHost
