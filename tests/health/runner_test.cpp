// The check off the main thread: only the newest run's findings arrive, on the main thread, and
// the session takes them and tells its screens.
#include "Entries.h"
#include "app/session/VaultSession.h"
#include "health/HealthRunner.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Runs the event loop until the condition holds, because results reach the main thread as events.
// After ten seconds it returns without failing, so callers must check the outcome themselves.
void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

TEST(HealthRunner, AnOlderRunFinishingLateNeverOverwritesANewerOne)
{
    // The first run blocks until the second has delivered.
    QSemaphore release;
    // An empty entry list marks the run that blocks. The finding carries its entries back, so the
    // delivered size tells the runs apart: 0 for the first, 1 for the second. The semaphore is
    // declared before the runner and so is destroyed after it.
    HealthRunner runner([&](const QList<VaultEntry>& entries, const QSet<QString>&, double) {
        if (entries.isEmpty())
            release.acquire();
        return QList<VaultHealth::Finding> {VaultHealth::Finding {VaultHealth::Problem::weak, entries}};
    });
    QList<int> delivered;
    QList<Qt::HANDLE> threads;
    const auto done = [&](QList<VaultHealth::Finding> findings) {
        delivered << int(findings.front().entries.size());
        threads << QThread::currentThreadId();
    };
    runner.run({}, {}, 0, done);
    runner.run({test::loginEntry("https://a.com", "p")}, {}, 0, done);
    waitFor([&] { return !delivered.isEmpty(); });
    // Let go only once the newer result has arrived, which makes the first run certain to finish
    // last.
    release.release();
    // Waiting for both runs to end gives the stale result its chance to arrive; checking sooner
    // could pass merely because it was still on its way.
    waitFor([&] { return runner.running() == 0; });
    EXPECT_EQ(delivered, QList<int> {1});
    EXPECT_EQ(threads, QList<Qt::HANDLE> {QThread::currentThreadId()});
}

TEST(HealthRunner, TheSessionAppliesFindingsWhenTheLeakedSetChanges)
{
    VaultSession::Hooks hooks;
    hooks.clock = TestClock {};
    // The runner sits in a shared pointer because a std::function needs a copyable target, and all
    // copies of the hook must use the same runner for a newer run to replace an older one.
    hooks.healthLater
        = [runner = std::make_shared<HealthRunner>([](const QList<VaultEntry>&, const QSet<QString>& leaked, double) {
              QList<VaultHealth::Finding> out;
              if (!leaked.isEmpty())
                  out << VaultHealth::Finding {VaultHealth::Problem::leaked, {}};
              return out;
          })](QList<VaultEntry> entries, QSet<QString> leaked, double now,
              std::function<void(QList<VaultHealth::Finding>)> done) {
              runner->run(std::move(entries), std::move(leaked), now, std::move(done));
          };
    VaultSession session(hooks);
    int changes = 0;
    QObject::connect(&session, &VaultSession::VaultSessionChanged, [&] { ++changes; });
    // No events are handled between these three calls, so the first two results are out of date
    // before they could be delivered, and only the set with "b" may be announced.
    session.setLeaked({"a"});
    session.setLeaked({});
    session.setLeaked({"b"});
    waitFor([&] { return changes > 0; });
    // One more round of events, so that a second announcement already queued would be counted
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(session.snapshot().findings.size(), 1);
    EXPECT_EQ(session.snapshot().findings.front().problem, VaultHealth::Problem::leaked);
}
