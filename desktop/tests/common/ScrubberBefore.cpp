#include "common/ScrubberBefore.h"

#include "base/ServerMessageValues.h"
#include "core/Diagnostics/SecretScrubberDetail.h"

#include <QRegularExpression>

#include <vector>

// The scrubber as it stood before its rules became one table with the program's own lines kept
// whole, kept here word for word (but for the pattern dialect, which both share), so that the tests
// can hold today's rules to what it masked and one run of the benchmark measures both.
namespace Tarvelin::Testing::ScrubberBefore {
namespace {

struct Pattern {
    QRegularExpression regex;
    QString replacement;  // "${name}" inserts a named group, everything else is literal
};

Pattern Make(const QString& pattern, const QString& replacement, bool ignoreCase, bool singleLine) {
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (ignoreCase) options |= QRegularExpression::CaseInsensitiveOption;
    Pattern p{QRegularExpression(Core::Diagnostics::Detail::TranslatePattern(pattern, singleLine), options), replacement};
    Q_ASSERT_X(p.regex.isValid(), "SecretScrubber", qPrintable(p.regex.errorString()));
    p.regex.optimize();
    return p;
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
        out += Core::Diagnostics::Detail::ExpandReplacement(m, p.replacement);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// A key name that ends in a secret word after a join of "_", "-" or "." in any case
// (MSSQL_SA_PASSWORD, db.password, AZURE_CLIENT_SECRET), or glued on where the case marks the
// word's start (SQLCMDPASSWORD, dbPassword). A glued lower-case word (mytoken, bypass) cannot be
// told from an ordinary one, and a bare "_password" has no name before its join: both stay.
QString SuffixedKey() {
    return QStringLiteral(
        R"re((?:[\p{L}\p{Nd}][\w.-]*?[_.-](?:password|passwd|passphrase|pwd|pass|secret|token|sas|)re"
        R"re((?:api|access|account|private|secret|client|subscription|master|signing|encryption|storage)[_.-]?key))re"
        R"re(|(?-i:[A-Z][A-Z0-9]*(?:PASSWORD|PASSWD|PASSPHRASE|SECRET|TOKEN|APIKEY))re"
        R"re(|[A-Za-z][A-Za-z0-9]*?[a-z0-9](?:Password|Passwd|Passphrase|Secret|Token|ApiKey|Pwd)))(?![\w.-]))re");
}

// The nine patterns that every caller relies on, and after each of some of them further forms
// that realistic texts carry (quoted and braced connection-string values, headers and command
// lines, provider and cloud keys, key blocks). A pattern that must see a text before one of the
// nine would cut it short comes before it.
const std::vector<Pattern>& Secrets() {
    static const std::vector<Pattern> patterns{
        // PrivateKeyBlock: the whole block, also when the text ends inside it.
        Make(QStringLiteral(
                 R"re((?<begin>-----BEGIN [A-Z ]*PRIVATE KEY-----)(?:[\s\S]*?-----END [A-Z ]*PRIVATE KEY-----|[\s\S]*))re"),
             QStringLiteral("${begin}***"), false, false),
        // AuthorizationHeader
        Make(QStringLiteral(R"re((?<name>\bAuthorization\s*[:=]\s*)(?:Bearer\s+|Basic\s+)?[^\s,;]+)re"),
             QStringLiteral("${name}***"), true, false),
        // SecretHeader: headers whose whole value is a credential, up to the end of the line.
        Make(QStringLiteral(
                 R"re((?<name>(?<![\w-])(?:x-api-key|api-key|x-functions-key|ocp-apim-subscription-key|cookie|set-cookie)[ \t]*:[ \t]*)[^\s][^\r\n]*)re"),
             QStringLiteral("${name}***"), true, false),
        // BearerToken. A plain word after "Bearer" is prose ("Bearer authentication is ...") or a
        // challenge's parameter (Bearer realm="api"), not a token: tokens carry digits,
        // punctuation or mixed case, or run longer than words do.
        Make(QStringLiteral(
                 R"re(\bBearer\s+(?!(?-i:[A-Za-z][a-z]{0,19})(?![A-Za-z0-9\-._~+/]))[A-Za-z0-9\-._~+/]+=*)re"),
             QStringLiteral("Bearer ***"), true, false),
        // WebToken
        Make(QStringLiteral(R"re(\beyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]*)re"), QStringLiteral("***"),
             false, false),
        // UrlPasswordWithSeparators: a password holding "/" or "@" runs to the last "@" before the host.
        Make(QStringLiteral(R"re((?<start>://[^/\s:@]+:)[^\s@]*(?:@[^\s@]*)*@(?<host>[^\s@/?#]+))re"),
             QStringLiteral("${start}***@${host}"), false, false),
        // UrlPassword
        Make(QStringLiteral(R"re((?<start>://[^/\s:@]+:)[^@\s/]+@)re"), QStringLiteral("${start}***@"), false, false),
        // HostPassword: user:password@host without a scheme, as in a proxy setting or an scp
        // line; after a scheme the URL patterns above have already masked it.
        Make(QStringLiteral(
                 R"re((?<user>(?<![\w/:@.%+-])(?!mailto:)(?!(?i:owner|from|to|cc|bcc|reply-to|sender|recipient|contact|mail|e-?mail|author|assignee|maintainer|by):)[\w.%+-]+:)(?!\*\*\*@)[^\s@/:;,"']+@(?=[\w-]))re"),
             QStringLiteral("${user}***@"), false, false),
        // JsonSecret
        Make(QStringLiteral(
                 R"re("(?<key>password|pwd|secret|clientSecret|client_secret|token|accessToken|access_token|refreshToken|refresh_token|id_token|apiKey|api_key|value)"\s*:\s*"(?:[^"\\]|\\.)*")re"),
             QStringLiteral(R"re("${key}":"***")re"), true, false),
        // JsonSecretMore
        Make(QStringLiteral(
                 R"re("(?<key>passwd|pass|passphrase|private_key|privateKey|client-secret|x-api-key|api-key|secret_key|secretKey|aws_secret_access_key|connectionString|connection_string|sas|sasToken)"\s*:\s*"(?:[^"\\]|\\.)*")re"),
             QStringLiteral(R"re("${key}":"***")re"), true, false),
        // SingleQuotedKeySecret: a secret key in single quotes, as a script's dictionary prints it,
        // with a quoted or bare value.
        Make(QStringLiteral(
                 R"re((?<key>'(?:password|pwd|passwd|secret|clientSecret|client_secret|token|accessToken|access_token|refreshToken|refresh_token|id_token|apiKey|api_key|private_key)'\s*:\s*)(?:'(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*"|[^\s,;}'"]+))re"),
             QStringLiteral("${key}***"), true, false),
        // YamlSecret: "password: value" at the start of a line (a YAML or settings file), the
        // value running to the end of the line.
        Make(QStringLiteral(
                 R"re((?m)(?<key>^[ \t]*(?:-[ \t]+)?(?:password|passwd|pwd|passphrase|secret|client_secret|clientSecret|token|access_token|accessToken|refresh_token|api_key|apiKey|api-key)[ \t]*:[ \t]+)(?!\*\*\*[ \t]*$)(?:"(?:[^"\\]|\\.)*"|'(?:[^']|'')*'|[^\r\n\x{85}\x{2028}\x{2029}]*[^\s]))re"),
             QStringLiteral("${key}***"), true, false),
        // QuotedSecret: a quoted value with doubled quotes inside, an N'...' literal or a braced value.
        Make(QStringLiteral(
                 R"re((?<key>\b(?:password|pwd|passwd|pass|passphrase|account\s?key|shared\s?access\s?key|client\s?secret|client_secret|private_key|secret|token|api\s?key|api_key)\s*=\s*)(?:"(?:[^"]|"")*"|N?'(?:[^']|'')*'|\{(?:[^}]|\}\})*\}))re"),
             QStringLiteral("${key}***"), true, false),
        // ConnectionStringPassword: in a connection string a password may hold blanks; it runs
        // to the next ";" or the end of the line.
        Make(QStringLiteral(R"re((?m)(?<key>(?:^|;)[ \t]*(?:password|pwd)[ \t]*=[ \t]*+)(?!\*\*\*(?:[;\s]|$))[^;\r\n\x{85}\x{2028}\x{2029}]*[^;\s])re"),
             QStringLiteral("${key}***"), true, false),
        // KeyValueSecret
        Make(QStringLiteral(
                 R"re((?<key>\b(?:password|pwd|account\s?key|shared\s?access\s?key|shared\s?access\s?signature|client\s?secret|client_secret|access\s?token|access_token|refresh\s?token|refresh_token|id_token|api\s?key|api_key|token|secret|sig|code)\s*=\s*)(?:"[^"]*"|'[^']*'|[^;\s&"',]+))re"),
             QStringLiteral("${key}***"), true, false),
        // KeyValueSecretMore
        Make(QStringLiteral(
                 R"re((?<key>\b(?:passwd|pass|passphrase|private_key|client-secret|aws_secret_access_key|secret_key|x-api-key)\s*=\s*)(?:"[^"]*"|'[^']*'|[^;\s&"',]+))re"),
             QStringLiteral("${key}***"), true, false),
        // SuffixedKeyValueSecret, SuffixedJsonSecret, SuffixedYamlSecret: a longer key name that
        // ends in a secret word, as environment variables and settings name them.
        Make(QStringLiteral("(?<key>") + SuffixedKey() + QStringLiteral(R"re(\s*=\s*)(?:"[^"]*"|'[^']*'|[^;\s&"',]+))re"),
             QStringLiteral("${key}***"), true, false),
        Make(QStringLiteral("\"(?<key>") + SuffixedKey() + QStringLiteral(R"re()"\s*:\s*"(?:[^"\\]|\\.)*")re"),
             QStringLiteral(R"re("${key}":"***")re"), true, false),
        Make(QStringLiteral(R"re((?m)(?<key>^[ \t]*(?:-[ \t]+)?)re") + SuffixedKey() +
                 QStringLiteral(
                     R"re([ \t]*:[ \t]+)(?!\*\*\*[ \t]*$)(?:"(?:[^"\\]|\\.)*"|'(?:[^']|'')*'|[^\r\n\x{85}\x{2028}\x{2029}]*[^\s]))re"),
             QStringLiteral("${key}***"), true, false),
        // SecureStringText: the plain text that PowerShell turns into a secure string, given
        // after the command (with or without -String, after its switches) or piped into it.
        Make(QStringLiteral(
                 R"re((?<cmd>\bConvertTo-SecureString(?:[ \t]+-(?:AsPlainText|Force)(?::\$\w+)?)*[ \t]+(?:-String[ \t]+)?)(?:'(?:[^']|'')*'|"(?:[^"`]|`[\s\S])*"|(?![-$(])[^\s|;)]+))re"),
             QStringLiteral("${cmd}***"), true, false),
        Make(QStringLiteral(R"re((?:'(?:[^']|'')*'|"(?:[^"`]|`[\s\S])*")(?=[ \t]*\|[ \t]*ConvertTo-SecureString\b))re"),
             QStringLiteral("***"), true, false),
        // ProsePassword: "the password: value" in a sentence; the value is one word.
        Make(QStringLiteral(R"re((?<key>\b(?:password|passwd|pwd|passphrase)[ \t]*:[ \t]*)(?:"[^"]*"|'[^']*'|[^\s,;"']+))re"),
             QStringLiteral("${key}***"), true, false),
        // CommandLineSecret: "-P x" (case matters: -p is another option), "--client-secret x".
        Make(QStringLiteral(R"re((?<flag>(?<!\S)-P(?:\s+|=)))re") + QStringLiteral(R"re((?:"[^"]*"|'[^']*'|\S+))re"),
             QStringLiteral("${flag}***"), false, false),
        Make(QStringLiteral(
                 R"re((?<flag>(?<!\S)--(?:password|passwd|client-secret|secret|token|access-token|api-key|private-key)(?:\s+|=))(?:"[^"]*"|'[^']*'|\S+))re"),
             QStringLiteral("${flag}***"), true, false),
        // ProviderKey: AI-provider keys standing on their own.
        Make(QStringLiteral(R"re(\bsk-(?:ant-|proj-)?[A-Za-z0-9_-]{20,})re"), QStringLiteral("***"), false, false),
        // GoogleApiKey: so distinct a prefix and length that it is masked wherever it stands,
        // glued to a name (maps_AIza...) or running on.
        Make(QStringLiteral(R"re(AIza[0-9A-Za-z_-]{35,})re"), QStringLiteral("***"), false, false),
        // CloudKey: cloud access key ids, API keys and repository tokens by their fixed prefixes.
        Make(QStringLiteral(
                 R"re(\b(?:(?:AKIA|ASIA)[0-9A-Z]{16}|gh[pousr]_[A-Za-z0-9]{36,}|github_pat_[A-Za-z0-9_]{22,}|xox[abpr]-[A-Za-z0-9-]{10,}))re"),
             QStringLiteral("***"), false, false),
    };
    return patterns;
}

}  // namespace

QString Scrub(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("");
    QString result = text;
    for (const Pattern& p : Secrets()) result = ReplaceAll(result, p);
    return Tarvelin::ServerMessageValues::Masked(result);
}

}  // namespace Tarvelin::Testing::ScrubberBefore
