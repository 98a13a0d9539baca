#pragma once
// A sliding-window counter per key: at most `limit` events for one key within any `window`
// seconds. Refused attempts are not counted, so they never lengthen a block. Memory only; times
// are seconds on any one clock the caller keeps to. Main thread only.
#include <QHash>
#include <QList>
#include <QString>

class VaultRateLimit {
public:
    explicit VaultRateLimit(int limit, double window = 60);

    // True, and counted, when one more event may happen now; false, and not counted, otherwise.
    bool take(const QString& key, double now);
    double window() const { return m_window; }

private:
    int m_limit;
    double m_window;
    QHash<QString, QList<double>> m_times; // oldest first
};
