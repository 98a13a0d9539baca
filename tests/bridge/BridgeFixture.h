#pragma once
// A bridge on a socket of the test's own, with a vault the test fills in, a clock it sets, a caller
// it chooses and an asker that answers from a script and remembers what it was asked. Clients talk
// to it over the real socket while the test spins the event loop.
#include "bridge/gate/VaultAlwaysAllow.h"
#include "bridge/log/BridgeAccess.h"
#include "bridge/server/BridgeCaller.h"
#include "bridge/server/LocalBridge.h"
#include "core/records/VaultEntry.h"
#include "platform/Clock.h"
#include "platform/SharedSettings.h"
#include "platform/TimerWait.h"
#include "platform/WaitFor.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace bridgetest {

using Json = nlohmann::ordered_json;

using test::waitFor;

// One request over the socket: the pieces are written `gapMs` apart; the reply is what arrives
// before the server closes. Runs alongside others on the event loop.
class Client : public QObject {
public:
    Client(const QString& path, QList<QByteArray> pieces, int gapMs = 0)
        : m_pieces(std::move(pieces))
        , m_gap(gapMs)
    {
        connect(&m_socket, &QLocalSocket::readyRead, this, [this] { m_reply += m_socket.readAll(); });
        connect(&m_socket, &QLocalSocket::disconnected, this, [this] {
            if (m_socket.isOpen())
                m_reply += m_socket.readAll();
            m_done = true;
        });
        connect(&m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError e) {
            if (e != QLocalSocket::PeerClosedError)
                m_done = true;
        });
        m_socket.connectToServer(path);
        next();
    }
    bool done() const { return m_done; }
    QByteArray reply() const { return m_reply; }
    Json json() const { return Json::parse(m_reply.toStdString(), nullptr, false); }
    void close()
    {
        m_socket.flush();
        m_socket.disconnect(this);
        m_socket.abort();
        m_done = true;
    }

private:
    void next()
    {
        if (m_pieces.isEmpty() || m_socket.state() == QLocalSocket::UnconnectedState)
            return;
        m_socket.write(m_pieces.takeFirst());
        m_socket.flush();
        if (!m_pieces.isEmpty())
            QTimer::singleShot(m_gap, this, [this] { next(); });
    }
    QLocalSocket m_socket;
    QList<QByteArray> m_pieces;
    int m_gap;
    QByteArray m_reply;
    bool m_done = false;
};

inline QByteArray request(const QString& command, const QStringList& args = {}, std::optional<QString> via = {})
{
    Json r = {{"command", command.toStdString()}, {"args", Json::array()}};
    for (const QString& a : args)
        r["args"].push_back(a.toStdString());
    if (via)
        r["via"] = via->toStdString();
    return QByteArray::fromStdString(r.dump());
}

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<MemorySettingsStore>();
        store = std::make_unique<VaultAlwaysAllow>(*settings);
        BridgeAccess::setLog(std::make_shared<VaultActivityLog>(QString(), std::nullopt));
        LocalBridge::Hooks hooks;
        hooks.unlocked = [this] { return open; };
        hooks.entries = [this] { return entries; };
        hooks.clock = clock;
        // The scripted caller, unless a test names callers from their processes as the bridge does.
        hooks.identify = [this](const PeerCredentials& peer) {
            if (identifyHook)
                return identifyHook(peer);
            return callers ? BridgeCallers::identify(peer, *callers) : caller;
        };
        hooks.ask = [this](AskPanel::Question q) -> QCoro::Task<BridgeGate::Choice> {
            asked.push_back(q);
            if (holdAnswers) {
                // Held until released, or until the bridge closes the question as a panel closes.
                QTimer wait;
                wait.setSingleShot(true);
                held.push_back(&wait);
                if (q.cancel)
                    q.cancel->close = [&wait] { wait.start(0); };
                co_await nextTimeout(&wait);
                if (q.cancel)
                    q.cancel->close = nullptr;
                std::erase(held, &wait);
            }
            BridgeGate::Choice c = answers.empty() ? BridgeGate::Choice::no : answers.front();
            if (!answers.empty() && answers.size() > 1)
                answers.pop_front();
            co_return c;
        };
        bridge = std::make_unique<LocalBridge>(hooks);
        bridge->setAlwaysAllow(store.get());
        socket = dir.filePath(QStringLiteral("qv.sock"));
        ASSERT_TRUE(bridge->listen(socket));
        caller.sameUser = true;
        caller.path = QStringLiteral("/usr/bin/python3");
    }

    void TearDown() override { BridgeAccess::setLog(nullptr); }

    // Sends one request and waits for its reply.
    Json send(const QByteArray& bytes)
    {
        Client client(socket, {bytes});
        EXPECT_TRUE(waitFor([&] { return client.done(); }));
        return client.json();
    }
    Json send(const QString& command, const QStringList& args = {}, std::optional<QString> via = {})
    {
        return send(request(command, args, via));
    }

    // Lets every held panel answer.
    void release()
    {
        for (QTimer* t : held)
            t->start(0);
        held.clear();
    }

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<VaultAlwaysAllow> store;
    std::unique_ptr<LocalBridge> bridge;
    QString socket;
    bool open = true;
    QList<VaultEntry> entries;
    TestClock clock {1000};
    BridgeCaller caller;
    std::optional<BridgeCallers::Context> callers;
    std::function<BridgeCaller(const PeerCredentials&)> identifyHook;
    std::deque<BridgeGate::Choice> answers; // the last one repeats
    std::vector<AskPanel::Question> asked;
    bool holdAnswers = false;
    std::vector<QTimer*> held;
};

inline std::string text(const Json& reply, const char* key)
{
    const auto found = reply.find(key);
    return found != reply.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace bridgetest
