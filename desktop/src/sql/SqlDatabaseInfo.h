#pragma once

#include <QString>

namespace Tarvelin::Sql {

// One Azure SQL database found through Resource Graph. Every field is text, empty when Resource
// Graph gave nothing for it.
struct SqlDatabaseInfo {
    QString Server;      // the host name to connect to
    QString ServerName;  // the logical server's name
    QString Database;
    QString Location;
    QString ResourceGroup;
    QString SubscriptionId;
    QString SubscriptionName;
    QString TenantId;
    QString ServiceObjective;  // the pricing tier
    QString ResourceId;

    QString ToString() const;
    friend bool operator==(const SqlDatabaseInfo&, const SqlDatabaseInfo&) = default;
};

}  // namespace Tarvelin::Sql
