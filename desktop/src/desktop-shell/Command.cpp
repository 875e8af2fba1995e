#include "desktop-shell/Command.h"

#include "desktop-shell/Guard.h"
#include "desktop-shell/ViewModelBase.h"

namespace Tarvelin::Desktop {

Command::Command(Action action, Predicate canRun, QObject* parent)
    : QObject(parent), action_(std::move(action)), canRun_(std::move(canRun)) {}

Command::Command(Predicate canRun, QObject* parent) : QObject(parent), canRun_(std::move(canRun)) {}

bool Command::canExecute() const {
    // A view model on its way out starts nothing: it would be deleted under the run.
    const auto* owner = qobject_cast<const ViewModelBase*>(parent());
    if (owner && owner->IsGoing()) return false;
    return !canRun_ || canRun_();
}

void Command::execute() {
    Guard::Run([this] {
        if (canExecute() && action_) action_();
    });
}

void Command::executeWith(const QVariant&) { execute(); }

void Command::RaiseCanExecuteChanged() { emit canExecuteChanged(); }

}  // namespace Tarvelin::Desktop
