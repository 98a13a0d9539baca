/*
 * Reads time through a shared source, so a Clock and its copies agree. The system source derives
 * its wall times from one millisecond reading and its steady time from an elapsed timer. A
 * TestClock swaps in a source holding two plain numbers, which its setters change for each clock
 * that shares it.
 */
#include "platform/Clock.h"

#include <QElapsedTimer>
#include <cmath>

namespace {

struct SystemSource final : Clock::Source {
    qint64 msSince1970() const override { return QDateTime::currentMSecsSinceEpoch(); }
    double since2001() const override { return double(msSince1970()) / 1000.0 - Clock::unixOffset; }
    double since1970() const override { return double(msSince1970()) / 1000.0; }
    double steadySeconds() const override
    {
        // Static, so the timer starts at the first reading and all later readings in the process
        // count from that same start.
        static const QElapsedTimer clock = [] {
            QElapsedTimer started;
            started.start();
            return started;
        }();
        return double(clock.nsecsElapsed()) / 1e9;
    }
};

const std::shared_ptr<const Clock::Source>& systemSource()
{
    static const std::shared_ptr<const Clock::Source> source = std::make_shared<SystemSource>();
    return source;
}

} // namespace

Clock::Clock()
    : m_source(systemSource())
{ }

Clock::Clock(std::shared_ptr<const Source> source)
    : m_source(std::move(source))
{ }

double Clock::since2001() const
{
    return m_source->since2001();
}

double Clock::since1970() const
{
    return m_source->since1970();
}

qint64 Clock::msSince1970() const
{
    return m_source->msSince1970();
}

QDateTime Clock::utc() const
{
    return QDateTime::fromMSecsSinceEpoch(msSince1970(), Qt::UTC);
}

QDateTime Clock::local() const
{
    return QDateTime::fromMSecsSinceEpoch(msSince1970());
}

double Clock::steadySeconds() const
{
    return m_source->steadySeconds();
}

double Clock::steadyMs() const
{
    return steadySeconds() * 1e3;
}

struct TestClock::State final : Clock::Source {
    double wall = 0; // seconds since 2001
    double steady = 0;
    // Rounded, not cut off: the sum in doubles can land just under a whole millisecond, and
    // truncating would then lose one.
    qint64 msSince1970() const override { return qint64(std::llround((wall + Clock::unixOffset) * 1000.0)); }
    double since2001() const override { return wall; }
    double since1970() const override { return wall + Clock::unixOffset; }
    double steadySeconds() const override { return steady; }
};

TestClock::TestClock(double since2001, double steady)
    : TestClock(std::make_shared<State>())
{
    m_state->wall = since2001;
    m_state->steady = steady;
}

// The base takes its copy of the pointer before the member moves it away. Both then point at one
// State: the base reads it as const, and the setters write it through m_state.
TestClock::TestClock(std::shared_ptr<State> state)
    : Clock(state)
    , m_state(std::move(state))
{ }

TestClock TestClock::at(const QDateTime& when)
{
    TestClock clock;
    clock.setDateTime(when);
    return clock;
}

void TestClock::set(double since2001)
{
    m_state->wall = since2001;
}

void TestClock::setSince1970(double seconds)
{
    m_state->wall = seconds - unixOffset;
}

void TestClock::setMs(qint64 msSince1970)
{
    // For example, 978307201500 ms becomes a wall time of 1.5 s. Steady time is left alone, as
    // when a system clock is corrected.
    m_state->wall = double(msSince1970) / 1000.0 - unixOffset;
}

void TestClock::setDateTime(const QDateTime& when)
{
    setMs(when.toMSecsSinceEpoch());
}

void TestClock::setSteady(double seconds)
{
    m_state->steady = seconds;
}

void TestClock::advance(double seconds)
{
    m_state->wall += seconds;
    m_state->steady += seconds;
}
