#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace Tarvelin::Desktop {

namespace Detail {

template <typename R>
struct WorkerState {
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    std::exception_ptr failure;
};

// Runs the work on the global thread pool when awaited and resumes the awaiting coroutine on
// its own thread (through that thread's event loop). The failure is rethrown as it was thrown,
// with its own type, which QtConcurrent::run would not keep.
template <typename R, typename Work>
class WorkerAwaiter {
public:
    explicit WorkerAwaiter(Work work) : work_(std::move(work)), state_(std::make_shared<WorkerState<R>>()) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting) {
        // Lives on the awaiting thread and receives the resume from the worker.
        auto* home = new QObject;
        QThreadPool::globalInstance()->start(
            [work = std::move(work_), state = state_, awaiting, home]() mutable {
                try {
                    if constexpr (std::is_void_v<R>) {
                        work();
                        state->value.emplace(true);
                    } else {
                        state->value.emplace(work());
                    }
                } catch (...) {
                    state->failure = std::current_exception();
                }
                QMetaObject::invokeMethod(
                    home,
                    [home, awaiting] {
                        home->deleteLater();
                        awaiting.resume();
                    },
                    Qt::QueuedConnection);
            });
    }

    R await_resume() {
        if (state_->failure) std::rethrow_exception(state_->failure);
        if constexpr (!std::is_void_v<R>) return std::move(*state_->value);
    }

private:
    Work work_;
    std::shared_ptr<WorkerState<R>> state_;
};

}  // namespace Detail

class Worker {
public:
    // Name the lambda before the co_await (auto work = [x] {...}; co_await Worker::Run(std::move(work))):
    // GCC 12 destroys a lambda written inside a co_await expression twice when it captures anything
    // with a destructor, which corrupts the coroutine's frame.
    //
    // co_await Worker::Run(work): runs the blocking work on the thread pool and gives its result
    // (or rethrows its failure, same type) back on the awaiting thread, which needs an event
    // loop. Observable state is only touched after the co_await, on the UI thread.
    template <typename Work>
    static auto Run(Work work) {
        using R = std::invoke_result_t<Work&>;
        return Detail::WorkerAwaiter<R, Work>(std::move(work));
    }
};

}  // namespace Tarvelin::Desktop
