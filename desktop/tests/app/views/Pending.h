#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace Tarvelin::Obscuron::Desktop::Testing {

// A task started now and left running while the test works the windows it opened; Done and
// Result tell how it ended.
template <typename T>
class Pending {
public:
    explicit Pending(QCoro::Task<T> task) : state_(std::make_shared<State>()) { runner_.emplace(Run(std::move(task), state_)); }

    bool Done() const { return state_->done; }
    const T& Result() const {
        if (state_->failure) std::rethrow_exception(state_->failure);
        return *state_->result;
    }

private:
    struct State {
        bool done = false;
        std::optional<T> result;
        std::exception_ptr failure;
    };

    static QCoro::Task<> Run(QCoro::Task<T> task, std::shared_ptr<State> state) {
        try {
            state->result.emplace(co_await std::move(task));
        } catch (...) {
            state->failure = std::current_exception();
        }
        state->done = true;
    }

    std::shared_ptr<State> state_;
    std::optional<QCoro::Task<>> runner_;
};

}  // namespace Tarvelin::Obscuron::Desktop::Testing
