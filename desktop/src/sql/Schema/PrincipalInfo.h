#pragma once

#include "base/DateTime.h"
#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SharedList.h"

#include <QString>

#include <optional>

namespace Tarvelin::Sql::Schema {

// A database user or role.
struct PrincipalInfo {
    QString Name;
    QString Type;  // the server's type_desc: SQL_USER, DATABASE_ROLE, APPLICATION_ROLE, ...
    std::optional<QString> DefaultSchema;
    std::optional<QString> AuthenticationType;
    DateTime Created;
    SharedList<QString> MemberOf;  // role names
    SharedList<QString> Members;   // a role's member names
    std::optional<QString> Description;
    std::optional<QString> Login;  // set by the reader; none on Azure SQL Database or without a match

    // Type ends with _ROLE: database and application roles.
    bool IsRole() const;

    QString ToString() const;
    friend bool operator==(const PrincipalInfo&, const PrincipalInfo&) = default;
};

// One explicit grant or denial.
struct PermissionInfo {
    QString Grantee;
    QString Permission;
    QString State;                  // GRANT, DENY, GRANT_WITH_GRANT_OPTION as the server writes them
    QString Class;                  // DATABASE, OBJECT_OR_COLUMN, SCHEMA as the server writes them
    std::optional<QString> Target;  // schema.name of the object or the schema; none for the database
    std::optional<QString> Column;  // the column of a column permission

    QString ToString() const;
    friend bool operator==(const PermissionInfo&, const PermissionInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(PrincipalInfo)
TARVELIN_SCHEMA_TYPE_NAME(PermissionInfo)

}  // namespace Tarvelin::Sql::Schema
