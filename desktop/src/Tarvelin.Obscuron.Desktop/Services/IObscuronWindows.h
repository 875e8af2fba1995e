#pragma once

#include "Tarvelin.Obscuron.Desktop/Services/SqlPasswordAnswer.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace Tarvelin::Obscuron::Desktop::ViewModels {
class PickDatabaseViewModel;
class ScrambleChoicesViewModel;
}  // namespace Tarvelin::Obscuron::Desktop::ViewModels

namespace Tarvelin::Obscuron::Desktop::Services {

// The only way the workflow opens windows and file pickers. Every operation runs on the UI
// thread and shows its window modally over the owner window of the moment; the task completes
// when the window has closed. With no owner window nothing is shown and the task completes at
// once with the empty result. The models passed in must outlive the task.
class IObscuronWindows {
public:
    virtual ~IObscuronWindows() = default;

    // The database picker; the caller reads model.Picked afterwards (none: closed without picking).
    virtual QCoro::Task<> ShowPickDatabaseAsync(ViewModels::PickDatabaseViewModel& model) = 0;
    // The password prompt for a SQL login, showing the problem (such as the server's refusal of
    // the last password) when given. None when the user cancelled or closed it.
    virtual QCoro::Task<std::optional<SqlPasswordAnswer>> AskPasswordAsync(QString server, QString userName,
                                                                           std::optional<QString> problem) = 0;
    // The scramble confirmation; the caller reads model.Confirmed and the choices afterwards.
    virtual QCoro::Task<> ShowScrambleAsync(ViewModels::ScrambleChoicesViewModel& model) = 0;
    // The full local path of a project file to open, or none.
    virtual QCoro::Task<std::optional<QString>> PickProjectAsync() = 0;
    // The full local path to save a project to (perhaps without the project suffix), or none.
    virtual QCoro::Task<std::optional<QString>> PickSaveProjectAsync(QString suggestedName) = 0;
};

}  // namespace Tarvelin::Obscuron::Desktop::Services
