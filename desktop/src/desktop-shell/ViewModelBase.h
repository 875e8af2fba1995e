#pragma once

#include <QObject>
#include <QString>

#include <utility>

namespace Tarvelin::Desktop {

// The observable base of every view model. A setter changes nothing when the new value equals
// the stored one (texts by ordinal equality); otherwise it announces the change before and
// after storing, and emits the property's own NOTIFY signal, which views bind to.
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

    // Kept by async commands whose parent this is; see DeleteWhenIdle.
    void BeginWork();
    void EndWork();

signals:
    void propertyChanging(const QString& name);
    void propertyChanged(const QString& name);

protected:
    // Stores the value and emits `changed` when it differs from the field; true when it changed.
    template <typename T, typename V, typename Signal>
    bool SetProperty(T& field, V&& value, Signal changed, const char* name) {
        if (field == value) return false;
        emit propertyChanging(QString::fromLatin1(name));
        field = std::forward<V>(value);
        (static_cast<typename QtPrivate::FunctionPointer<Signal>::Object*>(this)->*changed)();
        emit propertyChanged(QString::fromLatin1(name));
        return true;
    }

    // Announces a change of a computed property without a setter: emits its NOTIFY signal (found
    // by name in the meta-object) and propertyChanged. Unknown names only give propertyChanged.
    void Announce(const char* name);

private:
    int busy_ = 0;
    bool deleteWhenIdle_ = false;
};

}  // namespace Tarvelin::Desktop
