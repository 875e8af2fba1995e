#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Tarvelin::Obscuron {

// The plain shapes a project file's JSON is mapped through. Every field is optional: a JSON null
// is the same as a missing member. Maps keep the document's order and their names as written, so
// two names that differ only in case are two entries until the reader folds them.

// A column's choice, keyed in "columns" by the column's name.
struct ObscuronProjectColumn {
    std::optional<QString> Rule;
    std::optional<QString> Generator;
    std::optional<QString> Value;
    std::optional<std::int32_t> Keep;
    std::optional<std::int32_t> Percent;
    std::optional<std::int32_t> Days;

    friend bool operator==(const ObscuronProjectColumn&, const ObscuronProjectColumn&) = default;
};

// A table, keyed in "tables" by its full name; a null entry stays an absent value.
struct ObscuronProjectTable {
    using ColumnList = std::vector<std::pair<QString, std::optional<ObscuronProjectColumn>>>;
    std::optional<ColumnList> Columns;

    friend bool operator==(const ObscuronProjectTable&, const ObscuronProjectTable&) = default;
};

// The database to scramble; never a password.
struct ObscuronProjectDatabase {
    std::optional<QString> Server;
    std::optional<QString> Database;
    std::optional<QString> SignIn;
    std::optional<QString> User;
    std::optional<bool> TrustServerCertificate;

    friend bool operator==(const ObscuronProjectDatabase&, const ObscuronProjectDatabase&) = default;
};

// The whole file.
struct ObscuronProjectFile {
    using TableList = std::vector<std::pair<QString, std::optional<ObscuronProjectTable>>>;

    std::optional<ObscuronProjectDatabase> Target;
    std::optional<std::int32_t> Seed;
    std::optional<QString> Locale;
    std::optional<std::int32_t> BatchSize;
    std::optional<bool> FireTriggers;
    std::optional<TableList> Tables;

    friend bool operator==(const ObscuronProjectFile&, const ObscuronProjectFile&) = default;
};

}  // namespace Tarvelin::Obscuron
