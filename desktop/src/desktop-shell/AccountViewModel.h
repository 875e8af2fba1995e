#pragma once

#include "core/Identity/ISignInService.h"
#include "desktop-shell/CredentialGate.h"
#include "desktop-shell/ViewModelBase.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stop_token>

namespace Tarvelin::Desktop {

class AsyncCommand;
class Command;
class SettingsStore;

// The user's Entra sign-in as the account menu shows it, and the one place the Entra token
// credential is handed out. The credential is made once and cached until the next refresh,
// sign-in or sign-out; every request for it, every browser sign-in and every drop of it passes one
// one-slot gate. The gate is only ever waited for on workers, so the UI thread stays free even
// while a browser sign-in holds the gate for minutes.
//
// Observable state changes on the UI thread only: RefreshAsync, SignInAsync and SignOutAsync are
// awaited there and do their blocking parts on the thread pool.
class AccountViewModel : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(bool isSignedIn READ IsSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(bool isBusy READ IsBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString accountText READ AccountText NOTIFY accountTextChanged)
    Q_PROPERTY(QString initials READ InitialsLine NOTIFY initialsChanged)
    Q_PROPERTY(QString userName READ UserNameLine NOTIFY userNameChanged)
    Q_PROPERTY(QString tenantText READ TenantLine NOTIFY tenantTextChanged)
    Q_PROPERTY(QString error READ ErrorLine NOTIFY errorChanged)
    Q_PROPERTY(bool usesAzureCli READ UsesAzureCli NOTIFY usesAzureCliChanged)
    Q_PROPERTY(Tarvelin::Desktop::Command* signInCommand READ SignInCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* signInCancelCommand READ SignInCancelCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* signOutCommand READ SignOutCommand CONSTANT)

public:
    using Credential = std::shared_ptr<Core::Identity::TokenCredential>;

    // Signed out until the first refresh. The store must outlive the view model; its Current is
    // read on workers too.
    AccountViewModel(std::shared_ptr<Core::Identity::ISignInService> signIn, SettingsStore& settings,
                     QObject* parent = nullptr);
    ~AccountViewModel() override;

    // An account is signed in, or the settings choose the Azure CLI's sign-in.
    bool IsSignedIn() const { return isSignedIn_; }
    // A browser sign-in is running. (Hides ViewModelBase::IsBusy, which counts running commands.)
    bool IsBusy() const { return isBusy_; }
    const QString& AccountText() const { return accountText_; }
    const std::optional<QString>& Initials() const { return initials_; }
    const std::optional<QString>& UserName() const { return userName_; }
    const std::optional<QString>& TenantText() const { return tenantText_; }
    const std::optional<QString>& Error() const { return error_; }
    // Set by the application too (a failed refresh).
    void SetError(std::optional<QString> error);
    // The current settings' choice of the Azure CLI's sign-in.
    bool UsesAzureCli() const;

    // Forgets the credential, then shows the Azure CLI's sign-in, the remembered account, or
    // signed out. Awaited on the UI thread; failures (other than the wait being stopped) reach
    // the awaiter.
    QCoro::Task<> RefreshAsync(std::stop_token stop);
    // A browser sign-in. In Azure CLI mode only says how to change the account. A cancelled
    // sign-in leaves no error; any other failure becomes "Sign in failed: ...". Never throws.
    QCoro::Task<> SignInAsync(std::stop_token stop);
    // Forgets the credential and the remembered account. In Azure CLI mode only says how to sign
    // out. A failure (the keyring cannot be reached) becomes the account's error.
    QCoro::Task<> SignOutAsync();

    // The Entra token credential, made by the sign-in service on first use (browser or Azure CLI
    // as the settings say) and cached. Blocks while another request, a sign-in or a drop holds the
    // gate: call it on a worker, never on the UI thread. Safe from any number of workers at once.
    // Failures (SignInRequiredException among them) leave nothing cached and reach the caller; a
    // stop while waiting throws OperationCancelledError.
    Credential GetCredentialAsync(std::stop_token stop);
    // Drops the cached credential, under the gate. Blocks like GetCredentialAsync.
    void ForgetCredentialAsync(std::stop_token stop);

    // Up to two upper-case initials of a user name ("mary-ann smith" -> "MA", "jane.doe@x" -> "JD");
    // none for a blank name or one without a letter or digit to start a piece.
    static std::optional<QString> InitialsOf(const std::optional<QString>& userName);

    Command* SignInCommand() const;
    Command* SignInCancelCommand() const;
    Command* SignOutCommand() const;

    static QString NotSignedIn();

signals:
    void isSignedInChanged();
    void isBusyChanged();
    void accountTextChanged();
    void initialsChanged();
    void userNameChanged();
    void tenantTextChanged();
    void errorChanged();
    void usesAzureCliChanged();

private:
    // What the workers share; it outlives the view model while a worker still holds it.
    struct Shared {
        std::shared_ptr<Core::Identity::ISignInService> signIn;
        SettingsStore* settings = nullptr;
        CredentialGate gate;
        Credential cached;  // guarded by gate
    };

    static Credential GetCredential(Shared& shared, std::stop_token stop);
    static void ForgetCredential(Shared& shared, std::stop_token stop);

    void ShowSignedIn(const QString& text, const std::optional<Core::Identity::SignInAccount>& account);
    void ShowSignedOut();
    void SetBusy(bool busy);

    QString InitialsLine() const { return initials_.value_or(QString()); }
    QString UserNameLine() const { return userName_.value_or(QString()); }
    QString TenantLine() const { return tenantText_.value_or(QString()); }
    QString ErrorLine() const { return error_.value_or(QString()); }

    std::shared_ptr<Shared> shared_;
    bool isSignedIn_ = false;
    bool isBusy_ = false;
    QString accountText_;
    std::optional<QString> initials_;
    std::optional<QString> userName_;
    std::optional<QString> tenantText_;
    std::optional<QString> error_;
    AsyncCommand* signIn_;
    AsyncCommand* signOut_;
};

}  // namespace Tarvelin::Desktop
