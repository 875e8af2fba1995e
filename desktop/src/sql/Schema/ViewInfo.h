/*
 * Holds what is known of one view as a plain value: the stored fields, with a full name and an
 * encryption flag derived from them on demand. Since the flag rests on the definition alone,
 * whoever fills the record must leave the definition unset when the server gives none, not set it
 * to empty text.
 */
#pragma once

#include "base/DateTime.h"
#include "sql/Schema/ColumnInfo.h"
#include "sql/Schema/ExtendedProperty.h"
#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SharedList.h"

#include <QString>

#include <optional>

namespace Tarvelin::Sql::Schema {

// A view.
struct ViewInfo {
    QString Schema;
    QString Name;
    std::optional<QString> Description;
    DateTime Created;
    DateTime Modified;
    std::optional<QString> Definition;  // trimmed T-SQL text; none when encrypted
    bool IsSchemaBound = false;
    bool UsesAnsiNulls = false;
    bool UsesQuotedIdentifier = false;
    SharedList<ColumnInfo> Columns;
    SharedList<ExtendedProperty> ExtendedProperties;

    QString FullName() const;  // Schema + "." + Name
    bool IsEncrypted() const;  // no definition

    QString ToString() const;
    // Compares member by member, dates included, so a new field takes part by itself; ToString
    // lists its fields by hand and has to be extended separately.
    friend bool operator==(const ViewInfo&, const ViewInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(ViewInfo)

}  // namespace Tarvelin::Sql::Schema
