#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

// The row values that SQL Server quotes in its error messages (duplicate key, truncation and
// conversion), found by one set of patterns for every place that must keep them out of sight.
// In a server's own text each stretch runs from the first opening of its phrase to the last
// closing text anywhere after it, across lines, so a value that holds a quote, a parenthesis or
// a line break leaves nothing of itself behind.
namespace Tarvelin::ServerMessageValues {

// Each value replaced by three dots, the phrase around it kept: "The duplicate key value is
// (...).", its German form, "value = ..." of an overflow, "Truncated value: '...'.", "converting
// the nvarchar value '...' to", "from character string '...'". For any text that is kept or
// logged whole, also one that already holds masked phrases among the program's own sentences
// (a failure record): a phrase whose value is already the three dots is left as it is, so the
// words after it stay. An unmasked value still runs to the last closing text of the whole text.
// Server messages in other words are not known here: whatever goes to a model is told by the
// error's number instead.
QString Masked(const QString& text);

// Each value cut out with the words that introduce it: the duplicate-key and truncated-value
// sentences go entirely, an overflow's ", value = N" too, "converting the nvarchar value to" and
// "from character string" stay. For a server's message shown to the user; not trimmed.
QString Cut(const QString& text);

// The server's text of one error as a log file may hold it; none where the text must be withheld.
// Only texts the program knows are logged: those of numbers whose texts quote no row values,
// with any value masked as Masked does; those of numbers that quote the statement's words or the
// names in it (syntax near, unclosed string, invalid column, object or procedure name), with
// everything from the first quote to the last replaced by three dots, in any language, and
// withheld when they quote nothing; and those of numbers that quote a value, only where the
// phrase that quotes that number's value was found and masked (a text in another language keeps
// its value, so it is withheld, whatever else the masking found in it). Numbers raised by the
// database's own code (50000 and up) and numbers not known here are withheld whatever they say.
std::optional<QString> Loggable(int number, const QString& text);

// The duplicate-key sentence: "The duplicate key value is (" up to the last ")" and an optional
// full stop.
const QRegularExpression& DuplicateKey();

}  // namespace Tarvelin::ServerMessageValues
