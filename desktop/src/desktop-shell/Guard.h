#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <utility>

namespace Tarvelin::Desktop {

// The top-level guard of everything Qt calls into and of every task nobody awaits: a failure
// that escapes is handed to the installed handler (the crash handler) instead of running
// through the event loop or vanishing inside an unawaited task. A cancellation is not a failure.
class Guard {
public:
    using Handler = std::function<void(std::exception_ptr)>;

    // Installs the receiver of escaped failures; an empty handler restores the default, which
    // logs the failure under "Crash" and writes it to standard error. Called on the UI thread
    // before anything runs; the handler is called on the thread where the failure escaped.
    static void SetHandler(Handler handler);

    // Hands the failure to the handler; OperationCancelledError is dropped. Never throws.
    static void Report(std::exception_ptr failure) noexcept;

    // Runs the action; what escapes from it goes to Report. Wrap every Q_INVOKABLE and slot body.
    template <typename Action>
    static void Run(Action&& action) noexcept {
        try {
            std::forward<Action>(action)();
        } catch (...) {
            Report(std::current_exception());
        }
    }

    // Lets the task run to its end without an awaiter; a failure that escapes it goes to Report.
    static void Detach(QCoro::Task<> task);
};

}  // namespace Tarvelin::Desktop
