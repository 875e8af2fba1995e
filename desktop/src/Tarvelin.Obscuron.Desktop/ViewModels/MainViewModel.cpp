/*
 * Drives the main window: it keeps the rows of stored scrambles, the selected row and the view
 * model of the scramble on show, and offers the commands that act on them. Selecting a row leads
 * through SetSelected and OnSelectedChanged to SetCurrent, which swaps the view model on show, and
 * then its read starts. Commands that change the list write the store first and rebuild the rows
 * afterwards, so a failed write leaves the rows alone. A scramble that has left the view may still
 * be running, and is tracked apart from the one on show.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/MainViewModel.h"

#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStore.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ObscuronActions.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/PickDatabaseViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTexts.h"
#include "base/Error.h"
#include "base/Text.h"
#include "desktop-shell/ApplicationStop.h"
#include "desktop-shell/ErrorText.h"
#include "desktop-shell/Guard.h"
#include "desktop-shell/IDialogService.h"
#include "desktop-shell/SettingsStore.h"
#include "desktop-shell/Worker.h"
#include "scrambler/ObscuronProject.h"
#include "scrambler/ObscuronProjectException.h"
#include "sql/AzureSqlDnsSuffix.h"
#include "sql/SqlSignIn.h"

#include <QFileInfo>

#include <algorithm>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

using Services::SavedScramble;
using Services::ScrambleStore;
using Tarvelin::Desktop::AsyncCommand;
using Tarvelin::Desktop::Command;
using Tarvelin::Desktop::ErrorText;
using Tarvelin::Desktop::Guard;
using Tarvelin::Desktop::Worker;

const QString MainViewModel::ToolName = QStringLiteral("Tarvelin SQL Obscuron");

namespace {

// Wraps the plain service pointer in a shared_ptr whose deleter does nothing, so dropping the last
// reference deletes nothing. A null service throws, which makes the construction of the main model
// fail.
std::shared_ptr<const Assistant::AssistantService> AssistantOf(Services::ObscuronServices& services) {
    if (!services.Assistant()) throw ArgumentNullError(QStringLiteral("The main window needs the assistant service."));
    // The composition root owns the service and outlives this model.
    return std::shared_ptr<const Assistant::AssistantService>(services.Assistant(), [](auto*) {});
}

}  // namespace

// The second function of a command is its condition. It reads this model's live state, so a change
// of selection, scramble on show or running state must be followed by the matching Notify method,
// or buttons keep their old state.
MainViewModel::MainViewModel(Services::ObscuronServices& services, QObject* parent)
    : ViewModelBase(parent),
      services_(services),
      scrambles_(new Tarvelin::Desktop::ViewModelList(this)),
      newScramble_(new AsyncCommand([this](std::stop_token) { return NewScrambleAsync(); },
                                    [this] { return CanChange(); }, this)),
      changeDatabase_(new AsyncCommand([this](std::stop_token) { return ChangeDatabaseAsync(); },
                                       [this] { return selected_ && CanChange(); }, this)),
      openProject_(new AsyncCommand([this](std::stop_token stop) { return OpenProjectAsync(std::move(stop)); },
                                    [this] { return CanChange(); }, this)),
      saveProject_(new AsyncCommand([this](std::stop_token stop) { return SaveProjectAsync(std::move(stop)); },
                                    [this] { return selected_ != nullptr; }, this)),
      remove_(new AsyncCommand([this](std::stop_token) { return RemoveAsync(); },
                               [this] { return selected_ && CanChange(); }, this)),
      forgetPassword_(new Command([this] { ForgetPassword(); }, [this] { return isSqlLogin(); }, this)),
      refreshCurrent_(new AsyncCommand(
          [this](std::stop_token) -> QCoro::Task<> {
              // Only starts the read and does not wait for it. The condition below follows the
              // read command, so refresh is unavailable whenever that command is.
              RefreshCurrent();
              co_return;
          },
          [this] { return current_ && current_->readCommand()->canExecute(); }, this)),
      preview_(new AsyncCommand([this](std::stop_token) { return PreviewAsync(); },
                                [this] { return current_ && current_->previewCommand()->canExecute(); }, this)),
      scramble_(new AsyncCommand([this](std::stop_token) { return ScrambleAsync(); },
                                 [this] { return current_ && current_->scrambleCommand()->canExecute(); }, this)),
      toggleAssistant_(new Command([this] { ToggleAssistant(); }, {}, this)) {
    // Made once the commands exist, because ObscuronActions::Create is handed this model. The
    // context goes over as a function, so it can describe the state at the time of asking, not the
    // one at construction.
    assistant_ = new Assistant::AssistantViewModel(
        AssistantOf(services), [this] { return AssistantContext(); }, {}, ObscuronActions::Create(*this, services),
        this);
    // A settings change runs the account refresh again. With this model as the receiver, the
    // connection ends when the model does.
    connect(&services_.Settings(), &Tarvelin::Desktop::SettingsStore::Changed, this, [this] { start(); });
    LoadScrambles();
}

MainViewModel::~MainViewModel() {
    // Looks through the direct children and not just at current_, since a view model that left the
    // view may still be finishing its work. Idle ones are left to the QObject destructor.
    for (ScrambleViewModel* scramble : findChildren<ScrambleViewModel*>(Qt::FindDirectChildrenOnly)) {
        if (!scramble->IsBusy()) continue;
        // Nothing will show what it reads now.
        scramble->readCancelCommand()->execute();
        // Detached first, or the QObject destructor would delete it while its commands are still
        // running. From here on it has no owner and goes once it is idle.
        scramble->setParent(nullptr);
        scramble->DeleteWhenIdle();
    }
}

// --- Properties ------------------------------------------------------------------------------

std::vector<ScrambleItemViewModel*> MainViewModel::Scrambles() const {
    std::vector<ScrambleItemViewModel*> rows;
    // The cast relies on the list holding nothing but the rows that LoadScrambles appends.
    for (QObject* item : scrambles_->Items()) rows.push_back(static_cast<ScrambleItemViewModel*>(item));
    return rows;
}

void MainViewModel::SetSelected(ScrambleItemViewModel* row) {
    // Choosing the same row again does nothing. Otherwise selected_ is set and the scramble on
    // show swapped before selectedChanged goes out, so its listeners find both in step.
    if (selected_ == row) return;
    selected_ = row;
    OnSelectedChanged(row);
    emit selectedChanged();
    emit isSqlLoginChanged();
    NotifySelectedCommands();
}

void MainViewModel::setSelectedObject(QObject* row) {
    auto* item = qobject_cast<ScrambleItemViewModel*>(row);
    // A row that has left the list, such as one replaced by LoadScrambles and waiting for
    // deletion, is ignored. Null or an object of another type gives a null item and clears the
    // selection.
    if (item && scrambles_->IndexOf(item) < 0) return;
    SetSelected(item);
}

int MainViewModel::selectedIndex() const { return selected_ ? scrambles_->IndexOf(selected_) : -1; }

void MainViewModel::setSelectedIndex(int index) {
    // An index outside the list, such as the -1 that stands for no selection, clears the
    // selection.
    SetSelected(index >= 0 && index < scrambles_->count() ? static_cast<ScrambleItemViewModel*>(scrambles_->at(index))
                                                          : nullptr);
}

void MainViewModel::SetError(std::optional<QString> error) {
    SetProperty(error_, std::move(error), &MainViewModel::errorChanged);
}

void MainViewModel::SetMessage(std::optional<QString> message) {
    SetProperty(message_, std::move(message), &MainViewModel::messageChanged);
}

void MainViewModel::ShowFailure(const QString& error) {
    // Clears the last outcome first, so an old success does not stand beside the new failure.
    SetMessage(std::nullopt);
    SetError(error);
}

void MainViewModel::SetIsEmpty(bool value) { SetProperty(isEmpty_, value, &MainViewModel::isEmptyChanged); }

void MainViewModel::setShowAssistant(bool value) {
    SetProperty(showAssistant_, value, &MainViewModel::showAssistantChanged);
}

bool MainViewModel::isSqlLogin() const {
    return selected_ && selected_->Scramble().Target.SignIn == Sql::SqlSignIn::SqlLogin;
}

bool MainViewModel::canClose() {
    // Only a running scramble holds the window open. A read does not, because the destructor
    // cancels it.
    if (!isScrambling()) return true;
    SetMessage(QStringLiteral("Wait for the scramble to finish before closing."));
    return false;
}

// --- The scramble on show --------------------------------------------------------------------

void MainViewModel::OnSelectedChanged(ScrambleItemViewModel* row) {
    // A row for the database already on show keeps its view model. LoadScrambles makes new row
    // objects for the same databases, and without this check each reload would drop what was read
    // and read it again.
    if (row && current_ && ScrambleStore::Same(current_->Scramble().Target, row->Scramble().Target)) return;
    // Only the read is cancelled; a scramble under way goes on and stays in scrambling_.
    if (current_ && current_->isBusy()) current_->readCancelCommand()->execute();
    if (!row) {
        SetCurrent(nullptr);
        return;
    }
    // The row holds the choices as they were when the list was loaded, so the stored entry is
    // looked up for choices saved since then.
    auto* scramble = new ScrambleViewModel(services_, Latest(row->Scramble()), this);
    // Heard for the view model's whole life, on show or not: its scramble keeps this model busy.
    connect(scramble, &ScrambleViewModel::isScramblingChanged, this, [this, scramble] { OnScramblingChanged(scramble); });
    // Put on show before its read starts, so the connections made in OnCurrentChanged hear the
    // read command change from the beginning.
    SetCurrent(scramble);
    scramble->readCommand()->execute();
}

void MainViewModel::SetCurrent(ScrambleViewModel* current) {
    if (current_ == current) return;
    ScrambleViewModel* old = current_;
    // Replaced before the connections move and currentChanged goes out, so handlers that ask for
    // the scramble on show get the new one.
    current_ = current;
    OnCurrentChanged(old, current);
    emit currentChanged();
    refreshCurrent_->RaiseCanExecuteChanged();
    NotifyChangeCommands();
    // Not on show any more: it goes once its commands (a read being cancelled, a scramble) end.
    if (old) old->DeleteWhenIdle();
}

void MainViewModel::OnCurrentChanged(ScrambleViewModel*, ScrambleViewModel* now) {
    // Cut by hand because the old view model can live on after leaving the view, and its commands
    // and errors would otherwise still act on this model.
    for (const QMetaObject::Connection& connection : currentConnections_) disconnect(connection);
    currentConnections_.clear();
    if (now) {
        currentConnections_.push_back(connect(now->previewCommand(), &Command::canExecuteChanged, this,
                                              &MainViewModel::NotifyCurrentCommands));
        currentConnections_.push_back(connect(now->scrambleCommand(), &Command::canExecuteChanged, this,
                                              &MainViewModel::NotifyCurrentCommands));
        // A failure the scramble on show reports (its choices could not be saved, its read
        // failed) is newer than this model's outcome, which must not stand beside it.
        currentConnections_.push_back(connect(now, &ScrambleViewModel::errorChanged, this, [this] {
            // The signal also comes when an error is cleared; the message then stays.
            if (current_ && current_->Error()) SetMessage(std::nullopt);
        }));
        // Goes straight to the refresh command, whose condition depends on the read command alone.
        currentConnections_.push_back(connect(now->readCommand(), &Command::canExecuteChanged, refreshCurrent_,
                                              &Command::RaiseCanExecuteChanged));
    }
    // Runs for a null scramble as well, so preview and scramble are switched off when nothing is
    // on show.
    NotifyCurrentCommands();
}

void MainViewModel::OnScramblingChanged(ScrambleViewModel* scramble) {
    // Taken before the list changes, so the signal goes out only when the state turns from none
    // running to some, or back.
    const bool was = isScrambling();
    // Removing the view model first and adding it again if it is running keeps it in the list at
    // most once. Pointers that went null with their objects are dropped on the way.
    std::erase_if(scrambling_, [scramble](const QPointer<ScrambleViewModel>& s) { return !s || s == scramble; });
    if (scramble->isScrambling()) scrambling_.emplace_back(scramble);
    if (was != isScrambling()) emit isScramblingChanged();
    NotifyChangeCommands();
}

void MainViewModel::NotifyCurrentCommands() {
    preview_->RaiseCanExecuteChanged();
    scramble_->RaiseCanExecuteChanged();
}

void MainViewModel::NotifyChangeCommands() {
    // Saving a project is left out here: its condition asks only for a selection, so a running
    // scramble does not block it.
    newScramble_->RaiseCanExecuteChanged();
    changeDatabase_->RaiseCanExecuteChanged();
    openProject_->RaiseCanExecuteChanged();
    remove_->RaiseCanExecuteChanged();
}

void MainViewModel::NotifySelectedCommands() {
    // These are the commands whose conditions look at the selection; new and open do not need one.
    changeDatabase_->RaiseCanExecuteChanged();
    saveProject_->RaiseCanExecuteChanged();
    remove_->RaiseCanExecuteChanged();
    forgetPassword_->RaiseCanExecuteChanged();
}

// --- The list --------------------------------------------------------------------------------

void MainViewModel::LoadScrambles() {
    // Copied, because the rows are about to be replaced. Its target finds the same database again
    // among the new rows.
    const std::optional<SavedScramble> remembered =
        selected_ ? std::optional<SavedScramble>(selected_->Scramble()) : std::nullopt;
    // The old rows are kept until the end: selected_ still points at one of them until SetSelected
    // has moved on, and deleteLater lets handlers that are running now finish with them.
    const std::vector<QObject*> old = scrambles_->Items();
    scrambles_->Clear();
    for (const SavedScramble& saved : services_.Store().Scrambles()) {
        scrambles_->Append(new ScrambleItemViewModel(saved, this));
    }
    SetIsEmpty(scrambles_->count() == 0);
    ScrambleItemViewModel* again = nullptr;
    if (remembered) {
        for (ScrambleItemViewModel* row : Scrambles()) {
            if (ScrambleStore::Same(row->Scramble().Target, remembered->Target)) {
                again = row;
                break;
            }
        }
    }
    // Even for the same database this is a new row object, so selectedChanged goes out. If the
    // selected database is no longer stored, the row is null and the scramble on show goes as
    // well.
    SetSelected(again);
    for (QObject* item : old) item->deleteLater();
}

SavedScramble MainViewModel::Latest(const SavedScramble& saved) const {
    // Matches by target and returns the stored entry with its current choices. An entry that is no
    // longer stored comes back as it was given.
    for (const SavedScramble& entry : services_.Store().Scrambles()) {
        if (ScrambleStore::Same(entry.Target, saved.Target)) return entry;
    }
    return saved;
}

bool MainViewModel::TryStore(const std::function<void()>& action) {
    // Turns an IoError into a shown failure and false, on which callers leave the rows alone.
    // Other exceptions pass through to the caller.
    try {
        action();
        return true;
    } catch (const IoError& error) {
        ShowFailure(QStringLiteral("Could not save the list of scrambles: ") + ErrorText::Short(error));
        return false;
    }
}

void MainViewModel::SaveAndShow(const SavedScramble& show, const std::optional<SavedScramble>& replaced) {
    SetError(std::nullopt);
    SetMessage(std::nullopt);
    // One write: the replaced entry never leaves without the new one arriving.
    const bool saved = TryStore([&] {
        // Leaves out both the shown and the replaced target, then puts the new entry last. With A,
        // B and C stored, replacing B by D writes A, C, D; replacing B by C writes A, C, where C
        // now has the options passed in.
        std::vector<SavedScramble> entries;
        for (const SavedScramble& entry : services_.Store().Scrambles()) {
            if (ScrambleStore::Same(entry.Target, show.Target)) continue;
            if (replaced && ScrambleStore::Same(entry.Target, replaced->Target)) continue;
            entries.push_back(entry);
        }
        entries.push_back(show);
        services_.Store().Write(entries);
    });
    if (!saved) return;
    // Cleared before the reload so that the row selected below gets a fresh view model. Otherwise
    // OnSelectedChanged would see the same target and keep the one on show, with its old options.
    SetSelected(nullptr);
    LoadScrambles();
    for (ScrambleItemViewModel* row : Scrambles()) {
        if (ScrambleStore::Same(row->Scramble().Target, show.Target)) {
            SetSelected(row);
            break;
        }
    }
}

// --- Commands --------------------------------------------------------------------------------

QCoro::Task<std::optional<Sql::SqlTarget>> MainViewModel::PickAsync(QString title,
                                                                    std::optional<Sql::SqlTarget> prefill) {
    Tarvelin::Desktop::AccountViewModel* account = services_.Account();
    // The picker can outlast this model and its account, so the sign-in check goes through a
    // guarded pointer and answers false once the account is gone.
    QPointer<Tarvelin::Desktop::AccountViewModel> signedIn(account);
    // Its listing or test, stopped when the window closes, may still be ending after it.
    auto* picker = new PickDatabaseViewModel(
        services_, [signedIn] { return signedIn && signedIn->IsSignedIn(); }, std::move(title), std::move(prefill));
    std::optional<Sql::SqlTarget> picked;
    try {
        QCoro::Task<> showing = services_.Windows().ShowPickDatabaseAsync(*picker);
        co_await std::move(showing);
        // Copied before Dismiss. The picker is made without a parent, so both the normal and the
        // throwing way out have to reach Dismiss.
        picked = picker->Picked();
    } catch (...) {
        picker->Dismiss();
        throw;
    }
    picker->Dismiss();
    co_return picked;
}

// The commands below wait on windows and workers and then act on this model, which goes with the
// application's main window: each finds it gone after a wait and does nothing more.

QCoro::Task<> MainViewModel::NewScrambleAsync() {
    const QPointer<MainViewModel> self(this);
    QCoro::Task<std::optional<Sql::SqlTarget>> picking =
        PickAsync(QStringLiteral("The test or dev copy to scramble, never the live database"), std::nullopt);
    const std::optional<Sql::SqlTarget> picked = co_await std::move(picking);
    if (!self || !picked) co_return;
    SavedScramble entry(*picked);
    for (const SavedScramble& saved : services_.Store().Scrambles()) {
        if (ScrambleStore::Same(saved.Target, *picked)) {
            // A database already in the list keeps its choices.
            entry = SavedScramble(*picked, saved.Options);
            break;
        }
    }
    // No replaced entry is named, because SaveAndShow already drops a stored entry with the same
    // target. A known database therefore moves to the end of the list instead of appearing twice.
    SaveAndShow(entry, std::nullopt);
}

QCoro::Task<> MainViewModel::ChangeDatabaseAsync() {
    if (!selected_) co_return;
    const QPointer<MainViewModel> self(this);
    // Copied before the wait, since the selection may be another row or none by the time the
    // picker closes.
    const SavedScramble old = Latest(selected_->Scramble());
    QCoro::Task<std::optional<Sql::SqlTarget>> picking =
        PickAsync(QStringLiteral("The copy to scramble, in place of ") + ErrorText::Echo(old.Target.Database), old.Target);
    const std::optional<Sql::SqlTarget> picked = co_await std::move(picking);
    if (!self || !picked) co_return;
    // The new database takes over the old one's options, and the old entry leaves in the same
    // write.
    SaveAndShow(SavedScramble(*picked, old.Options), old);
}

QCoro::Task<> MainViewModel::OpenProjectAsync(std::stop_token stop) {
    const QPointer<MainViewModel> self(this);
    QCoro::Task<std::optional<QString>> asking = services_.Windows().PickProjectAsync();
    const std::optional<QString> path = co_await std::move(asking);
    if (!self || !path) co_return;
    std::optional<ObscuronProject> project;
    try {
        // The path and stop token are copied into the function, so the work on the worker does not
        // depend on this model still being there.
        auto load = [path = *path, stop] { return ObscuronProject::LoadAsync(path, stop); };
        auto loading = Worker::Run(std::move(load));
        project = co_await loading;
    } catch (const ObscuronProjectException& error) {
        if (self) ShowFailure(error.Message());
    } catch (const IoError& error) {
        if (self) ShowFailure(error.Message());
    }
    // A failed load leaves project empty, so the list stays unchanged and the failure stays on
    // show.
    if (self && project) SaveAndShow(SavedScramble::FromProject(*project), std::nullopt);
}

QCoro::Task<> MainViewModel::SaveProjectAsync(std::stop_token stop) {
    if (!selected_) co_return;
    const QPointer<MainViewModel> self(this);
    // The file gets the choices stored at this moment, which can be newer than those in the row.
    const SavedScramble entry = Latest(selected_->Scramble());
    const QString suggestion = ScrambleTexts::SafeName(entry.Target.Database + ObscuronProject::Suffix);
    QCoro::Task<std::optional<QString>> asking = services_.Windows().PickSaveProjectAsync(suggestion);
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!self || !chosen) co_return;
    const QString file = ObscuronProject::WithSuffix(*chosen);
    QCoro::Task<bool> checking = MayWriteAsync(file, *chosen);
    const bool mayWrite = co_await std::move(checking);
    if (!self || !mayWrite) co_return;
    std::optional<QString> written;
    try {
        // Works on its own copies of the target and options, so changes made in the window during
        // the save do not reach the file.
        auto save = [file, target = entry.Target, options = entry.Options, stop] {
            return ObscuronProject::SaveAsync(file, target, options, stop);
        };
        auto saving = Worker::Run(std::move(save));
        written = co_await saving;
    } catch (const ObscuronProjectException& error) {
        if (self) ShowFailure(error.Message());
    } catch (const IoError& error) {
        if (self) ShowFailure(error.Message());
    }
    // Set only when the save succeeded, so a failure shown above is not wiped by the success
    // message.
    if (!self || !written) co_return;
    SetError(std::nullopt);
    SetMessage(QStringLiteral("Saved the scramble to ") + *written + u'.');
}

QCoro::Task<bool> MainViewModel::MayWriteAsync(QString file, QString chosen) {
    // The save picker asked about the name it gave; a name we changed is asked about here.
    if (file == chosen || !QFileInfo::exists(file)) co_return true;
    Tarvelin::Desktop::IDialogService* dialogs = services_.Dialogs();
    // With no dialog service the question cannot be asked, so the existing file is kept.
    if (!dialogs) co_return false;
    const QString question = QStringLiteral("Replace ") + QFileInfo(file).fileName() + u'?';
    const QString detail =
        QStringLiteral("A project file with that name is already there. Replacing it loses what it held.");
    QCoro::Task<bool> confirming = dialogs->ConfirmAsync(question, detail);
    const bool replace = co_await std::move(confirming);
    co_return replace;
}

QCoro::Task<> MainViewModel::RemoveAsync() {
    if (!selected_) co_return;
    // Copied so that the entry named in the question is the one removed, even if the selection
    // moves while the question is open.
    const SavedScramble entry = selected_->Scramble();
    Tarvelin::Desktop::IDialogService* dialogs = services_.Dialogs();
    if (!dialogs) co_return;
    const QString question = QStringLiteral("Remove ") + ErrorText::Echo(entry.Target.Database) + QStringLiteral(" from the list?");
    const QString detail = QStringLiteral("The database stays as it is; only Tarvelin SQL Obscuron's list changes.");
    const QPointer<MainViewModel> self(this);
    QCoro::Task<bool> confirming = dialogs->ConfirmAsync(question, detail);
    const bool remove = co_await std::move(confirming);
    if (!self || !remove) co_return;
    // If the removed entry was the selected one, the reload finds no match for it and clears the
    // selection.
    if (TryStore([&] { services_.Store().Remove(entry); })) LoadScrambles();
}

void MainViewModel::ForgetPassword() {
    if (!selected_) return;
    const Sql::SqlTarget& target = selected_->Scramble().Target;
    if (target.SignIn != Sql::SqlSignIn::SqlLogin || !target.UserName || Tarvelin::Text::IsNullOrWhiteSpace(*target.UserName)) {
        return;
    }
    // The password is named by server and user, not by database, so other rows with the same pair
    // are affected too.
    services_.Passwords().Forget(target.Server, *target.UserName);
}

void MainViewModel::RefreshCurrent() {
    // Skips the read while the scramble on show is busy with anything, and does not queue it for
    // later.
    if (current_ && !current_->isBusy()) current_->readCommand()->execute();
}

QCoro::Task<> MainViewModel::PreviewAsync() {
    if (!current_) co_return;
    // Waits for the inner command, so this one runs as long as that one does. Selecting another
    // row meanwhile does not redirect it, and nothing of this model is used after the wait.
    QCoro::Task<> running = current_->previewCommand()->ExecuteAsync();
    co_await std::move(running);
}

QCoro::Task<> MainViewModel::ScrambleAsync() {
    if (!current_) co_return;
    QCoro::Task<> running = current_->scrambleCommand()->ExecuteAsync();
    co_await std::move(running);
}

void MainViewModel::start() { Guard::Detach(StartAsync()); }

QCoro::Task<> MainViewModel::StartAsync() {
    // Guarded because the account may go during the refresh. Nothing of this model is used after
    // the wait, so the model itself needs no such pointer.
    QPointer<Tarvelin::Desktop::AccountViewModel> account(services_.Account());
    if (!account) co_return;
    std::optional<QString> failure;
    try {
        // Uses the application's stop token, so quitting ends the refresh.
        QCoro::Task<> refreshing = account->RefreshAsync(Tarvelin::Desktop::ApplicationStop::Token());
        co_await std::move(refreshing);
    } catch (const OperationCancelledError&) {
        // The application is quitting.
    } catch (const std::exception& error) {
        failure = ErrorText::Short(error);
    }
    // Reported on the account, which leaves this model's own error and message as they are.
    if (failure && account) account->SetError(failure);
}

// --- The assistant's context -----------------------------------------------------------------

bool MainViewModel::IsAzureServerName(const QString& server) {
    const QString& suffix = Sql::AzureSqlDnsSuffix;
    // Compares only the end of the name, ignoring case, so the suffix has to be the very last part
    // of it.
    return server.size() >= suffix.size() &&
           Tarvelin::Text::EqualsOrdinalIgnoreCase(QStringView(server).right(suffix.size()), suffix);
}

Tarvelin::Assistant::AssistantContext MainViewModel::AssistantContext() const {
    Tarvelin::Assistant::AssistantContext context;
    context.Tool = ToolName;
    if (services_.Account()) context.SignedInAs = services_.Account()->UserName();
    // With nothing on show the context holds just the tool and, if there is an account, its user
    // name.
    if (!current_) return context;
    const Sql::SqlTarget& target = current_->Scramble().Target;
    context.Platform = IsAzureServerName(target.Server) ? QStringLiteral("Azure SQL") : QStringLiteral("SQL Server");
    context.Dialect = QStringLiteral("T-SQL");
    context.Server = target.Server;
    context.Database = target.Database;
    context.Target = QStringLiteral("database ") + target.Database + QStringLiteral(" on ") + target.Server +
                     QStringLiteral(", a test or dev copy the scramble changes in place");
    // The assistant hears the plan of the options in effect.
    current_->SettlePlan();
    // This and the lines below describe tables and plan, so they must stay after SettlePlan, or
    // they could tell of options that have since changed.
    if (const ScrambleTableViewModel* row = current_->SelectedTable()) context.Selection = ObscuronActions::TableLine(*row);
    context.Objects = ObscuronActions::PickedTable(*current_);
    context.Statistics = ObscuronActions::PlanLines(*current_);
    context.Rules = ObscuronActions::SettingsLines(*current_);
    return context;
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
