#include "base/ServerMessageValues.h"

#include <array>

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

}  // namespace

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
