#pragma once
// The one shared state of the open vault: the unlocked account (none while locked) and the last
// snapshot loaded from the server. Screens read the snapshot and listen for VaultSessionChanged;
// none keeps a copy of the vault of its own. Changes go through VaultAccount and VaultSpace, after
// which the caller asks for refresh().
//
// While open, an idle check every 20 seconds locks once both the vault and the desktop have gone
// unused for longer than AppConfig::lockAfter, and a sync tick every AppConfig::syncEvery seconds
// asks the server what changed and refreshes only when something did. Main thread only.
#include "app/session/SessionServer.h"
#include "app/session/SessionTypes.h"
#include "app/session/TavioStatus.h"
#include "core/account/VaultAccount.h"
#include "core/logins/VaultHealthProblem.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"
#include "platform/locking/IdleClock.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class VaultSession : public QObject {
    Q_OBJECT
public:
    using Account = std::shared_ptr<VaultAccount>;

    // Everything loaded from the server, applied all at once on the main thread.
    struct Snapshot {
        QList<VaultEntry> entries; // every space but the Mac Trash backups', without appData items
        QList<VaultEntry> macTrash; // Mac Trash backups: not trashed, with Trash details
        QList<VaultEntry> incoming; // shared with the account
        QList<SessionTypes::Outgoing> outgoing; // the account shares with others
        QList<OnceShare> once;
        QList<VaultRequest> asked; // requests made of the account
        QList<VaultRequest> asking; // requests the account made
        QList<SentLink> links;
        QList<VaultTrust> trustsMine;
        QList<VaultTrust> trustsTheirs;
        bool travelling = false; // kept across locking
        QList<VaultHealth::Finding> findings;
        QSet<QString> leaked; // passwords found in known leaks; memory only
        std::optional<VaultUsage> usage;
        QList<SessionTypes::ConnectedApp> apps; // without the Mac Trash backup's own grant
        QList<SessionTypes::DeviceEntry> devices;
        std::optional<double> lastSynced; // seconds since 2001; kept across locking
    };

    // The health check over the items: the findings for the leaked set at a moment.
    using HealthCheck
        = std::function<QList<VaultHealth::Finding>(const QList<VaultEntry>&, const QSet<QString>&, double now)>;

    // What the session reaches outside itself. Tests replace any of them; liveHooks() gives the
    // application's. A hook left empty does nothing.
    struct Hooks {
        Clock clock; // read in seconds since 2001
        std::shared_ptr<IdleClock> idle; // the desktop's idle time
        std::shared_ptr<SessionServer> server;
        std::function<void()> startFill; // the fill engine, on every open outside the demo
        HealthCheck health;
        // The same check off the main thread; it calls back on the main thread, newest run only.
        // When set it takes the place of `health`.
        std::function<void(QList<VaultEntry>, QSet<QString>, double now,
            std::function<void(QList<VaultHealth::Finding>)>)>
            healthLater;
        std::function<void(const TavioStatus::Report&)> report; // to the side-column app
        std::function<QCoro::Task<bool>(QString email)> quickUnlockOn; // fingerprint or PIN unlock
        std::function<QCoro::Task<void>(QString email)> quickUnlockOff; // turns both off
        std::function<void(const QString& text)> warn; // a warning over the main window
        std::function<void()> clearClipboard; // a copied secret leaves with the vault
        RARIV_SLOTS(clock, idle, server, startFill, health, healthLater, report, quickUnlockOn, quickUnlockOff, warn,
            clearClipboard)
    };
    static Hooks liveHooks();

    explicit VaultSession(Hooks hooks = liveHooks(), QObject* parent = nullptr);
    ~VaultSession() override;

    static VaultSession& shared();

    // A change cursor far in the future: changes since it are none, and the answer carries the
    // server's current cursor.
    static inline const QString future = QStringLiteral("2100-01-01T00:00:00Z");
    // The name of the change notice (the signal below), for logs and other processes.
    static inline const QString changedName = QStringLiteral("VaultSessionChanged");
    static constexpr int idleCheckMs = 20000;

    // True when the smaller idle time exceeds AppConfig::lockAfter (equal does not).
    static bool shouldLock(double vaultIdle, double desktopIdle);

    // This computer as a device: the id kept under "deviceID" (made once), its host name ("Mac"
    // without one) and its hardware model (empty when unknown).
    static SessionTypes::Device thisComputer(double now = 0);

    // State.
    bool isUnlocked() const { return bool(m_account); }
    const Account& account() const { return m_account; }
    const Snapshot& snapshot() const { return m_snapshot; }
    // The e-mail of the last account opened here ("lastEmail"); setting none removes it.
    static std::optional<QString> email();
    static void setEmail(const std::optional<QString>& email);
    // The leak-check setting ("leakCheck"); setting it starts nothing by itself.
    static bool leakCheckOn();
    static void setLeakCheckOn(bool on);

    // Opening and locking.
    void open(Account account);
    void lock();
    void touched();

    // The named space of the open account, made on the server when new. Throws VaultError::locked.
    QCoro::Task<VaultSpace> space(QString name = QString::fromLatin1("vault"));

    // Loads the whole snapshot (eight loads at once) and applies it, unless the account changed
    // meanwhile (VaultError::locked) or a refresh started later has applied already. Then reports
    // to the side-column app, emits VaultSessionChanged and checks this computer in as a device.
    QCoro::Task<void> refresh();

    // One step of the sync timer; never throws.
    QCoro::Task<void> syncTick();
    // One firing of the idle timer.
    void idleCheck();

    void reportToTavio();
    QCoro::Task<void> removeDevice(VaultEntry entry);

    // Leaks and look-ups.
    QCoro::Task<void> checkLeaks();
    void setLeaked(QSet<QString> leaked);
    QList<VaultHealth::Problem> problems(const VaultEntry& entry) const;
    QList<VaultPerson> people(const VaultEntry& entry) const;

    // For tests and the settings' status line.
    bool idleTimerRunning() const { return m_idleTimer.isActive(); }
    bool syncTimerRunning() const { return m_syncTimer.isActive(); }
    bool isSyncing() const { return m_syncing; }
    std::optional<QString> syncedUpTo() const { return m_syncedUpTo; }
    const Hooks& hooks() const { return m_hooks; }

Q_SIGNALS:
    void VaultSessionChanged();

private:
    struct Loaded;
    // Returns the vault space's appData items, for the device list and check-in.
    QList<VaultEntry> apply(Loaded&& loaded, const std::optional<QString>& cursor);
    void setFindings(QList<VaultHealth::Finding> findings);
    void rerunHealth();
    QList<VaultHealth::Finding> healthOver(const QList<VaultEntry>& entries) const;
    QCoro::Task<void> checkIn(QList<VaultEntry> vaultItems);
    double now() const;

    Hooks m_hooks;
    Account m_account;
    Snapshot m_snapshot;
    QHash<QUuid, QList<VaultHealth::Problem>> m_problemsByItem;
    double m_lastUse = 0;
    QTimer m_idleTimer;
    QTimer m_syncTimer;
    std::optional<QString> m_syncedUpTo;
    bool m_syncing = false;
    // Refreshes are numbered as they start; one that finishes after a later one has applied is
    // dropped, so a slow old answer never replaces a newer snapshot.
    quint64 m_refreshesStarted = 0;
    quint64 m_refreshApplied = 0;
};
