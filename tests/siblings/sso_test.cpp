// Single sign-on through the side-column app: the exchange over a real Unix socket, the peer
// check, reading the replies, and the renewal, refusal and opt-out rules.
#include "TavioStandIn.h"
#include "platform/Clock.h"
#include "support/RunTask.h"

#include "platform/SharedSettings.h"
#include "siblings/QuenorTavioSSO.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace QuenorTavioSSO;

namespace {

constexpr double now = 800000000; // seconds since 2001

QString token(int length, QChar fill = u'a')
{
    return QString(length, fill);
}

QByteArray line(const QString& json)
{
    return json.toUtf8() + '\n';
}

// Runs one token request through a stand-in listener that answers `reply`.
Outcome overSocket(const QByteArray& reply, QByteArray* received = nullptr)
{
    test::TavioStandIn tavio(reply);
    socketPath() = tavio.path();
    isTavio() = [](const PeerCredentials&) { return true; };
    QuenorTavioSSO::clock() = TestClock {now};
    const Outcome outcome = test::runTask(continueWithTavio());
    if (received)
        *received = tavio.received();
    return outcome;
}

struct SsoReset : ::testing::Test {
    MemorySettingsStore defaults;
    SsoReset()
    {
        reset();
        setDefaults(&defaults);
    }
    ~SsoReset() override { reset(); }
};

} // namespace

using Sso = SsoReset;

TEST_F(Sso, TokenRepliesOverTheSocket)
{
    const double unix = Clock::unixOffset;
    struct Case {
        QString reply;
        Outcome expected;
    };
    const QString t20 = token(20);
    const QList<Case> cases {
        {QStringLiteral(R"({"ok":true,"token":"%1"})").arg(token(19)), Outcome::fallbackFor("notReady")},
        {QStringLiteral(R"({"ok":true,"token":"%1.b"})").arg(t20), Outcome::fallbackFor("notReady")},
        {QStringLiteral(R"({"ok":true,"token":"%1é"})").arg(t20), Outcome::fallbackFor("notReady")},
        {QStringLiteral(R"({"ok":true,"token":"%1"})").arg(token(513)), Outcome::fallbackFor("notReady")},
        {QStringLiteral(R"({"ok":"true","token":"%1"})").arg(t20), Outcome::fallbackFor("notReady")},
        {QStringLiteral(R"({"ok":false,"error":"signedOut"})"), Outcome::fallbackFor("signedOut")},
        {QStringLiteral(R"({"ok":false,"error":7})"), Outcome::fallbackFor("notReady")},
        {QStringLiteral(R"([1,2])"), Outcome::fallbackFor("notReady")},
        {QStringLiteral(R"({"ok":true} trailing)"), Outcome::fallbackFor("notReady")},
        // No expiry: 72,000 seconds after reading; no e-mail anywhere: empty, and no name.
        {QStringLiteral(R"({"ok":true,"token":"%1"})").arg(t20), Outcome::signedInWith({t20, now + 72000, "", {}})},
        {QStringLiteral(R"({"ok":true,"token":"%1","expires":"soon"})").arg(token(512, u'-')),
            Outcome::signedInWith({token(512, u'-'), now + 72000, "", {}})},
        {QStringLiteral(R"({"ok":true,"token":"%1","expires":1800000000.5,"email":"a@b.c","name":"Ana"})").arg(t20),
            Outcome::signedInWith({t20, 1800000000.5 - unix, "a@b.c", QStringLiteral("Ana")})},
        {QStringLiteral(R"({"ok":true,"token":"%1","me":{"email":"m@b.c","name":"Me"}})").arg(t20),
            Outcome::signedInWith({t20, now + 72000, "m@b.c", QStringLiteral("Me")})},
        {QStringLiteral(R"({"ok":true,"token":"%1","email":"a@b.c","me":{"email":"m@b.c"}})").arg(t20),
            Outcome::signedInWith({t20, now + 72000, "a@b.c", {}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overSocket(line(c.reply)), c.expected) << c.reply.left(80).toStdString();

    // The request: one compact line, interactive when the person asked.
    QByteArray received;
    overSocket(line(QStringLiteral(R"({"ok":false})")), &received);
    EXPECT_EQ(QJsonDocument::fromJson(received).object(),
        (QJsonObject {{"v", 1}, {"op", "token"}, {"interactive", true}}));
}

TEST_F(Sso, StatusReplies)
{
    struct Case {
        QString reply;
        std::optional<TavioAccount> expected;
    };
    const QList<Case> cases {
        {R"({"ok":true,"signedIn":true,"email":"a@b.c","name":"Ana","silent":true})",
            TavioAccount {"a@b.c", QStringLiteral("Ana"), true}},
        {R"({"ok":true,"signedIn":true,"email":"a@b.c","name":"","silent":"yes"})", TavioAccount {"a@b.c", {}, false}},
        {R"({"ok":true,"signedIn":true,"email":"ab.c"})", std::nullopt},
        {R"({"ok":true,"signedIn":false,"email":"a@b.c"})", std::nullopt},
        {R"({"ok":false,"signedIn":true,"email":"a@b.c"})", std::nullopt},
    };
    for (const Case& c : cases) {
        test::TavioStandIn tavio(line(c.reply));
        socketPath() = tavio.path();
        isTavio() = [](const PeerCredentials&) { return true; };
        EXPECT_EQ(test::runTask(tavioAccount()), c.expected) << c.reply.toStdString();
    }
    EXPECT_EQ((TavioAccount {"a@b.c", QString(), false}).shown(), QStringLiteral("a@b.c"));
}

TEST_F(Sso, ExchangeFailures)
{
    isTavio() = [](const PeerCredentials&) { return true; };
    const QByteArray request = R"({"v":1,"op":"status"})";

    // Nobody listening; a path one byte too long for Linux is not even tried.
    EXPECT_EQ(blockingAsk(request, QDir::temp().filePath("rariv-no-such.sock"), isTavio(), 1), std::nullopt);
    {
        test::TavioStandIn tavio(line(R"({"ok":true})"));
        QString longPath = QStringLiteral("/tmp/") + QString(longestPath + 1 - 5, u'x');
        ASSERT_EQ(longPath.toUtf8().size(), longestPath + 1);
        QFile::link(tavio.path(), longPath);
        EXPECT_EQ(blockingAsk(request, longPath, isTavio(), 1), std::nullopt);
        QFile::remove(longPath);
        EXPECT_FALSE(tavio.accepted());
    }

    // A peer that never answers: the shortened time-out ends the wait with no reply.
    {
        test::TavioStandIn tavio({}, test::TavioStandIn::Mode::silent);
        EXPECT_EQ(blockingAsk(request, tavio.path(), isTavio(), 1), std::nullopt);
    }

    // More than 999,999 bytes without a line feed: cut at the cap, then not ready.
    {
        test::TavioStandIn tavio(QByteArray(1200000, 'x'));
        const auto bytes = blockingAsk(request, tavio.path(), isTavio(), 5);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), replyCap + 1);
        EXPECT_EQ(decodeReply(bytes), (QJsonObject {{"ok", false}, {"error", "notReady"}}));
    }
    // Replies of up to 999,999 bytes are read; one byte more is not ready.
    EXPECT_EQ(decodeReply(QByteArray(replyCap, ' ') + "{}").value(), (QJsonObject {{"ok", false}, {"error", "notReady"}}));
    EXPECT_EQ(decodeReply(QByteArray(replyCap - 2, ' ') + "{}").value(), QJsonObject {});
}

TEST_F(Sso, TheRealPeerCheckRefusesAStrangerBeforeAnyByteIsSent)
{
    // The listener is this test's own process: not the side-column app.
    test::TavioStandIn tavio(line(R"({"ok":true,"token":"aaaaaaaaaaaaaaaaaaaa"})"));
    socketPath() = tavio.path();
    const Outcome outcome = test::runTask(continueWithTavio());
    EXPECT_EQ(outcome, Outcome::fallbackFor("notTavio"));
    // received() waits until the listener has seen the connection end.
    EXPECT_TRUE(tavio.received().isEmpty());
    EXPECT_TRUE(tavio.accepted());
}

namespace {

// A host sign-in and a transport that answers from a script.
struct Host {
    std::optional<QString> token;
    bool fromTavio = false;
    std::optional<double> expires;
    QList<Grant> kept;
    int forgot = 0;
    int asks = 0;
    std::optional<QJsonObject> reply
        = QJsonObject {{"ok", true}, {"token", "bbbbbbbbbbbbbbbbbbbbbbbb"}, {"email", "a@b.c"}};

    void install()
    {
        Hooks hooks;
        hooks.token = [this] { return token; };
        hooks.fromTavio = [this] { return fromTavio; };
        hooks.expires = [this] { return expires; };
        hooks.keep = [this](const Grant& grant, const std::optional<QJsonObject>&) {
            kept << grant;
            token = grant.token;
            fromTavio = true;
            expires = grant.expires;
        };
        hooks.forget = [this] {
            ++forgot;
            token.reset();
            fromTavio = false;
        };
        start(QStringLiteral("vault"), hooks, false);
        ask() = [this](const QJsonObject&) -> QCoro::Task<std::optional<QJsonObject>> {
            ++asks;
            co_return reply;
        };
        QuenorTavioSSO::clock() = TestClock {now};
    }
};

} // namespace

TEST_F(Sso, WhenARenewalIsNeeded)
{
    EXPECT_TRUE(needsRenewal(now)) << "not started";
    Host host;
    host.install();
    struct Case {
        std::optional<QString> token;
        bool fromTavio;
        std::optional<double> expires;
        bool renew;
    };
    const QList<Case> cases {
        {std::nullopt, false, std::nullopt, true},
        {QStringLiteral("t"), false, now - 10, false}, // the browser's token is never renewed here
        {QStringLiteral("t"), true, std::nullopt, true},
        {QStringLiteral("t"), true, now + 7199, true},
        {QStringLiteral("t"), true, now + 7200, false},
        {QStringLiteral("t"), true, now - 1, true},
    };
    for (const Case& c : cases) {
        host.token = c.token;
        host.fromTavio = c.fromTavio;
        host.expires = c.expires;
        EXPECT_EQ(needsRenewal(now), c.renew) << c.fromTavio << " " << c.expires.value_or(-1);
    }
}

TEST_F(Sso, RenewalRefusalAndOptOut)
{
    Host host;
    host.install();
    host.token = QStringLiteral("t");
    host.fromTavio = true;
    host.expires = now + 100;

    const auto renewed = test::runTask(renewIfNeeded(now));
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->kind, Outcome::Kind::signedIn);
    EXPECT_EQ(host.kept.size(), 1);

    // The side-column app signed out: its token goes; any other refusal keeps it.
    host.expires = now;
    host.reply = QJsonObject {{"ok", false}, {"error", "notAllowed"}};
    EXPECT_EQ(test::runTask(renewIfNeeded(now))->reason, QStringLiteral("notAllowed"));
    EXPECT_EQ(host.forgot, 1);
    host.token = QStringLiteral("t");
    host.fromTavio = true;
    host.reply = QJsonObject {{"ok", false}, {"error", "busy"}};
    test::runTask(renewIfNeeded(now));
    EXPECT_EQ(host.forgot, 1);

    // Server refusals: a browser token is the host's to forget; a side-column token is forgotten
    // here and renewed, at most once a minute.
    host.fromTavio = false;
    EXPECT_FALSE(refused(now));
    EXPECT_EQ(host.forgot, 1);
    const int asked = host.asks;
    host.reply = QJsonObject {{"ok", false}, {"error", "busy"}};
    for (const auto& [at, renews] : QList<std::pair<double, bool>> {{now, true}, {now + 30, false}, {now + 61, true}}) {
        host.token = QStringLiteral("t");
        host.fromTavio = true;
        const int before = host.asks;
        EXPECT_TRUE(refused(at));
        EXPECT_EQ(host.asks - before, renews ? 1 : 0) << at - now;
    }
    EXPECT_EQ(host.asks - asked, 2);

    // Opted out: an expired side-column token is not renewed; continuing clears the flag first.
    signedOutOfThisApp();
    EXPECT_TRUE(defaults.value(QStringLiteral("sso.optOut.vault")).toBool());
    host.token = QStringLiteral("t");
    host.fromTavio = true;
    host.expires = now - 5;
    const int before = host.asks;
    EXPECT_EQ(test::runTask(renewIfNeeded(now)), std::nullopt);
    EXPECT_EQ(host.asks, before);
    host.reply = QJsonObject {{"ok", true}, {"token", "cccccccccccccccccccccccc"}};
    EXPECT_EQ(test::runTask(continueWithTavio()).kind, Outcome::Kind::signedIn);
    EXPECT_FALSE(defaults.contains(QStringLiteral("sso.optOut.vault")));
}
