#pragma once
// The program's one clock, read in whichever unit a caller keeps. Wall time is for points in time
// that are kept or shown (a record's dates, a code's expiry, a greeting's hour); steady time is for
// spans (deadlines, throttles, caches, animations' phases): it never goes back or jumps with the
// wall clock (a changed time zone, a corrected system time), its zero is the first steady reading
// in the process and only differences between readings mean anything.
//
// A Clock is a small handle: copies share one source. A default Clock reads the system's clocks
// (every such Clock shares the one system source), so a seam struct's clock field starts live;
// tests hand a TestClock instead and move it by hand.
#include <QDateTime>
#include <QtGlobal>
#include <memory>

class Clock {
public:
    // Unix time of 2001-01-01 00:00:00 UTC, the zero of the times records keep.
    static constexpr double unixOffset = 978307200.0;

    Clock();

    // Wall time.
    double since2001() const; // seconds since 2001-01-01 00:00:00 UTC, as records keep time
    double since1970() const; // seconds since 1970-01-01 00:00:00 UTC
    qint64 msSince1970() const; // milliseconds since 1970-01-01 00:00:00 UTC
    QDateTime utc() const;
    QDateTime local() const;

    // Steady time.
    double steadySeconds() const;
    double steadyMs() const;

    // Where a clock's readings come from.
    struct Source {
        virtual ~Source() = default;
        virtual qint64 msSince1970() const = 0;
        virtual double since2001() const = 0;
        virtual double since1970() const = 0;
        virtual double steadySeconds() const = 0;
    };

protected:
    explicit Clock(std::shared_ptr<const Source> source);

private:
    std::shared_ptr<const Source> m_source;
};

// A clock that stands still until it is set or advanced. Copies (and the Clocks it is handed on
// as) share its time, so a test keeps the TestClock and moves the time of everything it gave it to.
class TestClock : public Clock {
public:
    // Wall time in seconds since 2001, steady time in seconds.
    explicit TestClock(double since2001 = 0, double steady = 0);
    // Standing at a point in time, steady time at zero.
    static TestClock at(const QDateTime& when);

    void set(double since2001);
    void setSince1970(double seconds);
    void setMs(qint64 msSince1970);
    void setDateTime(const QDateTime& when);
    void setSteady(double seconds);
    // Moves wall and steady time on together.
    void advance(double seconds);

private:
    struct State;
    TestClock(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};
