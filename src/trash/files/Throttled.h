#pragma once
// Blocking file work (zipping, hashing, encrypting, checking) on the pool for waiting work at idle disk
// priority, so a large backup never slows what the person is doing. The priority is lowered and
// restored inside the pooled job, so it never sticks to a thread that later runs other work.
#include "platform/BlockingPool.h"
#include "platform/IoPriority.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>

namespace Throttled {

// Runs `work` (which must be safe on another thread and take everything by value) and hands back
// its result, or rethrows its exception exactly as it was thrown.
template <class Work> QCoro::Task<std::invoke_result_t<Work>> run(Work work)
{
    using Result = std::invoke_result_t<Work>;
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    // Made before the wait: g++ 12 mishandles lambdas made inside a co_await's operand.
    auto job = [work = std::move(work)]() mutable {
        Outcome out;
        const IdleIoPriority idle;
        try {
            out.value.emplace(work());
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    };
    QFuture<Outcome> running = QtConcurrent::run(&BlockingPool::shared(), std::move(job));
    Outcome outcome = co_await running;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace Throttled
