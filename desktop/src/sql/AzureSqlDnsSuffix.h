#pragma once

#include <QString>

namespace Tarvelin::Sql {

// The public-cloud DNS suffix of Azure SQL Database servers, beginning with a dot. A build setting
// (TARVELIN_AZURE_SQL_DNS_SUFFIX).
extern const QString AzureSqlDnsSuffix;

}  // namespace Tarvelin::Sql
