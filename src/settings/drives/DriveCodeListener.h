#pragma once
// The loopback end of a drive sign-in: a small HTTP listener on 127.0.0.1 and ::1 at the
// configuration's port that takes the provider's redirect to "/callback", checks the OAuth state
// and hands the code on. One per attempt; never restarted.
//
// The browser's connection that brought the code is held until the sign-in has really been kept
// (`conclude`), so its page says what happened rather than what was hoped. An attempt a redirect
// ended keeps its port 2 seconds more for the browser's last requests; one stopped for a new
// attempt frees it at once. Main thread only.
#include "core/drives/DriveProvider.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

class DriveCodeListener : public QObject {
    Q_OBJECT
public:
    static constexpr int readLimit = 16384;
    static constexpr int giveUpMs = 300000;
    static constexpr int closeDelayMs = 2000;
    static constexpr int requestWaitMs = 10000;

    // `finish` is called once: with the code, or with none when the attempt ended without one.
    DriveCodeListener(quint16 port, QString state, DriveProvider provider,
        std::function<void(std::optional<QString> code)> finish, QObject* parent = nullptr);
    ~DriveCodeListener() override;

    // Listens on both loopback addresses; false when the port cannot be had.
    bool start();
    // Ends the attempt without a code and frees the port at once.
    void stop();
    // The sign-in the code started has ended: the held browser pages say so, and the port closes
    // 2 seconds later.
    void conclude(bool signedIn);

    bool isFinished() const { return m_finished; }
    bool isListening() const;
    // Tests shorten the give-up time.
    void setGiveUpMs(int ms) { m_giveUpMs = ms; }
    // Deletes itself once closed with no browser waiting (the sign-in flow's listeners do).
    void setAutoDelete(bool on) { m_autoDelete = on; }

    // What one request gets, from its first bytes alone.
    struct Answer {
        enum class Kind { notFound, failed, code } kind = Kind::notFound;
        std::optional<QString> code;
    };
    static Answer read(const QByteArray& request, const QString& state);
    // The whole HTTP reply: "200 OK" with the page, or "404 Not Found" with no body.
    static QByteArray reply(bool found, const QByteArray& body);
    // The page: success names the drive; in Arabic it runs right to left.
    static QByteArray page(bool success, DriveProvider provider);
    static bool isLoopback(const QHostAddress& peer);

private:
    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket);
    void send(QTcpSocket* socket, const QByteArray& bytes);
    void end(std::optional<QString> code);
    void close();

    quint16 m_port;
    QString m_state;
    DriveProvider m_provider;
    std::function<void(std::optional<QString>)> m_finish;
    QList<QTcpServer*> m_servers;
    QList<QPointer<QTcpSocket>> m_held; // browsers waiting for the outcome
    std::optional<bool> m_outcome;
    bool m_finished = false;
    int m_giveUpMs = giveUpMs;
    bool m_autoDelete = false;
    QTimer* m_giveUp = nullptr;
};
