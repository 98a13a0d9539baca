#include "qv/Client.h"

#include "platform/instance/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace QvClient {

QString socketPath()
{
    const QString given = qEnvironmentVariable("QUENOR_RARIV_SOCKET");
    if (!given.isEmpty())
        return given;
    return QDir(SingleInstance::defaultFolder()).filePath(QStringLiteral("qv.sock"));
}

Result send(const QString& path, const QString& command, const QStringList& args, int waitSeconds)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return {Result::Case::noSocket, {}};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {Result::Case::failed, {}};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return {Result::Case::noSocket, {}};
    }
    nlohmann::json request = {{"command", command.toStdString()}, {"args", nlohmann::json::array()}};
    for (const QString& arg : args)
        request["args"].push_back(arg.toStdString());
    const std::string text = request.dump();
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            return {Result::Case::failed, {}};
        }
        sent += size_t(n);
    }
    // The reply comes once the request is answered, possibly after a panel; then the Rariv closes.
    QByteArray reply;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait {fd, POLLIN, 0};
        if (::poll(&wait, 1, int(left.count())) <= 0)
            break;
        char buffer[8192];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            break;
        if (n == 0) {
            ::close(fd);
            return {Result::Case::reply, reply};
        }
        reply.append(buffer, n);
        if (reply.size() > (64 << 20))
            break;
    }
    ::close(fd);
    return {Result::Case::failed, {}};
}

std::optional<QList<std::pair<QString, QString>>> parseDotenv(const QString& text)
{
    QList<std::pair<QString, QString>> out;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return std::nullopt;
        const QString key = line.left(eq);
        const QString quoted = line.mid(eq + 1);
        // A value with nothing special in it comes as it is, without quotes.
        if (quoted.isEmpty() || (quoted.front() != QLatin1Char('"') && quoted.front() != QLatin1Char('\''))) {
            out.append({key, quoted});
            continue;
        }
        if (quoted.size() < 2 || quoted.back() != quoted.front())
            return std::nullopt;
        const QString inner = quoted.mid(1, quoted.size() - 2);
        if (quoted.front() == QLatin1Char('\'')) {
            out.append({key, inner});
            continue;
        }
        if (quoted.front() != QLatin1Char('"'))
            return std::nullopt;
        QString value;
        for (qsizetype i = 0; i < inner.size(); ++i) {
            QChar c = inner.at(i);
            if (c == QLatin1Char('\\') && i + 1 < inner.size()) {
                c = inner.at(++i);
                value += c == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : c == QLatin1Char('r') ? QChar(QLatin1Char('\r')) : c;
            } else {
                value += c;
            }
        }
        out.append({key, value});
    }
    return out;
}

std::optional<QString> refusedName(const QString& name)
{
    // The dynamic loader's and the C library's: what is loaded into every program.
    static const QStringList loader {QStringLiteral("GCONV_PATH"), QStringLiteral("GLIBC_TUNABLES"),
        QStringLiteral("LOCPATH"), QStringLiteral("NLSPATH")};
    if (name.startsWith(QLatin1String("LD_")) || loader.contains(name))
        return QStringLiteral("it changes what is loaded into the program");
    if (name == QLatin1String("PATH"))
        return QStringLiteral("it changes which program runs");
    // What sh, bash and their kin read as they start, or as they split and expand words.
    static const QStringList shells {QStringLiteral("BASH_ENV"), QStringLiteral("ENV"), QStringLiteral("IFS"),
        QStringLiteral("SHELLOPTS"), QStringLiteral("BASHOPTS"), QStringLiteral("PS4"),
        QStringLiteral("PROMPT_COMMAND"), QStringLiteral("CDPATH"), QStringLiteral("GLOBIGNORE"),
        QStringLiteral("BASH_XTRACEFD"), QStringLiteral("SHELL")};
    if (name.startsWith(QLatin1String("BASH_FUNC_")) || shells.contains(name))
        return QStringLiteral("it changes how shells start");
    return std::nullopt;
}

} // namespace QvClient
