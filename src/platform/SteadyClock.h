#pragma once
// The one clock for measuring time spans: it never goes back or jumps with the wall clock (a
// changed time zone or a corrected system time). Its zero is the first reading in the process;
// only differences between readings mean anything. Points in time that are kept or shown come
// from the wall clock, VaultTime::now().
#include <QElapsedTimer>

namespace SteadyClock {

inline double seconds()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return double(clock.nsecsElapsed()) / 1e9;
}

inline double milliseconds()
{
    return seconds() * 1e3;
}

} // namespace SteadyClock
