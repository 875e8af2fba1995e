#pragma once

#include "core/Identity/ISecretStore.h"

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace Tarvelin::Sql {

// The password memory of SQL logins: passwords known to this process, in front of the user's
// protected secret store. A typed password is kept in memory until the process ends; it is in
// the store only while the user asks to remember it.
class SqlPasswords {
public:
    explicit SqlPasswords(std::shared_ptr<Core::Identity::ISecretStore> store);

    // The one instance of the process, over the secret store at its default place.
    static SqlPasswords& Shared();

    // From memory, else from the store (and then kept in memory); none when neither has it.
    std::optional<QString> Get(const QString& server, const QString& userName);

    // Keeps the password in memory, and remembers it in the store or removes it from there.
    // Throws InvalidOperationError when it cannot be remembered; it is still kept in memory.
    void Set(const QString& server, const QString& userName, const QString& password, bool remember);

    // Drops the password from memory and from the store; whether the store removed it.
    bool Forget(const QString& server, const QString& userName);

    // "sql-login|" + server + "|" + user name, both trimmed and lower-cased.
    static QString Key(const QString& server, const QString& userName);

private:
    std::shared_ptr<Core::Identity::ISecretStore> store_;
    std::mutex cacheLock_;
    QHash<QString, QString> cache_;  // guarded by cacheLock_
};

}  // namespace Tarvelin::Sql
