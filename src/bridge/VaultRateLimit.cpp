#include "bridge/VaultRateLimit.h"

VaultRateLimit::VaultRateLimit(int limit, double window)
    : m_limit(limit)
    , m_window(window)
{ }

bool VaultRateLimit::take(const QString& key, double now)
{
    QList<double>& times = m_times[key];
    // A time in the future (the clock was set back) has a negative age and stays counted.
    times.removeIf([&](double t) { return now - t >= m_window; });
    if (times.size() >= m_limit)
        return false;
    times.append(now);
    return true;
}
