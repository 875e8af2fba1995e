/*
 * Renders a database record as one line of text, its fields in declaration order and its values
 * unescaped, for reading rather than parsing.
 */
#include "sql/SqlDatabaseInfo.h"

namespace Tarvelin::Sql {

// A new field must be added here by hand, while the defaulted equality picks it up itself.
QString SqlDatabaseInfo::ToString() const {
    return QStringLiteral("SqlDatabaseInfo { Server = ") + Server + QStringLiteral(", ServerName = ") + ServerName +
           QStringLiteral(", Database = ") + Database + QStringLiteral(", Location = ") + Location +
           QStringLiteral(", ResourceGroup = ") + ResourceGroup + QStringLiteral(", SubscriptionId = ") +
           SubscriptionId + QStringLiteral(", SubscriptionName = ") + SubscriptionName +
           QStringLiteral(", TenantId = ") + TenantId + QStringLiteral(", ServiceObjective = ") + ServiceObjective +
           QStringLiteral(", ResourceId = ") + ResourceId + QStringLiteral(" }");
}

}  // namespace Tarvelin::Sql
