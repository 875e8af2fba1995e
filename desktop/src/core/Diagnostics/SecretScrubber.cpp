#include "core/Diagnostics/SecretScrubber.h"

#include <QRegularExpression>

#include <array>

namespace Tarvelin::Core::Diagnostics {
namespace {

// The patterns are written with the .NET meanings of \s, \w and \b (Unicode white space, the
// Unicode word characters, and the boundary between them). PCRE's own classes differ (ASCII by
// default, other categories with UCP), so those three escapes are spelled out before compiling.
constexpr auto kSpaceItems = u"\\t\\n\\x0B\\f\\r\\x{85}\\p{Z}";
constexpr auto kWordItems = u"\\p{Lu}\\p{Ll}\\p{Lt}\\p{Lm}\\p{Lo}\\p{Mn}\\p{Nd}\\p{Pc}";

QString Translate(const QString& pattern, bool singleLine) {
    const QString word = QStringLiteral("[") + QString::fromUtf16(kWordItems) + QStringLiteral("]");
    QString out;
    out.reserve(pattern.size() * 2);
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < pattern.size()) {
            const QChar e = pattern[i + 1];
            ++i;
            if (e == u's') {
                out += inClass ? QString::fromUtf16(kSpaceItems)
                               : QStringLiteral("[") + QString::fromUtf16(kSpaceItems) + QStringLiteral("]");
            } else if (e == u'w') {
                out += inClass ? QString::fromUtf16(kWordItems) : word;
            } else if (e == u'b' && !inClass) {
                out += QStringLiteral("(?:(?<=%1)(?!%1)|(?<!%1)(?=%1))").arg(word);
            } else {
                out += c;
                out += e;
            }
            continue;
        }
        if (c == u'[' && !inClass) {
            inClass = true;
            out += c;
            // A leading "^" and a leading "]" belong to the class, not its end.
            if (i + 1 < pattern.size() && pattern[i + 1] == u'^') out += pattern[++i];
            if (i + 1 < pattern.size() && pattern[i + 1] == u']') out += pattern[++i];
            continue;
        }
        if (c == u']' && inClass) inClass = false;
        // .NET's dot excludes only LF outside single-line mode, whatever PCRE's newline setting.
        if (c == u'.' && !inClass) {
            out += singleLine ? QStringLiteral("[\\s\\S]") : QStringLiteral("[^\\n]");
            continue;
        }
        out += c;
    }
    return out;
}

struct Pattern {
    QRegularExpression regex;
    QString replacement;  // "${name}" inserts a named group, everything else is literal
};

Pattern Make(const QString& pattern, const QString& replacement, bool ignoreCase, bool singleLine) {
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (ignoreCase) options |= QRegularExpression::CaseInsensitiveOption;
    Pattern p{QRegularExpression(Translate(pattern, singleLine), options), replacement};
    Q_ASSERT_X(p.regex.isValid(), "SecretScrubber", qPrintable(p.regex.errorString()));
    p.regex.optimize();
    return p;
}

QString Expand(const QRegularExpressionMatch& match, const QString& replacement) {
    QString out;
    qsizetype i = 0;
    while (i < replacement.size()) {
        if (replacement[i] == u'$' && i + 1 < replacement.size() && replacement[i + 1] == u'{') {
            const qsizetype close = replacement.indexOf(u'}', i + 2);
            if (close > 0) {
                out += match.captured(replacement.mid(i + 2, close - i - 2));
                i = close + 1;
                continue;
            }
        }
        out += replacement[i++];
    }
    return out;
}

QString ReplaceAll(const QString& text, const Pattern& p) {
    QRegularExpressionMatchIterator it = p.regex.globalMatch(text);
    if (!it.hasNext()) return text;
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += Expand(m, p.replacement);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

struct Patterns {
    std::array<Pattern, 6> secrets;
    std::array<Pattern, 3> sqlValues;
};

const Patterns& All() {
    static const Patterns patterns{
        {{
            // AuthorizationHeader
            Make(QStringLiteral(R"re((?<name>\bAuthorization\s*[:=]\s*)(?:Bearer\s+|Basic\s+)?[^\s,;]+)re"),
                 QStringLiteral("${name}***"), true, false),
            // BearerToken
            Make(QStringLiteral(R"re(\bBearer\s+[A-Za-z0-9\-._~+/]+=*)re"), QStringLiteral("Bearer ***"), true, false),
            // WebToken
            Make(QStringLiteral(R"re(\beyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]*)re"), QStringLiteral("***"),
                 false, false),
            // UrlPassword
            Make(QStringLiteral(R"re((?<start>://[^/\s:@]+:)[^@\s/]+@)re"), QStringLiteral("${start}***@"), false, false),
            // JsonSecret
            Make(QStringLiteral(
                     R"re("(?<key>password|pwd|secret|clientSecret|client_secret|token|accessToken|access_token|refreshToken|refresh_token|id_token|apiKey|api_key|value)"\s*:\s*"(?:[^"\\]|\\.)*")re"),
                 QStringLiteral(R"re("${key}":"***")re"), true, false),
            // KeyValueSecret
            Make(QStringLiteral(
                     R"re((?<key>\b(?:password|pwd|account\s?key|shared\s?access\s?key|shared\s?access\s?signature|client\s?secret|client_secret|access\s?token|access_token|refresh\s?token|refresh_token|id_token|api\s?key|api_key|token|secret|sig|code)\s*=\s*)(?:"[^"]*"|'[^']*'|[^;\s&"',]+))re"),
                 QStringLiteral("${key}***"), true, false),
        }},
        {{
            // DuplicateKey
            Make(QStringLiteral(R"re(The duplicate key value is \(.*\)\.)re"),
                 QStringLiteral("The duplicate key value is (...)."), false, true),
            // TruncatedValue
            Make(QStringLiteral(R"re(Truncated value: '.*'\.)re"), QStringLiteral("Truncated value: '...'."), false, true),
            // ConvertedValue
            Make(QStringLiteral(R"re(converting the (?<type>\w+) value '.*' to)re"),
                 QStringLiteral("converting the ${type} value '...' to"), false, true),
        }},
    };
    return patterns;
}

}  // namespace

QString SecretScrubber::Scrub(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("");
    QString result = text;
    for (const Pattern& p : All().secrets) result = ReplaceAll(result, p);
    return WithoutSqlValues(result);
}

QString SecretScrubber::WithoutSqlValues(const QString& text) {
    QString result = text;
    for (const Pattern& p : All().sqlValues) result = ReplaceAll(result, p);
    return result;
}

}  // namespace Tarvelin::Core::Diagnostics
