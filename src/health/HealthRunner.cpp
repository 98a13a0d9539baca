/*
 * Runs each check on a pool thread and delivers its findings through a watcher on the runner's own
 * thread. Every run takes a ticket from a counter, and the ticket decides at the finish whether
 * the result is still wanted.
 */
#include "health/HealthRunner.h"

#include "health/VaultHealth.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

HealthRunner::HealthRunner(Check check, QObject* parent)
    : QObject(parent)
    , m_check(std::move(check))
{
    if (!m_check) {
        // The runner's memo outlives each run, so a re-run parses only the websites that changed.
        m_check = [memo = std::make_shared<VaultHealth::SiteMemo>()](const QList<VaultEntry>& entries,
                      const QSet<QString>& leaked,
                      double now) { return VaultHealth::check(entries, leaked, TwoStep::shipped(), now, memo.get()); };
    }
}

void HealthRunner::run(QList<VaultEntry> entries, QSet<QString> leaked, double now, Done done)
{
    const quint64 ticket = ++m_started;
    ++m_running;
    auto* watcher = new QFutureWatcher<QList<VaultHealth::Finding>>(this);
    // Connected before `setFuture`, so even an instant finish is seen. If run 2 starts while run 1
    // works, run 1 ends with ticket 1 against 2: it still lowers the running count, but its
    // findings are dropped.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket, done = std::move(done)] {
        --m_running;
        watcher->deleteLater();
        if (ticket != m_started || !done)
            return;
        done(watcher->result());
    });
    // The worker gets its own copies; the lists are shared read-only until one side writes.
    watcher->setFuture(QtConcurrent::run([check = m_check, entries = std::move(entries), leaked = std::move(leaked),
                                             now] { return check(entries, leaked, now); }));
}

HealthRunner::Later HealthRunner::live()
{
    // Copies of the returned function share this runner, so a run started through one supersedes
    // runs from the others.
    auto runner = std::make_shared<HealthRunner>();
    return [runner](QList<VaultEntry> entries, QSet<QString> leaked, double now, Done done) {
        runner->run(std::move(entries), std::move(leaked), now, std::move(done));
    };
}
