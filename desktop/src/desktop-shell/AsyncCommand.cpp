/*
 * Runs a coroutine as a command, one run at a time. execute() detaches ExecuteAsync(), which keeps
 * the run's stop source in running_; that optional is also the running flag that canExecute() and
 * the cancel command read. Quitting, dismissal and Cancel() request stop on that source, but the
 * run ends only when the work returns or throws.
 */
#include "desktop-shell/AsyncCommand.h"

#include "desktop-shell/ApplicationStop.h"
#include "desktop-shell/Guard.h"
#include "desktop-shell/ViewModelBase.h"

#include <QPointer>

namespace Tarvelin::Desktop {

AsyncCommand::AsyncCommand(Work work, Predicate canRun, QObject* parent)
    : Command(std::move(canRun), parent),
      work_(std::move(work)),
      cancel_(new Command([this] { Cancel(); }, [this] { return isRunning(); }, this)) {}

bool AsyncCommand::canExecute() const { return !isRunning() && Command::canExecute(); }

void AsyncCommand::execute() { Guard::Detach(ExecuteAsync()); }

void AsyncCommand::Cancel() {
    if (running_) running_->request_stop();
}

QCoro::Task<> AsyncCommand::ExecuteAsync() {
    if (!canExecute() || !work_) co_return;
    running_.emplace();
    const std::stop_token stop = running_->get_token();
    // Quitting the application stops this run too, and so does its view model's window closing.
    std::stop_callback onQuit(ApplicationStop::Token(), [source = *running_]() mutable { source.request_stop(); });
    // The command may be deleted while the work is awaited, so its members are touched afterwards
    // only if this pointer still holds.
    QPointer<AsyncCommand> self(this);
    QPointer<ViewModelBase> owner(qobject_cast<ViewModelBase*>(parent()));
    std::stop_callback onDismiss(owner ? owner->DismissToken() : std::stop_token(),
                                 [source = *running_]() mutable { source.request_stop(); });
    if (owner) owner->BeginWork();
    SetRunning(true);

    // Held back so that the running state is undone before the awaiter sees the failure.
    std::exception_ptr failure;
    try {
        co_await work_(stop);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        running_.reset();
        SetRunning(false);
    }
    if (owner) owner->EndWork();
    if (failure) std::rethrow_exception(failure);
}

// Call after running_ has changed, because listeners read isRunning() when the signals arrive.
void AsyncCommand::SetRunning(bool) {
    emit isRunningChanged();
    RaiseCanExecuteChanged();
    cancel_->RaiseCanExecuteChanged();
}

}  // namespace Tarvelin::Desktop
