#pragma once
// Starts a coroutine's work and lets it run on by itself. A task runs eagerly up to its first
// wait; letting go of the task object leaves the coroutine to finish and free its own frame, so
// whatever it has to say goes through its own replies, signals or state.
#include <QCoroTask>
#include <utility>

template <typename T>
void detach(QCoro::Task<T>&& task)
{
    [[maybe_unused]] QCoro::Task<T> running = std::move(task);
}
