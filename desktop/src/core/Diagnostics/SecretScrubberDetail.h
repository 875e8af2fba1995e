#pragma once

// The scrubber's pattern dialect, for its own source and the benchmark that sets it beside an
// older rule set.

#include <QRegularExpressionMatch>
#include <QString>

namespace Tarvelin::Core::Diagnostics::Detail {

// The pattern with \s, \w and \b spelled out in their Unicode meanings (PCRE's own differ) and
// "." matching any character but LF, or any character at all in single-line mode.
QString TranslatePattern(const QString& pattern, bool singleLine);

// The replacement with each "${name}" replaced by what the named group captured; everything
// else is literal.
QString ExpandReplacement(const QRegularExpressionMatch& match, const QString& replacement);

}  // namespace Tarvelin::Core::Diagnostics::Detail
