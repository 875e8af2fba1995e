#pragma once

#include "core/Http/HttpClient.h"
#include "core/Identity/AuthenticationRecord.h"
#include "core/Identity/EntraSettings.h"
#include "core/Identity/ProtectedStorage.h"
#include "core/Identity/TokenCache.h"
#include "core/Identity/TokenCredential.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>

namespace Tarvelin::Core::Identity {

struct TokenCachePersistenceOptions {
    QString Name;
    // Never true in this product: the cache lives only in the secure store.
    bool UnsafeAllowUnencryptedStorage = false;
};

struct InteractiveBrowserCredentialOptions {
    std::optional<AuthenticationRecord> Record;
    // When true a token request that the cache cannot answer fails with
    // AuthenticationRequiredError instead of opening the browser.
    bool DisableAutomaticAuthentication = false;
    // None keeps tokens in memory only.
    std::optional<TokenCachePersistenceOptions> TokenCachePersistence;
    // Tenants a token request may name besides the credential's; "*" allows any.
    QStringList AdditionallyAllowedTenants;

    // Where and how it signs in; the defaults are the build settings.
    QString ClientId = EntraSettings::ClientId();
    QString AuthorityHost = EntraSettings::AuthorityHost();
    // None: the sign-in starts in DefaultTenant and a request may name any tenant.
    std::optional<QString> TenantId;
    // None: one client shared by the sign-in.
    std::shared_ptr<const Http::HttpClient> Client;
    // None: the desktop's launcher (xdg-open) opens the address.
    std::function<void(const QUrl&)> OpenBrowser;
    // None: the keyring item named after the persisted cache.
    std::shared_ptr<IProtectedStorage> CacheStorage;
};

// Entra sign-in in the system browser: the OAuth 2.0 authorization-code flow with PKCE and a
// loopback redirect, then silent renewal with the refresh tokens kept per tenant in the cache.
class InteractiveBrowserCredential final : public TokenCredential {
public:
    explicit InteractiveBrowserCredential(InteractiveBrowserCredentialOptions options);

    // Always opens the browser; returns the account signed in, whose tokens are now cached.
    // Throws AuthenticationFailedError (with TokenCachePersistenceError inside when the cache
    // could not be kept), OperationCancelledError or the HTTP client's failure.
    AuthenticationRecord AuthenticateAsync(const TokenRequestContext& context, std::stop_token stop);

    // From the cache, else renewed with a refresh token, else (unless automatic authentication
    // is off) through the browser. A refused renewal with automatic authentication off throws
    // AuthenticationRequiredError carrying the refusal.
    AccessToken GetTokenAsync(const TokenRequestContext& context, std::stop_token stop) override;

    const InteractiveBrowserCredentialOptions& Options() const { return options_; }

private:
    struct TokenReply;
    QString ResolveTenant(const TokenRequestContext& context) const;
    TokenReply Redeem(const QString& tenant, const QList<std::pair<QString, QString>>& form, std::stop_token stop);
    std::pair<AuthenticationRecord, AccessToken> SignInWithBrowser(const QStringList& scopes, const QString& tenant,
                                                                   std::stop_token stop);
    QUrl Endpoint(const QString& tenant, const QString& leaf) const;

    InteractiveBrowserCredentialOptions options_;
    std::shared_ptr<const Http::HttpClient> client_;
    TokenCache cache_;
    mutable std::mutex recordMutex_;
    std::optional<AuthenticationRecord> record_;
};

}  // namespace Tarvelin::Core::Identity
