#pragma once
// Runs the health check on Qt's thread pool and hands back only the newest run's findings: a run
// that finishes after a later one was started is dropped, so a slow old check never overwrites
// a newer result. Start runs and receive results on the main thread.
#include "core/logins/VaultHealthProblem.h"
#include "health/TwoStep.h"

#include <QObject>
#include <QSet>
#include <functional>

class HealthRunner : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(QList<VaultHealth::Finding>)>;
    using Check = std::function<QList<VaultHealth::Finding>(const QList<VaultEntry>&, const QSet<QString>&, double)>;

    // With no check given, VaultHealth::check over the shipped two-step directory.
    explicit HealthRunner(Check check = {}, QObject* parent = nullptr);

    // `now` is seconds since 2001-01-01 UTC. `done` runs on this object's thread, only if no run
    // was started after this one.
    void run(QList<VaultEntry> entries, QSet<QString> leaked, double now, Done done);

    int running() const { return m_running; }

    // The session's way to run the check: one runner made now (on the main thread) and kept by
    // the returned function.
    using Later = std::function<void(QList<VaultEntry>, QSet<QString>, double now, Done)>;
    static Later live();

private:
    Check m_check;
    quint64 m_started = 0;
    int m_running = 0;
};
