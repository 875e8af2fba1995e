/*
 * Passes a value from the view to the stored action inside the guard, or does nothing when the
 * command cannot run or has no action.
 */
#include "assistant-views/ParameterCommand.h"

#include "desktop-shell/Guard.h"

namespace Tarvelin::Assistant {

ParameterCommand::ParameterCommand(ParameterAction action, QObject* parent)
    : Command(Predicate(), parent), action_(std::move(action)) {}

void ParameterCommand::executeWith(const QVariant& parameter) {
    Desktop::Guard::Run([&] {
        if (canExecute() && action_) action_(parameter);
    });
}

}  // namespace Tarvelin::Assistant
