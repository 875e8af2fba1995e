#pragma once

#include "base/DateTime.h"
#include "sql/Schema/ServerInfo.h"
#include "sql/SqlTarget.h"
#include "tds/Connection.h"

#include <QString>

#include <optional>
#include <stop_token>

namespace Tarvelin::Sql {

// A copy-only full backup that SQL Server writes into its own default backup folder. Azure SQL
// keeps its own backups and is never backed up this way.
class SqlBackup {
public:
    // With server information: only the SQL Server editions (engine edition 1 to 4). Without it:
    // any server but an Azure SQL one (IsAzureSqlServer).
    static bool CanBackUp(const SqlTarget& target, const std::optional<Schema::ServerInfo>& server);

    // Backs the database up on the server the open connection points at and returns where the
    // file went. The database is the target's as stored; it is trimmed here as the connection
    // trims it, so that the backup names the database the connection is in. The stamp is the
    // moment of the backup. Errors and cancellation pass through unchanged.
    static QString BackUpAsync(Tds::Connection& connection, const QString& database, const DateTimeOffset& stamp,
                               std::stop_token stop);

    // The database name made safe for a file name, "-", the stamp in UTC as yyyyMMdd-HHmmss, ".bak".
    static QString FileName(const QString& database, const DateTimeOffset& stamp);
    // The file name inside the folder the server reported (none: the server's default folder).
    static QString PathIn(const std::optional<QString>& folder, const QString& fileName);
    // The statement; the path travels as the parameter @file.
    static QString Statement(const QString& database);
};

}  // namespace Tarvelin::Sql
