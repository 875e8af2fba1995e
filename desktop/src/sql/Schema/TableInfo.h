#pragma once

#include "base/DateTime.h"
#include "sql/Schema/ColumnInfo.h"
#include "sql/Schema/ConstraintInfo.h"
#include "sql/Schema/ExtendedProperty.h"
#include "sql/Schema/ForeignKeyInfo.h"
#include "sql/Schema/IndexInfo.h"
#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SharedList.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Tarvelin::Sql::Schema {

// What kind of user table; a table that is several takes the first of Node, Edge, External, FileTable.
enum class TableKind : std::int32_t {
    Table = 0,
    Node = 1,
    Edge = 2,
    External = 3,
    FileTable = 4,
};

QString ToString(TableKind kind);

// Row count and space of a table, in kilobytes.
struct TableSpace {
    std::int64_t Rows = 0;  // rows of the heap or clustered index
    std::int64_t ReservedKb = 0;
    std::int64_t UsedKb = 0;
    std::int64_t DataKb = 0;

    std::int64_t IndexKb() const;   // UsedKb - DataKb, never below 0
    std::int64_t UnusedKb() const;  // ReservedKb - UsedKb, never below 0

    QString ToString() const;
    friend bool operator==(const TableSpace&, const TableSpace&) = default;
};

// Where the rows of an external table live.
struct ExternalTableInfo {
    QString DataSource;
    std::optional<QString> Location;
    std::optional<QString> FileFormat;
    std::optional<QString> RemoteSchema;
    std::optional<QString> RemoteObject;

    QString ToString() const;
    friend bool operator==(const ExternalTableInfo&, const ExternalTableInfo&) = default;
};

// One user table.
struct TableInfo {
    QString Schema;
    QString Name;
    TableKind Kind = TableKind::Table;
    std::optional<QString> Description;
    DateTime Created;
    DateTime Modified;
    std::optional<QString> FileGroup;  // data space of the heap or clustered index
    bool IsMemoryOptimized = false;
    std::optional<QString> TemporalType;  // SYSTEM_VERSIONED_TEMPORAL_TABLE, HISTORY_TABLE, ...
    std::optional<QString> HistoryTable;  // schema.name of a system-versioned table's history table
    std::optional<ExternalTableInfo> External;
    SharedList<ColumnInfo> Columns;                    // column order
    SharedList<IndexInfo> Indexes;                     // primary key first, then by name
    SharedList<ForeignKeyInfo> ForeignKeys;            // by name
    SharedList<CheckConstraintInfo> CheckConstraints;  // by name
    SharedList<EdgeConstraintInfo> EdgeConstraints;    // by name
    SharedList<ExtendedProperty> ExtendedProperties;   // by name
    std::optional<TableSpace> Space;                   // set by the reader; none when the server gave none

    // Schema + "." + Name without brackets: the table's name in messages and lookups.
    QString FullName() const;
    // The first index that is the primary key, wherever it stands and whether clustered or not.
    std::optional<IndexInfo> PrimaryKey() const;

    QString ToString() const;
    friend bool operator==(const TableInfo&, const TableInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(TableSpace)
TARVELIN_SCHEMA_TYPE_NAME(ExternalTableInfo)
TARVELIN_SCHEMA_TYPE_NAME(TableInfo)

}  // namespace Tarvelin::Sql::Schema
