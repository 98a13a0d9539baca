#pragma once
// Spins the event loop until `done` holds or `ms` pass; true when it held. For tests only.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace test {

template <typename Predicate> bool waitFor(Predicate done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

} // namespace test
