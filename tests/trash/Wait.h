#pragma once
// Runs the event loop until a condition holds or the time is up; answers whether it holds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace test {

inline bool waitUntil(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace test
