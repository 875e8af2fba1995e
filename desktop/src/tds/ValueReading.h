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

// A column of a result set as its rows decode: its type, and the path its values take, chosen
// once from the metadata. The common types have paths of their own that put each value straight
// into the value held; the rest go through ReadValueInto.
struct RowColumn {
    enum class Path : uint8_t { Other,
                                Int4,
                                Int8,
                                IntN,
                                UnicodeText,
                                AnsiText,
                                DateTime2,
                                Decimal };
    TypeInfo Type;
    Path Way = Path::Other;
};
RowColumn RowColumnOf(const TypeInfo& type);
// Reads the `n` values of one row over those in `values`, as ReadValueInto reads each. A set bit
// of `nulls` (an NBCROW's bitmap; null for a ROW) makes its value NULL with nothing read.
void ReadRowInto(WireReader& r, const RowColumn* columns, qsizetype n, const uint8_t* nulls, CellValue* values);

}  // namespace Tarvelin::Tds
