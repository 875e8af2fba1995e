#pragma once

#include "sql/Schema/SchemaText.h"

#include <QString>

#include <optional>

namespace Tarvelin::Sql::Schema {

// One extended property of a schema object other than its MS_Description, which is the object's
// Description instead.
struct ExtendedProperty {
    QString Name;
    std::optional<QString> Value;  // converted to text, up to 4000 characters

    QString ToString() const;
    friend bool operator==(const ExtendedProperty&, const ExtendedProperty&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(ExtendedProperty)

}  // namespace Tarvelin::Sql::Schema
