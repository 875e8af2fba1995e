#pragma once

#include <QObject>

#include <functional>

namespace Tarvelin::Desktop {

// A view model's action as the view binds it: `execute()` runs it when `canExecute` holds.
// The view model calls RaiseCanExecuteChanged when what the predicate reads has changed.
class Command : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canExecute READ canExecute NOTIFY canExecuteChanged)

public:
    using Action = std::function<void()>;
    using Predicate = std::function<bool()>;

    // An empty predicate means always runnable.
    explicit Command(Action action, Predicate canRun = {}, QObject* parent = nullptr);

    virtual bool canExecute() const;

    // Runs the action when it can run; a failure that escapes goes to the guard (crash handler).
    Q_INVOKABLE virtual void execute();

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
