#pragma once

#include "sql/Schema/SharedList.h"

#include <QString>

#include <optional>

namespace Tarvelin::Obscuron {

// One row of a preview: display texts (none for NULL). Lists compare by identity.
struct ScramblePreviewRow {
    Sql::Schema::SharedList<std::optional<QString>> Key;     // one per key name of the preview
    Sql::Schema::SharedList<std::optional<QString>> Before;  // the changing columns as they are
    Sql::Schema::SharedList<std::optional<QString>> After;   // the same columns as they would become

    QString ToString() const;
    friend bool operator==(const ScramblePreviewRow&, const ScramblePreviewRow&) = default;
};

// The preview of one table, before and after. Lists compare by identity.
struct ScramblePreview {
    QString Table;                             // schema.name as the schema gives it
    Sql::Schema::SharedList<QString> Key;      // the key columns the rows are read by; may be empty
    Sql::Schema::SharedList<QString> Columns;  // the columns that change, in plan order
    Sql::Schema::SharedList<ScramblePreviewRow> Rows;
    Sql::Schema::SharedList<QString> Notes;  // the table plan's notes, then the preview's own

    QString ToString() const;
    friend bool operator==(const ScramblePreview&, const ScramblePreview&) = default;
};

}  // namespace Tarvelin::Obscuron
