#pragma once

// Types as T-SQL declares them, the value kinds they read as, and the types values are sent as.

#include "base/CellValue.h"
#include "tds/TypeInfo.h"

#include <QString>

namespace Tarvelin::Tds {

// The T-SQL declaration of the type ("int", "nvarchar(max)", "decimal(18,2)", "datetime2(7)").
QString TypeDeclaration(const TypeInfo& type);
// The value kind ReadValue gives for the type.
CellKind KindOfType(const TypeInfo& type);
// The type a parameter of this value is declared with: datetime2(7), datetimeoffset(7),
// time(7), decimal at the value's own precision and scale, nvarchar(4000) or nvarchar(max), ...
TypeInfo TypeForValue(const CellValue& value);

}  // namespace Tarvelin::Tds
