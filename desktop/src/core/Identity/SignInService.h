#pragma once

#include "core/Http/HttpClient.h"
#include "core/Identity/AuthenticationRecord.h"
#include "core/Identity/EntraSettings.h"
#include "core/Identity/ISignInService.h"
#include "core/Identity/ProtectedStorage.h"

#include <QUrl>

#include <chrono>
#include <functional>

namespace Tarvelin::Core::Identity {

class InteractiveBrowserCredential;

// Where the sign-in goes and what it runs; the defaults are the build settings. The tests point
// it at loopback fakes.
struct SignInServiceSettings {
    QString ClientId = EntraSettings::ClientId();
    QString AuthorityHost = EntraSettings::AuthorityHost();
    QString ManagementEndpoint = EntraSettings::ManagementEndpoint();
    // None: one client shared by the sign-in.
    std::shared_ptr<const Http::HttpClient> Client;
    // None: the desktop's launcher (xdg-open).
    std::function<void(const QUrl&)> OpenBrowser;
    // None: the keyring item of the token cache "tarvelin".
    std::shared_ptr<IProtectedStorage> CacheStorage;
    std::chrono::milliseconds CliTimeout{std::chrono::seconds(60)};
    QString CliExecutable = QStringLiteral("az");
};

class SignInService final : public ISignInService {
public:
    // The record file (account.json) and whether a credential may open the browser by itself.
    SignInService(QString recordPath, bool interactive);
    SignInService(QString recordPath, bool interactive, SignInServiceSettings settings);

    // Browser mode without a remembered sign-in and without prompting throws
    // SignInRequiredException.
    std::shared_ptr<TokenCredential> GetCredentialAsync(bool useCommandLine, std::stop_token stop) override;
    // Throws SecureStoreUnavailableException when the token cache cannot be kept.
    SignInAccount SignInAsync(std::stop_token stop) override;
    std::optional<SignInAccount> GetAccountAsync(std::stop_token stop) override;
    // Also removes the account's tokens from the token cache first; when the cache cannot be
    // reached throws SecureStoreUnavailableException and keeps the record, so nothing is half done.
    bool SignOut() override;

    // True when the failure or one of its inner failures is the token cache's persistence failure.
    static bool IsSecureStoreFailure(std::exception_ptr failure);

    const QString& RecordPath() const { return recordPath_; }

private:
    std::shared_ptr<InteractiveBrowserCredential> CreateBrowserCredential(const std::optional<AuthenticationRecord>& record) const;
    AuthenticationRecord AuthenticateAndSaveAsync(InteractiveBrowserCredential& credential, std::stop_token stop);
    std::optional<AuthenticationRecord> LoadRecordAsync(std::stop_token stop) const;
    void SaveRecordAsync(const AuthenticationRecord& record, std::stop_token stop) const;
    static SignInAccount ToAccount(const AuthenticationRecord& record);

    QString recordPath_;
    bool interactive_;
    SignInServiceSettings settings_;
    std::shared_ptr<IProtectedStorage> cacheStorage_;
};

}  // namespace Tarvelin::Core::Identity
