#pragma once
// Runs a QCoro task to completion from a plain test body. Tests may spin an event loop; the
// application itself never does.
#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <optional>
#include <stdexcept>

namespace test {

template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 60000)
{
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto started = runner();
    if (!done) {
        // A timer of its own, gone with the call: a single shot would stay on the thread's timer
        // list for its whole time, and thousands of calls in a row (a benchmark filling a vault)
        // would slow every timer of the application behind them.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(timeoutMs);
        loop.exec();
    }
    if (error)
        std::rethrow_exception(error);
    if (!done)
        throw std::runtime_error("task timed out");
    return std::move(*value);
}

inline void runTask(QCoro::Task<void> task, int timeoutMs = 60000)
{
    auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    runTask<bool>(wrap(std::move(task)), timeoutMs);
}

} // namespace test
