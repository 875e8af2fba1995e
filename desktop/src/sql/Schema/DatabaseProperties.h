#pragma once

#include "base/DateTime.h"
#include "sql/Schema/ExtendedProperty.h"
#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SharedList.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Tarvelin::Sql::Schema {

// One database option as the reader reports it.
struct DatabaseOption {
    QString Name;   // "Auto close", "Read committed snapshot", ...
    QString Value;  // "ON" / "OFF" for switches, else the option's text or number

    QString ToString() const;
    friend bool operator==(const DatabaseOption&, const DatabaseOption&) = default;
};

// One file of the database.
struct DatabaseFile {
    QString Name;                      // logical file name
    QString Type;                      // the server's type_desc text
    std::optional<QString> FileGroup;  // none for the log
    std::int64_t SizeMb = 0;
    std::optional<std::int64_t> MaxSizeMb;  // none when the file may grow without limit
    std::int64_t Growth = 0;                // megabytes, or per cent when GrowthIsPercent
    bool GrowthIsPercent = false;

    QString ToString() const;
    friend bool operator==(const DatabaseFile&, const DatabaseFile&) = default;
};

// The database as a whole.
struct DatabaseProperties {
    std::optional<QString> Collation;
    std::int32_t CompatibilityLevel = 0;
    QString RecoveryModel;
    DateTime Created;
    std::optional<QString> Edition;           // Azure SQL
    std::optional<QString> ServiceObjective;  // Azure SQL
    std::optional<QString> Description;
    SharedList<DatabaseFile> Files;                   // file id order
    SharedList<ExtendedProperty> ExtendedProperties;  // by name
    SharedList<DatabaseOption> Options;               // the reader's fixed order

    QString ToString() const;
    friend bool operator==(const DatabaseProperties&, const DatabaseProperties&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(DatabaseOption)
TARVELIN_SCHEMA_TYPE_NAME(DatabaseFile)
TARVELIN_SCHEMA_TYPE_NAME(DatabaseProperties)

}  // namespace Tarvelin::Sql::Schema
