// A stand-in browser for the bridge's tests: it starts a native-messaging host the way a browser
// does (the program from a host manifest, the extension's origin as its argument, framed JSON on
// standard input and output), sends one message and prints the one framed reply it gets.
//
//   standin-browser <host program> <message JSON>
//
// Exit status: 0 with the reply on standard output; 1 when the host never answered.
#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: standin-browser <host program> <message JSON>\n");
        return 2;
    }
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(args[1], {QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop/")});
    if (!host.waitForStarted(10000))
        return 1;
    const QByteArray message = args[2].toUtf8();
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
