#pragma once

#include "sql/Schema/ExtendedProperty.h"
#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SharedList.h"

#include <QString>

#include <optional>

namespace Tarvelin::Sql::Schema {

// A user schema, or dbo.
struct SchemaInfo {
    QString Name;
    QString Owner;  // the owning principal's name
    std::optional<QString> Description;
    SharedList<ExtendedProperty> ExtendedProperties;

    QString ToString() const;
    friend bool operator==(const SchemaInfo&, const SchemaInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(SchemaInfo)

}  // namespace Tarvelin::Sql::Schema
