#pragma once

#include <QObject>
#include <QVariant>

#include <functional>

namespace Tarvelin::Desktop {

// A view model's action as the view binds it: `execute()` runs it when `canExecute` holds.
// The view model calls RaiseCanExecuteChanged when what the predicate reads has changed. A command
// whose view model is going (ViewModelBase::IsGoing: dismissed or about to be deleted) never runs.
class Command : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canExecute READ canExecute NOTIFY canExecuteChanged)

public:
    using Action = std::function<void()>;
    using Predicate = std::function<bool()>;

    // An empty predicate means always runnable while its view model stays.
    explicit Command(Action action, Predicate canRun = {}, QObject* parent = nullptr);

    virtual bool canExecute() const;

    // Runs the action when it can run; a failure that escapes goes to the guard (crash handler).
    Q_INVOKABLE virtual void execute();
    // Runs it with a value the view hands over; a command that takes none ignores it and runs as
    // execute() does, so one action in a view can run either kind.
    Q_INVOKABLE virtual void executeWith(const QVariant& parameter);

    void RaiseCanExecuteChanged();

signals:
    void canExecuteChanged();

protected:
    Command(Predicate canRun, QObject* parent);

private:
    Action action_;
    Predicate canRun_;
};

}  // namespace Tarvelin::Desktop
