/*
 * Chooses and prepares the credential for Azure requests and remembers who signed in through the
 * browser. The memory has two parts: a record file that names the account, and a token cache in
 * cacheStorage_ that the browser credential and SignOut share. GetCredentialAsync starts from the
 * saved record and, when there is none, either signs in at once or refuses, depending on
 * interactive_. SignInAsync runs a fresh sign-in and replaces the record. SignOut undoes both
 * parts, the tokens before the file.
 */
#include "core/Identity/SignInService.h"

#include "base/Error.h"
#include "base/Guid.h"
#include "base/Text.h"
#include "core/Diagnostics/DiagnosticLog.h"
#include "core/Identity/AzureCliCredential.h"
#include "core/Identity/DiagnosticCredential.h"
#include "core/Identity/InteractiveBrowserCredential.h"
#include "core/Identity/SecureStoreUnavailableException.h"
#include "core/Identity/AuthenticationErrors.h"
#include "core/Identity/TokenCache.h"
#include "core/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Tarvelin::Core::Identity {

namespace {

const QString SignInArea = QStringLiteral("SignIn");
const QString CacheName = QStringLiteral("tarvelin");

}  // namespace

SignInService::SignInService(QString recordPath, bool interactive)
    : SignInService(std::move(recordPath), interactive, SignInServiceSettings{}) {}

// Without a storage in the settings, the cache goes to the keyring under CacheName, the same name
// CreateBrowserCredential puts in its options.
SignInService::SignInService(QString recordPath, bool interactive, SignInServiceSettings settings)
    : recordPath_(std::move(recordPath)),
      interactive_(interactive),
      settings_(std::move(settings)),
      cacheStorage_(settings_.CacheStorage ? settings_.CacheStorage : TokenCache::KeyringStorageFor(CacheName)) {}

std::shared_ptr<TokenCredential> SignInService::GetCredentialAsync(bool useCommandLine, std::stop_token stop) {
    // The command-line way neither reads nor needs the saved record.
    if (useCommandLine) {
        AzureCliCredentialOptions options;
        options.ProcessTimeout = settings_.CliTimeout;
        options.Executable = settings_.CliExecutable;
        return std::make_shared<Diagnostics::DiagnosticCredential>(std::make_shared<AzureCliCredential>(options),
                                                                   QStringLiteral("az login"));
    }
    const std::optional<AuthenticationRecord> record = LoadRecordAsync(stop);
    // A damaged record also arrives here as none, because LoadRecordAsync returns nullopt for it.
    // Refusing now avoids building a credential that would need a browser it may not open.
    if (!record && !interactive_) {
        Diagnostics::DiagnosticLog::Write(SignInArea, QStringLiteral("No remembered browser sign-in, so sign in is needed."));
        throw SignInRequiredException();
    }
    const std::shared_ptr<InteractiveBrowserCredential> credential = CreateBrowserCredential(record);
    // Signs in on the same credential object that is then returned, so the caller goes on with the
    // one that was just authenticated.
    if (!record) AuthenticateAndSaveAsync(*credential, stop);
    return std::make_shared<Diagnostics::DiagnosticCredential>(credential, QStringLiteral("the browser sign-in"));
}

std::shared_ptr<InteractiveBrowserCredential> SignInService::CreateBrowserCredential(
    const std::optional<AuthenticationRecord>& record) const {
    InteractiveBrowserCredentialOptions options;
    options.Record = record;
    // A non-interactive service must not have a browser window open in the middle of a token
    // request; the credential is to fail instead.
    options.DisableAutomaticAuthentication = !interactive_;
    options.TokenCachePersistence = TokenCachePersistenceOptions{CacheName, false};
    options.AdditionallyAllowedTenants = {QStringLiteral("*")};
    options.ClientId = settings_.ClientId;
    options.AuthorityHost = settings_.AuthorityHost;
    options.Client = settings_.Client;
    options.OpenBrowser = settings_.OpenBrowser;
    options.CacheStorage = cacheStorage_;
    return std::make_shared<InteractiveBrowserCredential>(std::move(options));
}

// Walks the chain of inner exceptions, rethrowing each one to learn its type. An authentication
// error wrapping a TokenCachePersistenceError takes two rounds: the first steps to the inner
// failure, the second returns true. The chain ends with false at null or at an exception that is
// not an Error.
bool SignInService::IsSecureStoreFailure(std::exception_ptr failure) {
    while (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const TokenCachePersistenceError&) {
            return true;
        } catch (const Error& e) {
            // Overwriting failure here does not destroy e, since the exception being handled stays
            // alive until the handler ends.
            failure = e.Inner();
        } catch (...) {
            return false;
        }
    }
    return false;
}

// The record is saved after authentication has succeeded, so a failed or cancelled sign-in leaves
// the earlier record in place.
AuthenticationRecord SignInService::AuthenticateAndSaveAsync(InteractiveBrowserCredential& credential,
                                                             std::stop_token stop) {
    AuthenticationRecord record;
    try {
        record = credential.AuthenticateAsync({{settings_.ManagementEndpoint + QStringLiteral("/.default")}, std::nullopt},
                                              stop);
    } catch (...) {
        // The cache failure may lie deep inside another error, so the chain is searched. Other
        // failures keep their own type for the caller.
        if (IsSecureStoreFailure(std::current_exception())) throw SecureStoreUnavailableException(std::current_exception());
        throw;
    }
    SaveRecordAsync(record, stop);
    return record;
}

SignInAccount SignInService::SignInAsync(std::stop_token stop) {
    // Passing no record starts the sign-in without the remembered account, so the user can choose
    // another one.
    const std::shared_ptr<InteractiveBrowserCredential> credential = CreateBrowserCredential(std::nullopt);
    Diagnostics::DiagnosticLog::Write(SignInArea, QStringLiteral("Opening the browser to sign in."));
    const AuthenticationRecord record = AuthenticateAndSaveAsync(*credential, stop);
    // A missing or blank tenant is logged as the home tenant. The user name is left out of the
    // log.
    const QString where = record.TenantId && !Text::IsNullOrWhiteSpace(*record.TenantId)
                              ? QStringLiteral("tenant ") + *record.TenantId
                              : QStringLiteral("the home tenant");
    Diagnostics::DiagnosticLog::Write(SignInArea, QStringLiteral("Signed in, in ") + where + u'.');
    return ToAccount(record);
}

// Answers from the record file alone and asks for no token, so an account returned here may still
// have to sign in again.
std::optional<SignInAccount> SignInService::GetAccountAsync(std::stop_token stop) {
    const std::optional<AuthenticationRecord> record = LoadRecordAsync(stop);
    if (!record) return std::nullopt;
    return ToAccount(*record);
}

// Returns false when there is no record file, without touching the cache. Tokens go before the
// file: if removing them fails, the record still holds the account id, and a later sign-out can
// try again.
bool SignInService::SignOut() {
    if (!QFileInfo::exists(recordPath_)) return false;
    std::optional<AuthenticationRecord> record;
    try {
        // The empty stop token cannot be signalled, so loading is not cancelled halfway through a
        // sign-out.
        record = LoadRecordAsync({});
    } catch (const std::exception&) {
        // An unreadable record names no account whose tokens could be found; it still goes.
    }
    // The cache is searched by account id, so a record without one leads straight to deleting the
    // file.
    if (record && record->HomeAccountId && !record->HomeAccountId->isEmpty()) {
        try {
            TokenCache(cacheStorage_).RemoveAccount(*record->HomeAccountId);
        } catch (const TokenCachePersistenceError&) {
            throw SecureStoreUnavailableException(std::current_exception());
        }
    }
    QFile file(recordPath_);
    if (!file.remove())
        throw IoError(QStringLiteral("The remembered sign-in could not be removed: %1").arg(file.errorString()));
    return true;
}

std::optional<AuthenticationRecord> SignInService::LoadRecordAsync(std::stop_token stop) const {
    ThrowIfCancelled(stop);
    if (!QFileInfo::exists(recordPath_)) return std::nullopt;
    QFile file(recordPath_);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("The remembered sign-in could not be read: %1").arg(file.errorString()));
    const QByteArray content = file.readAll();
    // readAll returns what it got even after a failure. Without this test a half-read record would
    // look damaged and count as no sign-in.
    if (file.error() != QFileDevice::NoError)
        throw IoError(QStringLiteral("The remembered sign-in could not be read: %1").arg(file.errorString()));
    try {
        return AuthenticationRecord::Deserialize(content);
    } catch (const FormatError&) {
        // A damaged record counts as no sign-in.
        return std::nullopt;
    }
}

void SignInService::SaveRecordAsync(const AuthenticationRecord& record, std::stop_token stop) const {
    // The last point at which a stop prevents the save; the write below does not receive the
    // token.
    ThrowIfCancelled(stop);
    // Written beside the record, flushed and renamed over it, so a reader sees the old or the new one.
    StoreFile::Write(recordPath_, record.Serialize());
}

// Passes on just the user name and tenant; the account id used for sign-out stays in the record.
SignInAccount SignInService::ToAccount(const AuthenticationRecord& record) { return {record.Username, record.TenantId}; }

}  // namespace Tarvelin::Core::Identity
