#pragma once

#include "sql/Schema/DatabaseSchema.h"
#include "sql/SqlConnectionReport.h"
#include "sql/SqlDatabaseInfo.h"
#include "sql/SqlTarget.h"
#include "tds/Connection.h"

#include <QString>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Tarvelin::Sql {

// The one way the system reaches a database. Every operation blocks its worker thread and stops
// when the token is signalled.
class ISqlService {
public:
    virtual ~ISqlService() = default;

    // The Azure SQL databases the signed-in account can see (none: its home tenant).
    virtual std::vector<SqlDatabaseInfo> GetAzureDatabasesAsync(const std::optional<QString>& tenantId,
                                                                std::stop_token stop) = 0;
    // The online user databases of the target's server, by name.
    virtual std::vector<QString> GetServerDatabasesAsync(const SqlTarget& target, std::stop_token stop) = 0;
    virtual SqlConnectionReport TestAsync(const SqlTarget& target, std::stop_token stop) = 0;
    // An open connection that the caller owns.
    virtual std::unique_ptr<Tds::Connection> OpenAsync(const SqlTarget& target, std::stop_token stop) = 0;
    virtual Schema::DatabaseSchema ReadSchemaAsync(const SqlTarget& target, std::stop_token stop) = 0;
};

}  // namespace Tarvelin::Sql
