#include "desktop-shell/Command.h"

#include "desktop-shell/Guard.h"

namespace Tarvelin::Desktop {

Command::Command(Action action, Predicate canRun, QObject* parent)
    : QObject(parent), action_(std::move(action)), canRun_(std::move(canRun)) {}

Command::Command(Predicate canRun, QObject* parent) : QObject(parent), canRun_(std::move(canRun)) {}

bool Command::canExecute() const { return !canRun_ || canRun_(); }

void Command::execute() {
    Guard::Run([this] {
        if (canExecute() && action_) action_();
    });
}

void Command::executeWith(const QVariant&) { execute(); }

void Command::RaiseCanExecuteChanged() { emit canExecuteChanged(); }

}  // namespace Tarvelin::Desktop
