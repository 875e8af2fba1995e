/*
 * Lets the user choose a SQL database, from a listing of Azure SQL or of one server, or by typing
 * its name. Listing and picking are two commands that can execute only while neither is running.
 * Each works out its target, makes sure that a SQL login has a password, runs the query on a
 * worker and reports through the status, error and busy properties. A pick tests the connection,
 * offers to use a database it could not reach, and stores the target before it raises done, which
 * listeners can take as the signal to read it.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/PickDatabaseViewModel.h"

#include "base/Error.h"
#include "base/Text.h"
#include "desktop-shell/ErrorText.h"
#include "desktop-shell/IDialogService.h"
#include "desktop-shell/Worker.h"
#include "sql/AzureSqlDnsSuffix.h"
#include "sql/SqlErrors.h"

#include <QPointer>

namespace Tarvelin::Obscuron::Desktop::ViewModels {
namespace {

using Sql::SqlSignIn;
using Sql::SqlTarget;
using Tarvelin::Desktop::AsyncCommand;
using Tarvelin::Desktop::Command;
using Tarvelin::Desktop::ErrorText;
using Tarvelin::Desktop::Worker;

QString Question(const SqlTarget& target) {
    return QStringLiteral("Tarvelin could not reach ") + ErrorText::Echo(target.Database) + QStringLiteral(" on ") +
           ErrorText::Echo(target.Server) + QStringLiteral(". Use it anyway?");
}

}  // namespace

PickDatabaseViewModel::PickDatabaseViewModel(Services::ObscuronServices& services, SignedIn signedIn, QString title,
                                             std::optional<SqlTarget> prefill, QObject* parent)
    : ViewModelBase(parent),
      services_(services),
      signedIn_(std::move(signedIn)),
      title_(std::move(title)),
      choices_(new Tarvelin::Desktop::ViewModelList(this)) {
    // The condition reads both command pointers, so it must not be evaluated until pick_ has been
    // set below as well.
    list_ = new AsyncCommand([this](std::stop_token stop) { return ListAsync(std::move(stop)); },
                             [this] { return !AnyRunning(); }, this);
    pick_ = new AsyncCommand([this](std::stop_token stop) { return PickAsync(std::move(stop)); },
                             [this] { return !AnyRunning(); }, this);
    // Both commands are refreshed when either starts or stops, since each one's condition depends
    // on the other.
    connect(list_, &AsyncCommand::isRunningChanged, this, &PickDatabaseViewModel::RefreshCommands);
    connect(pick_, &AsyncCommand::isRunningChanged, this, &PickDatabaseViewModel::RefreshCommands);
    if (!prefill) return;
    // A prefilled target opens in server mode, whatever its sign-in. The fields are set directly,
    // so no change signals are raised and no setter alters another field; the password and the
    // database's name are left for the user.
    isAzure_ = false;
    serverName_ = prefill->Server;
    useEntra_ = prefill->SignIn == SqlSignIn::Entra;
    useSqlLogin_ = prefill->SignIn == SqlSignIn::SqlLogin;
    useWindows_ = prefill->SignIn == SqlSignIn::Windows;
    userName_ = prefill->UserName.value_or(QString());
    trustServerCertificate_ = prefill->TrustServerCertificate;
}

void PickDatabaseViewModel::setIsAzure(bool value) {
    // An error speaks of the mode it was made in: its fields, its sign-in.
    if (SetProperty(isAzure_, value, &PickDatabaseViewModel::isAzureChanged)) SetError(std::nullopt);
}

void PickDatabaseViewModel::setServerName(const QString& value) {
    SetProperty(serverName_, value, &PickDatabaseViewModel::serverNameChanged);
    // Windows sign-in does not reach Azure SQL.
    if (useWindows_ && IsAzureServer(serverName_)) setUseEntra(true);
}

// The three sign-in setters act as a radio group: turning one on turns the others off. The inner
// calls pass false and return early, so the setters do not call each other without end. Turning
// one off turns no other on, and ServerTarget falls back to Entra if none is left.
void PickDatabaseViewModel::setUseWindows(bool value) {
    if (!SetProperty(useWindows_, value, &PickDatabaseViewModel::useWindowsChanged) || !value) return;
    setUseEntra(false);
    setUseSqlLogin(false);
}

void PickDatabaseViewModel::setUseEntra(bool value) {
    if (!SetProperty(useEntra_, value, &PickDatabaseViewModel::useEntraChanged) || !value) return;
    setUseWindows(false);
    setUseSqlLogin(false);
}

void PickDatabaseViewModel::setUseSqlLogin(bool value) {
    if (!SetProperty(useSqlLogin_, value, &PickDatabaseViewModel::useSqlLoginChanged) || !value) return;
    setUseWindows(false);
    setUseEntra(false);
}

void PickDatabaseViewModel::setUserName(const QString& value) {
    SetProperty(userName_, value, &PickDatabaseViewModel::userNameChanged);
}

void PickDatabaseViewModel::setPassword(const QString& value) {
    SetProperty(password_, value, &PickDatabaseViewModel::passwordChanged);
}

void PickDatabaseViewModel::setRememberPassword(bool value) {
    SetProperty(rememberPassword_, value, &PickDatabaseViewModel::rememberPasswordChanged);
}

void PickDatabaseViewModel::setTrustServerCertificate(bool value) {
    SetProperty(trustServerCertificate_, value, &PickDatabaseViewModel::trustServerCertificateChanged);
}

void PickDatabaseViewModel::setDatabaseName(const QString& value) {
    SetProperty(databaseName_, value, &PickDatabaseViewModel::databaseNameChanged);
}

void PickDatabaseViewModel::SetSelectedChoice(DatabaseChoiceViewModel* choice) {
    SetProperty(selectedChoice_, choice, &PickDatabaseViewModel::selectedChoiceChanged);
}

void PickDatabaseViewModel::setSelectedChoiceObject(QObject* choice) {
    // An object of another type, or null, casts to null and so clears the selection.
    SetSelectedChoice(qobject_cast<DatabaseChoiceViewModel*>(choice));
}

void PickDatabaseViewModel::SetBusy(bool value) {
    SetProperty(busy_, value, &PickDatabaseViewModel::isBusyChanged);
}

void PickDatabaseViewModel::SetStatus(std::optional<QString> value) {
    SetProperty(status_, std::move(value), &PickDatabaseViewModel::statusChanged);
}

void PickDatabaseViewModel::SetError(std::optional<QString> value) {
    SetProperty(error_, std::move(value), &PickDatabaseViewModel::errorChanged);
}

bool PickDatabaseViewModel::AnyRunning() const { return list_->isRunning() || pick_->isRunning(); }

void PickDatabaseViewModel::RefreshCommands() {
    list_->RaiseCanExecuteChanged();
    pick_->RaiseCanExecuteChanged();
}

// The selection is cleared first so that it does not point to a choice about to go. The items are
// copied before the list is emptied, and deleteLater lets a view finish with them in the current
// event.
void PickDatabaseViewModel::ClearChoices() {
    SetSelectedChoice(nullptr);
    const std::vector<QObject*> old = choices_->Items();
    choices_->Clear();
    for (QObject* choice : old) choice->deleteLater();
}

// Adds the note to a status that is there instead of replacing it, and clears it so that it is
// shown once. Calling this before the operation's last SetStatus would lose the note.
void PickDatabaseViewModel::ShowNotRemembered() {
    if (!notRemembered_) return;
    SetStatus(status_ ? *status_ + u' ' + *notRemembered_ : *notRemembered_);
    notRemembered_.reset();
}

bool PickDatabaseViewModel::IsAzureServer(const QString& server) { return Sql::IsAzureSqlServer(server); }

// Builds the target from the fields as they stand, with outer blanks removed. The result is not
// checked for an empty server or user name; the callers and TakePassword do that.
SqlTarget PickDatabaseViewModel::ServerTarget(const QString& database) const {
    const QString server = Text::Trim(serverName_);
    const bool azure = IsAzureServer(server);
    SqlTarget target;
    target.Server = server;
    target.Database = database;
    // SQL login comes first, and Windows counts just off Azure. An Azure server with Windows still
    // ticked gives Entra, which covers ticking Windows after the server's name was typed.
    target.SignIn = useSqlLogin_              ? SqlSignIn::SqlLogin
                    : (useWindows_ && !azure) ? SqlSignIn::Windows
                                              : SqlSignIn::Entra;
    // The tick is ignored for an Azure server, so one left from another server does not carry
    // over.
    target.TrustServerCertificate = trustServerCertificate_ && !azure;
    if (useSqlLogin_) target.UserName = Text::Trim(userName_);
    return target;
}

// Makes sure that a SQL login has a password before connecting; other sign-ins pass at once. A
// typed password is handed to the services, and an empty field falls back to one they already
// hold. On false the error has been set, so callers just return.
bool PickDatabaseViewModel::TakePassword(const SqlTarget& target) {
    if (target.SignIn != SqlSignIn::SqlLogin) return true;
    const QString userName = Text::Trim(target.UserName.value_or(QString()));
    if (userName.isEmpty()) {
        SetError(QStringLiteral("Type the SQL login's name."));
        return false;
    }
    // Trimmed like the user name, so that storing and looking up a password use the same key.
    const QString server = Text::Trim(target.Server);
    if (!password_.isEmpty()) {
        // Kept until the operation's own status has been shown, which would hide it at once.
        notRemembered_ = services_.RememberPassword(server, userName, password_, rememberPassword_);
        return true;
    }
    if (services_.Passwords().Get(server, userName)) return true;
    SetError(QStringLiteral("Type the password."));
    return false;
}

QString PickDatabaseViewModel::Failure(const std::exception_ptr& failure, bool listing) const {
    // A server or database name pasted whole is not repeated whole.
    QString text = ErrorText::WithEcho(ErrorText::WithEcho(ErrorText::Short(failure), Text::Trim(serverName_)),
                                       Text::Trim(databaseName_));
    // At most one hint is added, and the certificate hint comes first, as typing the database's
    // name would not get past a certificate problem.
    if (!isAzure_ && !trustServerCertificate_ && Sql::SqlErrors::IsCertificateProblem(failure)) {
        text += QStringLiteral(" If the server is on your own network, tick Trust the server's certificate and try again.");
    } else if (listing && !isAzure_) {
        text += QStringLiteral(" You can type the database's name instead.");
    }
    return text;
}

// The checks come before SetBusy, so their early returns have nothing to undo. Old choices go
// first, and a failed listing therefore leaves an empty list.
QCoro::Task<> PickDatabaseViewModel::ListAsync(std::stop_token stop) {
    ClearChoices();
    SetError(std::nullopt);
    // The mode is captured because the user may switch it while the listing runs; the code after
    // each wait must go by the mode it began in.
    const bool azure = isAzure_;
    SqlTarget listing;
    if (!azure) {
        if (Text::IsNullOrWhiteSpace(serverName_)) {
            SetError(QStringLiteral("Type the server's name."));
            co_return;
        }
        // The list of databases is a server-wide matter, so it connects to master, which SQL
        // Server has on each instance.
        listing = ServerTarget(QStringLiteral("master"));
        if (!TakePassword(listing)) co_return;
    } else if (!signedIn_ || !signedIn_()) {
        SetError(QStringLiteral("Sign in first to list your Azure SQL databases."));
        co_return;
    }

    SetBusy(true);
    SetStatus(azure ? QStringLiteral("Finding your Azure SQL databases...")
                    : QStringLiteral("Listing the databases on ") + ErrorText::Echo(listing.Server) + QStringLiteral("..."));
    try {
        int found = 0;
        if (azure) {
            // Awaited through named objects: GCC 12 destroys some temporaries of a co_await twice.
            QCoro::Task<std::shared_ptr<Sql::ISqlService>> making = services_.GetSqlServiceAsync(true, stop);
            const std::shared_ptr<Sql::ISqlService> sql = co_await std::move(making);
            const std::optional<QString> tenant = services_.TenantId();
            // The worker gets its own copies, including a share of the service, so nothing it uses
            // depends on this view model's fields.
            auto finding = Worker::Run([sql, tenant, stop] { return sql->GetAzureDatabasesAsync(tenant, stop); });
            const std::vector<Sql::SqlDatabaseInfo> databases = co_await finding;
            for (const Sql::SqlDatabaseInfo& database : databases) {
                SqlTarget target{database.Server, database.Database, SqlSignIn::Entra, false, std::nullopt};
                const QString detail = QStringList{database.Server, database.SubscriptionName, database.ResourceGroup,
                                                   database.ServiceObjective}
                                           .join(QStringLiteral(", "));
                choices_->Append(new DatabaseChoiceViewModel(std::move(target), detail, this));
                ++found;
            }
        } else {
            QCoro::Task<std::shared_ptr<Sql::ISqlService>> making =
                services_.GetSqlServiceAsync(std::vector<SqlTarget>(1, listing), stop);
            const std::shared_ptr<Sql::ISqlService> sql = co_await std::move(making);
            auto finding = Worker::Run([sql, listing, stop] { return sql->GetServerDatabasesAsync(listing, stop); });
            const std::vector<QString> names = co_await finding;
            const QString detail = Services::ObscuronServices::Describe(listing);
            for (const QString& name : names) {
                // Each choice copies the listing target and changes just the database, so picking
                // it signs in the way the listing did.
                SqlTarget target = listing;
                target.Database = name;
                choices_->Append(new DatabaseChoiceViewModel(std::move(target), detail, this));
                ++found;
            }
        }
        SetStatus(found > 0 ? QStringLiteral("Found %1. Pick one.").arg(found) : QStringLiteral("No databases found."));
    } catch (...) {
        SetStatus(std::nullopt);
        const QString problem = Failure(std::current_exception(), true);
        // An error from the earlier mode would speak of fields no longer on show, so it is dropped
        // if the mode has changed.
        if (azure == isAzure_) SetError(problem);
    }
    SetBusy(false);
    // Comes after the final status on success and on failure alike, since the handler above does
    // not return.
    ShowNotRemembered();
}

QCoro::Task<> PickDatabaseViewModel::PickAsync(std::stop_token stop) {
    std::optional<SqlTarget> target;
    // In server mode typed names win over a selected choice; if either name is blank, the choice
    // is used. In Azure mode typed names are ignored.
    if (!isAzure_ && !Text::IsNullOrWhiteSpace(serverName_) && !Text::IsNullOrWhiteSpace(databaseName_)) {
        target = ServerTarget(Text::Trim(databaseName_));
    } else if (selectedChoice_) {
        target = selectedChoice_->Target();
    }
    if (!target) {
        SetError(isAzure_ ? QStringLiteral("Pick a database.") : QStringLiteral("Pick a database, or type one's name."));
        co_return;
    }
    if (!TakePassword(*target)) co_return;

    const bool azure = isAzure_;
    SetBusy(true);
    SetError(std::nullopt);
    SetStatus(QStringLiteral("Testing ") + ErrorText::Echo(target->Database) + QStringLiteral(" on ") +
              ErrorText::Echo(target->Server) + QStringLiteral("..."));
    // The failure is kept in a variable because co_await is not allowed inside a catch handler,
    // and the question below has to be awaited.
    std::optional<QString> problem;
    bool cancelled = false;
    try {
        QCoro::Task<std::shared_ptr<Sql::ISqlService>> making =
            services_.GetSqlServiceAsync(std::vector<SqlTarget>(1, *target), stop);
        const std::shared_ptr<Sql::ISqlService> sql = co_await std::move(making);
        // The lambda copies the target out of the optional, so the worker holds a value of its
        // own.
        auto testing = Worker::Run([sql, target = *target, stop] { sql->TestAsync(target, stop); });
        co_await testing;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // A cancelled test says nothing about the database, so it leads to neither an error nor a
        // question.
        if (ErrorText::IsCancellation(failure)) {
            cancelled = true;
        } else {
            problem = Failure(failure, false);
        }
    }
    SetBusy(false);
    // The testing status is cleared first, so a note about the password not being remembered
    // stands alone.
    SetStatus(std::nullopt);
    ShowNotRemembered();
    // A stop asked for while the test was ending counts too: the pick is then not completed, even
    // if the test passed.
    if (cancelled || stop.stop_requested()) co_return;

    if (problem) {
        // Without a dialog service the answer stays no, and the problem is shown as an error.
        bool useAnyway = false;
        if (Tarvelin::Desktop::IDialogService* dialogs = services_.Dialogs()) {
            // The dialog may outlast this view model, so no member is touched after the wait until
            // self has been tested.
            QPointer<PickDatabaseViewModel> self(this);
            const QString question = Question(*target);
            useAnyway = co_await dialogs->ConfirmAsync(question, *problem);
            if (!self) co_return;
        }
        if (!useAnyway) {
            if (azure == isAzure_) SetError(problem);
            co_return;
        }
    }
    // The password is dropped from the field once the pick is settled; TakePassword has already
    // given it to the services.
    setPassword(QString());
    // Set before done is raised, so that a listener reacting to the signal finds the picked target
    // in place.
    picked_ = target;
    SetProperty(done_, true, &PickDatabaseViewModel::isDoneChanged);
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
