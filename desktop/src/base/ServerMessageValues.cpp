#include "base/ServerMessageValues.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace Tarvelin::ServerMessageValues {
namespace {

struct Pattern {
    QRegularExpression Regex;
    QString Mask;  // "\\1" inserts the first group
    QString Cut;
};

QRegularExpression Make(const QString& pattern) {
    // Single-line: a value may span lines. Case matters: these are the server's own phrases.
    QRegularExpression regex(pattern, QRegularExpression::DotMatchesEverythingOption |
                                          QRegularExpression::UseUnicodePropertiesOption);
    Q_ASSERT_X(regex.isValid(), "ServerMessageValues", qPrintable(regex.errorString()));
    regex.optimize();
    return regex;
}

const std::array<Pattern, 6>& All() {
    static const std::array<Pattern, 6> patterns{{
        {Make(QStringLiteral(R"re(The duplicate key value is \(.*\)\.?)re")),
         QStringLiteral("The duplicate key value is (...)."), QString()},
        // The same sentence from a login whose language is German.
        {Make(QStringLiteral(R"re(Der doppelte Schl\x{00FC}sselwert ist \(.*\)\.?)re")),
         QStringLiteral("Der doppelte Schl\u00fcsselwert ist (...)."), QString()},
        // An overflow that names the number it could not hold.
        {Make(QStringLiteral(R"re((, )?value = -?[0-9]+(\.[0-9]+)?)re")), QStringLiteral("\\1value = ..."), QString()},
        {Make(QStringLiteral(R"re(Truncated value: '.*'\.?)re")), QStringLiteral("Truncated value: '...'."), QString()},
        {Make(QStringLiteral(R"re(converting the ([\p{L}\p{Mn}\p{Nd}\p{Pc}]+) value '.*' to)re")),
         QStringLiteral("converting the \\1 value '...' to"), QStringLiteral("converting the \\1 value to")},
        // A date or time conversion that quotes the text it could not read.
        {Make(QStringLiteral(R"re(from character string '.*')re")), QStringLiteral("from character string '...'"),
         QStringLiteral("from character string")},
    }};
    return patterns;
}

// Numbers whose texts name objects, logins, files and limits but quote no row value.
constexpr int kPlainNumbers[] = {
    102,
    156,
    207,
    208,
    229,
    230,
    242,
    262,
    266,
    295,
    296,
    297,
    300,
    515,
    544,
    547,
    916,
    1105,
    1205,
    1222,
    2714,
    2812,
    3013,
    3201,
    3202,
    3609,
    3616,
    3621,
    3701,
    3902,
    3903,
    3930,
    4060,
    4064,
    4104,
    4701,
    4815,
    4816,
    4891,
    8101,
    8102,
    8114,
    8115,
    8134,
    8152,
    1934,
    9002,
    10928,
    10929,
    18452,
    18456,
    18470,
    18486,
    40197,
    40501,
    40544,
    40613,
    40615,
    49918,
};

// Numbers whose texts quote a row value at a phrase the masking knows (in English, and the
// duplicate key also in German): duplicate key, truncated value, converted value, date text,
// overflowing number.
constexpr int kValueNumbers[] = {2601, 2627, 2628, 245, 241, 220, 232};

template <std::size_t N>
bool Holds(const int (&numbers)[N], int number) {
    return std::find(std::begin(numbers), std::end(numbers), number) != std::end(numbers);
}

}  // namespace

std::optional<QString> Loggable(int number, const QString& text) {
    if (Holds(kPlainNumbers, number)) return Masked(text);
    if (!Holds(kValueNumbers, number)) return std::nullopt;
    // A value-quoting text is logged only once the masking has found its phrase.
    const QString masked = Masked(text);
    if (masked == text) return std::nullopt;
    return masked;
}

QString Masked(const QString& text) {
    QString result = text;
    for (const Pattern& p : All()) result.replace(p.Regex, p.Mask);
    return result;
}

QString Cut(const QString& text) {
    QString result = text;
    for (const Pattern& p : All()) result.replace(p.Regex, p.Cut);
    return result;
}

const QRegularExpression& DuplicateKey() { return All()[0].Regex; }

}  // namespace Tarvelin::ServerMessageValues
