#pragma once

#include "desktop-shell/Command.h"

#include <QVariant>

#include <functional>

namespace Tarvelin::Assistant {

// A command that acts on a value the view hands it (a message, a block's text). Runnable while its
// view model stays.
class ParameterCommand : public Tarvelin::Desktop::Command {
    Q_OBJECT

public:
    using ParameterAction = std::function<void(const QVariant& parameter)>;

    explicit ParameterCommand(ParameterAction action, QObject* parent = nullptr);

    // Runs the action with the value; a failure that escapes goes to the guard (crash handler).
    Q_INVOKABLE void executeWith(const QVariant& parameter) override;
    // Runs it with no value.
    Q_INVOKABLE void execute() override { executeWith(QVariant()); }

private:
    ParameterAction action_;
};

}  // namespace Tarvelin::Assistant
