// A stand-in browser for the bridge's tests: it starts a native-messaging host the way a browser
// does (the program from a host manifest, the extension's origin as its argument, framed JSON on
// standard input and output), sends one message and prints the one framed reply it gets.
//
//   standin-browser [switches] <host program> <message JSON>
//
// Switches are taken as a browser's own and ignored, except "--renderer-cmd-prefix=<program>",
// which, as in Chromium, runs the given program with the child's command line after it: the host
// is then started through it.
//
// With STANDIN_SEND_AFTER=<file> in its environment it sends the message only once that file is
// there (for up to 20 seconds), so a test can do something to the running host first.
//
// Exit status: 0 with the reply on standard output; 1 when the host never answered.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QProcess>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: standin-browser [switches] <host program> <message JSON>\n");
        return 2;
    }
    const QString prefixSwitch = QStringLiteral("--renderer-cmd-prefix=");
    QString prefix;
    for (qsizetype i = 1; i + 2 < args.size(); ++i) {
        if (args[i].startsWith(prefixSwitch))
            prefix = args[i].mid(prefixSwitch.size());
    }
    const QString hostProgram = args[args.size() - 2];
    const QString origin = QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop/");
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (prefix.isEmpty())
        host.start(hostProgram, {origin});
    else
        host.start(prefix, {hostProgram, origin});
    if (!host.waitForStarted(10000))
        return 1;
    if (const QString after = qEnvironmentVariable("STANDIN_SEND_AFTER"); !after.isEmpty()) {
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(after) && waited.elapsed() < 20000)
            QThread::msleep(20);
    }
    const QByteArray message = args.back().toUtf8();
    const quint32 length = quint32(message.size());
    host.write(reinterpret_cast<const char*>(&length), sizeof length);
    host.write(message);
    host.waitForBytesWritten(5000);

    QByteArray received;
    quint32 replyLength = 0;
    while (host.waitForReadyRead(20000)) {
        received += host.readAllStandardOutput();
        if (received.size() >= 4) {
            std::memcpy(&replyLength, received.constData(), sizeof replyLength);
            if (received.size() >= 4 + qsizetype(replyLength))
                break;
        }
    }
    host.closeWriteChannel();
    host.waitForFinished(5000);
    if (received.size() < 4 + qsizetype(replyLength) || replyLength == 0)
        return 1;
    const QByteArray reply = received.mid(4, replyLength);
    std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}
