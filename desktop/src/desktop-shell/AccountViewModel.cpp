/*
 * Keeps the account texts in step with the sign-in service and hands out one cached credential.
 * Refresh, sign-in and sign-out are coroutines: the blocking service calls run in a Worker lambda,
 * and the properties change after the co_await. Those lambdas hold the shared state by shared_ptr
 * and not the view model, which may be destroyed during the wait, so a QPointer is tested after
 * each await. The cached credential is read and written only while a slot of the gate is held.
 */
#include "desktop-shell/AccountViewModel.h"

#include "base/Error.h"
#include "base/Text.h"
#include "desktop-shell/AsyncCommand.h"
#include "desktop-shell/ErrorText.h"
#include "desktop-shell/SettingsStore.h"
#include "desktop-shell/Worker.h"

#include <QPointer>
#include <QStringList>

namespace Tarvelin::Desktop {

using Core::Identity::SignInAccount;

namespace {

// Ends a piece of the name in InitialsOf: "jane_doe" is read as "jane" and "doe".
bool IsPieceBreak(QChar c) { return Text::IsWhiteSpace(c) || c == u'.' || c == u'_' || c == u'-'; }

}  // namespace

AccountViewModel::AccountViewModel(std::shared_ptr<Core::Identity::ISignInService> signIn, SettingsStore& settings,
                                   QObject* parent)
    : ViewModelBase(parent),
      shared_(std::make_shared<Shared>()),
      accountText_(NotSignedIn()),
      // A sign-in however started (the command or a direct call) keeps Sign in unavailable.
      signIn_(new AsyncCommand([this](std::stop_token stop) { return SignInAsync(std::move(stop)); },
                               [this] { return !isBusy_; }, this)),
      signOut_(new AsyncCommand([this](std::stop_token) { return SignOutAsync(); }, {}, this)) {
    // Refused here because the later calls use the service without a null test.
    if (!signIn) throw ArgumentNullError(QStringLiteral("The account needs a sign-in service."));
    shared_->signIn = std::move(signIn);
    shared_->settings = &settings;
}

AccountViewModel::~AccountViewModel() = default;

QString AccountViewModel::NotSignedIn() { return QStringLiteral("Not signed in"); }

void AccountViewModel::SetError(std::optional<QString> error) {
    SetProperty(error_, std::move(error), &AccountViewModel::errorChanged);
}

bool AccountViewModel::UsesAzureCli() const { return shared_->settings->Current().UseAzureCli; }

AccountViewModel::Credential AccountViewModel::GetCredentialAsync(std::stop_token stop) {
    return GetCredential(*shared_, std::move(stop));
}

void AccountViewModel::ForgetCredentialAsync(std::stop_token stop) { ForgetCredential(*shared_, std::move(stop)); }

AccountViewModel::Credential AccountViewModel::GetCredential(Shared& shared, std::stop_token stop) {
    // Held until the return: of two workers asking at once, the second waits and then finds the
    // credential the first one cached. If the service throws, the assignment does not happen and
    // the next caller tries again.
    const CredentialGate::Slot slot = shared.gate.Take(stop);
    if (!shared.cached) {
        // The settings are read inside the gate, so a refresh after a settings change cannot be
        // overtaken by a credential of the old choice.
        shared.cached = shared.signIn->GetCredentialAsync(shared.settings->Current().UseAzureCli, stop);
    }
    // The returned copy is made before the slot is released, so a drop on another worker cannot
    // touch the pointer during the read.
    return shared.cached;
}

void AccountViewModel::ForgetCredential(Shared& shared, std::stop_token stop) {
    const CredentialGate::Slot slot = shared.gate.Take(std::move(stop));
    // Gives up the cache's own reference only; a caller that already has the credential keeps it
    // alive.
    shared.cached.reset();
}

QCoro::Task<> AccountViewModel::RefreshAsync(std::stop_token stop) {
    // Becomes null when the view model is destroyed during an await; no member may be used after
    // that.
    QPointer<AccountViewModel> self(this);
    const std::shared_ptr<Shared> shared = shared_;
    // Waits on a worker for a running credential request (or sign-in) to finish first. (Each
    // worker's lambda is named: GCC 12 destroys a lambda temporary inside co_await too early.)
    auto forget = [shared, stop] { ForgetCredential(*shared, stop); };
    co_await Worker::Run(std::move(forget));
    if (!self) co_return;
    // Emitted without a comparison, since the value is read from the settings on each call and no
    // earlier one is stored here.
    emit usesAzureCliChanged();
    if (UsesAzureCli()) {
        // Without an account there is no user name and there are no initials; a tenant shows only
        // if the settings name one.
        ShowSignedIn(QStringLiteral("Signed in through az login"), std::nullopt);
        co_return;
    }
    auto remembered = [shared, stop] { return shared->signIn->GetAccountAsync(stop); };
    const std::optional<SignInAccount> account = co_await Worker::Run(std::move(remembered));
    if (!self) co_return;
    if (account) ShowSignedIn(QStringLiteral("Signed in as ") + account->UserName.value_or(QString()), account);
    else ShowSignedOut();
}

QCoro::Task<> AccountViewModel::SignInAsync(std::stop_token stop) {
    if (UsesAzureCli()) {
        SetError(QStringLiteral("Tarvelin is set to use az login. Run az login in a terminal to change who is signed in."));
        co_return;
    }
    QPointer<AccountViewModel> self(this);
    const std::shared_ptr<Shared> shared = shared_;
    // Set before the await, so the Sign in command is already unavailable while the browser
    // sign-in runs.
    SetBusy(true);
    SetError(std::nullopt);
    std::optional<SignInAccount> account;
    std::optional<QString> failure;
    auto signIn = [shared, stop] {
        const CredentialGate::Slot slot = shared->gate.Take(stop);
        SignInAccount signedIn = shared->signIn->SignInAsync(stop);
        // Dropped only after the sign-in succeeded, so that the next request makes a credential
        // for the new account. When SignInAsync throws, this line is not reached and the earlier
        // credential stays cached.
        shared->cached.reset();
        return signedIn;
    };
    try {
        account = co_await Worker::Run(std::move(signIn));
    } catch (const OperationCancelledError&) {
    } catch (...) {
        failure = QStringLiteral("Sign in failed: ") + ErrorText::Short(std::current_exception());
    }
    if (!self) co_return;
    // After a cancel both account and failure are empty: the error is cleared and the account
    // shown before stays.
    if (account) ShowSignedIn(QStringLiteral("Signed in as ") + account->UserName.value_or(QString()), account);
    else SetError(failure);
    // Reached after success, cancel and failure alike, because the handlers above let no exception
    // of the worker through.
    SetBusy(false);
}

QCoro::Task<> AccountViewModel::SignOutAsync() {
    if (UsesAzureCli()) {
        SetError(QStringLiteral("Tarvelin is set to use az login. Run az logout in a terminal to sign out."));
        co_return;
    }
    QPointer<AccountViewModel> self(this);
    const std::shared_ptr<Shared> shared = shared_;
    std::optional<QString> failure;
    auto signOut = [shared] {
        // An empty stop token can never ask for a stop, so this waits for the gate as long as a
        // running sign-in holds it.
        ForgetCredential(*shared, {});
        shared->signIn->SignOut();
    };
    try {
        co_await Worker::Run(std::move(signOut));
    } catch (const Tarvelin::Error&) {
        // The keyring may be unreachable; the user reads why, and the account stays as it was.
        failure = QStringLiteral("Sign out failed: ") + ErrorText::Short(std::current_exception());
    }
    if (!self) co_return;
    if (failure) SetError(failure);
    else ShowSignedOut();
}

void AccountViewModel::ShowSignedIn(const QString& text, const std::optional<SignInAccount>& account) {
    // The tenant of the settings wins over the account's own; with neither, the tenant line is
    // empty.
    std::optional<QString> tenant = shared_->settings->Current().TenantId;
    if (!tenant && account) tenant = account->TenantId;
    const std::optional<QString> userName = account ? account->UserName : std::nullopt;
    SetProperty(accountText_, text, &AccountViewModel::accountTextChanged);
    SetProperty(initials_, InitialsOf(userName), &AccountViewModel::initialsChanged);
    SetProperty(userName_, userName, &AccountViewModel::userNameChanged);
    SetProperty(tenantText_, tenant ? std::optional<QString>(QStringLiteral("Tenant ") + *tenant) : std::nullopt,
                &AccountViewModel::tenantTextChanged);
    SetError(std::nullopt);
    // Changed last, so a handler of isSignedInChanged already finds the new name, initials and
    // tenant.
    SetProperty(isSignedIn_, true, &AccountViewModel::isSignedInChanged);
}

void AccountViewModel::ShowSignedOut() {
    SetProperty(accountText_, NotSignedIn(), &AccountViewModel::accountTextChanged);
    SetProperty(initials_, std::nullopt, &AccountViewModel::initialsChanged);
    SetProperty(userName_, std::nullopt, &AccountViewModel::userNameChanged);
    SetProperty(tenantText_, std::nullopt, &AccountViewModel::tenantTextChanged);
    SetProperty(isSignedIn_, false, &AccountViewModel::isSignedInChanged);
}

void AccountViewModel::SetBusy(bool busy) {
    // The command's condition reads isBusy_, so it has to be evaluated again whenever the value
    // really changes.
    if (SetProperty(isBusy_, busy, &AccountViewModel::isBusyChanged)) signIn_->RaiseCanExecuteChanged();
}

std::optional<QString> AccountViewModel::InitialsOf(const std::optional<QString>& userName) {
    if (!userName || Text::IsNullOrWhiteSpace(*userName)) return std::nullopt;
    QStringView name(*userName);
    const qsizetype at = name.indexOf(u'@');
    // An "@" at the start cuts nothing: "@jane" stays one piece, which starts with no letter or
    // digit and so gives no initials.
    if (at > 0) name = name.left(at);
    QString initials;
    qsizetype start = 0;
    // The round at i == name.size() closes the last piece. For "jane.doe" the dot at 4 adds J and
    // moves start to 5, and the end at 8 adds D.
    for (qsizetype i = 0; i <= name.size() && initials.size() < 2; ++i) {
        if (i < name.size() && !IsPieceBreak(name[i])) continue;
        // i > start skips empty pieces, as between the dashes of "a--b", and keeps name[start] in
        // range after a trailing break.
        if (i > start && Text::IsLetterOrDigit(name[start])) initials += Text::ToUpperInvariant(name[start]);
        start = i + 1;
    }
    if (initials.isEmpty()) return std::nullopt;
    return initials;
}

Command* AccountViewModel::SignInCommand() const { return signIn_; }

Command* AccountViewModel::SignInCancelCommand() const { return signIn_->cancelCommand(); }

Command* AccountViewModel::SignOutCommand() const { return signOut_; }

}  // namespace Tarvelin::Desktop
