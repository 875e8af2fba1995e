#pragma once

#include <QString>

#include <cstdint>

namespace Tarvelin::Vellicor {

// How a column gets its values.
enum class ColumnRole : std::int32_t {
    Value = 0,       // made by a generator
    Identity = 1,    // an identity column
    ForeignKey = 2,  // taken from a referenced table
    Default = 3,     // left to the column's default
    Server = 4,      // set by the server
    Empty = 5,       // always null
};

QString ToString(ColumnRole role);

}  // namespace Tarvelin::Vellicor
