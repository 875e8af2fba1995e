#pragma once

#include "sql/Schema/SchemaText.h"

#include <QString>

#include <optional>

namespace Tarvelin::Sql::Schema {

// A sequence; its numbers are kept as the server's text, up to 40 characters each.
struct SequenceInfo {
    QString Schema;
    QString Name;
    QString Type;
    std::optional<QString> Start;
    std::optional<QString> Increment;
    std::optional<QString> Minimum;
    std::optional<QString> Maximum;
    bool IsCycling = false;
    // "NO CACHE" without a cache, the size in digits when one is set, none for the server's default.
    std::optional<QString> Cache;
    std::optional<QString> Description;

    QString FullName() const;  // Schema + "." + Name

    QString ToString() const;
    friend bool operator==(const SequenceInfo&, const SequenceInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(SequenceInfo)

}  // namespace Tarvelin::Sql::Schema
