#pragma once

// Values read from the wire: every type of TYPE_INFO and its null, into the value kinds of
// CellValue.

#include "base/CellValue.h"
#include "tds/TypeInfo.h"
#include "tds/Wire.h"

namespace Tarvelin::Tds {

// Reads one value of the type (TYPE_VARBYTE); null gives std::monostate. A length or content
// the type cannot have is a protocol error.
CellValue ReadValue(WireReader& r, const TypeInfo& type);

}  // namespace Tarvelin::Tds
