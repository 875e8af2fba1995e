#pragma once

#include "desktop-shell/Command.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stop_token>

namespace Tarvelin::Desktop {

// A command whose action is a coroutine. It cannot execute while it runs; its cancel command
// can execute exactly then and requests stop on the run's token, which the application-wide
// stop (on quit) also signals. When its parent is a ViewModelBase, the view model counts as busy
// while a run lasts, so it is not deleted under the run (see ViewModelBase::DeleteWhenIdle), and
// its Dismiss stops the run too.
class AsyncCommand : public Command {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(Tarvelin::Desktop::Command* cancelCommand READ cancelCommand CONSTANT)

public:
    using Work = std::function<QCoro::Task<>(std::stop_token stop)>;

    explicit AsyncCommand(Work work, Predicate canRun = {}, QObject* parent = nullptr);

    // False while running, else the predicate.
    bool canExecute() const override;
    bool isRunning() const { return running_.has_value(); }
    Command* cancelCommand() const { return cancel_; }

    // Starts a run unless it cannot execute; a failure that escapes the run (other than a
    // cancellation) goes to the guard.
    Q_INVOKABLE void execute() override;

    // One run, awaitable; does nothing when it cannot execute. Failures, cancellation included,
    // reach the awaiter.
    QCoro::Task<> ExecuteAsync();

    // Requests stop on the running run; nothing when idle.
    void Cancel();

signals:
    void isRunningChanged();

private:
    void SetRunning(bool running);

    Work work_;
    std::optional<std::stop_source> running_;
    Command* cancel_;
};

}  // namespace Tarvelin::Desktop
