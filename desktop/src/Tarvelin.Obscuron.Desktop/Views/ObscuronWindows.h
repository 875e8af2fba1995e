#pragma once

#include "Tarvelin.Obscuron.Desktop/Services/IObscuronWindows.h"
#include "desktop-shell/FilePicker.h"
#include "desktop-shell/Views/DialogService.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWindow;

namespace Tarvelin::Obscuron::Desktop::Views {

// The workflow's windows and the project-file pickers (asked through FilePicker). Each operation asks the owner function
// afresh; with no owner it shows nothing and gives the empty result at once. Every window is
// application-modal (the owner only places it) and awaited, never run in a nested loop.
class ObscuronWindows : public Services::IObscuronWindows {
public:
    using OwnerFunction = std::function<QWindow*()>;

    explicit ObscuronWindows(OwnerFunction owner);

    QCoro::Task<> ShowPickDatabaseAsync(ViewModels::PickDatabaseViewModel& model) override;
    QCoro::Task<std::optional<Services::SqlPasswordAnswer>> AskPasswordAsync(QString server, QString userName,
                                                                             std::optional<QString> problem) override;
    QCoro::Task<> ShowScrambleAsync(ViewModels::ScrambleChoicesViewModel& model) override;
    QCoro::Task<std::optional<QString>> PickProjectAsync() override;
    // Qt's save picker does not ask before replacing a file, so this asks; No goes back to the picker.
    QCoro::Task<std::optional<QString>> PickSaveProjectAsync(QString suggestedName) override;

    // The pickers' texts.
    static QString OpenTitle() { return QStringLiteral("Choose a SQL Obscuron project file"); }
    static QString SaveTitle() { return QStringLiteral("Save the SQL Obscuron project file"); }
    static QStringList OpenFilters();
    static QStringList SaveFilters();

    // What the project pickers ask the file picker (FilePicker) for: a project file to open, or
    // one to save to under the suggested name, starting in the home folder.
    static Tarvelin::Desktop::FileRequest ProjectRequest(bool save, const QString& suggestedName);

private:
    OwnerFunction owner_;
    Tarvelin::Desktop::DialogService confirm_;
};

}  // namespace Tarvelin::Obscuron::Desktop::Views
