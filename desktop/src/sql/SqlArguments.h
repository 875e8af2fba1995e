#pragma once

#include "base/Error.h"

#include <QString>

// Argument checks of the SQL library. The parameter's name is part of the message, in the
// standard form " (Parameter 'Name')", since the error kinds carry no separate field for it.
namespace Tarvelin::Sql::Detail {

QString WithParameter(const QString& message, const char* parameter);

// A null text raises ArgumentNullError; an empty or white-space text ArgumentError.
void RequireText(const QString& value, const char* parameter);

}  // namespace Tarvelin::Sql::Detail
