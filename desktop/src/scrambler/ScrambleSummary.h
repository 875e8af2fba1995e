#pragma once

#include "scrambler/ScrambledTable.h"
#include "sql/Schema/SharedList.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Tarvelin::Obscuron {

// The outcome of a scramble. The tables list compares by identity.
struct ScrambleSummary {
    Sql::Schema::SharedList<ScrambledTable> Tables;  // in the order scrambled
    std::optional<QString> Backup;                   // set by the caller when it backed up first

    // The rows of all tables, counted in 64 bits.
    std::int64_t Rows() const;

    QString ToString() const;
    friend bool operator==(const ScrambleSummary&, const ScrambleSummary&) = default;
};

}  // namespace Tarvelin::Obscuron
