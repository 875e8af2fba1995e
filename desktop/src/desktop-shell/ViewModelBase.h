#pragma once

#include <QObject>
#include <QString>

#include <stop_token>
#include <utility>

namespace Tarvelin::Desktop {

// The observable base of every view model. A setter changes nothing when the new value equals
// the stored one (texts by ordinal equality); otherwise it stores the value and emits the
// property's own NOTIFY signal, which views bind to. A computed property's NOTIFY signal is
// emitted directly where what it reads changes.
//
// A view model that may be dropped while one of its async commands runs is released with
// DeleteWhenIdle, or with Dismiss when its window closes: a command's coroutine resumes into its
// view model, so the view model must outlive the run.
class ViewModelBase : public QObject {
    Q_OBJECT

public:
    explicit ViewModelBase(QObject* parent = nullptr) : QObject(parent) {}
    // Stops what still runs for it (see DismissToken), and dismisses rather than deletes each child
    // view model whose command still runs: the child goes once its stopped run has ended.
    ~ViewModelBase() override;

    // Deletes the view model (later, through the event loop) now when none of its async commands
    // runs, else when the last running one ends.
    void DeleteWhenIdle();
    // Its window has closed and nothing shows it any more: stops its running async commands, and
    // none of its commands runs after this; deletes it as DeleteWhenIdle does, once they have ended.
    void Dismiss();
    // Stopped by Dismiss (or the view model's end); every run of its async commands stops with it.
    std::stop_token DismissToken() const { return dismissed_.get_token(); }
    // Dismissed, or let go with its deletion already on its way: none of its commands runs any
    // more, since a run started now would have the view model deleted under it.
    bool IsGoing() const { return dismissed_.stop_requested() || deleting_; }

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
    // Deletes it through the event loop; from now on it is going.
    void Delete();

    int busy_ = 0;
    bool deleteWhenIdle_ = false;
    bool deleting_ = false;
    std::stop_source dismissed_;
};

}  // namespace Tarvelin::Desktop
