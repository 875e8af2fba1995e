#pragma once

#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SharedList.h"

#include <QString>

namespace Tarvelin::Sql::Schema {

// One foreign key of a table; names only, nothing checks that the referenced table was read.
struct ForeignKeyInfo {
    QString Name;
    SharedList<QString> Columns;  // referencing columns in constraint column order
    QString ReferencedSchema;
    QString ReferencedTable;
    SharedList<QString> ReferencedColumns;  // paired by position with Columns
    QString OnDelete;                       // the server's referential action text
    QString OnUpdate;
    bool IsDisabled = false;
    bool IsNotTrusted = false;

    // ReferencedSchema + "." + ReferencedTable, to match against TableInfo::FullName.
    QString ReferencedFullName() const;

    QString ToString() const;
    friend bool operator==(const ForeignKeyInfo&, const ForeignKeyInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(ForeignKeyInfo)

}  // namespace Tarvelin::Sql::Schema
