#pragma once
// The local bridge: a Unix socket ("qv.sock" in the application's private run folder) through
// which qv, the browser extension behind it, the maker's apps and other local programs ask the
// Rariv for things. Each connection carries one JSON request and gets one JSON reply, then closes.
//
// Reading never blocks the main thread: bytes arrive from the event loop; a connection that is
// silent for 2 seconds, has not finished within 10, or sends more than 65,535 bytes without a
// whole request is answered "That wasn't understood."; at most 64 connections are read at once.
// Then the request is routed: the browser families only for the own helper speaking for a
// browser, the item, agent and share families only for the maker's apps, everything else through
// the access gate. Command families not built here are slots (Families); an empty slot answers
// "Unknown command.".
//
// The gate shows one panel at a time. A request behind it waits its turn for up to 10 seconds and
// is then told that another request is being asked about; a request whose caller goes while its
// panel is up closes the panel, and nothing it was then granted counts.
#include "bridge/KnownCaller.h"
#include "bridge/VaultRateLimit.h"
#include "bridge/answers/VaultHandout.h"
#include "bridge/gate/AskPanel.h"
#include "bridge/gate/BridgeGate.h"
#include "bridge/server/BridgeCaller.h"
#include "bridge/server/BridgeRequest.h"
#include "core/drives/VaultDrives.h"
#include "core/records/VaultEntry.h"
#include "core/records/VaultJsonFwd.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QTimer;
class VaultAccount;
class BridgeConnection;
class VaultAlwaysAllow;

class LocalBridge : public QObject {
    Q_OBJECT
public:
    using Json = VaultJson::Json;
    // Writes one reply on the request's connection and closes it; later calls do nothing.
    using Reply = std::function<void(const Json&)>;

    // One routed request, as a family's handler receives it.
    struct Routed {
        BridgeRequest request;
        BridgeCaller caller;
        QString tool; // via + " (" + path + ")", or the path
        QString name; // the app's name, the browser for a via, else the program's file name
        bool allowAll = false;
        std::function<bool()> alive; // whether the peer is still waiting for the reply
        // Runs the given function once if the peer goes before its reply (at once if it has gone).
        std::function<void(std::function<void()>)> whenGone;
        QByteArray statement; // "unlock-pdf": the file as read and checked before anyone is asked
    };
    using Handler = std::function<void(const Routed&, Reply)>;

    // The command families other folders serve.
    struct Families {
        Handler browserUnlock; // "peek", "unlock"
        Handler passwordSaving; // "check", "save", "never", "dismiss", "generate", "signedInWith"
        Handler passkeys; // "passkeyCreate", "passkeyGet"
        Handler card; // "card"
        Handler inlineItems; // "items", "item", "changes" after the gate, and the edit commands
        Handler share; // "share"
        Handler agent; // "code-wait", "code-arrived", …
        RARIV_SLOTS(browserUnlock, passwordSaving, passkeys, card, inlineItems, share, agent)
    };

    // What the bridge reaches outside itself; liveHooks() gives the application's.
    struct Hooks {
        std::function<bool()> unlocked;
        std::function<QList<VaultEntry>()> entries;
        std::function<std::shared_ptr<VaultAccount>()> account;
        std::function<void()> touched;
        Clock clock;
        // Asks the person; empty: every question is answered "Don't allow".
        std::function<QCoro::Task<BridgeGate::Choice>(AskPanel::Question)> ask;
        // Opens the Rariv for the own helper and says whether it opened; empty: it stays locked.
        std::function<QCoro::Task<bool>()> unlock;
        // The grant of the git space for the maker's git tools (JSON bytes); empty: not offered.
        std::function<QCoro::Task<QByteArray>(QString space)> grantPayload;
        std::function<QCoro::Task<void>()> refresh;
        std::shared_ptr<VaultDrives> drives;
        std::function<void(DriveProvider, QString name)> offerSignIn;
        // Who is on the other end of a connection (by its credentials).
        std::function<BridgeCaller(const PeerCredentials&)> identify;
        RARIV_SLOTS(unlocked, entries, account, touched, clock, ask, unlock, grantPayload, refresh, drives, offerSignIn,
            identify)
    };
    static Hooks liveHooks();
    // The application's hooks, made when the shared bridge is first used (at launch, once every
    // folder is installed); its install step fills it. Empty: the shared bridge has liveHooks().
    static std::function<Hooks()>& applicationHooks();

    static constexpr int silenceMs = 2000;
    static constexpr int deadlineMs = 10000;
    static constexpr int maxReading = 64;
    static constexpr int maxWaitingPanels = 16;
    // How long a gated request waits for its turn behind another panel before it is told so.
    static constexpr int turnWaitMs = 10000;
    static constexpr double refusedPause = 10; // seconds without a new panel after "Don't allow"
    static constexpr int replyWithinMs = 5000;

    explicit LocalBridge(Hooks hooks = liveHooks(), QObject* parent = nullptr);
    ~LocalBridge() override;

    static LocalBridge& shared();
    static Families& families();

    // The default socket path, in SingleInstance's private run folder.
    static QString socketPath();

    // The application's start: the default path outside a demonstration run; under --demo only a
    // start with a path (in the run's own folder) opens a socket, with allowAll as given.
    bool start(std::optional<QString> path = std::nullopt, bool allowAll = false);
    // Listens on `path` (tests); false when the socket cannot be made or another copy answers there.
    bool listen(const QString& path, bool allowAll = false);
    bool isListening() const;
    QString path() const;

    // The route, for one decoded request.
    QCoro::Task<void> route(Routed routed, Reply reply);

    VaultHandout& handout() { return m_handout; }
    const Hooks& hooks() const { return m_hooks; }
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    // The always-allow store: the process's own unless a test gives another.
    VaultAlwaysAllow& alwaysAllow() const;
    void setAlwaysAllow(VaultAlwaysAllow* store) { m_always = store; }
    int reading() const { return m_reading; }
    int waitingPanels() const { return int(m_waiting.size()); }

private:
    friend class BridgeConnection;
    friend class BridgeListener;
    void accept(int descriptor);
    void received(BridgeConnection* connection);
    void finishedReading() { --m_reading; }

    QCoro::Task<void> gate(Routed routed, Reply reply);
    QCoro::Task<void> serve(Routed routed, BridgeGate::Choice choice, bool wasAllow, Reply reply);
    QCoro::Task<void> handOut(VaultEntry entry, Reply reply);
    // "unlock-pdf" once allowed: the marked secrets tried off the main thread, the copy handed out.
    QCoro::Task<void> openStatement(QByteArray data, QString path, QString hint, QString app, QString how, Reply reply);
    QCoro::Task<bool> waitTurn();
    void endTurn();
    double now() const;
    bool unlocked() const;
    QList<VaultEntry> entries() const;
    QString callerKey(const Routed& routed) const;

    Hooks m_hooks;
    VaultAlwaysAllow* m_always = nullptr;
    QLocalServer* m_server = nullptr;
    bool m_allowAll = false;
    int m_reading = 0;
    QHash<QString, double> m_allowed; // ten-minute allowances: key → end
    QHash<QString, double> m_refusedUntil; // callers who just heard "Don't allow"
    VaultRateLimit m_statementLimit {6, 60};
    VaultRateLimit m_guessLimit {30, 60}; // answers given before any panel that tell of the vault
    VaultHandout m_handout;
    bool m_asking = false;
    std::deque<std::shared_ptr<QTimer>> m_waiting;
};
