#pragma once

#include <QString>
#include <QStringList>

namespace Tarvelin::Sql {

// The public-cloud DNS suffix of Azure SQL Database servers, beginning with a dot. A build setting
// (TARVELIN_AZURE_SQL_DNS_SUFFIX).
extern const QString AzureSqlDnsSuffix;

// The server-name suffixes of Azure SQL in lower case, each beginning with a dot: the public
// cloud's (AzureSqlDnsSuffix), then the US government, China and Germany clouds'.
const QStringList& AzureSqlServerSuffixes();

// The one rule for "this server is Azure SQL", used wherever a server name decides it (the backup
// check, the database picker, the assistant's context). The name is trimmed and lower-cased, a
// "tcp:" prefix and a ",port" after it are dropped, and what is left must end with one of the
// Azure SQL suffixes.
bool IsAzureSqlServer(const QString& server);

}  // namespace Tarvelin::Sql
