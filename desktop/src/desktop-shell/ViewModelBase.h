#pragma once

#include <QObject>
#include <QString>

#include <utility>

namespace Tarvelin::Desktop {

// The observable base of every view model. A setter changes nothing when the new value equals
// the stored one (texts by ordinal equality); otherwise it stores the value and emits the
// property's own NOTIFY signal, which views bind to. A computed property's NOTIFY signal is
// emitted directly where what it reads changes.
//
// A view model that may be dropped while one of its async commands runs is released with
// DeleteWhenIdle, so no coroutine resumes on a deleted object.
class ViewModelBase : public QObject {
    Q_OBJECT

public:
    explicit ViewModelBase(QObject* parent = nullptr) : QObject(parent) {}

    // Deletes the view model (later, through the event loop) now when none of its async commands
    // runs, else when the last running one ends.
    void DeleteWhenIdle();

    // Some async command of this view model is running.
    bool IsBusy() const { return busy_ > 0; }

    // The text a list shows for this view model as a row (ViewModelList's display role): a row
    // gives its name; others their objectName.
    virtual QString DisplayText() const { return objectName(); }

    // Kept by async commands whose parent this is; see DeleteWhenIdle.
    void BeginWork();
    void EndWork();

protected:
    // Stores the value and emits `changed` when it differs from the field; true when it changed.
    template <typename T, typename V, typename Signal>
    bool SetProperty(T& field, V&& value, Signal changed) {
        if (field == value) return false;
        field = std::forward<V>(value);
        (static_cast<typename QtPrivate::FunctionPointer<Signal>::Object*>(this)->*changed)();
        return true;
    }

private:
    int busy_ = 0;
    bool deleteWhenIdle_ = false;
};

}  // namespace Tarvelin::Desktop
