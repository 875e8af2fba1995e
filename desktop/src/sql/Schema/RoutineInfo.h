#pragma once

#include "base/DateTime.h"
#include "sql/Schema/ColumnInfo.h"
#include "sql/Schema/ExtendedProperty.h"
#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SharedList.h"

#include <QString>

#include <optional>

namespace Tarvelin::Sql::Schema {

// A parameter of a procedure or function (never the return value).
struct ParameterInfo {
    QString Name;  // with its leading @
    QString Type;  // formatted type
    bool IsOutput = false;
    bool IsReadOnly = false;  // a read-only table-valued parameter
    std::optional<QString> Description;

    QString ToString() const;
    friend bool operator==(const ParameterInfo&, const ParameterInfo&) = default;
};

// A procedure or function.
struct RoutineInfo {
    QString Schema;
    QString Name;
    QString Kind;  // the server's object type text: SQL_STORED_PROCEDURE, SQL_SCALAR_FUNCTION, ...
    std::optional<QString> Description;
    DateTime Created;
    DateTime Modified;
    std::optional<QString> Definition;  // trimmed T-SQL; none when encrypted or not T-SQL
    bool IsSchemaBound = false;
    bool UsesAnsiNulls = false;
    bool UsesQuotedIdentifier = false;
    std::optional<QString> ExecuteAs;      // "OWNER" or a user; none for the caller
    std::optional<QString> ReturnType;     // a scalar function's formatted return type
    SharedList<ParameterInfo> Parameters;  // declaration order
    SharedList<ColumnInfo> Columns;        // result columns of a table-valued function
    SharedList<ExtendedProperty> ExtendedProperties;

    QString FullName() const;  // Schema + "." + Name
    bool IsProcedure() const;  // Kind contains PROCEDURE

    QString ToString() const;
    friend bool operator==(const RoutineInfo&, const RoutineInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(ParameterInfo)
TARVELIN_SCHEMA_TYPE_NAME(RoutineInfo)

}  // namespace Tarvelin::Sql::Schema
