#pragma once
// Signing in to the maker's account without a browser, through the side-column app Quenor Tavio
// while it is signed in. The app is asked over its Unix socket ("sso.sock" in its data folder), one
// compact JSON line each way, after the kernel's record of the peer proves that the other end is
// that app (same user, and the trust kit finds "com.quenor.tavio" for its process). A token from it
// is kept fresh, dropped when the app signs out or the account server refuses it, and nothing is
// asked after the person signed out of this app alone (a per-app opt-out in the settings).
//
// State lives on the main thread. The socket exchange runs on the thread pool and owns its socket;
// the main thread never waits on it. The host stores the token; this client only holds its hooks.
#include "platform/Clock.h"
#include "platform/SeamSlots.h"
#include "platform/peers/PeerProcess.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

class SettingsStore;

namespace QuenorTavioSSO {

inline const QString tavioAppID = QStringLiteral("com.quenor.tavio");
inline const QString signedOutNote = QStringLiteral("com.quenor.tavio.signedOut");
inline const QString tavioSignedInNote = QStringLiteral("com.quenor.tavio.signedIn");
inline constexpr double renewBefore = 7200; // seconds
inline constexpr double defaultLifetime = 72000; // seconds after the reply was read
inline constexpr double refusalSpacing = 60; // seconds between renewals started by refusals
inline constexpr int renewEverySeconds = 1800;
inline constexpr int socketTimeoutSeconds = 25; // for sending, and for each read
inline constexpr qsizetype longestPath = 107; // bytes of UTF-8: Linux's sun_path less its zero
inline constexpr qsizetype replyCap = 999999; // reading stops once more than this is gathered

// A token handed out by the side-column app. `expires` is in seconds since 2001.
struct Grant {
    QString token;
    double expires = 0;
    QString email;
    std::optional<QString> name;
    bool operator==(const Grant&) const = default;
};

// The account the side-column app is signed in to.
struct TavioAccount {
    QString email;
    std::optional<QString> name;
    bool silent = false;
    QString shown() const { return name && !name->isEmpty() ? *name : email; }
    bool operator==(const TavioAccount&) const = default;
};

struct Outcome {
    enum class Kind { signedIn, fallback };
    Kind kind = Kind::fallback;
    Grant grant; // signedIn
    QString reason; // fallback: "noTavio", "notTavio", "notReady", or the app's own error text
    static Outcome signedInWith(Grant grant) { return {Kind::signedIn, std::move(grant), {}}; }
    static Outcome fallbackFor(QString reason) { return {Kind::fallback, {}, std::move(reason)}; }
    bool operator==(const Outcome&) const = default;
};

// How the host's sign-in is read, kept and dropped; built by the host, each holding it weakly.
struct Hooks {
    std::function<std::optional<QString>()> token;
    std::function<bool()> fromTavio;
    std::function<std::optional<double>()> expires; // seconds since 2001
    std::function<void(const Grant&, const std::optional<QJsonObject>& me)> keep;
    std::function<void()> forget;
    RARIV_SLOTS(token, fromTavio, expires, keep, forget)
};

// The transport: a request to a reply object, none when nothing answered.
using Ask = std::function<QCoro::Task<std::optional<QJsonObject>>(const QJsonObject& request)>;
// The peer check on a connected socket's peer, run on the worker thread.
using PeerCheck = std::function<bool(const PeerCredentials& peer)>;

// Records the host's app id and hooks; with `listen`, also the side-column app's sign-in and
// sign-out notices, waking from sleep and a 30-minute timer, and one renewal at once.
void start(const QString& app, Hooks hooks, bool listen = true);
bool isStarted();

// `now` is in seconds since 2001. None when nothing was asked.
QCoro::Task<std::optional<Outcome>> renewIfNeeded(double now);
bool needsRenewal(double now);
QCoro::Task<Outcome> continueWithTavio();
QCoro::Task<std::optional<TavioAccount>> tavioAccount();
// The account server refused the host's token: true when it came from the side-column app (which
// is then forgotten here, and a renewal tried unless one was started less than a minute ago).
bool refused(double now);
void tavioSignedOut();
void signedOutOfThisApp();

QString optOutKey(const QString& app);
bool isOptedOut();
void setOptedOut(bool on);

// Replaceable seams, with the real ones as defaults.
QString& socketPath(); // $XDG_DATA_HOME/Quenor Tavio/sso.sock
Ask& ask(); // askSocket on socketPath()
PeerCheck& isTavio(); // same user, and QNTrust::quenorApp finds the side-column app
int& timeoutSeconds(); // socketTimeoutSeconds
Clock& clock();
void setDefaults(SettingsStore* store); // none: the application's settings store
// Back to not started, with every seam at its default (tests).
void reset();

// One exchange on the calling thread, which it may block: no reply when the socket cannot be
// made, the path is too long, nobody listens, the write falls short or nothing comes back; the
// fixed "notTavio" reply, without a byte sent, when the peer fails the check.
std::optional<QByteArray> blockingAsk(
    const QByteArray& request, const QString& path, const PeerCheck& isTavio, int timeoutSeconds);
// The same on the thread pool, with the reply decoded.
QCoro::Task<std::optional<QJsonObject>> askSocket(const QJsonObject& request, const QString& path);

// Reading replies (pure).
// Reply bytes to an object: none stays none; a reply over the cap, or one that is not one JSON
// object, is {"ok": false, "error": "notReady"}.
std::optional<QJsonObject> decodeReply(const std::optional<QByteArray>& bytes);
bool isValidToken(const QString& token);
// The outcome of a token reply read at `now`, and the reply's "me" object when it has one.
Outcome tokenOutcome(const std::optional<QJsonObject>& reply, double now, std::optional<QJsonObject>* me = nullptr);
std::optional<TavioAccount> accountFrom(const std::optional<QJsonObject>& reply);

} // namespace QuenorTavioSSO
