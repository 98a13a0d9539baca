#pragma once
// The one-use listener behind the phone-link sheet: TCP on every IPv4 address, port chosen by the
// system, the computer's local addresses advertised in the code. Each connection sends one request
// line and gets one answer line; the server ends for good after the first successful answer, when
// its code runs out, or when the sheet stops it. Main thread only.
//
// Bounds, because the listener faces the local network: at most 8 connections at once, a
// connection is cut after 10 seconds without a full line or after 4,096 bytes without a line feed,
// and once one answer has handed the account over, no later line on any connection gets another.
#include "sharing/VaultPhoneLink.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QPointer>
#include <functional>
#include <variant>

class QTcpServer;
class QTcpSocket;
class QTimer;

// One network interface as the address finder sees it; the live list comes from
// QNetworkInterface, tests give their own.
struct NetworkEntry {
    QString name;
    QNetworkInterface::InterfaceFlags flags;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    QList<QHostAddress> addresses;
};

// The server's bounds; tests shorten the times.
struct PhoneLinkLimits {
    int codeMs = int(VaultPhoneLink::lifetime) * 1000;
    int lineMs = 10'000;
    qsizetype lineBytes = 4096;
    int connections = 8;
};

class PhoneLinkServer : public QObject {
    Q_OBJECT
public:
    struct Ready {
        VaultPhoneLink::Code code;
    };
    struct Failed {
        QString text;
    };
    struct Sent { };
    using State = std::variant<Ready, Failed, Sent>;

    using Limits = PhoneLinkLimits;

    PhoneLinkServer(VaultPhoneLink::Handoff handoff, std::function<void(const State&)> update, Clock clock = {},
        Limits limits = {});
    ~PhoneLinkServer() override;

    void start();
    // Ends the server without reporting a state.
    void stop();
    bool isDone() const { return m_done; }
    quint16 port() const;

    // The interface list the addresses are found in; replaceable for tests.
    static std::function<QList<NetworkEntry>()>& interfaces();
    static QStringList localAddresses();
    // Up, running, not loopback, Ethernet or Wi-Fi, not a bridge or tunnel; IPv4 outside
    // 169.254.0.0/16, each once, in the order listed.
    static QStringList localAddresses(const QList<NetworkEntry>& entries);

    static QString noNetworkText();
    static QString notReadyText();
    static QString ranOutText();

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        QTimer* timer = nullptr;
    };

    void finish(const State& state);
    void end();
    void accept();
    void read(QTcpSocket* socket);
    void reply(QTcpSocket* socket, QByteArray line);
    void drop(QTcpSocket* socket);

    VaultPhoneLink::Offer m_offer;
    VaultPhoneLink::Handoff m_handoff;
    std::function<void(const State&)> m_update;
    Limits m_limits;
    QTcpServer* m_listener = nullptr;
    QTimer* m_codeTimer = nullptr;
    QList<Connection> m_connections;
    QStringList m_hosts;
    bool m_done = false;
    bool m_handedOver = false;
};
