#pragma once

#include "sql/Schema/SchemaText.h"

#include <QString>

#include <optional>

namespace Tarvelin::Sql::Schema {

// One reference from a module to another object.
struct DependencyInfo {
    QString Referencing;  // schema.name of the referencing object
    std::optional<QString> ReferencedServer;
    std::optional<QString> ReferencedDatabase;
    std::optional<QString> ReferencedSchema;
    QString ReferencedName;
    std::optional<QString> ReferencedType;  // the server's object type text, or "TYPE"

    // Server, database, schema and name joined by ".", leaving out the absent parts (an empty one stays).
    QString ReferencedFullName() const;
    // Reaches into another database or through a linked server.
    bool IsExternal() const;

    QString ToString() const;
    friend bool operator==(const DependencyInfo&, const DependencyInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(DependencyInfo)

}  // namespace Tarvelin::Sql::Schema
