#pragma once
// The Trash backup engine: copies what the person puts in the desktop's Trash into the vault's
// "mac-trash" space, proves each locked copy opens back to the same bytes, and only then deletes
// the item from the Trash. An item is never deleted unless its copy was verified, the server
// confirmed it, the ledger marks it verified and the item is unchanged since it was looked at.
//
// One engine lives on the main thread; its file work runs on the thread pool at idle disk
// priority. One run at a time: a second run() while one is going returns an empty report at once.
#include "core/records/VaultEntry.h"
#include "trash/engine/Ledger.h"
#include "trash/engine/TrashModel.h"
#include "trash/progress/TrashProgress.h"
#include "trash/services/TrashCloud.h"

#include <QCoroTask>
#include <atomic>
#include <functional>
#include <memory>

class TrashBackup {
public:
    using Config = TrashModel::Config;
    using Item = TrashModel::Item;
    using Report = TrashModel::Report;
    using Phase = TrashModel::Phase;
    using Access = TrashModel::Access;

    // `conditions` none means the live ones (battery, metered network).
    TrashBackup(Config config, std::shared_ptr<TrashCloud> cloud, std::shared_ptr<TrashConditions> conditions = {});

    const Config& config() const { return m_config; }

    // Observers are called on the main thread, synchronously, at every assignment (also when the
    // new phase equals the old one); a new observer replaces the earlier one.
    void observe(std::function<void(const Phase&)> onPhase) { m_onPhase = std::move(onPhase); }
    void observeProgress(std::function<void(const TrashProgress&)> onProgress) { m_onProgress = std::move(onProgress); }

    const Phase& phase() const { return m_phase; }
    void setPhase(Phase phase);
    const std::optional<TrashProgress>& progress() const { return m_progress; }
    // Only a value is announced; clearing the progress is silent.
    void setProgress(std::optional<TrashProgress> progress);

    // The person's Pause: the run stops before its next item. In memory only.
    void hold(bool held) { m_held = held; }
    bool held() const { return m_held; }
    bool running() const { return m_running; }
    // The backup was switched off: the run takes no further item and ends. An item whose upload
    // the store had not yet confirmed stays in the Trash (a confirmed one is kept as verified in
    // the ledger, so a later run empties it without a second upload); a removal already under way
    // finishes. The engine never runs again. Main thread.
    void cancel() { *m_stop = true; }
    bool cancelled() const { return *m_stop; }

    // One pass over the Trash. Never fails: every failure ends in the report, the phase or both.
    // The engine must outlive the task.
    QCoro::Task<Report> run(bool manual = false);

    // --- The run's steps, public for the tests that hold each one to its promise ---

    // The Trash's items in the order the folder lists them, with their origins and identities.
    QList<Item> scan() const;
    // Backs one item up and answers the locked copy's size. Throws TrashModel::TooBig, a 413
    // VaultError when it doesn't fit the room, and any error of the files, the cryptography or the
    // store. Touches neither the ledger nor a report.
    QCoro::Task<qint64> backUp(Item item, TrashRoom room);
    // Deletes a verified item from the Trash when it is unchanged, booking the outcome.
    void remove(const Item& item, Report& report, Ledger& ledger);
    // Appends "<UTC time> <text>" to mac-trash.log (0600) in the data folder; failures are ignored.
    void log(const QString& text) const;

    // --- Static helpers ---

    static Access access(const QString& folder);
    // The status line of a phase, in the interface's language.
    static QString line(const Phase& phase);
    static QString bytesText(qint64 bytes);
    static const QString& heldReason();
    static const QString& unreachableReason();

    // name|file number|size|modified ms, read without following links; none when the item can't
    // be read. For a folder the size is folderSize and the time the newest of anything in it.
    static std::optional<QString> identity(const QString& path, const QString& name);
    static qint64 folderSize(const QString& path);

    // Gives a backup back: fetched, unlocked, checked against its SHA-256 and (for a folder)
    // unpacked, then moved into the folder it came from when `toOriginal` and that folder passes
    // TrashOrigins::safeFolder, else into `downloads` (empty: the Downloads folder), under a free name
    // that replaces nothing. Returns where it went. Throws VaultError::damaged() for an entry
    // without Trash details (before anything is fetched) or a copy that does not match; the
    // store's errors as they come. Nothing is left behind either way.
    static QCoro::Task<QString> putBack(
        VaultEntry entry, std::shared_ptr<TrashCloud> cloud, QString downloads = {}, bool toOriginal = true);

    // Days left of a backup's `days` (never below 0); `now` in seconds since 2001.
    static int daysLeft(const VaultEntry& entry, int days, double now);

private:
    QCoro::Task<Report> runSteps(bool manual);
    // The end of a run cut short by cancel(): what is on disk is kept, nothing more is booked.
    Report stopped(Report report, Ledger& ledger, std::optional<TrashProgress> progress);
    QCoro::Task<std::optional<QString>> pauseReason() const;
    QCoro::Task<void> removeOffThread(const Item& item, Report& report, Ledger& ledger);
    QString folderOfItems() const;

    Config m_config;
    std::shared_ptr<TrashCloud> m_cloud;
    std::shared_ptr<TrashConditions> m_conditions;
    Phase m_phase;
    std::function<void(const Phase&)> m_onPhase;
    std::optional<TrashProgress> m_progress;
    std::function<void(const TrashProgress&)> m_onProgress;
    bool m_held = false;
    bool m_running = false;
    // Shared with the file work on the thread pool, which looks at it between its steps.
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
};
