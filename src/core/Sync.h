#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace larkspire {

namespace detail {
template <typename T>
struct SyncState
{
    bool done = false;
    std::exception_ptr error;
    std::optional<T> value;
};
template <>
struct SyncState<void>
{
    bool done = false;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, SyncState<T>* state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}
} // namespace detail

// Runs the event loop until the task ends; returns its value or rethrows its error.
// For the command line and tests: the window never blocks on a task.
template <typename T>
T runSync(QCoro::Task<T>&& task)
{
    detail::SyncState<T> state;
    auto wrapper = detail::runInto(std::move(task), &state);
    while (!state.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    // Let deferred deletions of finished replies and managers run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (state.error)
        std::rethrow_exception(state.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state.value);
}

} // namespace larkspire
