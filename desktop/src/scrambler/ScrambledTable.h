#pragma once

#include "sql/Schema/SharedList.h"

#include <QString>

#include <cstdint>

namespace Tarvelin::Obscuron {

// One table a scramble changed. Lists compare by identity.
struct ScrambledTable {
    QString Table;                             // schema.name
    std::int64_t Rows = 0;                     // the rows changed; 64-bit so that a very large table counts right
    Sql::Schema::SharedList<QString> Columns;  // every changed column, in plan order
    Sql::Schema::SharedList<QString> Notes;    // the table plan's notes

    QString ToString() const;
    friend bool operator==(const ScrambledTable&, const ScrambledTable&) = default;
};

}  // namespace Tarvelin::Obscuron
