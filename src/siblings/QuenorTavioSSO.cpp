/*
 * Gets, renews and drops an account token by asking a local app over a Unix socket. A request goes
 * through the replaceable transport to askSocket, which runs blockingAsk on a worker and decodes
 * the bytes; tokenOutcome or accountFrom then judges the object. Notices, the timer, waking and
 * refusals all end in renewIfNeeded, which asks only when hooks are set, the opt-out is off and a
 * renewal is due. One State holds hooks, seams and listeners without a lock, so workers are handed
 * copies. Until start has supplied the hooks, a received token is not kept.
 */
#include "siblings/QuenorTavioSSO.h"

#include "app/launch/AppConfig.h"
#include "platform/BlockingPool.h"
#include "platform/Clock.h"
#include "platform/Detach.h"
#include "platform/Notices.h"
#include "platform/SharedSettings.h"
#include "platform/power/WakeWatcher.h"
#include "siblings/QNTrust.h"

#include <QCoroFuture>
#include <QCoreApplication>
#include <QPointer>
#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace QuenorTavioSSO {

namespace {

struct State {
    QString app;
    std::optional<Hooks> hooks;
    // Minus infinity lets the first refusal pass the spacing test whatever the clock says.
    double lastRefusal = -std::numeric_limits<double>::infinity();
    // Not owned; null means the application's own settings store.
    SettingsStore* defaults = nullptr;
    std::optional<QString> socketPath;
    Ask ask;
    PeerCheck isTavio;
    int timeoutSeconds = socketTimeoutSeconds;
    Clock clock;
    // What `start` with listen installs; kept for the life of the process (or until reset).
    // Owned by the application object, so they go before it does.
    QPointer<QTimer> timer;
    // QPointer turns null once the application object deletes its children, so a later delete here
    // does nothing.
    QPointer<WakeWatcher> wake;
    NoticeObservation signedOut;
    NoticeObservation signedIn;
};

State& state()
{
    static State s;
    return s;
}

SettingsStore& store()
{
    State& s = state();
    return s.defaults ? *s.defaults : AppConfig::defaults();
}

QJsonObject notReady()
{
    return QJsonObject {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("notReady")}};
}

// Passes through decodeReply like a real answer, so callers see the reason "notTavio" and can tell
// it from "noTavio", where nothing answered.
const QByteArray notTavioReply = R"({"ok":false,"error":"notTavio"})";

void renewSoon()
{
    detach(renewIfNeeded(clock().since2001()));
}

QCoro::Task<Outcome> requestToken(bool interactive)
{
    const QJsonObject request {{QStringLiteral("v"), 1}, {QStringLiteral("op"), QStringLiteral("token")},
        {QStringLiteral("interactive"), interactive}};
    // A copy, because the seam may be replaced or reset while this coroutine is suspended.
    const Ask transport = ask();
    auto pending = transport(request);
    const std::optional<QJsonObject> reply = co_await std::move(pending);
    std::optional<QJsonObject> me;
    const Outcome outcome = tokenOutcome(reply, clock().since2001(), &me);
    // The hooks are looked up after the wait: a reset in between leaves none, and the token is
    // then not stored.
    if (outcome.kind == Outcome::Kind::signedIn && state().hooks && state().hooks->keep)
        state().hooks->keep(outcome.grant, me);
    co_return outcome;
}

bool hookFromTavio()
{
    // Not started or an unset hook counts as "not from Tavio", so callers leave the host's sign-in
    // alone.
    const auto& hooks = state().hooks;
    return hooks && hooks->fromTavio && hooks->fromTavio();
}

void hookForget()
{
    const auto& hooks = state().hooks;
    if (hooks && hooks->forget)
        hooks->forget();
}

} // namespace

// Reading replies -------------------------------------------------------------------------------

std::optional<QJsonObject> decodeReply(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return std::nullopt;
    // Exactly replyCap bytes still pass. blockingAsk gathers at most one more, and that extra byte
    // is what marks a reply as too long here.
    if (bytes->size() > replyCap)
        return notReady();
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return notReady();
    return document.object();
}

bool isValidToken(const QString& token)
{
    // Both ends are allowed: 20 and 512 characters pass, 19 and 513 fail.
    if (token.size() < 20 || token.size() > 512)
        return false;
    for (const QChar c : token) {
        const char16_t u = c.unicode();
        // Plain ASCII ranges on purpose: QChar's letter and digit tests would also admit accented
        // letters and other scripts.
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'
            || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

Outcome tokenOutcome(const std::optional<QJsonObject>& reply, double now, std::optional<QJsonObject>* me)
{
    // Cleared before any return, so a fallback never leaves the caller with details from an
    // earlier reply.
    if (me)
        me->reset();
    if (!reply)
        return Outcome::fallbackFor(QStringLiteral("noTavio"));
    const QJsonValue ok = reply->value(QStringLiteral("ok"));
    const QJsonValue token = reply->value(QStringLiteral("token"));
    // Only a JSON true counts, not 1 or "true". A reply that says ok but carries a malformed token
    // and no error text becomes the fallback "notReady".
    if (!(ok.isBool() && ok.toBool()) || !token.isString() || !isValidToken(token.toString())) {
        const QJsonValue error = reply->value(QStringLiteral("error"));
        return Outcome::fallbackFor(error.isString() ? error.toString() : QStringLiteral("notReady"));
    }
    const QJsonValue meValue = reply->value(QStringLiteral("me"));
    const QJsonObject details = meValue.isObject() ? meValue.toObject() : QJsonObject();
    if (me && meValue.isObject())
        *me = details;

    Grant grant;
    grant.token = token.toString();
    const QJsonValue expires = reply->value(QStringLiteral("expires"));
    // The reply counts from 1970 and the grant from 2001, hence the offset. Without a number the
    // default applies: read at 1000, the grant expires at 73000, and needsRenewal turns true once
    // now passes 65800.
    grant.expires = expires.isDouble() ? expires.toDouble() - Clock::unixOffset : now + defaultLifetime;
    const auto text = [&](const QString& key) -> std::optional<QString> {
        const QJsonValue own = reply->value(key);
        // A key present in the reply itself wins even when it is null or not a string; "me" is
        // consulted only when the key is absent. So "email": null gives an empty email even if
        // "me" has one.
        if (!own.isUndefined())
            return own.isString() ? std::optional<QString>(own.toString()) : std::nullopt;
        const QJsonValue inMe = details.value(key);
        return inMe.isString() ? std::optional<QString>(inMe.toString()) : std::nullopt;
    };
    grant.email = text(QStringLiteral("email")).value_or(QString());
    grant.name = text(QStringLiteral("name"));
    return Outcome::signedInWith(grant);
}

std::optional<TavioAccount> accountFrom(const std::optional<QJsonObject>& reply)
{
    if (!reply)
        return std::nullopt;
    const QJsonValue ok = reply->value(QStringLiteral("ok"));
    const QJsonValue signedIn = reply->value(QStringLiteral("signedIn"));
    const QJsonValue email = reply->value(QStringLiteral("email"));
    if (!(ok.isBool() && ok.toBool()) || !(signedIn.isBool() && signedIn.toBool()) || !email.isString()
        || !email.toString().contains(u'@'))
        return std::nullopt;
    TavioAccount account;
    account.email = email.toString();
    const QJsonValue name = reply->value(QStringLiteral("name"));
    // An empty name is stored as none, the same as a missing one.
    if (name.isString() && !name.toString().isEmpty())
        account.name = name.toString();
    const QJsonValue silent = reply->value(QStringLiteral("silent"));
    account.silent = silent.isBool() && silent.toBool();
    return account;
}

// The exchange --------------------------------------------------------------------------------

std::optional<QByteArray> blockingAsk(
    const QByteArray& request, const QString& path, const PeerCheck& check, int timeout)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    // Closes the socket on every return below, including the early ones.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};

    const QByteArray target = path.toUtf8();
    // Counted in UTF-8 bytes, not characters, so an accented letter may use two. An overlong path
    // is refused rather than cut, since a cut path would name another socket.
    if (target.size() > longestPath || target.isEmpty())
        return std::nullopt;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Copies no closing zero; the zeroed address already supplies it, given the length limit
    // above.
    std::memcpy(address.sun_path, target.constData(), size_t(target.size()));

    timeval limit {};
    // A timed-out call returns a negative count with an errno other than EINTR, so it ends the
    // exchange instead of being retried.
    limit.tv_sec = timeout;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    int connected;
    do
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    if (connected != 0)
        return std::nullopt;

    // Nothing goes out before the peer is proven: a stranger never sees the request.
    const std::optional<PeerCredentials> peer = peerCredentials(fd);
    // A missing check counts as a failed one.
    if (!peer || !check || !check(*peer))
        return notTavioReply;

    const QByteArray line = request + '\n';
    ssize_t sent;
    // MSG_NOSIGNAL turns a peer that has hung up into an error return; otherwise SIGPIPE could end
    // the whole process.
    do
        sent = ::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // A partial send is not resumed: the peer would lack the line feed that ends the request.
    if (sent != ssize_t(line.size()))
        return std::nullopt;

    // Reads in pieces up to the line feed; the cap is tested before each read, so a reply holds at
    // most one byte more than the cap.
    QByteArray reply;
    char piece[4096];
    while (reply.size() <= replyCap) {
        // With 999000 bytes gathered, room is 1000 rather than 4096. The loop condition keeps it
        // at least 1, so a zero from recv means the peer closed.
        const qsizetype room = std::min<qsizetype>(qsizetype(sizeof piece), replyCap + 1 - reply.size());
        const ssize_t got = ::recv(fd, piece, size_t(room), 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Close, time-out or error ends the reading, but what has arrived is still returned;
        // decodeReply turns a half-finished object into "notReady".
        if (got <= 0)
            break;
        const char* end = static_cast<const char*>(std::memchr(piece, '\n', size_t(got)));
        if (end) {
            // The line feed and whatever follows it are dropped.
            reply.append(piece, end - piece);
            break;
        }
        reply.append(piece, got);
    }
    // A bare line feed lands here too and counts as no answer.
    if (reply.isEmpty())
        return std::nullopt;
    return reply;
}

QCoro::Task<std::optional<QJsonObject>> askSocket(const QJsonObject& request, const QString& path)
{
    // Compact form has no line breaks, so the line feed blockingAsk adds is the only one. Both
    // parameters are references and are used only before the co_await, after which they may be
    // gone.
    const QByteArray bytes = QJsonDocument(request).toJson(QJsonDocument::Compact);
    // The check and the time-out are read here, once, and handed to the worker.
    const PeerCheck check = isTavio();
    const int timeout = timeoutSeconds();
    QFuture<std::optional<QByteArray>> running = QtConcurrent::run(
        &BlockingPool::shared(), [bytes, path, check, timeout] { return blockingAsk(bytes, path, check, timeout); });
    const std::optional<QByteArray> reply = co_await running;
    co_return decodeReply(reply);
}

// Seams ---------------------------------------------------------------------------------------

QString& socketPath()
{
    State& s = state();
    if (!s.socketPath) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        s.socketPath = QDir(data).filePath(QStringLiteral("Quenor Tavio/sso.sock"));
    }
    return *s.socketPath;
}

Ask& ask()
{
    State& s = state();
    // The path is looked up at each request, so a later change to socketPath() still takes effect.
    if (!s.ask)
        s.ask = [](const QJsonObject& request) { return askSocket(request, socketPath()); };
    return s.ask;
}

PeerCheck& isTavio()
{
    State& s = state();
    if (!s.isTavio) {
        // Runs on a worker thread, so it must not touch State. The user id is compared first,
        // before the process is looked up.
        s.isTavio = [](const PeerCredentials& peer) {
            if (peer.uid != ::getuid())
                return false;
            const auto app = QNTrust::quenorApp(QNTrust::Caller::peer(peer));
            return app && app->appID == tavioAppID;
        };
    }
    return s.isTavio;
}

int& timeoutSeconds()
{
    return state().timeoutSeconds;
}

Clock& clock()
{
    return state().clock;
}

void setDefaults(SettingsStore* defaults)
{
    state().defaults = defaults;
}

void reset()
{
    // A request still waiting is not cancelled; it finds no hooks when it resumes and stores
    // nothing.
    State& s = state();
    delete s.timer.data();
    delete s.wake.data();
    s.signedOut.cancel();
    s.signedIn.cancel();
    s.app.clear();
    s.hooks.reset();
    s.lastRefusal = -std::numeric_limits<double>::infinity();
    s.defaults = nullptr;
    s.socketPath.reset();
    s.ask = {};
    s.isTavio = {};
    s.timeoutSeconds = socketTimeoutSeconds;
    s.clock = Clock();
}

// The client ----------------------------------------------------------------------------------

void start(const QString& app, Hooks hooks, bool listen)
{
    State& s = state();
    s.app = app;
    s.hooks = std::move(hooks);
    if (!listen)
        return;
    s.signedOut = NoticeCenter::shared().observe(signedOutNote, [](const std::optional<QString>&) { tavioSignedOut(); });
    s.signedIn = NoticeCenter::shared().observe(tavioSignedInNote, [](const std::optional<QString>&) { renewSoon(); });
    // A second start replaces the old watcher and timer; otherwise both sets would trigger
    // renewals.
    delete s.wake.data();
    delete s.timer.data();
    s.wake = new WakeWatcher(QDBusConnection::systemBus(), QCoreApplication::instance());
    QObject::connect(s.wake.data(), &WakeWatcher::woke, s.wake.data(), [] { renewSoon(); });
    s.timer = new QTimer(QCoreApplication::instance());
    s.timer->setInterval(renewEverySeconds * 1000);
    QObject::connect(s.timer.data(), &QTimer::timeout, s.timer.data(), [] { renewSoon(); });
    s.timer->start();
    // The timer first fires only after a full interval, so the first renewal is started by hand.
    renewSoon();
}

bool isStarted()
{
    return state().hooks.has_value();
}

bool needsRenewal(double now)
{
    const auto& hooks = state().hooks;
    if (!hooks)
        return true;
    if (!hooks->token || !hooks->token())
        return true;
    // A sign-in made another way is left alone, however old it is.
    if (!hookFromTavio())
        return false;
    const std::optional<double> expires = hooks->expires ? hooks->expires() : std::nullopt;
    if (!expires)
        return true;
    // Also true for a token already expired, where the difference is negative.
    return *expires - now < renewBefore;
}

QCoro::Task<std::optional<Outcome>> renewIfNeeded(double now)
{
    if (!state().hooks || isOptedOut() || !needsRenewal(now))
        co_return std::nullopt;
    const Outcome outcome = co_await requestToken(false);
    // Only these two answers drop the token. Others, such as "noTavio", keep it for a later try.
    // Its origin is checked again because the sign-in may have changed during the wait.
    if (outcome.kind == Outcome::Kind::fallback
        && (outcome.reason == QStringLiteral("signedOut") || outcome.reason == QStringLiteral("notAllowed"))
        && hookFromTavio())
        hookForget();
    co_return outcome;
}

QCoro::Task<Outcome> continueWithTavio()
{
    // Choosing Tavio by hand lifts the opt-out first, so later background renewals work again.
    setOptedOut(false);
    co_return co_await requestToken(true);
}

QCoro::Task<std::optional<TavioAccount>> tavioAccount()
{
    const QJsonObject request {{QStringLiteral("v"), 1}, {QStringLiteral("op"), QStringLiteral("status")}};
    const Ask transport = ask();
    auto pending = transport(request);
    const std::optional<QJsonObject> reply = co_await std::move(pending);
    co_return accountFrom(reply);
}

bool refused(double now)
{
    State& s = state();
    if (!s.hooks || !hookFromTavio())
        return false;
    hookForget();
    // The token is forgotten on every refusal; only renewals are spaced. Refusals at 100, 130 and
    // 161 start renewals at 100 and 161, because lastRefusal moves only when one starts.
    if (now - s.lastRefusal > refusalSpacing) {
        s.lastRefusal = now;
        renewSoon();
    }
    return true;
}

void tavioSignedOut()
{
    if (hookFromTavio())
        hookForget();
}

void signedOutOfThisApp()
{
    // Sets only the opt-out; the token hooks are not called here.
    setOptedOut(true);
}

QString optOutKey(const QString& app)
{
    return QStringLiteral("sso.optOut.") + app;
}

bool isOptedOut()
{
    // A missing key reads as false, so opting back in can simply remove it. The key depends on the
    // app id given to start.
    return store().value(optOutKey(state().app)).toBool();
}

void setOptedOut(bool on)
{
    if (on)
        store().setValue(optOutKey(state().app), true);
    else
        store().remove(optOutKey(state().app));
}

} // namespace QuenorTavioSSO
