#pragma once

#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SharedList.h"

#include <QString>

#include <optional>

namespace Tarvelin::Sql::Schema {

// A check constraint of a table.
struct CheckConstraintInfo {
    QString Name;
    std::optional<QString> Column;  // the column of a column-level check; none for a table-level one
    QString Definition;
    bool IsDisabled = false;

    QString ToString() const;
    friend bool operator==(const CheckConstraintInfo&, const CheckConstraintInfo&) = default;
};

// One clause of an edge constraint: the node tables an edge may connect.
struct EdgeConnection {
    QString FromSchema;
    QString FromTable;
    QString ToSchema;
    QString ToTable;

    QString FromFullName() const;  // FromSchema + "." + FromTable
    QString ToFullName() const;    // ToSchema + "." + ToTable

    QString ToString() const;
    friend bool operator==(const EdgeConnection&, const EdgeConnection&) = default;
};

// A graph edge constraint of an edge table.
struct EdgeConstraintInfo {
    QString Name;
    SharedList<EdgeConnection> Connections;  // in clause order
    QString OnDelete;                        // the server's referential action text
    bool IsDisabled = false;

    QString ToString() const;
    friend bool operator==(const EdgeConstraintInfo&, const EdgeConstraintInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(CheckConstraintInfo)
TARVELIN_SCHEMA_TYPE_NAME(EdgeConnection)
TARVELIN_SCHEMA_TYPE_NAME(EdgeConstraintInfo)

}  // namespace Tarvelin::Sql::Schema
