#pragma once

#include "base/DateTime.h"
#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SharedList.h"

#include <QString>

#include <optional>

namespace Tarvelin::Sql::Schema {

// A table, view or database trigger.
struct TriggerInfo {
    std::optional<QString> Schema;  // none for a database trigger
    QString Name;
    std::optional<QString> Parent;  // schema.name of its table or view; none for a database trigger
    SharedList<QString> Events;     // the server's event names, alphabetical
    bool IsInsteadOf = false;
    bool IsDisabled = false;
    DateTime Created;
    DateTime Modified;
    std::optional<QString> Definition;  // trimmed T-SQL; none when encrypted
    std::optional<QString> Description;

    // Schema + "." + Name, or the bare name of a database trigger.
    QString FullName() const;

    QString ToString() const;
    friend bool operator==(const TriggerInfo&, const TriggerInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(TriggerInfo)

}  // namespace Tarvelin::Sql::Schema
