#include "base/ServerMessageValues.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace Tarvelin::ServerMessageValues {
namespace {

// One phrase that quotes a value, in two forms: Raw for a server's own text, where the value
// runs from the phrase's opening to the last closing anywhere after it, and Record for a text
// that may already hold the phrase masked, where a phrase whose value is just the mask's three
// dots is left alone. A record (a failure sentence with the server's masked words and more
// sentences of the program's after them) would otherwise lose everything up to its last closing.
struct Pattern {
    QRegularExpression Raw;
    QRegularExpression Record;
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

// A value between an opening and a closing text; "after" is what may follow the closing.
Pattern Stretch(const QString& open, const QString& close, const QString& after, QString mask, QString cut) {
    return {Make(open + QStringLiteral(".*") + close + after),
            Make(open + QStringLiteral(R"re((?!\.\.\.)re") + close + QStringLiteral(")") + QStringLiteral(".*") + close + after),
            std::move(mask), std::move(cut)};
}

// Indexes into All(), by the phrase each number quotes its value with.
enum Phrase : std::size_t { kDuplicate,
                            kDuplicateGerman,
                            kOverflow,
                            kTruncated,
                            kConverted,
                            kDateText,
                            kPhrases };

const std::array<Pattern, kPhrases>& All() {
    static const std::array<Pattern, kPhrases> patterns = [] {
        const QRegularExpression overflow = Make(QStringLiteral(R"re((, )?value = -?[0-9]+(\.[0-9]+)?)re"));
        return std::array<Pattern, kPhrases>{{
            Stretch(QStringLiteral(R"re(The duplicate key value is \()re"), QStringLiteral(R"re(\))re"),
                    QStringLiteral(R"re(\.?)re"), QStringLiteral("The duplicate key value is (...)."), QString()),
            // The same sentence from a login whose language is German.
            Stretch(QStringLiteral(R"re(Der doppelte Schl\x{00FC}sselwert ist \()re"), QStringLiteral(R"re(\))re"),
                    QStringLiteral(R"re(\.?)re"), QStringLiteral("Der doppelte Schl\u00fcsselwert ist (...)."), QString()),
            // An overflow that names the number it could not hold; its mask holds no digit.
            Pattern{overflow, overflow, QStringLiteral("\\1value = ..."), QString()},
            Stretch(QStringLiteral("Truncated value: '"), QStringLiteral("'"), QStringLiteral(R"re(\.?)re"),
                    QStringLiteral("Truncated value: '...'."), QString()),
            Stretch(QStringLiteral(R"re(converting the ([\p{L}\p{Mn}\p{Nd}\p{Pc}]+) value ')re"), QStringLiteral("' to"),
                    QString(), QStringLiteral("converting the \\1 value '...' to"),
                    QStringLiteral("converting the \\1 value to")),
            // A date or time conversion that quotes the text it could not read.
            Stretch(QStringLiteral("from character string '"), QStringLiteral("'"), QString(),
                    QStringLiteral("from character string '...'"), QStringLiteral("from character string")),
        }};
    }();
    return patterns;
}

// A server's own text with each value masked.
QString MaskedRaw(const QString& text) {
    QString result = text;
    for (const Pattern& p : All()) result.replace(p.Raw, p.Mask);
    return result;
}

// The characters that quote statement text or names, in the server's English and in other
// languages.
bool IsQuote(QChar c) {
    static const QString quotes = QStringLiteral("'\"\u2018\u2019\u201a\u201b\u201c\u201d\u201e\u201f\u00ab\u00bb\u2039\u203a");
    return quotes.contains(c);
}

// Everything between the first and the last quote replaced by three dots, in any language; none
// when the text quotes nothing, since then it cannot be told where the statement's words stand.
std::optional<QString> QuotedMasked(const QString& text) {
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsQuote(text[i])) continue;
        if (first < 0) first = i;
        last = i;
    }
    if (first < 0) return std::nullopt;
    // A lone quote opens a text that runs to the end.
    if (first == last) return text.left(first + 1) + QStringLiteral("...") + text[first];
    return text.left(first + 1) + QStringLiteral("...") + text.mid(last);
}

// Numbers whose texts name objects, logins, files and limits but quote no row value.
constexpr int kPlainNumbers[] = {
    156,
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

// Numbers whose texts quote the statement's own words or the names in it (syntax near, an
// unclosed string, an unknown column, object, procedure or identifier). Dynamic SQL built from a
// row value puts that value there.
constexpr int kStatementNumbers[] = {102, 105, 207, 208, 2812, 4104};

// Numbers whose texts quote a row value, each with the phrases the masking knows for it (in
// English, and the duplicate key also in German).
struct ValueNumber {
    int Number;
    std::array<Phrase, 2> Phrases;  // the second is kPhrases when there is one
};
constexpr ValueNumber kValueNumbers[] = {
    {2601, {kDuplicate, kDuplicateGerman}},
    {2627, {kDuplicate, kDuplicateGerman}},
    {2628, {kTruncated, kPhrases}},
    {245, {kConverted, kPhrases}},
    {241, {kDateText, kPhrases}},
    {220, {kOverflow, kPhrases}},
    {232, {kOverflow, kPhrases}},
};

template <std::size_t N>
bool Holds(const int (&numbers)[N], int number) {
    return std::find(std::begin(numbers), std::end(numbers), number) != std::end(numbers);
}

}  // namespace

std::optional<QString> Loggable(int number, const QString& text) {
    if (Holds(kPlainNumbers, number)) return MaskedRaw(text);
    if (Holds(kStatementNumbers, number)) return QuotedMasked(text);
    const auto value = std::find_if(std::begin(kValueNumbers), std::end(kValueNumbers),
                                    [&](const ValueNumber& v) { return v.Number == number; });
    if (value == std::end(kValueNumbers)) return std::nullopt;
    // Logged only where the phrase that quotes this number's value was found: another pattern
    // matching elsewhere in a text of another language says nothing of where its value stands.
    for (const Phrase phrase : value->Phrases) {
        if (phrase != kPhrases && All()[phrase].Raw.match(text).hasMatch()) return MaskedRaw(text);
    }
    return std::nullopt;
}

QString Masked(const QString& text) {
    QString result = text;
    for (const Pattern& p : All()) result.replace(p.Record, p.Mask);
    return result;
}

QString Cut(const QString& text) {
    QString result = text;
    for (const Pattern& p : All()) result.replace(p.Raw, p.Cut);
    return result;
}

const QRegularExpression& DuplicateKey() { return All()[kDuplicate].Raw; }

}  // namespace Tarvelin::ServerMessageValues
