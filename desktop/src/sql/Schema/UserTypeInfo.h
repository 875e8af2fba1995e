#pragma once

#include "sql/Schema/ColumnInfo.h"
#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SharedList.h"

#include <QString>

#include <optional>

namespace Tarvelin::Sql::Schema {

// A user-defined alias type or table type.
struct UserTypeInfo {
    QString Schema;
    QString Name;
    bool IsTableType = false;
    std::optional<QString> BaseType;  // the formatted built-in type an alias type rests on
    bool Nullable = false;
    SharedList<ColumnInfo> Columns;  // a table type's columns; empty for an alias type
    std::optional<QString> Description;

    QString FullName() const;  // Schema + "." + Name

    QString ToString() const;
    friend bool operator==(const UserTypeInfo&, const UserTypeInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(UserTypeInfo)

}  // namespace Tarvelin::Sql::Schema
