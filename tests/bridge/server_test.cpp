// The socket, the reading of one request and the one reply, over a real socket.
#include "BridgeFixture.h"

#include "platform/peers/PrivateSocket.h"

#include <QFile>
#include <QLocalServer>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace bridgetest;

namespace {

const std::string notUnderstood = "That wasn't understood.";

// A socket file with nothing behind it, as a copy that crashed leaves.
void leaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));
}

// A client that sends its bytes, then shuts its sending side and reads on, without blocking the
// event loop the bridge runs on. Its reply is everything until the bridge closes.
class HalfClosing {
public:
    HalfClosing(const QString& path, const QByteArray& bytes)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
        ::shutdown(m_fd, SHUT_WR);
    }
    ~HalfClosing() { ::close(m_fd); }
    bool done()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                m_reply.append(buffer, n);
                continue;
            }
            return n == 0;
        }
    }
    Json json() const { return Json::parse(m_reply.toStdString(), nullptr, false); }

private:
    int m_fd = -1;
    QByteArray m_reply;
};

} // namespace

// A client may shut its sending side once it has said all it will: it still reads, so it still
// hears the answer, whether to a request it never finished or to one that waited for a panel.
TEST_F(BridgeTest, AClientThatStopsSendingStillHearsItsAnswer)
{
    HalfClosing unfinished(socket, R"({"command":"li)");
    ASSERT_TRUE(waitFor([&] { return unfinished.done(); }));
    EXPECT_EQ(text(unfinished.json(), "error"), notUnderstood);

    holdAnswers = true;
    answers = {BridgeGate::Choice::once};
    HalfClosing waiting(socket, request(QStringLiteral("list")));
    ASSERT_TRUE(waitFor([&] { return !held.empty(); }));
    // Still there: its panel stays up.
    ASSERT_FALSE(waitFor([&] { return asked.back().cancel->cancelled; }, 600));
    release();
    ASSERT_TRUE(waitFor([&] { return waiting.done(); }));
    EXPECT_EQ(waiting.json(), (Json {{"out", ""}}));
    EXPECT_EQ(bridge->reading(), 0);
}

TEST_F(BridgeTest, ReadsOneRequestFromWhatArrives)
{
    // An unknown program asking "list" is asked about; the scripted asker records what it heard.
    answers = {BridgeGate::Choice::once};
    struct Case {
        const char* name;
        QList<QByteArray> pieces;
        std::string error; // empty: routed to the gate
        QStringList args;
    };
    const QList<Case> cases {
        {"whole", {R"({"command":"list","args":["bank"]})"}, {}, {QStringLiteral("bank")}},
        {"in pieces", {R"({"comm)", R"(and":"list","ar)", R"(gs":["a"]} )"}, {}, {QStringLiteral("a")}},
        {"args not all text", {R"({"command":"list","args":["a",1]})"}, {}, {}},
        {"empty object", {"{}"}, notUnderstood, {}},
        {"no command", {R"({"args":["x"]})"}, notUnderstood, {}},
        {"command not text", {R"({"command":5})"}, notUnderstood, {}},
        {"brace inside a string", {R"({"command":"list","args":["a})", R"(b"]})"}, {}, {QStringLiteral("a}b")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        Client client(socket, c.pieces, 50);
        ASSERT_TRUE(waitFor([&] { return client.done(); }));
        const Json reply = client.json();
        if (!c.error.empty()) {
            EXPECT_EQ(text(reply, "error"), c.error);
            EXPECT_TRUE(asked.empty());
            continue;
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked.front().args, c.args);
        EXPECT_FALSE(client.reply().endsWith('\n')); // exactly the object, then closed
    }
}

TEST_F(BridgeTest, WaitsForMoreUntilSilenceOrTheCap)
{
    // Not an object yet: the connection stays open until two seconds of silence.
    QElapsedTimer clock;
    clock.start();
    Client array(socket, {"[1,2,3]"});
    ASSERT_TRUE(waitFor([&] { return array.done(); }));
    EXPECT_GE(clock.elapsed(), LocalBridge::silenceMs - 100);
    EXPECT_EQ(text(array.json(), "error"), notUnderstood);

    // 65,535 bytes that never parse are still read; one byte more is answered at once.
    const QByteArray filler(BridgeRequestReader::cap, 'x');
    Client atCap(socket, {filler});
    waitFor([&] { return atCap.done(); }, 500);
    EXPECT_FALSE(atCap.done());
    Client overCap(socket, {filler + "x"});
    ASSERT_TRUE(waitFor([&] { return overCap.done(); }, 1500));
    EXPECT_EQ(text(overCap.json(), "error"), notUnderstood);
    atCap.close();
}

TEST_F(BridgeTest, ATricklingPeerMeetsTheDeadline)
{
    // A byte every second never trips the silence limit, but the whole request has ten seconds.
    QList<QByteArray> bytes;
    for (int i = 0; i < 15; ++i)
        bytes.append(" ");
    QElapsedTimer clock;
    clock.start();
    Client slow(socket, bytes, 1000);
    ASSERT_TRUE(waitFor([&] { return slow.done(); }, 14000));
    EXPECT_LT(clock.elapsed(), LocalBridge::deadlineMs + 1500);
    EXPECT_EQ(text(slow.json(), "error"), notUnderstood);
}

TEST_F(BridgeTest, AnotherUserIsNotServed)
{
    caller.sameUser = false;
    EXPECT_EQ(text(send(QStringLiteral("list")), "error"), "Not allowed.");
    EXPECT_TRUE(asked.empty());
}

TEST(BridgeSocket, IsPrivateAndNeverTakenFromARunningCopy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qv.sock"));
    LocalBridge first {LocalBridge::Hooks {}};
    ASSERT_TRUE(first.listen(path));
    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(first.listen(path)); // once only

    // A second copy finds the first answering and leaves its socket alone.
    LocalBridge second {LocalBridge::Hooks {}};
    EXPECT_FALSE(second.listen(path));
    EXPECT_TRUE(PrivateSocket::answers(path));

    // A socket file left by a copy that ended is taken over.
    QTemporaryDir other;
    const QString stale = other.filePath(QStringLiteral("qv.sock"));
    leaveStaleSocket(stale);
    LocalBridge third {LocalBridge::Hooks {}};
    EXPECT_TRUE(third.listen(stale));

    // A path too long for a socket address is refused, not cut short.
    LocalBridge fourth {LocalBridge::Hooks {}};
    const QString longPath = dir.filePath(QString(PrivateSocket::maxPath(), QLatin1Char('a')));
    EXPECT_FALSE(fourth.listen(longPath));
    EXPECT_FALSE(QFile::exists(longPath.left(PrivateSocket::maxPath())));

    // A folder others can enter is not ours to listen in.
    QTemporaryDir open;
    QFile::setPermissions(open.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther);
    LocalBridge fifth {LocalBridge::Hooks {}};
    EXPECT_FALSE(fifth.listen(open.filePath(QStringLiteral("qv.sock"))));
}

TEST(BridgeRequestReader, CompletesOnlyOnAWholeObject)
{
    BridgeRequestReader reader;
    EXPECT_EQ(reader.add(R"({"command":"li})"), BridgeRequestReader::State::reading);
    EXPECT_EQ(reader.add(R"(st","via":"Firefox"})"), BridgeRequestReader::State::complete);
    EXPECT_EQ(reader.request().command, QStringLiteral("li}st"));
    EXPECT_EQ(reader.request().via, QStringLiteral("Firefox"));

    BridgeRequestReader array;
    EXPECT_EQ(array.add("[1]"), BridgeRequestReader::State::reading);
    EXPECT_EQ(array.add(QByteArray(BridgeRequestReader::cap, ' ')), BridgeRequestReader::State::failed);
}

// Many clients at once, all waiting on the socket before the bridge's turn comes: each is taken,
// read and answered, and none is left counted as being read.
TEST_F(BridgeTest, ABurstOfClientsIsAnsweredEveryOne)
{
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 40; ++i)
        clients.push_back(std::make_unique<Client>(socket, QList<QByteArray> {request(QStringLiteral("items"))}));
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->done(); });
    }));
    for (const auto& client : clients)
        EXPECT_EQ(text(client->json(), "error"), "Only Quenor apps can show or change items this way.");
    EXPECT_EQ(bridge->reading(), 0);
}
