#include "core/Diagnostics/SecretScrubber.h"

#include "base/ServerMessageValues.h"

#include <QRegularExpression>

#include <string_view>
#include <vector>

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

// A named piece of pattern that several rules share; a rule's pattern inserts it as {{Name}}.
struct Fragment {
    std::u16string_view name;
    std::u16string_view pattern;
};

enum Option : unsigned {
    Plain = 0,
    IgnoreCase = 1,  // letters match in either case
    SingleLine = 2,  // "." also matches line breaks
};

// One row of the scrubber's table: applied to the whole text as a replace-all, in table order.
struct Rule {
    std::u16string_view name;
    std::u16string_view purpose;      // what it masks, and what it must leave
    std::u16string_view pattern;      // .NET meanings of \s, \w, \b and "."; {{Name}} inserts a fragment
    std::u16string_view replacement;  // "${group}" inserts a named group, everything else is literal
    unsigned options;
};

constexpr Fragment kFragments[] = {
    // A key name that ends in a secret word after a join of "_", "-" or "." in any case
    // (MSSQL_SA_PASSWORD, db.password, AZURE_CLIENT_SECRET), or glued on where the case marks the
    // word's start (SQLCMDPASSWORD, dbPassword). A glued lower-case word (mytoken, bypass) cannot be
    // told from an ordinary one, and a bare "_password" has no name before its join: both stay.
    {u"SuffixedKey",
     uR"re((?:[\p{L}\p{Nd}][\w.-]*?[_.-](?:password|passwd|passphrase|pwd|pass|secret|token|sas|(?:api|access|account|private|secret|client|subscription|master|signing|encryption|storage)[_.-]?key)|(?-i:[A-Z][A-Z0-9]*(?:PASSWORD|PASSWD|PASSPHRASE|SECRET|TOKEN|APIKEY)|[A-Za-z][A-Za-z0-9]*?[a-z0-9](?:Password|Passwd|Passphrase|Secret|Token|ApiKey|Pwd)))(?![\w.-]))re"},
};

// The rules, in the order they run. The nine that every caller relies on are AuthorizationHeader,
// BearerToken, WebToken, UrlPassword, JsonSecret and KeyValueSecret here, and the three SQL value
// masks of ServerMessageValues after them; the others mask further forms that realistic texts
// carry. A rule that must see a text before another would cut it short comes before it.
constexpr Rule kRules[] = {
    {u"PrivateKeyBlock", u"A private key's whole block, also when the text ends inside it.",
     uR"re((?<begin>-----BEGIN [A-Z ]*PRIVATE KEY-----)(?:[\s\S]*?-----END [A-Z ]*PRIVATE KEY-----|[\s\S]*))re",
     u"${begin}***", Plain},
    {u"AuthorizationHeader", u"An Authorization header's or setting's credential, with its scheme word.",
     uR"re((?<name>\bAuthorization\s*[:=]\s*)(?:Bearer\s+|Basic\s+)?[^\s,;]+)re",
     u"${name}***", IgnoreCase},
    {u"SecretHeader", u"Headers whose whole value is a credential, up to the end of the line.",
     uR"re((?<name>(?<![\w-])(?:x-api-key|api-key|x-functions-key|ocp-apim-subscription-key|cookie|set-cookie)[ \t]*:[ \t]*)[^\s][^\r\n]*)re",
     u"${name}***", IgnoreCase},
    {u"BearerToken",
     u"A token after Bearer. A plain word is prose (\"Bearer authentication is ...\") or a challenge's "
     u"parameter (Bearer realm=\"api\"): tokens carry digits, punctuation or mixed case, or run longer.",
     uR"re(\bBearer\s+(?!(?-i:[A-Za-z][a-z]{0,19})(?![A-Za-z0-9\-._~+/]))[A-Za-z0-9\-._~+/]+=*)re",
     u"Bearer ***", IgnoreCase},
    {u"WebToken", u"A three-part web token: eyJ, and two dotted parts of five characters or more.",
     uR"re(\beyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]*)re",
     u"***", Plain},
    {u"UrlPasswordWithSeparators", u"A URL password holding \"/\" or \"@\": it runs to the last \"@\" before the host.",
     uR"re((?<start>://[^/\s:@]+:)[^\s@]*(?:@[^\s@]*)*@(?<host>[^\s@/?#]+))re",
     u"${start}***@${host}", Plain},
    {u"UrlPassword", u"The password between a URL's user name and \"@\".",
     uR"re((?<start>://[^/\s:@]+:)[^@\s/]+@)re",
     u"${start}***@", Plain},
    {u"HostPassword",
     u"user:password@host without a scheme, as in a proxy setting or an scp line; a label before a mail "
     u"address (Owner:ops@...) stays.",
     uR"re((?<user>(?<![\w/:@.%+-])(?!mailto:)(?!(?i:owner|from|to|cc|bcc|reply-to|sender|recipient|contact|mail|e-?mail|author|assignee|maintainer|by):)[\w.%+-]+:)(?!\*\*\*@)[^\s@/:;,"']+@(?=[\w-]))re",
     u"${user}***@", Plain},
    {u"JsonSecret", u"A JSON property with a secret name and a string value; other kinds of value stay.",
     uR"re("(?<key>password|pwd|secret|clientSecret|client_secret|token|accessToken|access_token|refreshToken|refresh_token|id_token|apiKey|api_key|value)"\s*:\s*"(?:[^"\\]|\\.)*")re",
     uR"re("${key}":"***")re", IgnoreCase},
    {u"JsonSecretMore", u"More secret JSON property names.",
     uR"re("(?<key>passwd|pass|passphrase|private_key|privateKey|client-secret|x-api-key|api-key|secret_key|secretKey|aws_secret_access_key|connectionString|connection_string|sas|sasToken)"\s*:\s*"(?:[^"\\]|\\.)*")re",
     uR"re("${key}":"***")re", IgnoreCase},
    {u"SingleQuotedKeySecret", u"A secret key in single quotes, as a script's dictionary prints it, with a quoted or bare value.",
     uR"re((?<key>'(?:password|pwd|passwd|secret|clientSecret|client_secret|token|accessToken|access_token|refreshToken|refresh_token|id_token|apiKey|api_key|private_key)'\s*:\s*)(?:'(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*"|[^\s,;}'"]+))re",
     u"${key}***", IgnoreCase},
    {u"YamlSecret", u"\"password: value\" at the start of a line (a YAML or settings file), the value running to the line's end.",
     uR"re((?m)(?<key>^[ \t]*(?:-[ \t]+)?(?:password|passwd|pwd|passphrase|secret|client_secret|clientSecret|token|access_token|accessToken|refresh_token|api_key|apiKey|api-key)[ \t]*:[ \t]+)(?!\*\*\*[ \t]*$)(?:"(?:[^"\\]|\\.)*"|'(?:[^']|'')*'|[^\r\n\x{85}\x{2028}\x{2029}]*[^\s]))re",
     u"${key}***", IgnoreCase},
    {u"QuotedSecret", u"A quoted value with doubled quotes inside, an N'...' literal or a braced value.",
     uR"re((?<key>\b(?:password|pwd|passwd|pass|passphrase|account\s?key|shared\s?access\s?key|client\s?secret|client_secret|private_key|secret|token|api\s?key|api_key)\s*=\s*)(?:"(?:[^"]|"")*"|N?'(?:[^']|'')*'|\{(?:[^}]|\}\})*\}))re",
     u"${key}***", IgnoreCase},
    {u"ConnectionStringPassword", u"A connection string's password, which may hold blanks: it runs to the next \";\" or the line's end.",
     uR"re((?m)(?<key>(?:^|;)[ \t]*(?:password|pwd)[ \t]*=[ \t]*+)(?!\*\*\*(?:[;\s]|$))[^;\r\n\x{85}\x{2028}\x{2029}]*[^;\s])re",
     u"${key}***", IgnoreCase},
    {u"KeyValueSecret", u"key=value pairs of connection strings, query strings and settings.",
     uR"re((?<key>\b(?:password|pwd|account\s?key|shared\s?access\s?key|shared\s?access\s?signature|client\s?secret|client_secret|access\s?token|access_token|refresh\s?token|refresh_token|id_token|api\s?key|api_key|token|secret|sig|code)\s*=\s*)(?:"[^"]*"|'[^']*'|[^;\s&"',]+))re",
     u"${key}***", IgnoreCase},
    {u"KeyValueSecretMore", u"More secret key names in key=value pairs.",
     uR"re((?<key>\b(?:passwd|pass|passphrase|private_key|client-secret|aws_secret_access_key|secret_key|x-api-key)\s*=\s*)(?:"[^"]*"|'[^']*'|[^;\s&"',]+))re",
     u"${key}***", IgnoreCase},
    {u"SuffixedKeyValueSecret", u"key=value under a longer key name that ends in a secret word, as environment variables name them.",
     uR"re((?<key>{{SuffixedKey}}\s*=\s*)(?:"[^"]*"|'[^']*'|[^;\s&"',]+))re",
     u"${key}***", IgnoreCase},
    {u"SuffixedJsonSecret", u"A JSON property under a longer name that ends in a secret word.",
     uR"re("(?<key>{{SuffixedKey}})"\s*:\s*"(?:[^"\\]|\\.)*")re",
     uR"re("${key}":"***")re", IgnoreCase},
    {u"SuffixedYamlSecret", u"\"name: value\" at a line's start under a longer name that ends in a secret word.",
     uR"re((?m)(?<key>^[ \t]*(?:-[ \t]+)?{{SuffixedKey}}[ \t]*:[ \t]+)(?!\*\*\*[ \t]*$)(?:"(?:[^"\\]|\\.)*"|'(?:[^']|'')*'|[^\r\n\x{85}\x{2028}\x{2029}]*[^\s]))re",
     u"${key}***", IgnoreCase},
    {u"SecureStringText",
     u"The plain text PowerShell makes a secure string of, after the command (with or without -String, "
     u"after its switches).",
     uR"re((?<cmd>\bConvertTo-SecureString(?:[ \t]+-(?:AsPlainText|Force)(?::\$\w+)?)*[ \t]+(?:-String[ \t]+)?)(?:'(?:[^']|'')*'|"(?:[^"`]|`[\s\S])*"|(?![-$(])[^\s|;)]+))re",
     u"${cmd}***", IgnoreCase},
    {u"SecureStringPiped", u"The plain text piped into ConvertTo-SecureString.",
     uR"re((?:'(?:[^']|'')*'|"(?:[^"`]|`[\s\S])*")(?=[ \t]*\|[ \t]*ConvertTo-SecureString\b))re",
     u"***", IgnoreCase},
    {u"ProsePassword", u"\"the password: value\" in a sentence; the value is one word.",
     uR"re((?<key>\b(?:password|passwd|pwd|passphrase)[ \t]*:[ \t]*)(?:"[^"]*"|'[^']*'|[^\s,;"']+))re",
     u"${key}***", IgnoreCase},
    {u"CommandLinePassword", u"\"-P x\" of sqlcmd and bcp; case matters, as -p is another option.",
     uR"re((?<flag>(?<!\S)-P(?:\s+|=))(?:"[^"]*"|'[^']*'|\S+))re",
     u"${flag}***", Plain},
    {u"CommandLineSecret", u"Long options that take a secret: --password x, --client-secret x.",
     uR"re((?<flag>(?<!\S)--(?:password|passwd|client-secret|secret|token|access-token|api-key|private-key)(?:\s+|=))(?:"[^"]*"|'[^']*'|\S+))re",
     u"${flag}***", IgnoreCase},
    {u"ProviderKey", u"AI-provider keys standing on their own.",
     uR"re(\bsk-(?:ant-|proj-)?[A-Za-z0-9_-]{20,})re",
     u"***", Plain},
    {u"GoogleApiKey",
     u"So distinct a prefix and length that it is masked wherever it stands, glued to a name (maps_AIza...) "
     u"or running on.",
     uR"re(AIza[0-9A-Za-z_-]{35,})re",
     u"***", Plain},
    {u"CloudKey", u"Cloud access key ids, API keys and repository tokens by their fixed prefixes.",
     uR"re(\b(?:(?:AKIA|ASIA)[0-9A-Z]{16}|gh[pousr]_[A-Za-z0-9]{36,}|github_pat_[A-Za-z0-9_]{22,}|xox[abpr]-[A-Za-z0-9-]{10,}))re",
     u"***", Plain},
};

QString FromView(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

// The rule's pattern with each {{Name}} replaced by its fragment.
QString WithFragments(std::u16string_view pattern) {
    QString out = FromView(pattern);
    for (const Fragment& f : kFragments) {
        out.replace(QStringLiteral("{{") + FromView(f.name) + QStringLiteral("}}"), FromView(f.pattern));
    }
    return out;
}

struct Compiled {
    QRegularExpression regex;
    QString replacement;
};

Compiled Compile(const Rule& rule) {
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (rule.options & IgnoreCase) options |= QRegularExpression::CaseInsensitiveOption;
    Compiled c{QRegularExpression(Translate(WithFragments(rule.pattern), (rule.options & SingleLine) != 0), options),
               FromView(rule.replacement)};
    Q_ASSERT_X(c.regex.isValid(), qPrintable(FromView(rule.name)), qPrintable(c.regex.errorString()));
    c.regex.optimize();
    return c;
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

QString ReplaceAll(const QString& text, const Compiled& rule) {
    QRegularExpressionMatchIterator it = rule.regex.globalMatch(text);
    if (!it.hasNext()) return text;
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += Expand(m, rule.replacement);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// Compiled once, on first use, and shared by every thread.
const std::vector<Compiled>& Rules() {
    static const std::vector<Compiled> rules = [] {
        std::vector<Compiled> compiled;
        for (const Rule& rule : kRules) compiled.push_back(Compile(rule));
        return compiled;
    }();
    return rules;
}

}  // namespace

QString SecretScrubber::Scrub(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("");
    QString result = text;
    for (const Compiled& rule : Rules()) result = ReplaceAll(result, rule);
    return WithoutSqlValues(result);
}

QString SecretScrubber::WithoutSqlValues(const QString& text) { return ServerMessageValues::Masked(text); }

}  // namespace Tarvelin::Core::Diagnostics
