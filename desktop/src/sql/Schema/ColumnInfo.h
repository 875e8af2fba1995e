#pragma once

#include "sql/Schema/ExtendedProperty.h"
#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SharedList.h"

#include <QString>

#include <optional>

namespace Tarvelin::Sql::Schema {

// The Always Encrypted settings of a column that has a column encryption key.
struct ColumnEncryption {
    QString KeyName;
    QString Type;       // deterministic or randomized as the server names it; empty when not given
    QString Algorithm;  // empty when not given

    QString ToString() const;
    friend bool operator==(const ColumnEncryption&, const ColumnEncryption&) = default;
};

// A column of a table; the columns of views, table-valued functions and table types fill only
// name, type, nullability, identity flag, collation, description and extended properties.
struct ColumnInfo {
    QString Name;
    QString Type;  // formatted SQL type: nvarchar(50), decimal(18,2), dbo.Phone, ...
    bool Nullable = false;
    bool IsIdentity = false;
    std::optional<QString> IdentitySeed;
    std::optional<QString> IdentityIncrement;
    std::optional<QString> Computed;  // definition of a computed column
    bool IsPersisted = false;
    std::optional<QString> DefaultName;
    std::optional<QString> Default;
    std::optional<QString> Collation;
    bool IsRowGuid = false;
    bool IsSparse = false;
    std::optional<QString> Description;
    SharedList<ExtendedProperty> ExtendedProperties;
    // Set by the reader for table columns only.
    std::optional<QString> MaskingFunction;
    std::optional<ColumnEncryption> Encryption;
    std::optional<QString> BaseType;  // the built-in type under an alias type, else Type
    std::optional<QString> GeneratedAlways;

    QString ToString() const;
    friend bool operator==(const ColumnInfo&, const ColumnInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(ColumnEncryption)
TARVELIN_SCHEMA_TYPE_NAME(ColumnInfo)

}  // namespace Tarvelin::Sql::Schema
