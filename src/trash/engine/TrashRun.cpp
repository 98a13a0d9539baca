// One run of the engine over the Trash, and the engine's own state.
#include "core/VaultError.h"
#include "platform/BlockingPool.h"
#include "platform/Paths.h"
#include "text/VaultTime.h"
#include "trash/engine/TrashBackup.h"
#include "trash/files/Throttled.h"
#include "trash/files/WorkFolder.h"
#include "trash/services/LiveConditions.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {

// The text a failure is booked under: the English description of a vault error, else what the
// error says of itself.
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VaultError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

template <class E> const E* as(const std::exception_ptr& error)
{
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        // The exception object outlives the handler: exception_ptr keeps it alive.
        return &e;
    } catch (...) {
        return nullptr;
    }
}

bool isUnreachable(const std::exception_ptr& error)
{
    const VaultError* e = as<VaultError>(error);
    return e && e->kind() == VaultError::Case::unreachable;
}

} // namespace

TrashBackup::TrashBackup(Config config, std::shared_ptr<TrashCloud> cloud, std::shared_ptr<TrashConditions> conditions)
    : m_config(std::move(config))
    , m_cloud(std::move(cloud))
    , m_conditions(conditions ? std::move(conditions) : LiveConditions::shared())
{
    // Working copies a crash left behind hold the person's plain bytes: they go now.
    WorkFolder::clearStale(m_config.work);
}

void TrashBackup::setPhase(Phase phase)
{
    m_phase = std::move(phase);
    if (m_onPhase)
        m_onPhase(m_phase);
}

void TrashBackup::setProgress(std::optional<TrashProgress> progress)
{
    m_progress = std::move(progress);
    if (m_progress && m_onProgress)
        m_onProgress(*m_progress);
}

QCoro::Task<std::optional<QString>> TrashBackup::pauseReason() const
{
    if (m_held)
        co_return heldReason();
    // The battery may be asked over the system bus: off the main thread.
    // Named before the wait: g++ 12 mishandles lambdas made inside a co_await's operand.
    const std::shared_ptr<TrashConditions> conditions = m_conditions;
    const auto ask = [conditions] { return conditions->pauseReason(); };
    QFuture<std::optional<QString>> answer = QtConcurrent::run(&BlockingPool::shared(), ask);
    const std::optional<QString> reason = co_await answer;
    co_return reason;
}

QCoro::Task<void> TrashBackup::removeOffThread(const Item& item, Report& report, Ledger& ledger)
{
    // Deleting a large folder takes a while: on the pool, while the run waits and nothing else
    // touches the report or the ledger.
    const auto job = [this, &item, &report, &ledger] {
        remove(item, report, ledger);
        return true;
    };
    co_await Throttled::run(job);
}

QCoro::Task<TrashBackup::Report> TrashBackup::run(bool manual)
{
    if (m_running || cancelled())
        co_return Report {};
    m_running = true;
    struct Clear {
        bool& running;
        ~Clear() { running = false; }
    } clear {m_running};
    co_return co_await runSteps(manual);
}

TrashBackup::Report TrashBackup::stopped(Report report, Ledger& ledger, std::optional<TrashProgress> progress)
{
    ledger.save();
    if (progress) {
        // Left unfinished, so switching on again carries the same totals on.
        progress->current.reset();
        progress->save(m_config.support);
        setProgress(progress);
    }
    setPhase(Phase::idle());
    return report;
}

QCoro::Task<TrashBackup::Report> TrashBackup::runSteps(bool manual)
{
    switch (access(folderOfItems())) {
    case Access::missing:
        setPhase(Phase::idle());
        co_return Report {};
    case Access::denied:
        setPhase(Phase::needsAccess());
        co_return Report {};
    case Access::granted:
        break;
    }
    const std::optional<QString> startReason = co_await pauseReason();
    if (cancelled()) {
        setPhase(Phase::idle());
        co_return Report {};
    }
    if (startReason) {
        setPhase(Phase::paused(*startReason));
        co_return Report {};
    }

    const QString support = m_config.support;
    Report report;
    Ledger ledger(Ledger::fileIn(support));
    const Config config = m_config;
    const auto listing = [this] { return scan(); };
    const QList<Item> items = co_await Throttled::run(listing);
    if (cancelled())
        co_return stopped(report, ledger, std::nullopt);
    QList<Item> todo;
    QList<Item> verifiedLeft;
    for (const Item& item : items) {
        const auto entry = ledger.entries.constFind(item.identity);
        if (entry == ledger.entries.constEnd()) {
            todo.append(item);
        } else if (!entry->verified) {
            if (manual)
                todo.append(item);
            else
                report.skipped[item.name] = entry->reason;
        } else {
            // Backed up and verified earlier, but never emptied: emptied now, without a second upload.
            // Once switched off nothing more leaves the Trash; the ledger keeps it verified.
            if (cancelled())
                co_return stopped(report, ledger, std::nullopt);
            verifiedLeft.append(item);
            co_await removeOffThread(item, report, ledger);
        }
    }
    const double now = VaultTime::now();
    const std::optional<TrashProgress> unfinished = TrashProgress::unfinished(support, now);

    if (todo.isEmpty()) {
        if (unfinished || !verifiedLeft.isEmpty()) {
            TrashProgress p = unfinished ? *unfinished : TrashProgress::begin(0, 0, std::nullopt, now);
            p.doneItems += int(verifiedLeft.size());
            p.totalItems = std::max(p.totalItems, p.doneItems);
            p.freed += report.freed;
            p.current.reset();
            p.finished = true;
            p.save(support);
            setProgress(p);
        }
        setPhase(report.nothingToDo() ? Phase::idle() : Phase::finished(report));
        ledger.save();
        co_return report;
    }

    const auto sum = [](const QList<Item>& list) {
        qint64 total = 0;
        for (const Item& item : list)
            total += item.size;
        return total;
    };
    const qint64 todoBytes = sum(todo);
    const qint64 verifiedBytes = sum(verifiedLeft);
    TrashProgress progress = TrashProgress::begin(
        int(todo.size() + verifiedLeft.size()), todoBytes + verifiedBytes, unfinished, now);
    const qint64 carriedFreed = progress.freed;
    progress.doneItems += int(verifiedLeft.size());
    progress.doneBytes += verifiedBytes;
    progress.freed += report.freed;
    progress.save(support);
    setProgress(progress);
    setPhase(Phase::working(int(todo.size()), todoBytes, 0));

    TrashRoom room;
    std::exception_ptr roomError;
    try {
        room = co_await m_cloud->room();
    } catch (...) {
        roomError = std::current_exception();
    }
    if (cancelled())
        co_return stopped(report, ledger, progress);
    if (roomError) {
        if (isUnreachable(roomError)) {
            setPhase(Phase::paused(unreachableReason()));
        } else {
            const QString reason = describe(roomError);
            for (const Item& item : todo)
                report.failed[item.name] = reason;
            setPhase(Phase::finished(report));
        }
        ledger.save();
        co_return report;
    }

    Paths::makePrivateFolder(config.work);
    std::stable_sort(todo.begin(), todo.end(), [](const Item& a, const Item& b) { return a.trashedAt < b.trashedAt; });

    // Books the item as done (whatever its outcome) into the progress.
    const auto itemDone = [&](const Item& item, qsizetype skippedBefore, bool counted) {
        if (counted) {
            progress.doneItems += 1;
            progress.doneBytes += item.size;
        }
        progress.freed = carriedFreed + report.freed;
        progress.skipped += int(report.skipped.size() - skippedBefore);
        progress.save(support);
        setProgress(progress);
    };
    const auto skip = [&](const Item& item, const QString& reason) {
        report.skipped[item.name] = reason;
        ledger.entries[item.identity] = Ledger::State::skipped(reason);
    };

    for (qsizetype i = 0; i < todo.size(); ++i) {
        const Item& item = todo[i];
        const std::optional<QString> reason = co_await pauseReason();
        if (cancelled())
            co_return stopped(report, ledger, progress);
        if (reason) {
            setPhase(Phase::paused(*reason));
            ledger.save();
            progress.current.reset();
            progress.save(support);
            setProgress(progress);
            co_return report;
        }
        setPhase(Phase::working(int(todo.size()), todoBytes, int(i)));
        progress.current = item.originalName;
        setProgress(progress);
        const qsizetype skippedBefore = report.skipped.size();
        const qint64 locked = VaultCrypto::lockedSize(item.size);
        if (locked > config.maxLocked) {
            skip(item, TrashModel::tooBigReason);
        } else if (!room.unlimited && room.free < locked) {
            skip(item, TrashModel::noRoomReason);
        } else {
            std::exception_ptr failure;
            qint64 used = 0;
            try {
                used = co_await backUp(item, room);
            } catch (...) {
                failure = std::current_exception();
            }
            if (as<TrashModel::Stopped>(failure))
                co_return stopped(report, ledger, progress);
            if (!failure) {
                if (!room.unlimited)
                    room.free -= used;
                // On disk before anything is deleted: a crash from here on empties the item on
                // the next run without a second upload.
                ledger.entries[item.identity] = Ledger::State::verifiedState();
                ledger.save();
                if (cancelled()) {
                    // Switched off while the store was still answering: the item stays in the
                    // Trash, and its verified entry lets a later run empty it without sending it
                    // again.
                    itemDone(item, skippedBefore, true);
                    co_return stopped(report, ledger, progress);
                }
                co_await removeOffThread(item, report, ledger);
            } else if (as<TrashModel::TooBig>(failure)) {
                skip(item, TrashModel::tooBigReason);
            } else if (const VaultError* e = as<VaultError>(failure);
                       e && e->kind() == VaultError::Case::server && e->status() == 413) {
                skip(item, TrashModel::noRoomReason);
            } else {
                report.failed[item.name] = describe(failure);
                ledger.entries.remove(item.identity);
                if (isUnreachable(failure)) {
                    bool gone = false;
                    try {
                        co_await m_cloud->room();
                    } catch (...) {
                        gone = true;
                    }
                    if (gone) {
                        // The server went away: the item is neither failed nor done, and the
                        // run carries on later.
                        report.failed.remove(item.name);
                        setPhase(Phase::paused(unreachableReason()));
                        ledger.save();
                        itemDone(item, skippedBefore, false);
                        co_return report;
                    }
                }
            }
        }
        itemDone(item, skippedBefore, true);
    }

    ledger.save();
    progress.current.reset();
    progress.finished = true;
    progress.save(support);
    setProgress(progress);
    setPhase(Phase::finished(report));
    co_return report;
}

int TrashBackup::daysLeft(const VaultEntry& entry, int days, double now)
{
    const qint64 age = qint64((now - entry.created) / 86400);
    return int(std::max<qint64>(0, days - age));
}
