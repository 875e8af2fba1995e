#pragma once

#include "base/Text.h"
#include "scrambler/TableScramble.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace Tarvelin::Obscuron {

// The user's choices for one database. The table map is compared by identity: an edit makes a
// new map, and a copy that leaves the tables alone keeps the same one.
struct ScrambleOptions {
    // Rows per page read and written back; a project file without a batch size means this one.
    static constexpr std::int32_t DefaultBatchSize = 5000;

    using TableMap = std::map<QString, TableScramble, Text::OrdinalIgnoreCaseLess>;

    // Tables to scramble by full name (schema.table) in any case; others are left alone.
    std::shared_ptr<const TableMap> Tables = std::make_shared<const TableMap>();  // never null
    std::optional<std::int32_t> Seed;                                             // absent: a new random seed for every run and preview
    QString Locale = QStringLiteral("en");
    std::int32_t BatchSize = DefaultBatchSize;
    bool FireTriggers = false;

    QString ToString() const;

    friend bool operator==(const ScrambleOptions&, const ScrambleOptions&) = default;
};

}  // namespace Tarvelin::Obscuron
