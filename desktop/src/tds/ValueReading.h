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
// ReadValue over a value already held, as a row decodes into the list of the row before: text
// keeps its buffer when no one else shares it and the new value fits. Gives what ReadValue gives.
void ReadValueInto(WireReader& r, const TypeInfo& type, CellValue& value);

}  // namespace Tarvelin::Tds
