#pragma once

// Values written to the wire as a declared type, converted between value kinds where nothing
// is lost.

#include "base/CellValue.h"
#include "tds/TypeInfo.h"
#include "tds/Wire.h"

namespace Tarvelin::Tds {

// Writes one value as the type, converting between value kinds where no precision is lost
// (integers of any width, text into any text type, ...). Throws ArgumentError for a value that
// cannot become the type and OverflowError for one out of its range.
void WriteValue(ByteWriter& w, const TypeInfo& type, const CellValue& value);
// The value written for a column that is null, for the types that use a length prefix.
void WriteNull(ByteWriter& w, const TypeInfo& type);

}  // namespace Tarvelin::Tds
