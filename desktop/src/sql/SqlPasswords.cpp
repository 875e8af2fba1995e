/*
 * Keeps SQL login passwords in a memory cache in front of a secret store, both addressed by the
 * same normalized key. A read tries the cache, then the store, and copies what it finds there into
 * the cache. Writes and removals change the cache first and the store second. The lock covers only
 * the cache and is not held during a store call.
 */
#include "sql/SqlPasswords.h"

#include "base/Error.h"
#include "base/Text.h"
#include "core/Identity/OsSecretStore.h"
#include "core/Identity/SecureStoreUnavailableException.h"
#include "sql/SqlArguments.h"

namespace Tarvelin::Sql {

SqlPasswords::SqlPasswords(std::shared_ptr<Core::Identity::ISecretStore> store) : store_(std::move(store)) {}

SqlPasswords& SqlPasswords::Shared() {
    // A function-local static is built on the first call, and C++ makes that initialization
    // thread-safe.
    static SqlPasswords shared(std::make_shared<Core::Identity::OsSecretStore>());
    return shared;
}

QString SqlPasswords::Key(const QString& server, const QString& userName) {
    Detail::RequireText(server, "Server");
    Detail::RequireText(userName, "UserName");
    // Server " SQL01 " with user "Sa" and server "sql01" with user "sa" both give
    // "sql-login|sql01|sa".
    return QStringLiteral("sql-login|") + Text::ToLowerInvariant(Text::Trim(server)) + u'|' +
           Text::ToLowerInvariant(Text::Trim(userName));
}

std::optional<QString> SqlPasswords::Get(const QString& server, const QString& userName) {
    const QString key = Key(server, userName);
    {
        std::lock_guard guard(cacheLock_);
        const auto it = cache_.constFind(key);
        if (it != cache_.constEnd()) return *it;
    }
    // A miss is not cached, so the next call asks the store again.
    std::optional<QString> stored = store_->Get(key);
    if (stored) {
        std::lock_guard guard(cacheLock_);
        cache_.insert(key, *stored);
    }
    return stored;
}

void SqlPasswords::Set(const QString& server, const QString& userName, const QString& password, bool remember) {
    if (password.isNull()) throw ArgumentNullError(Detail::WithParameter(QStringLiteral("Value cannot be null."), "Password"));
    if (password.isEmpty()) {
        throw ArgumentError(Detail::WithParameter(QStringLiteral("The value cannot be an empty string."), "Password"));
    }
    const QString key = Key(server, userName);
    {
        std::lock_guard guard(cacheLock_);
        // Caching comes before the store call so that the password stays usable when the store
        // fails.
        cache_.insert(key, password);
    }
    if (remember) {
        try {
            store_->Set(key, password);
        } catch (const Core::Identity::SecureStoreUnavailableException&) {
            throw InvalidOperationError(
                QStringLiteral("Tarvelin keeps the password until it closes, but cannot remember it: the system's "
                               "secure store cannot be reached. On Linux, install and unlock a keyring such as "
                               "gnome-keyring."),
                std::current_exception());
        }
    } else {
        // Not remembering also forgets a password remembered earlier; the answer does not matter.
        store_->Remove(key);
    }
}

bool SqlPasswords::Forget(const QString& server, const QString& userName) {
    const QString key = Key(server, userName);
    {
        std::lock_guard guard(cacheLock_);
        cache_.remove(key);
    }
    return store_->Remove(key);
}

}  // namespace Tarvelin::Sql
