#pragma once

#include "sql/Schema/DatabaseProperties.h"
#include "sql/Schema/DependencyInfo.h"
#include "sql/Schema/PrincipalInfo.h"
#include "sql/Schema/RoutineInfo.h"
#include "sql/Schema/SchemaInfo.h"
#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SequenceInfo.h"
#include "sql/Schema/ServerInfo.h"
#include "sql/Schema/SharedList.h"
#include "sql/Schema/SynonymInfo.h"
#include "sql/Schema/TableInfo.h"
#include "sql/Schema/TriggerInfo.h"
#include "sql/Schema/UserTypeInfo.h"
#include "sql/Schema/ViewInfo.h"

#include <QString>

#include <optional>

namespace Tarvelin::Sql::Schema {

// The schema of one database as read at one moment; shared, never changed after the reader made it.
struct DatabaseSchema {
    QString Server;    // the trimmed server of the target
    QString Database;  // as the server reports it
    DatabaseProperties Properties;
    SharedList<SchemaInfo> Schemas;  // by name
    SharedList<TableInfo> Tables;    // by schema, then name
    SharedList<ViewInfo> Views;
    SharedList<RoutineInfo> Routines;
    SharedList<TriggerInfo> Triggers;
    SharedList<UserTypeInfo> UserTypes;
    SharedList<SequenceInfo> Sequences;
    SharedList<SynonymInfo> Synonyms;
    SharedList<PrincipalInfo> Principals;
    SharedList<PermissionInfo> Permissions;
    SharedList<DependencyInfo> Dependencies;
    // Set by the reader; none when the server query gave nothing.
    std::optional<::Tarvelin::Sql::Schema::ServerInfo> ServerInfo;

    QString ToString() const;
    friend bool operator==(const DatabaseSchema&, const DatabaseSchema&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(DatabaseSchema)

}  // namespace Tarvelin::Sql::Schema
