#pragma once

#include "Tarvelin.Obscuron.Desktop/Services/ObscuronServices.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/DatabaseChoiceViewModel.h"
#include "desktop-shell/ViewModelList.h"
#include "desktop-shell/AsyncCommand.h"
#include "desktop-shell/ViewModelBase.h"
#include "sql/SqlTarget.h"

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// The database picker: lists the Azure SQL databases the signed-in account sees, or the
// databases of a server named by hand, tests the chosen one and hands it back in Picked once
// IsDone turns true. One listing or test runs at a time; both can be cancelled (closing the
// window does). Lives on the UI thread; the SQL work runs on workers.
class PickDatabaseViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool isAzure READ isAzure WRITE setIsAzure NOTIFY isAzureChanged)
    Q_PROPERTY(QString serverName READ serverName WRITE setServerName NOTIFY serverNameChanged)
    Q_PROPERTY(bool useWindows READ useWindows WRITE setUseWindows NOTIFY useWindowsChanged)
    Q_PROPERTY(bool useEntra READ useEntra WRITE setUseEntra NOTIFY useEntraChanged)
    Q_PROPERTY(bool useSqlLogin READ useSqlLogin WRITE setUseSqlLogin NOTIFY useSqlLoginChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool rememberPassword READ rememberPassword WRITE setRememberPassword NOTIFY rememberPasswordChanged)
    Q_PROPERTY(bool trustServerCertificate READ trustServerCertificate WRITE setTrustServerCertificate NOTIFY
                   trustServerCertificateChanged)
    Q_PROPERTY(QString databaseName READ databaseName WRITE setDatabaseName NOTIFY databaseNameChanged)
    Q_PROPERTY(Tarvelin::Desktop::ViewModelList* choices READ choices CONSTANT)
    Q_PROPERTY(QObject* selectedChoice READ selectedChoiceObject WRITE setSelectedChoiceObject NOTIFY selectedChoiceChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString status READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool isDone READ isDone NOTIFY isDoneChanged)
    Q_PROPERTY(Tarvelin::Desktop::Command* listCommand READ listCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* listCancelCommand READ listCancelCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* pickCommand READ pickCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* pickCancelCommand READ pickCancelCommand CONSTANT)

public:
    // Whether the account is signed in with Entra now (the account view model's IsSignedIn).
    using SignedIn = std::function<bool()>;

    // Starts in Azure mode with Windows sign-in ticked. A prefill switches to by-name mode with
    // its server, sign-in, user name and certificate trust; database, password and list stay empty.
    PickDatabaseViewModel(Services::ObscuronServices& services, SignedIn signedIn, QString title,
                          std::optional<Sql::SqlTarget> prefill = std::nullopt, QObject* parent = nullptr);

    QString title() const { return title_; }
    bool isAzure() const { return isAzure_; }
    // A change of mode clears the error, which spoke of the other mode.
    void setIsAzure(bool value);
    QString serverName() const { return serverName_; }
    // An Azure SQL server typed while Windows sign-in is ticked switches to Entra.
    void setServerName(const QString& value);
    bool useWindows() const { return useWindows_; }
    bool useEntra() const { return useEntra_; }
    bool useSqlLogin() const { return useSqlLogin_; }
    // Setting one sign-in to true clears the other two; setting one to false changes nothing else.
    void setUseWindows(bool value);
    void setUseEntra(bool value);
    void setUseSqlLogin(bool value);
    QString userName() const { return userName_; }
    void setUserName(const QString& value);
    QString password() const { return password_; }
    void setPassword(const QString& value);
    bool rememberPassword() const { return rememberPassword_; }
    void setRememberPassword(bool value);
    bool trustServerCertificate() const { return trustServerCertificate_; }
    void setTrustServerCertificate(bool value);
    QString databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& value);

    Tarvelin::Desktop::ViewModelList* choices() const { return choices_; }
    DatabaseChoiceViewModel* SelectedChoice() const { return selectedChoice_; }
    void SetSelectedChoice(DatabaseChoiceViewModel* choice);
    QObject* selectedChoiceObject() const { return selectedChoice_; }
    void setSelectedChoiceObject(QObject* choice);

    bool isBusy() const { return busy_; }
    const std::optional<QString>& Status() const { return status_; }
    QString statusText() const { return status_.value_or(QString()); }
    const std::optional<QString>& Error() const { return error_; }
    QString errorText() const { return error_.value_or(QString()); }
    bool isDone() const { return done_; }
    // The picked database; read by the caller after the window closed (none: nothing picked).
    const std::optional<Sql::SqlTarget>& Picked() const { return picked_; }

    Tarvelin::Desktop::AsyncCommand* listCommand() const { return list_; }
    Tarvelin::Desktop::Command* listCancelCommand() const { return list_->cancelCommand(); }
    Tarvelin::Desktop::AsyncCommand* pickCommand() const { return pick_; }
    Tarvelin::Desktop::Command* pickCancelCommand() const { return pick_->cancelCommand(); }

    // Fills the choices: the account's Azure SQL databases, or the online user databases of the
    // named server. Failures, cancellation included, become the error line unless the user has
    // switched modes meanwhile; entries found before a failure stay.
    QCoro::Task<> ListAsync(std::stop_token stop);
    // Tests the typed database (it wins over a list entry) or the selected entry and picks it;
    // a failed test asks whether to use it anyway. A cancelled test ends without a word, and a
    // refused one says nothing in a mode the user has switched to meanwhile.
    QCoro::Task<> PickAsync(std::stop_token stop);

    // The target the by-name fields describe, for the given database.
    Sql::SqlTarget ServerTarget(const QString& database) const;
    // Whether the server name names an Azure SQL server (the one rule of the SQL library).
    static bool IsAzureServer(const QString& server);
    // True when the target needs no password or one is at hand: the typed one (then cached, and
    // remembered when asked) or a known one. Takes server and user name from the target, never
    // from the boxes, so a listed entry's password goes to its own server.
    bool TakePassword(const Sql::SqlTarget& target);
    // The one-line error of a failed listing or test, with the hint that fits.
    QString Failure(const std::exception_ptr& failure, bool listing) const;

signals:
    void isAzureChanged();
    void serverNameChanged();
    void useWindowsChanged();
    void useEntraChanged();
    void useSqlLoginChanged();
    void userNameChanged();
    void passwordChanged();
    void rememberPasswordChanged();
    void trustServerCertificateChanged();
    void databaseNameChanged();
    void selectedChoiceChanged();
    void isBusyChanged();
    void statusChanged();
    void errorChanged();
    void isDoneChanged();

private:
    void SetBusy(bool value);
    void SetStatus(std::optional<QString> value);
    void SetError(std::optional<QString> value);
    void ClearChoices();
    // Shows the keyring's refusal that TakePassword kept, after the operation's own status.
    void ShowNotRemembered();
    bool AnyRunning() const;
    void RefreshCommands();

    Services::ObscuronServices& services_;
    SignedIn signedIn_;
    QString title_;
    bool isAzure_ = true;
    QString serverName_;
    bool useWindows_ = true;
    bool useEntra_ = false;
    bool useSqlLogin_ = false;
    QString userName_;
    QString password_;
    bool rememberPassword_ = false;
    bool trustServerCertificate_ = false;
    QString databaseName_;
    Tarvelin::Desktop::ViewModelList* choices_;
    DatabaseChoiceViewModel* selectedChoice_ = nullptr;
    bool busy_ = false;
    std::optional<QString> status_;
    std::optional<QString> error_;
    bool done_ = false;
    std::optional<Sql::SqlTarget> picked_;
    // Why the typed password could not be kept in the secret store, until it is shown.
    std::optional<QString> notRemembered_;

    Tarvelin::Desktop::AsyncCommand* list_;
    Tarvelin::Desktop::AsyncCommand* pick_;
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
