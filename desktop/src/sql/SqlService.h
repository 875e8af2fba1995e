#pragma once

#include "core/Identity/TokenCredential.h"
#include "core/Resources/IResourceGraphService.h"
#include "sql/ISqlService.h"
#include "sql/SqlConnectionString.h"
#include "sql/SqlLoginCredential.h"
#include "sql/SqlPasswords.h"
#include "sql/SqlTarget.h"
#include "tds/Connection.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace Tarvelin::Sql {

class SqlService final : public ISqlService {
public:
    // The credential (none without an Entra sign-in; already logging its token requests), the
    // password memory, and the Resource Graph client (none: made on first use).
    SqlService(std::shared_ptr<Core::Identity::TokenCredential> credential, SqlPasswords& passwords,
               std::shared_ptr<Core::Resources::IResourceGraphService> resourceGraph = nullptr);

    const std::shared_ptr<Core::Identity::TokenCredential> Credential;
    SqlPasswords& Passwords;
    // The Resource Graph client given or made so far.
    std::shared_ptr<Core::Resources::IResourceGraphService> ResourceGraph() const;

    std::vector<SqlDatabaseInfo> GetAzureDatabasesAsync(const std::optional<QString>& tenantId,
                                                        std::stop_token stop) override;
    std::vector<QString> GetServerDatabasesAsync(const SqlTarget& target, std::stop_token stop) override;
    SqlConnectionReport TestAsync(const SqlTarget& target, std::stop_token stop) override;
    // Logs one line for the connection opened or the failure. A SQL login the server refuses
    // (18456) forgets its password and becomes SqlPasswordRequiredException (refused).
    std::unique_ptr<Tds::Connection> OpenAsync(const SqlTarget& target, std::stop_token stop) override;
    Schema::DatabaseSchema ReadSchemaAsync(const SqlTarget& target, std::stop_token stop) override;

    // The credential, or InvalidOperationError asking the user to sign in.
    std::shared_ptr<Core::Identity::TokenCredential> GetCredential() const;

    // A token for the resource the server named, from the authority it named. Only the Azure SQL
    // database resources and the Microsoft identity authorities are served: a server could
    // otherwise obtain the user's token for any other service. Throws InvalidOperationError then.
    static Tds::AccessToken GetAccessTokenAsync(Core::Identity::TokenCredential& credential, const QString& resource,
                                                const QString& authority, std::stop_token stop);
    // Whether a token may be asked for this resource, and from this authority.
    static bool IsAzureSqlResource(const QString& resource);
    static bool IsEntraAuthority(const QString& authority);
    // The tenant of an authority URL: its first path segment, none for common, organizations,
    // nothing, or an authority that is not an absolute URL.
    static std::optional<QString> TenantFromAuthority(const std::optional<QString>& authority);
    // The logical server's name in an Azure resource id; empty when it names none.
    static QString ServerNameFromId(const QString& id);
    // A string property of a Resource Graph row; empty for a missing property or another kind.
    // ArgumentNullError for a null property name.
    static QString GetText(const QJsonObject& row, const QString& property);

    // The KQL listing the Azure SQL databases (without the logical servers' master databases).
    static const QString AzureDatabasesQuery;

    // The connection settings of a target: trimmed server and database, TLS always on, integrated
    // security only for Windows sign-in, "Tarvelin" as application name, 60 s to connect. Never a
    // user name or password. Throws ArgumentError for a blank server (checked first) or database.
    static SqlConnectionString BuildConnectionString(const SqlTarget& target);

    // The trimmed user name and the password the password memory knows for the target. Throws
    // ArgumentError without a user name, SqlPasswordRequiredException without a password.
    static SqlLoginCredential CreateLoginCredential(const SqlTarget& target, SqlPasswords& passwords);

    // "<database> on <server> with <sign-in>[, trusting its certificate]", as stored; no user name.
    static QString Describe(const SqlTarget& target);

private:
    mutable std::mutex resourceGraphLock_;
    std::shared_ptr<Core::Resources::IResourceGraphService> resourceGraph_;  // guarded by resourceGraphLock_
};

}  // namespace Tarvelin::Sql
