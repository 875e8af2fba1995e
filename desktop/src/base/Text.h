#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>

// The text and number rules of the .NET runtime that the product's rules are written against,
// written once here: invariant culture, UTF-16 code units, ordinal comparison.
namespace Tarvelin::Text {

// Char.IsWhiteSpace: Unicode white space (Zs, Zl, Zp) plus U+0009..U+000D, U+0085.
bool IsWhiteSpace(QChar c);
// Char.IsLetterOrDigit: a letter of any kind (Lu, Ll, Lt, Lm, Lo) or a decimal digit (Nd), one
// UTF-16 unit at a time, so a lone surrogate is neither.
bool IsLetterOrDigit(QChar c);
QString Trim(QStringView s);
QString TrimStart(QStringView s);
QString TrimEnd(QStringView s);
bool IsNullOrWhiteSpace(const QString& s);

// Invariant simple case mapping, one code unit at a time (surrogates unchanged).
QChar ToUpperInvariant(QChar c);
QChar ToLowerInvariant(QChar c);
QString ToUpperInvariant(QStringView s);
QString ToLowerInvariant(QStringView s);

// Ordinal comparison by UTF-16 code unit; the ignore-case form upper-cases each unit first.
int CompareOrdinal(QStringView a, QStringView b);
int CompareOrdinalIgnoreCase(QStringView a, QStringView b);
// Whether `needle` occurs in `haystack`, unit by unit; a plain loop, since the texts searched
// (column and table names) are short and a general search costs more to set up than to run.
bool ContainsOrdinal(QStringView haystack, QStringView needle);
bool EqualsOrdinalIgnoreCase(QStringView a, QStringView b);
std::size_t HashOrdinalIgnoreCase(QStringView s);

// Comparators and hashers for maps keyed ordinal-ignore-case.
struct OrdinalIgnoreCaseLess {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const { return CompareOrdinalIgnoreCase(a, b) < 0; }
};
struct OrdinalIgnoreCaseHash {
    std::size_t operator()(const QString& s) const { return HashOrdinalIgnoreCase(s); }
};
struct OrdinalIgnoreCaseEqual {
    bool operator()(const QString& a, const QString& b) const { return EqualsOrdinalIgnoreCase(a, b); }
};

// Invariant number text. Doubles and floats print the shortest digits that read back to the
// same value: plain for exponents -5..14, else "1E+15" / "1E-05" form.
QString FormatDouble(double v);
QString FormatFloat(float v);
QString FormatInt(std::int64_t v);
QString FormatUInt(std::uint64_t v);
// A count for the user: group separators every three digits ("12,001").
QString FormatCount(std::int64_t v);

// Invariant parsing: optional surrounding white space, optional leading sign, digits; the
// double form also takes a decimal point and an exponent. nullopt on a format failure or overflow.
std::optional<std::int64_t> ParseInt64(QStringView s);
std::optional<std::int32_t> ParseInt32(QStringView s);
std::optional<double> ParseDouble(QStringView s);
// Decimal digits only, no sign or blanks, fitting a 32-bit signed integer.
std::optional<std::int32_t> ParseDigitsInt32(QStringView s);

// Where to cut a text at `at` code units without splitting a character as a reader sees it (an
// extended grapheme cluster: a flag, emoji joined together or with a skin tone, a letter with its
// marks, a conjunct of an Indic script): `at` itself when a character begins there, else the
// start of the character across it; never past `at`. A text cut short and shown must never show
// part of a character. Pass the text beyond `at` too: what follows decides where a character
// ends. It reads only near `at` (and a run of flags back to its start, as flags pair from there),
// so a call costs the same in a text of any size; a single character longer than CutLookBehind
// code units, which no writing system makes, may be cut inside.
qsizetype CutBefore(QStringView text, qsizetype at);
inline constexpr qsizetype CutLookBehind = 128;

// Upper-case hexadecimal, two digits a byte, no prefix.
QString HexUpper(const QByteArray& bytes);
// Hexadecimal digits (either case) to bytes; nullopt on an odd count or a non-hex character.
std::optional<QByteArray> ParseHex(QStringView s);

}  // namespace Tarvelin::Text
