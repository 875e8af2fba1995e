#include "sql/AzureSqlDnsSuffix.h"

namespace Tarvelin::Sql {

const QString AzureSqlDnsSuffix = QStringLiteral(TARVELIN_AZURE_SQL_DNS_SUFFIX);

}  // namespace Tarvelin::Sql
