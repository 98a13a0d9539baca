#pragma once
// The demonstration's checks of the command-line helper: one run as a command (output and errors
// read together) and one run as a browser's native-messaging host (one framed request, one framed
// reply). Both block the calling thread, so the tour runs them on a worker thread; both are bounded,
// so a helper that never answers cannot hold the run. A helper that cannot start gives "".
#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstring>

namespace VaultDemo::HelperRuns {

inline QProcessEnvironment environment(const QList<std::pair<QString, QString>>& variables)
{
    QProcessEnvironment only; // nothing of the application's own environment goes along
    for (const auto& [name, value] : variables)
        only.insert(name, value);
    return only;
}

// Runs `program` with `args` and gives everything it wrote to standard output and standard error.
inline QString command(const QString& program, const QStringList& args, const QProcessEnvironment& env, int boundMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted(boundMs))
        return {};
    if (!process.waitForFinished(boundMs)) {
        process.kill();
        process.waitForFinished(1000);
    }
    return QString::fromUtf8(process.readAll());
}

// The browser's framing: a 32-bit length in this machine's byte order, then the bytes.
inline QByteArray frame(const QByteArray& message)
{
    const quint32 length = quint32(message.size());
    QByteArray out(reinterpret_cast<const char*>(&length), sizeof length);
    return out + message;
}

// Starts `program` as a native-messaging host, writes one framed request and gives the reply
// without its length. The host's input is closed only once its reply is in: a host ends when the
// browser closes its end, and would then drop a request still on its way to the bridge.
inline QString browser(
    const QString& program, const QStringList& args, const QProcessEnvironment& env, const QByteArray& request, int boundMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, args);
    if (!process.waitForStarted(boundMs))
        return {};
    const QDeadlineTimer deadline(boundMs);
    process.write(frame(request));
    process.waitForBytesWritten(int(deadline.remainingTime()));
    QByteArray read;
    auto whole = [&read] {
        if (read.size() < 4)
            return false;
        quint32 length = 0;
        std::memcpy(&length, read.constData(), sizeof length);
        return quint64(read.size()) >= 4 + quint64(length);
    };
    while (!whole() && !deadline.hasExpired() && process.state() == QProcess::Running) {
        if (process.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            read += process.readAllStandardOutput();
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(int(qMax<qint64>(deadline.remainingTime(), 1000)))) {
        process.kill();
        process.waitForFinished(1000);
    }
    read += process.readAllStandardOutput();
    return QString::fromUtf8(read.mid(4));
}

// The reply with every JSON member "password" holding a string shown as "•••". The value is read
// as a JSON string, escaped quotes and all, so no part of a password with a quote in it shows. The
// bridge hands its answer on as JSON text inside the reply's "out" string, where the member's
// quotes are escaped once more; those are masked the same way.
inline QString maskPasswords(const QString& reply)
{
    static const QRegularExpression member(QStringLiteral(R"re("password":"(?:[^"\\]|\\.)*")re"));
    // Inside a JSON string: \"password\":\" … \", where the inner text's own escapes are doubled.
    static const QRegularExpression nested(
        QStringLiteral(R"re(\\"password\\":\\"(?:[^"\\]|\\[^"\\]|\\\\(?:[^"\\]|\\.))*\\")re"));
    QString masked = reply;
    masked.replace(member, QStringLiteral("\"password\":\"\u2022\u2022\u2022\""));
    masked.replace(nested, QStringLiteral("\\\"password\\\":\\\"\u2022\u2022\u2022\\\""));
    return masked;
}

} // namespace VaultDemo::HelperRuns
