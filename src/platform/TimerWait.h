#pragma once
// A coroutine's wait for a single-shot timer's next timeout: the way a coroutine waits for a
// callback that wakes it by starting the timer (start(0)). The coroutine resumes from the event
// loop after the timeout has been delivered, never inside the callback or the timer's own signal.
//
// Why not qCoro(timer, &QTimer::timeout): that forwards the signal's arguments through a queued
// call, and a queued call never carries a signal's private tag, so the slot binds a reference to
// null (undefined behaviour that the sanitizer build stops at).
//
// The wait lets go of the timer once it has resumed or is destroyed, so a timer that outlives it
// can fire again without resuming anything.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <coroutine>

class TimerWait {
public:
    explicit TimerWait(QTimer* timer)
        : m_timer(timer)
    { }
    ~TimerWait() { QObject::disconnect(m_connection); }
    // Moved only before it waits (the compiler may move the awaiter into the coroutine's frame).
    TimerWait(TimerWait&& other) noexcept
        : m_timer(other.m_timer)
    { }
    TimerWait& operator=(TimerWait&&) = delete;

    // A timer already gone has nothing left to wait for.
    bool await_ready() const noexcept { return m_timer.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // The slot takes no arguments, so nothing is read from the queued call.
        m_connection = QObject::connect(
            m_timer, &QTimer::timeout, m_timer,
            [this, waiting] {
                QObject::disconnect(m_connection);
                waiting.resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }

private:
    QPointer<QTimer> m_timer;
    QMetaObject::Connection m_connection;
};

// co_await nextTimeout(timer): suspends until the timer's next timeout.
inline TimerWait nextTimeout(QTimer* timer)
{
    return TimerWait(timer);
}
