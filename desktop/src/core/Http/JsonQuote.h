#pragma once

#include <QByteArray>
#include <QStringView>

namespace Tarvelin::Core::Http {

// A JSON string literal (with its quotation marks) escaped the way the .NET JSON writer does by
// default: quotation mark, HTML-sensitive characters, backtick, control characters and everything
// outside ASCII as \uXXXX (upper-case digits), backslash and the usual controls as short escapes.
QByteArray JsonQuote(QStringView text);

}  // namespace Tarvelin::Core::Http
