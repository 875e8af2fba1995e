#pragma once

// The scrubber's pattern dialect and its replace-all, for its own source, its tests and the earlier
// rule set that the tests and the benchmark set beside it.

#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QString>

#include <functional>

namespace Tarvelin::Core::Diagnostics::Detail {

// The pattern with \s, \w and \b spelled out in their Unicode meanings (PCRE's own differ) and
// "." matching any character but LF, or any character at all in single-line mode.
QString TranslatePattern(const QString& pattern, bool singleLine);

// The replacement with each "${name}" replaced by what the named group captured; everything
// else is literal.
QString ExpandReplacement(const QRegularExpressionMatch& match, const QString& replacement);

// Every match of the pattern replaced, left to right, each search starting where the last match
// ended. `keep` (may be empty) tells of a match that stays as it is where to search on from, or
// -1 to replace it. The text must be valid UTF-16: it is not checked again for each search. Where
// the engine gives up on a search (out of room or over its step limit),
// everything from that search's start is masked with "***": a failure is never taken for a text
// that holds no secret.
QString ReplaceAll(const QString& text, const QRegularExpression& regex, const QString& replacement,
                   const std::function<qsizetype(const QRegularExpressionMatch&)>& keep);

}  // namespace Tarvelin::Core::Diagnostics::Detail
