#pragma once

#include "Tarvelin.Obscuron.Desktop/Services/ObscuronServices.h"
#include "Tarvelin.Obscuron.Desktop/Services/SavedScramble.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleItemViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "desktop-shell/ViewModelList.h"
#include "assistant/AssistantRecords.h"
#include "assistant-views/AssistantViewModel.h"
#include "desktop-shell/AccountViewModel.h"
#include "desktop-shell/AsyncCommand.h"
#include "desktop-shell/Command.h"
#include "desktop-shell/ViewModelBase.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// The main window's model: the list of saved scrambles, the scramble on show (replaced when the
// selection moves to another database), the menu's commands, and the assistant with the context
// of what is on show and the tools that act on it. UI thread only.
//
// While any scramble it started runs, also one no longer on show, it counts as scrambling: the
// list cannot change and the window must not close.
class MainViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(Tarvelin::Desktop::AccountViewModel* account READ account CONSTANT)
    Q_PROPERTY(Tarvelin::Assistant::AssistantViewModel* assistant READ assistant CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::ViewModelList* scrambles READ scrambles CONSTANT)
    Q_PROPERTY(QObject* selected READ selectedObject WRITE setSelectedObject NOTIFY selectedChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedChanged)
    Q_PROPERTY(Tarvelin::Obscuron::Desktop::ViewModels::ScrambleViewModel* current READ Current NOTIFY currentChanged)
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY currentChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY messageChanged)
    Q_PROPERTY(bool showAssistant READ showAssistant WRITE setShowAssistant NOTIFY showAssistantChanged)
    Q_PROPERTY(bool isScrambling READ isScrambling NOTIFY isScramblingChanged)
    Q_PROPERTY(bool isSqlLogin READ isSqlLogin NOTIFY isSqlLoginChanged)
    Q_PROPERTY(Tarvelin::Desktop::Command* newScrambleCommand READ newScrambleCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* changeDatabaseCommand READ changeDatabaseCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* openProjectCommand READ openProjectCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* saveProjectCommand READ saveProjectCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* removeCommand READ removeCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* forgetPasswordCommand READ forgetPasswordCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* refreshCurrentCommand READ refreshCurrentCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* previewCommand READ previewCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* scrambleCommand READ scrambleCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* toggleAssistantCommand READ toggleAssistantCommand CONSTANT)

public:
    static const QString ToolName;  // "Tarvelin SQL Obscuron"

    // Builds the assistant (the bundle's assistant service is required: ArgumentNullError) with
    // this model's context and tools, listens to settings changes, and loads the list. Nothing is
    // selected or read.
    explicit MainViewModel(Services::ObscuronServices& services, QObject* parent = nullptr);
    // A scramble view model still running a command (a read, which is cancelled, or a scramble)
    // is let go and deleted when the command ends, so its work never resumes on a deleted object.
    // The services bundle must outlive it.
    ~MainViewModel() override;

    Services::ObscuronServices& Services() const { return services_; }
    Tarvelin::Desktop::AccountViewModel* account() const { return services_.Account(); }
    Tarvelin::Assistant::AssistantViewModel* assistant() const { return assistant_; }

    Tarvelin::Desktop::ViewModelList* scrambles() const { return scrambles_; }
    std::vector<ScrambleItemViewModel*> Scrambles() const;
    ScrambleItemViewModel* Selected() const { return selected_; }
    // Moves the scramble on show along (see OnSelectedChanged).
    void SetSelected(ScrambleItemViewModel* row);
    QObject* selectedObject() const { return selected_; }
    void setSelectedObject(QObject* row);
    // The selected row's place in the list, -1 for none.
    int selectedIndex() const;
    void setSelectedIndex(int index);

    ScrambleViewModel* Current() const { return current_; }
    bool hasCurrent() const { return current_ != nullptr; }
    bool isEmpty() const { return isEmpty_; }
    const std::optional<QString>& Error() const { return error_; }
    QString errorText() const { return error_.value_or(QString()); }
    bool hasError() const { return error_.has_value(); }
    const std::optional<QString>& Message() const { return message_; }
    QString messageText() const { return message_.value_or(QString()); }
    void SetMessage(std::optional<QString> message);
    bool showAssistant() const { return showAssistant_; }
    void setShowAssistant(bool value);
    // A scramble this model started is running, on show or not.
    bool isScrambling() const { return !scrambling_.empty(); }
    bool isSqlLogin() const;

    Tarvelin::Desktop::AsyncCommand* newScrambleCommand() const { return newScramble_; }
    Tarvelin::Desktop::AsyncCommand* changeDatabaseCommand() const { return changeDatabase_; }
    Tarvelin::Desktop::AsyncCommand* openProjectCommand() const { return openProject_; }
    Tarvelin::Desktop::AsyncCommand* saveProjectCommand() const { return saveProject_; }
    Tarvelin::Desktop::AsyncCommand* removeCommand() const { return remove_; }
    Tarvelin::Desktop::Command* forgetPasswordCommand() const { return forgetPassword_; }
    Tarvelin::Desktop::AsyncCommand* refreshCurrentCommand() const { return refreshCurrent_; }
    Tarvelin::Desktop::AsyncCommand* previewCommand() const { return preview_; }
    Tarvelin::Desktop::AsyncCommand* scrambleCommand() const { return scramble_; }
    Tarvelin::Desktop::Command* toggleAssistantCommand() const { return toggleAssistant_; }

    // The main window's close request: refused, with the message saying why, while a scramble runs.
    Q_INVOKABLE bool canClose();
    // The posted start step: refreshes the account (StartAsync, guarded).
    Q_INVOKABLE void start();
    // Refreshes the account; a failure becomes the account's error. Never throws.
    QCoro::Task<> StartAsync();

    // What the assistant is told before every request.
    Tarvelin::Assistant::AssistantContext AssistantContext() const;

    // The commands' work, awaitable.
    QCoro::Task<> NewScrambleAsync();
    QCoro::Task<> ChangeDatabaseAsync();
    QCoro::Task<> OpenProjectAsync(std::stop_token stop);
    QCoro::Task<> SaveProjectAsync(std::stop_token stop);
    QCoro::Task<> RemoveAsync();
    void ForgetPassword();
    void RefreshCurrent();
    QCoro::Task<> PreviewAsync();
    QCoro::Task<> ScrambleAsync();
    void ToggleAssistant() { setShowAssistant(!showAssistant_); }

    // Rebuilds the rows from the store, keeping the selected database selected.
    void LoadScrambles();
    // The store's entry for the same database, else the given one.
    Services::SavedScramble Latest(const Services::SavedScramble& saved) const;
    // The server name, as stored, ends with the public cloud's Azure SQL Database suffix.
    static bool IsAzureServerName(const QString& server);

signals:
    void selectedChanged();
    void currentChanged();
    void isEmptyChanged();
    void errorChanged();
    void messageChanged();
    void showAssistantChanged();
    void isScramblingChanged();
    void isSqlLoginChanged();

private:
    void SetError(std::optional<QString> error);
    // Shows a failure as the error and drops the outcome on show, so the status bar never tells
    // of an earlier success ("Saved ...") beside it.
    void ShowFailure(const QString& error);
    void SetIsEmpty(bool value);
    void SetCurrent(ScrambleViewModel* current);
    void OnSelectedChanged(ScrambleItemViewModel* row);
    void OnCurrentChanged(ScrambleViewModel* old, ScrambleViewModel* now);
    void OnScramblingChanged(ScrambleViewModel* scramble);
    void NotifyCurrentCommands();
    void NotifyChangeCommands();
    void NotifySelectedCommands();
    // Runs a change of the store; a file-system failure becomes the error and gives false.
    bool TryStore(const std::function<void()>& action);
    // Saves the scramble (removing the replaced entry when it is another database) and shows it.
    void SaveAndShow(const Services::SavedScramble& show, const std::optional<Services::SavedScramble>& replaced);
    // True when the file to write may be written: the chosen name, a new file, or a yes to replacing it.
    QCoro::Task<bool> MayWriteAsync(QString file, QString chosen);
    QCoro::Task<std::optional<Sql::SqlTarget>> PickAsync(QString title, std::optional<Sql::SqlTarget> prefill);
    bool CanChange() const { return !isScrambling() && !(current_ && current_->isScrambling()); }

    Services::ObscuronServices& services_;
    Tarvelin::Desktop::ViewModelList* scrambles_;

    // Made with the model, before anything that raises their changes.
    Tarvelin::Desktop::AsyncCommand* newScramble_;
    Tarvelin::Desktop::AsyncCommand* changeDatabase_;
    Tarvelin::Desktop::AsyncCommand* openProject_;
    Tarvelin::Desktop::AsyncCommand* saveProject_;
    Tarvelin::Desktop::AsyncCommand* remove_;
    Tarvelin::Desktop::Command* forgetPassword_;
    Tarvelin::Desktop::AsyncCommand* refreshCurrent_;
    Tarvelin::Desktop::AsyncCommand* preview_;
    Tarvelin::Desktop::AsyncCommand* scramble_;
    Tarvelin::Desktop::Command* toggleAssistant_;

    Tarvelin::Assistant::AssistantViewModel* assistant_ = nullptr;
    ScrambleItemViewModel* selected_ = nullptr;
    ScrambleViewModel* current_ = nullptr;
    std::vector<QMetaObject::Connection> currentConnections_;
    // The scrambles this model started that are running now.
    std::vector<QPointer<ScrambleViewModel>> scrambling_;
    bool isEmpty_ = false;
    std::optional<QString> error_;
    std::optional<QString> message_;
    bool showAssistant_ = false;
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
