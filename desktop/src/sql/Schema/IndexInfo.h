#pragma once

#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SharedList.h"

#include <QString>

#include <optional>
#include <vector>

namespace Tarvelin::Sql::Schema {

// One column of an index; graph tables use the pseudo-columns $node_id, $edge_id, $from_id, $to_id.
struct IndexColumn {
    QString Name;
    bool IsDescending = false;
    bool IsIncluded = false;  // an included, non-key column

    QString ToString() const;
    friend bool operator==(const IndexColumn&, const IndexColumn&) = default;
};

// One index of a table (heaps are not indexes).
struct IndexInfo {
    QString Name;
    QString Type;  // the server's type_desc text
    bool IsUnique = false;
    bool IsPrimaryKey = false;
    bool IsUniqueConstraint = false;
    bool IsDisabled = false;
    std::optional<QString> Filter;
    SharedList<IndexColumn> Columns;  // key columns in key order, then included columns

    // The key columns, in the order of Columns; made anew on every call.
    std::vector<IndexColumn> KeyColumns() const;
    // The included columns, in the order of Columns; made anew on every call.
    std::vector<IndexColumn> IncludedColumns() const;
    // Clustered rowstore and clustered columnstore alike: the type text starts with CLUSTERED.
    bool IsClustered() const;

    QString ToString() const;
    friend bool operator==(const IndexInfo&, const IndexInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(IndexColumn)
TARVELIN_SCHEMA_TYPE_NAME(IndexInfo)

}  // namespace Tarvelin::Sql::Schema
