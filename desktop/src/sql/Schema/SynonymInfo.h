#pragma once

#include "sql/Schema/SchemaText.h"

#include <QString>

#include <optional>

namespace Tarvelin::Sql::Schema {

// A synonym; its target is the base object's name as the server stores it (brackets, up to four parts).
struct SynonymInfo {
    QString Schema;
    QString Name;
    std::optional<QString> Target;
    std::optional<QString> Description;

    QString FullName() const;  // Schema + "." + Name

    QString ToString() const;
    friend bool operator==(const SynonymInfo&, const SynonymInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(SynonymInfo)

}  // namespace Tarvelin::Sql::Schema
