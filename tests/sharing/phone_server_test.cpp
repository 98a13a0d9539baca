// The server against a fake phone that speaks the phone's side over real TCP to 127.0.0.1.
#include "platform/WaitFor.h"
#include "platform/crypto/Keys.h"
#include "sharing/PhoneLinkServer.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace VaultPhoneLink;

namespace {

const QString handoffEmail = QStringLiteral("ana@example.org");

// By default an interface is both up and running. Pass other flags to describe one that a phone
// could not use.
NetworkEntry entry(const QString& name, QNetworkInterface::InterfaceType type, QList<QHostAddress> addresses,
    QNetworkInterface::InterfaceFlags flags = QNetworkInterface::IsUp | QNetworkInterface::IsRunning)
{
    return NetworkEntry {name, flags, type, std::move(addresses)};
}

const QList<NetworkEntry> wifi {entry(QStringLiteral("wlp2s0"), QNetworkInterface::Wifi, {QHostAddress("192.168.1.20")})};

// A phone whose constructor waits until it is connected or has failed. The handlers capture this
// and fill got and closed while the event loop runs, so a test has to wait before it reads either.
struct Phone {
    QTcpSocket socket;
    QByteArray got;
    bool closed = false;
    Crypto::KeyPair key = Crypto::X25519::generate();

    explicit Phone(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { got += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        // A refused connection reports an error without ever being disconnected. Without this
        // handler, waiting on a server that has stopped listening would last until the timeout.
        QObject::connect(&socket, &QTcpSocket::errorOccurred, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
        test::waitFor([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; });
    }
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        // Hands the bytes to the system now instead of at the next turn of the event loop, so that
        // pieces leave one by one.
        socket.flush();
    }
    // Waits for the connection to end, not for bytes. It is also true when the server cuts the
    // phone off without a word, so tests check got separately.
    bool answered()
    {
        return test::waitFor([this] { return closed; });
    }
};

// Members are destroyed in reverse order, so the server goes first, while the clock it was given
// and the list its callback appends to still exist.
struct Server {
    TestClock clock = TestClock::at(QDateTime::fromMSecsSinceEpoch(5'000'000));
    QList<PhoneLinkServer::State> states;
    Handoff handoff {handoffEmail, QStringLiteral("QV1-ABCDE-FGHJK-LMNPQ-RSTUV-WXYZ23"), QStringLiteral("secret")};
    std::unique_ptr<PhoneLinkServer> server;

    explicit Server(QList<NetworkEntry> interfaces = wifi, PhoneLinkServer::Limits limits = {})
    {
        // The interface source is shared by the whole process and must be replaced before start(),
        // which reports failure at once when no address is usable.
        PhoneLinkServer::interfaces() = [interfaces] { return interfaces; };
        server = std::make_unique<PhoneLinkServer>(
            handoff, [this](const PhoneLinkServer::State& state) { states.append(state); }, clock, limits);
        server->start();
    }
    // Clears the replaced source so that the fake interfaces do not leak into later tests.
    ~Server() { PhoneLinkServer::interfaces() = nullptr; }

    // Waits for the first report and reads its code back from the text, as a scan would. If that
    // report is not Ready, the result is an empty Code and the caller's checks fail.
    Code code()
    {
        EXPECT_TRUE(test::waitFor([this] { return !states.isEmpty(); }));
        const auto* ready = states.isEmpty() ? nullptr : std::get_if<PhoneLinkServer::Ready>(&states.first());
        return ready ? *Code::parse(ready->code.text()) : Code {};
    }
    bool sent() const { return !states.isEmpty() && std::holds_alternative<PhoneLinkServer::Sent>(states.last()); }
};

} // namespace

TEST(PhoneLinkServer, FindsTheAddressesAPhoneCanReach)
{
    using I = QNetworkInterface;
    const QList<NetworkEntry> entries {
        entry("lo", I::Loopback, {QHostAddress("127.0.0.1")}, I::IsUp | I::IsRunning | I::IsLoopBack),
        entry("enp3s0", I::Ethernet, {QHostAddress("fe80::1"), QHostAddress("10.0.0.5")}),
        entry("wlp2s0", I::Wifi, {QHostAddress("169.254.3.4"), QHostAddress("192.168.1.20")}),
        entry("enp0s31f6", I::Ethernet, {QHostAddress("10.0.0.5")}),
        entry("docker0", I::Ethernet, {QHostAddress("172.17.0.1")}),
        entry("br-1a2b", I::Ethernet, {QHostAddress("172.18.0.1")}),
        entry("wg0", I::Ethernet, {QHostAddress("10.8.0.2")}),
        entry("enp4s0", I::Ethernet, {QHostAddress("10.0.0.9")}, I::IsUp),
        entry("ppp0", I::Ppp, {QHostAddress("100.64.0.1")}),
    };
    EXPECT_EQ(PhoneLinkServer::localAddresses(entries), (QStringList {"10.0.0.5", "192.168.1.20"}));
}

TEST(PhoneLinkServer, NoUsableAddressShowsTheNoNetworkText)
{
    using I = QNetworkInterface;
    Server s({entry("lo", I::Loopback, {QHostAddress("127.0.0.1")}, I::IsUp | I::IsRunning | I::IsLoopBack),
        entry("wlp2s0", I::Wifi, {QHostAddress("169.254.9.9")})});
    // No waiting here: the failure is reported from within start(), before the event loop runs.
    ASSERT_EQ(s.states.size(), 1);
    EXPECT_EQ(std::get<PhoneLinkServer::Failed>(s.states.first()).text, PhoneLinkServer::noNetworkText());
    EXPECT_EQ(s.server->port(), 0) << "never listens";
}

TEST(PhoneLinkServer, WrongTokenThenRightToken)
{
    Server s;
    const Code code = s.code();
    EXPECT_EQ(code.hosts, QStringList {"192.168.1.20"});
    EXPECT_EQ(code.port, s.server->port());

    Phone wrong(code.port);
    // The token has the right length but the wrong bytes, so the phone gets a proper refusal line
    // before the connection closes.
    wrong.send(ask(QByteArray(16, 'x'), wrong.key.publicKey));
    ASSERT_TRUE(wrong.answered());
    EXPECT_EQ(wrong.got, refusal(Problem::wrongToken));
    EXPECT_EQ(s.states.size(), 1) << "a refusal leaves the code up";

    Phone right(code.port);
    right.send(ask(code.token, right.key.publicKey));
    ASSERT_TRUE(right.answered());
    EXPECT_EQ(open(right.got, code, right.key.privateKey), s.handoff);
    EXPECT_TRUE(s.sent());
    EXPECT_TRUE(s.server->isDone());

    // After the handoff this connection attempt fails, and the error handler marks the phone as
    // closed.
    Phone late(code.port);
    late.send(ask(code.token, late.key.publicKey));
    late.answered();
    EXPECT_TRUE(late.got.isEmpty()) << "the listener is gone";
}

TEST(PhoneLinkServer, OnlyOneHandoffEvenToConnectionsAlreadyOpen)
{
    Server s;
    const Code code = s.code();
    Phone first(code.port);
    Phone sniffer(code.port);
    // The first 20 bytes hold no newline, so this request is still unfinished when the other phone
    // is served. Sending the rest afterwards must not produce a second answer, and the reports
    // stay at Ready and Sent.
    sniffer.send(ask(code.token, sniffer.key.publicKey).left(20));
    first.send(ask(code.token, first.key.publicKey));
    ASSERT_TRUE(first.answered());
    EXPECT_NO_THROW(open(first.got, code, first.key.privateKey));
    sniffer.send(ask(code.token, sniffer.key.publicKey).mid(20));
    ASSERT_TRUE(sniffer.answered());
    EXPECT_TRUE(sniffer.got.isEmpty());
    EXPECT_EQ(s.states.size(), 2);
}

TEST(PhoneLinkServer, ExpiredOfferAndTheTwoMinuteTimer)
{
    // Two separate limits are at work. The test clock, moved to 121 seconds, makes the offer
    // refuse the phone, while the real timer, cut to 300 ms, ends the code and reports the ran-out
    // text.
    Server s(wifi, {.codeMs = 300});
    const Code code = s.code();
    s.clock.advance(121);
    Phone phone(code.port);
    phone.send(ask(code.token, phone.key.publicKey));
    ASSERT_TRUE(phone.answered());
    EXPECT_EQ(phone.got, refusal(Problem::expired));
    ASSERT_TRUE(test::waitFor([&] { return s.states.size() == 2; }));
    EXPECT_EQ(std::get<PhoneLinkServer::Failed>(s.states.last()).text, PhoneLinkServer::ranOutText());
}

TEST(PhoneLinkServer, SuccessStopsTheTimer)
{
    Server s(wifi, {.codeMs = 300});
    const Code code = s.code();
    Phone phone(code.port);
    phone.send(ask(code.token, phone.key.publicKey));
    ASSERT_TRUE(phone.answered());
    // The condition is never true, so this just runs the event loop for 500 ms, well past the 300
    // ms at which the timer would have fired.
    test::waitFor([] { return false; }, 500);
    ASSERT_EQ(s.states.size(), 2);
    EXPECT_TRUE(s.sent()) << "no ran-out text after the success";
}

TEST(PhoneLinkServer, LinesInPiecesFloodsAndTwoLines)
{
    Server s;
    const Code code = s.code();

    Phone flood(code.port);
    // Without a newline these 5000 bytes never become a request, so the connection ends with no
    // refusal line.
    flood.send(QByteArray(5000, 'a'));
    ASSERT_TRUE(flood.answered());
    EXPECT_TRUE(flood.got.isEmpty());

    Phone twice(code.port);
    twice.send(ask(QByteArray(16, 'x'), twice.key.publicKey) + ask(QByteArray(16, 'y'), twice.key.publicKey));
    ASSERT_TRUE(twice.answered());
    EXPECT_EQ(twice.got, refusal(Problem::wrongToken)) << "one answer, for the first line";

    Phone pieces(code.port);
    const QByteArray line = ask(code.token, pieces.key.publicKey);
    // Seven bytes at a time, with the event loop run in between, make the server collect the line
    // over several reads. That this phone is served also shows that the flood and the wrong tokens
    // did not use up the offer.
    for (qsizetype at = 0; at < line.size(); at += 7) {
        pieces.send(line.mid(at, 7));
        test::waitFor([] { return false; }, 5);
    }
    ASSERT_TRUE(pieces.answered());
    EXPECT_EQ(open(pieces.got, code, pieces.key.privateKey), s.handoff);
}

TEST(PhoneLinkServer, SilentAndSurplusConnectionsAreCut)
{
    // The first two phones fill both places, so the third is cut without having sent anything. The
    // other two go when their 200 ms for a line run out, which frees the places again.
    Server s(wifi, {.lineMs = 200, .connections = 2});
    const Code code = s.code();
    Phone silent(code.port);
    Phone second(code.port);
    Phone third(code.port);
    ASSERT_TRUE(third.answered()) << "over the limit";
    EXPECT_TRUE(third.got.isEmpty());
    ASSERT_TRUE(silent.answered()) << "no line within the time";
    EXPECT_TRUE(silent.got.isEmpty());
    EXPECT_TRUE(second.answered());

    Phone after(code.port);
    after.send(ask(code.token, after.key.publicKey));
    ASSERT_TRUE(after.answered());
    EXPECT_EQ(open(after.got, code, after.key.privateKey), s.handoff) << "room again once they are gone";
}

TEST(PhoneLinkServer, StoppedBeforeReadyReportsNothing)
{
    // The ready report needs a turn of the event loop, so stop() comes before it. The wait of 300
    // ms outlasts the 100 ms code timer, so neither report may appear.
    Server s(wifi, {.codeMs = 100});
    s.server->stop();
    test::waitFor([] { return false; }, 300);
    EXPECT_TRUE(s.states.isEmpty());
}
