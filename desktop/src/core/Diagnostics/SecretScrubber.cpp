#include "core/Diagnostics/SecretScrubber.h"

#include "core/Diagnostics/SecretScrubberDetail.h"

#include "base/ServerMessageValues.h"
#include "base/Text.h"
#include "base/Wording.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <string_view>
#include <tuple>
#include <vector>

namespace Tarvelin::Core::Diagnostics {
namespace {

// A named piece of pattern that several rules share; a rule's pattern inserts it as {{Name}}.
struct Fragment {
    std::u16string_view name;
    std::u16string_view pattern;
};

enum Option : unsigned {
    Plain = 0,
    IgnoreCase = 1,  // letters match in either case
    SingleLine = 2,  // "." also matches line breaks
    // A match in a line that is, whole, one of the program's own sentences stays: "dbo.Password:
    // 3 rows now" names a table, it holds no password.
    KeepsProgramLines = 4,
    // A match whose value is a whole SQL value (NULL, DEFAULT, @p0) in a statement stays.
    KeepsSqlValues = 8,
};

// One row of the scrubber's table: applied to the whole text as a replace-all, in table order.
struct Rule {
    std::u16string_view name;
    std::u16string_view purpose;      // what it masks, and what it must leave
    std::u16string_view pattern;      // .NET meanings of \s, \w, \b and "."; {{Name}} inserts a fragment
    std::u16string_view replacement;  // "${group}" inserts a named group, everything else is literal
    // Texts each match holds one of (in any case), "|" between them: a text that holds none is
    // passed by without running the pattern. Empty: the pattern always runs.
    std::u16string_view needles;
    unsigned options;
};

constexpr Fragment kFragments[] = {
    // A key name that ends in a secret word after a join of "_", "-" or "." in any case
    // (MSSQL_SA_PASSWORD, db.password, AZURE_CLIENT_SECRET), or glued on where the case marks the
    // word's start (SQLCMDPASSWORD, dbPassword). A glued lower-case word (mytoken, bypass) cannot be
    // told from an ordinary one, and a bare "_password" has no name before its join: both stay.
    {u"SuffixedKey",
     uR"re((?:(?<![\p{L}\p{Nd}])[\p{L}\p{Nd}][\w.-]*?[_.-](?:password|passwd|passphrase|pwd|pass|secret|token|sas|(?:api|access|account|private|secret|client|subscription|master|signing|encryption|storage)[_.-]?key)|(?-i:(?<![A-Z])[A-Z][A-Z0-9]*(?:PASSWORD|PASSWD|PASSPHRASE|SECRET|TOKEN|APIKEY)|(?<![A-Za-z])[A-Za-z][A-Za-z0-9]*?[a-z0-9](?:Password|Passwd|Passphrase|Secret|Token|ApiKey|Pwd)))(?![\w.-]))re"},
    // The secret names of settings and script objects, in any of their spellings.
    {u"SecretName",
     uR"re((?:password|passwd|pwd|passphrase|secret|client[_-]?secret|token|access_?token|refresh_?token|id_?token|api[_-]?key|private_?key|secret_?key|connection_?string|sas_?token|aws_secret_access_key|{{SuffixedKey}}))re"},
    // The rest of one command after the tool's name, up to its switch: not past the line, a pipe,
    // a command separator or the next tool's name, so that each name starts one short search.
    {u"OneCommand", uR"re((?:(?!(?<![\w-])(?i:sqlcmd|bcp|osql|isql|mysql|mariadb))[^\r\n|;&])*?)re"},
    // The start of a sentence: "Authorization: the db_owner role ..." is prose, not a header.
    {u"ProseStart",
     uR"re((?:the|a|an|this|that|these|those|it|its|is|are|was|were|be|been|not|no|none|only|each|every|any|all|some|who|what|which|how|when|where|if|for|to|of|in|on|by|with|from|see|use|uses|using|via|per|our|your|their|his|her|we|you|they|must|may|can|should|will|does|do|has|have|had|requires|required|needs|needed|fails|failed|denied|granted)\s+\p{L})re"},
};

// The rules, in the order they run. The nine that every caller relies on are AuthorizationHeader,
// BearerToken, WebToken, UrlPassword, JsonSecret and KeyValueSecret (with OAuthCode, split off
// it) here, and the three SQL value masks of ServerMessageValues after them; the others mask
// further forms that realistic texts carry. A rule that must see a text before another would cut
// it short comes before it. Where a form is unclear the rules mask; what they keep is named in
// the purpose.
constexpr Rule kRules[] = {
    {u"PrivateKeyBlock",
     u"A private key's whole block (PEM or PGP), also when the text ends inside it. Its end line stays, so "
     u"that a second scrub (the log's) finds the block's end and keeps what follows.",
     uR"re((?<begin>-----BEGIN [A-Z ]*PRIVATE KEY(?: BLOCK)?-----)(?:[\s\S]*?(?<end>-----END [A-Z ]*PRIVATE KEY(?: BLOCK)?-----)|[\s\S]*))re",
     u"${begin}***${end}",
     u"PRIVATE KEY", Plain},
    {u"AuthorizationHeader",
     u"An Authorization header's, setting's or quoted property's credential, with its scheme word (Bearer, "
     u"Basic, token, Negotiate, ...); a sentence after it (\"Authorization: the db_owner role ...\") stays.",
     uR"re((?<name>(?<!\w)Authorization["']?\s*[:=]\s*+["']?)(?!{{ProseStart}})(?:Bearer\s+|Basic\s+|[A-Za-z][\w-]*[ \t]+)?[^\s,;"']+)re",
     u"${name}***",
     u"authorization", IgnoreCase},
    {u"SecretHeader", u"Headers whose whole value is a credential, up to the end of the line.",
     uR"re((?<name>(?<![\w-])(?:x-api-key|api-key|x-functions-key|ocp-apim-subscription-key|cookie|set-cookie)[ \t]*:[ \t]*)[^\s][^\r\n]*)re",
     u"${name}***",
     u"api-key|functions-key|subscription-key|cookie", IgnoreCase},
    {u"BearerToken",
     u"A token after Bearer. A plain word is prose (\"Bearer authentication is ...\") or a challenge's "
     u"parameter (Bearer realm=\"api\"), unless a quote closes it (\"Bearer changeme\"): tokens carry "
     u"digits, punctuation or mixed case, or run longer.",
     uR"re((?<!\w)Bearer\s+(?!(?-i:[A-Za-z][a-z]{0,19})(?![A-Za-z0-9\-._~+/"'`]))[A-Za-z0-9\-._~+/]+=*)re",
     u"Bearer ***",
     u"bearer", IgnoreCase},
    {u"WebToken",
     u"A three-part web token: eyJ, and two dotted parts of five characters or more; also after a "
     u"URL-encoded \"=\" (id_token%3DeyJ...).",
     uR"re((?<!\w(?<!%3[Dd]))eyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]*)re",
     u"***",
     u"eyJ", Plain},
    {u"UrlPasswordWithSeparators", u"A URL password holding \"/\" or \"@\": it runs to the last \"@\" before the host.",
     uR"re((?<start>://[^/\s:@]+:)[^\s@]*(?:@[^\s@]*)*@(?<host>[^\s@/?#]+))re",
     u"${start}***@${host}",
     u"://", Plain},
    {u"UrlPassword", u"The password between a URL's user name and \"@\".",
     uR"re((?<start>://[^/\s:@]+:)[^@\s/]+@)re",
     u"${start}***@",
     u"://", Plain},
    {u"CurlUserPassword",
     u"The password of curl's -u user:password (or --user); a numeric user:group (-u 1000:1000) stays.",
     uR"re((?<flag>(?<!\S)(?:-u|--user)(?:[ \t]+|=)?["']?(?!\d+:\d+(?![^\s"']))[^\s:"'@]+:)[^\s"']+)re",
     u"${flag}***",
     u"-u", Plain},
    {u"HostPassword",
     u"user:password@host without a scheme, as in a proxy setting or an scp line. Only a known label before a "
     u"mail address (Owner:ops@..., Approver:ana.smith@...) stays; any other word before a value and a host is "
     u"a user.",
     uR"re((?<user>(?<![\w/:@.%+-])(?=[\w.%+-]++:[^\s@/:;,"']++@)(?!mailto:)(?!(?i:owner|approver|reviewer|contact|author|from|to|cc|bcc|reply-to|sender|recipient|mail|e-?mail|assignee|maintainer|by):)[\w.%+-]++:)(?!\*\*\*@)[^\s@/:;,"']++@(?=[\w-]))re",
     u"${user}***@",
     u"@", Plain},
    {u"JsonSecret", u"A JSON property with a secret name and a string value; other kinds of value stay.",
     uR"re("(?<key>password|pwd|secret|clientSecret|client_secret|token|accessToken|access_token|refreshToken|refresh_token|id_token|apiKey|api_key|value)"\s*:\s*"(?:[^"\\]++|\\.)*+")re",
     uR"re("${key}":"***")re",
     u"\"", IgnoreCase},
    {u"JsonSecretMore", u"More secret JSON property names.",
     uR"re("(?<key>passwd|pass|passphrase|private_key|privateKey|client-secret|x-api-key|api-key|secret_key|secretKey|aws_secret_access_key|connectionString|connection_string|sas|sasToken)"\s*:\s*"(?:[^"\\]++|\\.)*+")re",
     uR"re("${key}":"***")re",
     u"\"", IgnoreCase},
    {u"SingleQuotedKeySecret",
     u"A secret key in single quotes, as a script's dictionary prints it ('secret_key': '...'), with a "
     u"quoted or bare value.",
     uR"re((?<key>'{{SecretName}}'\s*:\s*)(?:'(?:[^'\\]++|\\.)*+'|"(?:[^"\\]++|\\.)*+"|[^\s,;}'"]+))re",
     u"${key}***",
     u"'", IgnoreCase},
    {u"ScriptObjectSecret", u"A script object's secret key without quotes and its quoted value (clientSecret: '...').",
     uR"re((?<key>(?<![\w$-])(?=[\w.-]+[ \t]*:[ \t]*["'`]){{SecretName}}[ \t]*:[ \t]*)(?:'(?:[^'\\\r\n]++|\\.)*+'|"(?:[^"\\\r\n]++|\\.)*+"|`(?:[^`\\]++|\\.)*+`))re",
     u"${key}***",
     u":", IgnoreCase},
    {u"YamlSecret",
     u"\"password: value\" at the start of a line (a YAML or settings file), the value running to the "
     u"line's end; a line of the program's own about a column so named stays.",
     uR"re((?m)(?<key>^[ \t]*(?:-[ \t]+)?(?:password|passwd|pwd|passphrase|secret|client_secret|clientSecret|token|access_token|accessToken|refresh_token|api_key|apiKey|api-key)[ \t]*:[ \t]++)(?!\*\*\*[ \t]*$)(?:"(?:[^"\\]++|\\.)*+"|'(?:[^']++|'')*+'|[^\r\n\x{85}\x{2028}\x{2029}]*[^\s]))re",
     u"${key}***",
     u":", IgnoreCase | KeepsProgramLines},
    {u"SqlPasswordParameter", u"A password given to a procedure as a literal (@rmtpassword = N'...').",
     uR"re((?<key>@\w*(?:password|passwd|pwd|passphrase|secret)\s*=\s*+)(?:N?'(?:[^']++|'')*+'|"(?:[^"]++|"")*+"))re",
     u"${key}***",
     u"@", IgnoreCase},
    {u"QuotedSecret", u"A quoted value with doubled quotes inside, an N'...' literal or a braced value.",
     uR"re((?<key>(?<!\w)(?:password|pwd|passwd|pass|passphrase|account\s?key|shared\s?access\s?key|client\s?secret|client_secret|private_key|secret|token|api\s?key|api_key)\s*=\s*)(?:"(?:[^"]++|"")*+"|N?'(?:[^']++|'')*+'|\{(?:[^}]++|\}\})*+\}))re",
     u"${key}***",
     u"=", IgnoreCase},
    {u"ConnectionStringPassword",
     u"A connection string's password, which may hold blanks: it runs to the next \";\" or the line's "
     u"end. A SQL value on a line of a statement (a SET list's Password = @p0,) stays; after \";\" it is "
     u"a connection string's.",
     uR"re((?m)(?<key>(?:^|;)[ \t]*(?:password|pwd)[ \t]*=[ \t]*+)(?!\*\*\*(?:[;\s]|$))[^;\r\n\x{85}\x{2028}\x{2029}]*[^;\s])re",
     u"${key}***",
     u"=", IgnoreCase | KeepsSqlValues},
    {u"KeyValueSecret",
     u"key=value pairs of connection strings, query strings and settings; a whole SQL value in a statement "
     u"(SET Token = @p0, SET Password = NULL WHERE ...) stays.",
     uR"re((?<key>(?<!\w)(?:password|pwd|account\s?key|shared\s?access\s?key|shared\s?access\s?signature|client\s?secret|client_secret|access\s?token|access_token|refresh\s?token|refresh_token|id_token|api\s?key|api_key|token|secret|sig)\s*=\s*+)(?:"[^"]*"|'[^']*'|[^;\s&"',]+))re",
     u"${key}***",
     u"=", IgnoreCase | KeepsSqlValues},
    {u"OAuthCode", u"An authorization code (code=...); a small or negative number is a status (exit code=1) and stays.",
     uR"re((?<key>(?<!\w)code\s*=\s*+)(?!(?:-\d+|\d{1,5}|0x[0-9a-f]+)(?:[\s;&,)'"]|\.(?!\w)|$))(?:"[^"]*"|'[^']*'|[^;\s&"',]+))re",
     u"${key}***",
     u"code", IgnoreCase},
    {u"KeyValueSecretMore", u"More secret key names in key=value pairs.",
     uR"re((?<key>(?<!\w)(?:passwd|pass|passphrase|private_key|client-secret|aws_secret_access_key|secret_key|x-api-key)\s*=\s*+)(?:"[^"]*"|'[^']*'|[^;\s&"',]+))re",
     u"${key}***",
     u"=", IgnoreCase | KeepsSqlValues},
    {u"EncodedKeyValueSecret", u"A secret key=value inside a URL-encoded text (id_token%3D..., up to %26).",
     uR"re((?<key>(?<![A-Za-z])(?:password|pwd|access_token|refresh_token|id_token|token|code|client_secret|secret|sig|api_key|apikey)%3D)(?:[^\s&;"',%]++|%(?!26|3B|2C))++)re",
     u"${key}***",
     u"%3D", IgnoreCase},
    {u"SuffixedKeyValueSecret", u"key=value under a longer key name that ends in a secret word, as environment variables name them.",
     uR"re((?<key>{{SuffixedKey}}\s*=\s*+)(?:"[^"]*"|'[^']*'|[^;\s&"',]+))re",
     u"${key}***",
     u"=", IgnoreCase | KeepsSqlValues},
    {u"SuffixedJsonSecret", u"A JSON property under a longer name that ends in a secret word.",
     uR"re("(?<key>{{SuffixedKey}})"\s*:\s*"(?:[^"\\]++|\\.)*+")re",
     uR"re("${key}":"***")re",
     u"\"", IgnoreCase},
    {u"SuffixedYamlSecret",
     u"\"name: value\" at a line's start under a longer name that ends in a secret word; the program's "
     u"own lines about a table or column so named (auth.reset_token: 7 rows now, ...) stay.",
     uR"re((?m)(?<key>^[ \t]*(?:-[ \t]+)?{{SuffixedKey}}[ \t]*:[ \t]++)(?!\*\*\*[ \t]*$)(?:"(?:[^"\\]++|\\.)*+"|'(?:[^']++|'')*+'|[^\r\n\x{85}\x{2028}\x{2029}]*[^\s]))re",
     u"${key}***",
     u":", IgnoreCase | KeepsProgramLines},
    {u"KubernetesEnvSecret", u"The value: line of an environment entry whose name: is a secret's (DB_PASSWORD).",
     uR"re((?m)(?<key>^[ \t]*(?:-[ \t]+)?name:[ \t]*["']?{{SecretName}}["']?[ \t]*\r?\n[ \t]*value:[ \t]*+)(?!\*\*\*[ \t]*$)(?:"(?:[^"\\]++|\\.)*+"|'(?:[^']++|'')*+'|[^\r\n\x{85}\x{2028}\x{2029}]*[^\s]))re",
     u"${key}***",
     u"value:", IgnoreCase},
    {u"SecureStringText",
     u"The plain text PowerShell makes a secure string of, after the command (with or without -String, "
     u"after its switches).",
     uR"re((?<cmd>(?<!\w)ConvertTo-SecureString(?:[ \t]+-(?:AsPlainText|Force)(?::\$\w+)?)*[ \t]+(?:-String[ \t]+)?)(?:'(?:[^']++|'')*+'|"(?:[^"`]++|`[\s\S])*+"|(?![-$(])[^\s|;)]+))re",
     u"${cmd}***",
     u"ConvertTo-SecureString", IgnoreCase},
    {u"SecureStringPiped", u"The plain text piped into ConvertTo-SecureString.",
     uR"re((?:'(?:[^']++|'')*+'|"(?:[^"`]++|`[\s\S])*+")(?=[ \t]*\|[ \t]*ConvertTo-SecureString\b))re",
     u"***",
     u"ConvertTo-SecureString", IgnoreCase},
    {u"ProsePassword",
     u"\"the password: value\" in a sentence, the value one word; the program's own lines about a table or "
     u"column so named (dbo.Password: 3 rows now) stay.",
     uR"re((?<key>(?<!\w)(?:password|passwd|pwd|passphrase)[ \t]*:[ \t]*+)(?:"[^"]*"|'[^']*'|[^\s,;"']+))re",
     u"${key}***",
     u":", IgnoreCase | KeepsProgramLines},
    {u"CommandLinePassword", u"\"-P x\" of sqlcmd and bcp; case matters, as -p is another option.",
     uR"re((?<flag>(?<!\S)-P(?:\s+|=))(?:"[^"]*"|'[^']*'|\S+))re",
     u"${flag}***",
     u"-P", Plain},
    {u"GluedToolPassword",
     u"A password glued to its switch: -Psecret after sqlcmd, bcp, osql or isql, -psecret after the "
     u"mysql and mariadb tools. Elsewhere a glued -P or -p is another tool's option (-Path, -p5432).",
     uR"re((?<flag>(?:(?<![\w-])(?i:sqlcmd|bcp|osql|isql)(?:\.exe)?\b{{OneCommand}}(?<!\S)-P|(?<![\w-])(?i:mysql|mysqldump|mysqladmin|mysqlimport|mysqlcheck|mysqlpump|mysqlshow|mariadb|mariadb-dump|mariadb-admin)(?:\.exe)?\b{{OneCommand}}(?<!\S)-p))(?=[^\s=])(?:"[^"]*"|'[^']*'|\S+))re",
     u"${flag}***",
     u"sqlcmd|bcp|osql|isql|mysql|mariadb", Plain},
    {u"PowerShellSecretParameter",
     u"A PowerShell parameter that takes a secret (-Password '...', -AccountKey x); a variable, an "
     u"expression or the next switch after it stays.",
     uR"re((?<flag>(?<!\S)-[A-Za-z]*(?:Password|Passwd|Passphrase|Secret|Token|ApiKey|AccountKey|AccessKey|StorageKey)(?::|[ \t]+))(?:'(?:[^']++|'')*+'|"(?:[^"`]++|`[\s\S])*+"|(?![-$(@])[^\s;|)]+))re",
     u"${flag}***",
     u"-", IgnoreCase},
    {u"SqlPackageSecret", u"SqlPackage's password and token switches (/TargetPassword:..., /tp:...).",
     uR"re((?<flag>(?<!\S)/(?:(?:Target|Source)?(?:Password|AccessToken)|tp|sp|at)[:=])(?:"[^"]*"|'[^']*'|\S+))re",
     u"${flag}***",
     u"/", IgnoreCase},
    {u"CommandLineSecret",
     u"Long options that take a secret: --password x, --client-secret x, --admin-password x, "
     u"--account-key x; --password-file and --no-password stay.",
     uR"re((?<flag>(?<!\S)--(?!no-)(?:[a-z0-9]+-)*(?:password|passwd|passphrase|secret|token|(?:api|account|access|storage|private|master|subscription|encryption|signing|secret|sas)-key)(?:\s+|=))(?:"[^"]*"|'[^']*'|\S+))re",
     u"${flag}***",
     u"--", IgnoreCase},
    {u"ProviderKey", u"AI-provider keys standing on their own.",
     uR"re((?<!\w)sk-(?:ant-|proj-)?[A-Za-z0-9_-]{20,})re",
     u"***",
     u"sk-", Plain},
    {u"GoogleApiKey",
     u"So distinct a prefix and length that it is masked wherever it stands, glued to a name (maps_AIza...) "
     u"or running on.",
     uR"re(AIza[0-9A-Za-z_-]{35,})re",
     u"***",
     u"AIza", Plain},
    {u"CloudKey", u"Cloud access key ids, API keys and repository tokens (GitHub, GitLab, Slack) by their fixed prefixes.",
     uR"re((?<!\w)(?:(?:AKIA|ASIA)[0-9A-Z]{16}|gh[pousr]_[A-Za-z0-9]{36,}|github_pat_[A-Za-z0-9_]{22,}|gl(?:pat|dt|rt|ptt|soat|cbt)-[A-Za-z0-9_-]{20,}|xox[abpr]-[A-Za-z0-9-]{10,}))re",
     u"***",
     u"AKIA|ASIA|gh|gl|xox", Plain},
};

QString FromView(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

// The rule's pattern with each {{Name}} replaced by its fragment.
QString WithFragments(std::u16string_view pattern) {
    QString out = FromView(pattern);
    // A fragment may insert another; the table holds no cycle, so a few rounds end it.
    for (int round = 0; round < 4 && out.contains(QStringLiteral("{{")); ++round) {
        for (const Fragment& f : kFragments) {
            out.replace(QStringLiteral("{{") + FromView(f.name) + QStringLiteral("}}"), FromView(f.pattern));
        }
    }
    Q_ASSERT_X(!out.contains(QStringLiteral("{{")), "SecretScrubber", qPrintable(out));
    return out;
}

struct Compiled {
    QRegularExpression regex;
    QString replacement;
    QStringList needles;  // folded as Folded folds a text
    unsigned options;
};

// The text with every letter that a needle's letter matches in any case folded to it: the ASCII
// capitals, and the long s and the Kelvin sign, which the matcher takes for "s" and "k".
QString Folded(const QString& text) {
    QString out(text.size(), Qt::Uninitialized);
    QChar* to = out.data();
    for (const QChar c : text) {
        char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u + (u'a' - u'A'));
        else if (u == u'\u017F') u = u's';
        else if (u == u'\u212A') u = u'k';
        *to++ = QChar(u);
    }
    return out;
}

Compiled Compile(const Rule& rule) {
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (rule.options & IgnoreCase) options |= QRegularExpression::CaseInsensitiveOption;
    Compiled c{QRegularExpression(Detail::TranslatePattern(WithFragments(rule.pattern), (rule.options & SingleLine) != 0), options),
               FromView(rule.replacement),
               {},
               rule.options};
    if (!rule.needles.empty()) c.needles = Folded(FromView(rule.needles)).split(u'|');
    Q_ASSERT_X(c.regex.isValid(), qPrintable(FromView(rule.name)), qPrintable(c.regex.errorString()));
    c.regex.optimize();
    return c;
}

// Whether the folded text holds one of the rule's needles, without which no match can be.
bool MayMatch(const QString& folded, const Compiled& rule) {
    if (rule.needles.empty()) return true;
    return std::any_of(rule.needles.begin(), rule.needles.end(),
                       [&](const QString& needle) { return folded.contains(needle); });
}

// The texts searched are valid UTF-16 (Scrub makes them so): checking a long text again before
// every search of it would cost a pass over the whole text per match.
constexpr QRegularExpression::MatchOptions kUnchecked = QRegularExpression::DontCheckSubjectStringMatchOption;
constexpr QRegularExpression::MatchOptions kAnchored =
    QRegularExpression::AnchorAtOffsetMatchOption | QRegularExpression::DontCheckSubjectStringMatchOption;

bool IsLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\u0085' || u == u'\u2028' || u == u'\u2029';
}

// Where the line that holds `at` starts and ends (before its line break).
std::pair<qsizetype, qsizetype> LineAround(const QString& text, qsizetype at) {
    qsizetype start = at;
    while (start > 0 && !IsLineBreak(text[start - 1])) --start;
    qsizetype end = at;
    while (end < text.size() && !IsLineBreak(text[end])) ++end;
    return {start, end};
}

// Whether the line from `start` to `end` is, whole, one of the program's own sentences.
bool IsProgramLine(const QString& text, qsizetype start, qsizetype end) {
    static const QRegularExpression line = [] {
        QRegularExpression regex(Wording::LinePattern());
        Q_ASSERT_X(regex.isValid(), "SecretScrubber", qPrintable(regex.errorString()));
        regex.optimize();
        return regex;
    }();
    // The line alone: the engine's searches for a required character would otherwise read on
    // through the rest of a long text.
    const QRegularExpressionMatch m = line.match(text.mid(start, end - start), 0, QRegularExpression::NormalMatch, kAnchored);
    // An engine that gave up has not shown the line to be the program's.
    return m.isValid() && m.hasMatch();
}

// NULL, DEFAULT or a parameter as the whole value: the end of the expression follows it.
const QRegularExpression& SqlValue() {
    static const QRegularExpression regex = [] {
        QRegularExpression r(QStringLiteral(
            R"re((?i:NULL|DEFAULT|@[\p{L}_#][\p{L}\p{Mn}\p{Nd}\p{Pc}@$#]*+)(?:(?=[ \t]*+(?:[,);\r\n\x{85}\x{2028}\x{2029}]|\z))|(?=\s++(?i:WHERE|AND|OR|FROM|OUTPUT|ORDER|GROUP|OPTION|WHEN|THEN|ELSE|END)(?![\p{L}\p{Nd}_]))))re"));
        Q_ASSERT_X(r.isValid(), "SecretScrubber", qPrintable(r.errorString()));
        r.optimize();
        return r;
    }();
    return regex;
}

// A keyword that makes the text before a key a statement's: a SET or WHERE list, VALUES, or the
// parameters of EXEC.
const QRegularExpression& SqlStatement() {
    static const QRegularExpression regex = [] {
        QRegularExpression r(
            QStringLiteral(R"re((?<![\p{L}\p{Nd}_@#$])(?i:SET|WHERE|VALUES|EXEC|EXECUTE)(?![\p{L}\p{Nd}_@#$]))re"));
        r.optimize();
        return r;
    }();
    return regex;
}

// How far back a key's statement is looked for; a longer stretch without ";" is not known to be
// SQL, and its value is masked.
constexpr qsizetype kStatementReach = 4000;

// Whether the match's value is a whole SQL value in a statement: never after ";" (a connection
// string), "?" or "&" (a URL), nor where no statement's keyword stands before it since the last ";".
bool IsSqlValue(const QString& text, const QRegularExpressionMatch& m) {
    const qsizetype key = m.capturedStart(u"key");
    const qsizetype value = m.capturedEnd(u"key");
    const QRegularExpressionMatch sql =
        SqlValue().match(text, value, QRegularExpression::NormalMatch, kAnchored);
    if (!sql.isValid() || !sql.hasMatch()) return false;
    qsizetype before = key;
    while (before > 0 && (text[before - 1] == u' ' || text[before - 1] == u'\t')) --before;
    if (key < text.size() && text[key] == u';') return false;
    if (before > 0 && (text[before - 1] == u';' || text[before - 1] == u'?' || text[before - 1] == u'&')) return false;
    // "set NAME=value" with "=" glued to both is a shell's or a batch file's setting, not SQL.
    const qsizetype equals = text.lastIndexOf(u'=', value - 1);
    const bool glued = equals > key && text[equals - 1] != u' ' && text[equals - 1] != u'\t' && equals + 1 == value;
    if (glued && before >= 3 && Text::EqualsOrdinalIgnoreCase(QStringView(text).mid(before - 3, 3), u"set") &&
        (before == 3 || !text[before - 4].isLetterOrNumber())) {
        return false;
    }
    qsizetype start = before;
    while (start > 0 && text[start - 1] != u';' && before - start < kStatementReach) --start;
    if (start > 0 && text[start - 1] != u';') return false;
    const QRegularExpressionMatch word =
        SqlStatement().match(text.mid(start, before - start), 0, QRegularExpression::NormalMatch, kUnchecked);
    return word.isValid() && word.hasMatch();
}

}  // namespace

namespace Detail {

QString ReplaceAll(const QString& text, const QRegularExpression& regex, const QString& replacement,
                   const std::function<qsizetype(const QRegularExpressionMatch&)>& keep) {
    QString out;
    qsizetype last = 0;  // copied up to here
    qsizetype from = 0;  // searched from here
    while (from <= text.size()) {
        const QRegularExpressionMatch m = regex.match(text, from, QRegularExpression::NormalMatch, kUnchecked);
        // The engine gave up (out of room or over its step limit): what it did not read may hold
        // the secret, so it is masked.
        if (!m.isValid()) {
            out += QStringView(text).mid(last, from - last);
            return out + QStringLiteral("***");
        }
        if (!m.hasMatch()) break;
        if (m.capturedLength() == 0) {
            from = m.capturedEnd() + 1;
            continue;
        }
        if (keep) {
            if (const qsizetype resume = keep(m); resume >= 0) {
                from = std::max(resume, m.capturedEnd());
                continue;
            }
        }
        if (out.isEmpty()) out.reserve(text.size());
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += ExpandReplacement(m, replacement);
        last = from = m.capturedEnd();
    }
    if (last == 0) return text;
    out += QStringView(text).mid(last);
    return out;
}

}  // namespace Detail

namespace {

QString ReplaceAll(const QString& text, const Compiled& rule) {
    if (!(rule.options & (KeepsProgramLines | KeepsSqlValues))) {
        return Detail::ReplaceAll(text, rule.regex, rule.replacement, {});
    }
    // A line with many matches is judged once: judging it again for each would read a long line
    // once per match.
    qsizetype judgedStart = -1;
    qsizetype judgedEnd = -1;
    bool judgedProgram = false;
    return Detail::ReplaceAll(text, rule.regex, rule.replacement, [&](const QRegularExpressionMatch& m) -> qsizetype {
        if ((rule.options & KeepsSqlValues) && IsSqlValue(text, m)) return m.capturedEnd();
        if (rule.options & KeepsProgramLines) {
            if (m.capturedStart() < judgedStart || m.capturedStart() > judgedEnd) {
                std::tie(judgedStart, judgedEnd) = LineAround(text, m.capturedStart());
                judgedProgram = IsProgramLine(text, judgedStart, judgedEnd);
            }
            if (judgedProgram) return judgedEnd;
        }
        return -1;
    });
}

// The text with each half of a surrogate pair that stands alone replaced by U+FFFD: the engine
// reads no text that is not UTF-16, and a rule it can not run would pass the secret.
QString WithoutLoneSurrogates(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        bool lone = false;
        if (c.isHighSurrogate()) lone = i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
        else if (c.isLowSurrogate()) lone = i == 0 || !text[i - 1].isHighSurrogate();
        if (!lone) continue;
        if (out.isEmpty()) out = text;
        out[i] = QChar::ReplacementCharacter;
    }
    return out.isEmpty() ? text : out;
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

QString SecretScrubber::Scrub(const QString& input) {
    if (input.isEmpty()) return QStringLiteral("");
    const QString text = WithoutLoneSurrogates(input);
    // A rule puts "***" and pieces of its match in place of the match, beside the same characters
    // as before: a needle missing from the text never appears on the way, so one folding serves.
    const QString folded = Folded(text);
    QString result = text;
    for (const Compiled& rule : Rules()) {
        if (MayMatch(folded, rule)) result = ReplaceAll(result, rule);
    }
    return WithoutSqlValues(result);
}

QString SecretScrubber::WithoutSqlValues(const QString& text) { return ServerMessageValues::Masked(text); }

namespace Detail {

// The patterns are written with the .NET meanings of \s, \w and \b (Unicode white space, the
// Unicode word characters, and the boundary between them). PCRE's own classes differ (ASCII by
// default, other categories with UCP), so those three escapes are spelled out before compiling.
constexpr auto kSpaceItems = u"\\t\\n\\x0B\\f\\r\\x{85}\\p{Z}";
constexpr auto kWordItems = u"\\p{Lu}\\p{Ll}\\p{Lt}\\p{Lm}\\p{Lo}\\p{Mn}\\p{Nd}\\p{Pc}";

QString TranslatePattern(const QString& pattern, bool singleLine) {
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

QString ExpandReplacement(const QRegularExpressionMatch& match, const QString& replacement) {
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

}  // namespace Detail

}  // namespace Tarvelin::Core::Diagnostics
