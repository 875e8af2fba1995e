#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace Tarvelin::Obscuron::Desktop::Testing {

// Runs the event loop until the task ends and gives its result or rethrows its failure. (QCoro's
// waitFor never returns when the task fails after its first suspension.) A task that has not
// ended after ten seconds fails the wait instead of hanging the suite.
template <typename T>
T Await(QCoro::Task<T> task) {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> result;
    std::exception_ptr failure;
    bool done = false;
    const auto run = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result.emplace(true);
            } else {
                result.emplace(co_await std::move(task));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    QCoro::Task<> running = run();
    QElapsedTimer clock;
    clock.start();
    while (!done) {
        if (clock.elapsed() > 10000) throw std::runtime_error("The task did not end within ten seconds.");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done) QThread::msleep(1);
    }
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace Tarvelin::Obscuron::Desktop::Testing
