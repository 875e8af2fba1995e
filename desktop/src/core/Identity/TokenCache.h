#pragma once

#include "core/Identity/ProtectedStorage.h"
#include "core/Identity/TokenCredential.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace Tarvelin::Core::Identity {

// The sign-in client's persisted tokens: per account, one refresh token per tenant and the
// access tokens last got. Every operation reads the protected storage afresh and writes it back
// whole, so two processes see each other's renewals; within the process one lock keeps two
// credentials from overwriting each other's change. Content that cannot be read counts as empty.
class TokenCache {
public:
    explicit TokenCache(std::shared_ptr<IProtectedStorage> storage);

    // The keyring item that holds the cache of that name (not touched until used).
    static std::shared_ptr<IProtectedStorage> KeyringStorageFor(const QString& cacheName);

    // An access token for exactly these scopes and tenant that is good for five more minutes.
    std::optional<AccessToken> FindAccessToken(const QString& account, const QString& tenant, const QStringList& scopes);
    // The account's refresh token for the tenant, else any of its refresh tokens (Entra renews
    // across the tenants of one account).
    std::optional<QString> FindRefreshToken(const QString& account, const QString& tenant);
    void Store(const QString& account, const QString& tenant, const QStringList& scopes, const AccessToken& token,
               const std::optional<QString>& refreshToken);
    // Forgets every token of the account; true when there were any.
    bool RemoveAccount(const QString& account);

    // All of these throw TokenCachePersistenceError when the storage cannot be read or written.

private:
    struct CachedAccessToken {
        QString Tenant;
        QString Scopes;
        AccessToken Token;
    };
    struct AccountTokens {
        std::vector<std::pair<QString, QString>> RefreshTokens;  // tenant, token
        std::vector<CachedAccessToken> AccessTokens;
    };
    using Model = std::vector<std::pair<QString, AccountTokens>>;

    Model Load();
    void Save(const Model& model);
    static QString ScopeKey(const QStringList& scopes);

    std::shared_ptr<IProtectedStorage> storage_;
    // One for the process: every credential reads, changes and rewrites the same stored cache.
    static std::mutex mutex_;
};

}  // namespace Tarvelin::Core::Identity
