#pragma once
// The one controller of the Trash backup: the person's choice whether this computer's Trash is
// backed up, the engine and the watcher of the Trash, the engine's phase, progress and speed for
// the views, and putting back, downloading or deleting single backups. Main thread only.
//
// The backup works for the open vault: it writes to the open account's "mac-trash" space and
// keeps no key or token of its own, so nothing of the vault is usable while it is locked. Locking
// closes the engine's gate: a run finishes the item it is uploading and pauses before the next,
// keeping its progress; opening the vault again starts a new engine that carries on.
//
// The choice is the setting "macTrashBackup", whoever writes it (the settings switch, the ask
// sheet, another window of the application): the controller follows it, told by the file system
// when the settings live in a file (every writer, in this process or another, changes that file),
// else looking at it a few times a second. Switched off, the watcher stops and the run under way takes no further item; nothing
// leaves the Trash after that but an item whose removal had already begun. Switched on while the
// vault is open, a run starts at once.
//
// `changed` is emitted whenever the choice, the phase or the progress changes; progress changes at
// most once per half second, with a trailing notice so the last value is always shown.
#include "core/records/VaultEntry.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"
#include "trash/engine/TrashBackup.h"
#include "trash/progress/TrashRate.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class SettingsStore;
class TrashWatcher;
class VaultLockGate;
class VaultSession;
class VaultSpace;

class TrashBackupControl : public QObject {
    Q_OBJECT
public:
    static inline const QString changedName = QStringLiteral("MacTrashChanged");
    static inline const QString settingKey = QStringLiteral("macTrashBackup");
    static inline const QString space = QStringLiteral("mac-trash");

    // What the controller reaches outside itself; liveHooks() gives the application's.
    struct Hooks {
        VaultSession* session = nullptr;
        std::function<SettingsStore&()> defaults;
        std::function<TrashBackup::Config()> config;
        // The live reasons to pause (battery, metered network); none: never.
        std::function<std::shared_ptr<TrashConditions>()> conditions;
        // The store over the open account's backup space; tests wrap it.
        std::function<std::shared_ptr<TrashCloud>(const VaultSpace&)> cloud;
        // False under --demo and while drawing off screen: no backup work is done at all.
        std::function<bool()> allowed;
        // The main window while it is on screen, else none.
        std::function<QWidget*()> mainWindow;
        // The ask sheet and the Trash access sheet over a window.
        std::function<void(QWidget*)> ask;
        std::function<void(QWidget*)> explainAccess;
        Clock clock; // wall time for progress and speed, steady time for the notice throttle
        QString downloads; // empty: the Downloads folder
        double quiet = 20; // seconds of quiet in the Trash before a run
        int retryMs = 60000; // after the server could not be reached
        int choiceMs = 250; // how often the stored choice is looked at when it lives in no file
        // The file that holds the stored choice, watched in place of looking; empty: none.
        std::function<QString()> choiceFile;
        RARIV_SLOTS(session, defaults, config, conditions, cloud, allowed, mainWindow, ask, explainAccess, clock,
            downloads, quiet, retryMs, choiceMs, choiceFile)
    };
    static Hooks liveHooks();

    explicit TrashBackupControl(Hooks hooks = liveHooks(), QObject* parent = nullptr);
    ~TrashBackupControl() override;
    static TrashBackupControl& shared();
    const Hooks& hooks() const { return m_hooks; }

    // --- State the views read ---
    // The choice under "macTrashBackup": none while the person has not decided.
    std::optional<bool> isOn() const;
    const TrashBackup::Phase& phase() const { return m_phase; }
    bool isWorking() const { return m_phase.kind == TrashBackup::Phase::Kind::working; }
    // "Backing up this computer's Trash is off." unless switched on; else the phase's line.
    QString line() const;
    static QString offLine();
    const std::optional<TrashProgress>& progress() const { return m_progress; }
    const TrashRate& rate() const { return m_rate; }
    bool isHeld() const { return m_held; }
    bool allowed() const;
    // The folder the Trash's items lie in.
    QString trashFolder() const;

    // --- What the application and the views ask ---
    // At launch: follows the vault (locking stops the backup) and the stored choice, and, each time
    // the application comes back to the front while the Trash can't be read, tries again.
    void startAtLaunch();
    // After a vault was opened and first loaded: asks once per launch while the choice is open,
    // switches on without asking when backups don't count against the plan, or starts.
    QCoro::Task<void> vaultOpened(QPointer<QWidget> window);
    // Stores the choice and follows it at once.
    void set(bool on);
    // Stops the watcher, drops the engine and ends the run under way before its next item (see
    // TrashBackup::cancel).
    void stop();
    void pause();
    void resume();
    void backUpNow();
    // Each throws VaultError::locked while the vault is locked, and the store's and files' errors.
    // Puts the item back where it came from (else into Downloads), then deletes the backup.
    QCoro::Task<QString> putBack(VaultEntry entry);
    // A copy into Downloads; the backup stays.
    QCoro::Task<QString> download(VaultEntry entry);
    // Deletes the backup for good.
    QCoro::Task<void> deleteNow(VaultEntry entry);

    // Shows a state without any backup work: for the demonstration run's pictures and tests.
    void showState(TrashBackup::Phase phase, std::optional<TrashProgress> progress, TrashRate rate = {});
    // The engine's progress observer: keeps the progress and its speed sample, and announces it at
    // most once per half second.
    void progressChanged(const TrashProgress& progress);

    // --- For tests ---
    TrashBackup* engine() const { return m_engine.get(); }
    TrashWatcher* watcher() const;
    bool retryPending() const { return m_retry.isActive(); }
    // True while a run of any engine (also one left behind by locking) is going.
    bool isRunning() const { return bool(m_busy); }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> connectAndStart();
    void start(const VaultSpace& backups);
    void runOnce(bool manual);
    static QCoro::Task<void> runTask(QPointer<TrashBackupControl> self, std::shared_ptr<TrashBackup> engine, bool manual);
    void sessionChanged();
    // Follows the stored choice when it differs from the one followed last.
    void choiceChanged();
    // Watches the file of the stored choice (looked up again on each session change), or looks at
    // the choice every choiceMs while it lives in no file.
    void watchChoice();
    void follow(std::optional<bool> on);
    void phaseChanged(const TrashBackup::Phase& phase);
    void postNow();
    void postSoon();
    QCoro::Task<QString> giveBack(VaultEntry entry, bool toOriginal);
    QCoro::Task<void> refreshQuietly();

    Hooks m_hooks;
    TrashBackup::Phase m_phase;
    std::optional<TrashProgress> m_progress;
    TrashRate m_rate;
    bool m_held = false;
    double m_lastPost = -1e9;
    bool m_postWaiting = false;
    QTimer m_retry;
    std::shared_ptr<TrashBackup> m_engine;
    std::shared_ptr<VaultLockGate> m_gate;
    QPointer<TrashWatcher> m_watcher;
    // The engine whose run is going; a new engine waits for it, so two runs never share the Trash.
    std::shared_ptr<TrashBackup> m_busy;
    std::optional<bool> m_runAfter; // a run asked for while another engine's run went on (manual?)
    std::function<void()> m_startWhenFree; // a start asked for while that run went on
    bool m_asked = false;
    bool m_following = false;
    QTimer m_choiceWatch;
    QFileSystemWatcher* m_choiceFile = nullptr;
    QString m_watchedFile;
    std::optional<bool> m_followed; // the choice last acted on
};
