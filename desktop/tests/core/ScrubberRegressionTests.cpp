// Today's scrubber held to the earlier rule set: no secret that the earlier rules masked passes
// now, whatever its length, but for the texts of the keep table, each with its reason.
#include "common/ScrubberBefore.h"
#include "core/Diagnostics/SecretScrubber.h"
#include "core/Diagnostics/SecretScrubberDetail.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <vector>

namespace {

using Tarvelin::Core::Diagnostics::SecretScrubber;
namespace Before = Tarvelin::Testing::ScrubberBefore;

// A text with its secret between ⟦ and ⟧; a long secret grows where "…" stands in it, else at
// its end.
struct Marked {
    const char* name;
    const char* text;                   // UTF-8
    const char* keptBecause = nullptr;  // in the keep table: why today's rules keep it whole
    const char* neverLong = nullptr;    // set: why the form can not run a megabyte long
};

struct Split {
    QString before;
    QString head;  // of the secret, up to where it grows
    QString tail;
    QString after;
    QString Value() const { return head + tail; }
    QString Whole() const { return before + Value() + after; }
    QString Grown(qsizetype by) const { return before + head + QString(by, u'x') + tail + after; }
};

Split SplitMarked(const char* text) {
    const QString all = QString::fromUtf8(text);
    const qsizetype open = all.indexOf(u'⟦');
    const qsizetype close = all.indexOf(u'⟧');
    EXPECT_TRUE(open >= 0 && close > open) << text;
    const QString value = all.mid(open + 1, close - open - 1);
    const qsizetype grows = value.indexOf(u'…');
    return {all.left(open), grows < 0 ? value : value.left(grows), grows < 0 ? QString() : value.mid(grows + 1),
            all.mid(close + 1)};
}

// One or more cases for each rule, the forms the earlier rounds named and the texts of the
// report that found secrets passing.
const Marked kTexts[] = {
    // Headers and tokens.
    {"BasicHeader", "authorization: Basic ⟦dXNlcjpwYXNzd29yZA==⟧"},
    {"HeaderWithoutScheme", "AUTHORIZATION=⟦abc123⟧,next"},
    {"TokenSchemeHeader", "Authorization: token ⟦ghp_x1abc⟧"},
    {"BearerInAJsonHeader", R"({"Authorization": "Bearer ⟦changeme⟧"})"},
    {"LowerCaseBearer", "sent bearer ⟦abc.DEF-123…_~+/xyz==⟧ to"},
    {"ApiKeyHeader", "X-Api-Key: ⟦0123456789abcdef⟧\r\nAccept: */*"},
    {"CookieHeader", "Cookie: ⟦session=abc; theme=dark⟧\nHost: h"},
    {"WebToken", "id ⟦eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln⟧ end"},
    {"UrlEncodedIdToken", "cb%3Fid_token%3D⟦eyJhbGciOiJIUzI1NiJ9xyz⟧%26state%3D1"},
    {"UrlEncodedAccessToken", "next=%2Fcb%3Faccess_token%3D⟦ya29.a0AfH6SM⟧%26expires_in%3D3599"},
    {"ProviderKey", "key ⟦sk-ant-api03-abcdefghijklmnopqrstu⟧ here"},
    {"CloudKey", "id ⟦AKIAIOSFODNN7EXAMPLE⟧, next", nullptr, "an access key id has one length"},
    {"GoogleKey", "key ⟦AIzaSyA1234567890abcdefghijklmnopqrstuv⟧"},
    {"GitHubToken", "token ⟦ghp_abcdefghijklmnopqrstuvwxyz0123456789⟧ set"},
    {"PrivateKeyBlock", "-----BEGIN RSA PRIVATE KEY-----\n⟦MIIEowIBAAK⟧\n-----END RSA PRIVATE KEY-----\ndone"},
    // URLs and hosts.
    {"UrlPassword", "https://alice:⟦p4ss:w0rd⟧@db.example.com/path"},
    {"UrlPasswordWithSlash", "https://alice:⟦p/ss@w0rd⟧@db.example.com/x"},
    {"HostPassword", "proxy alice:⟦s3cr3t!⟧@proxy.local:8080 refused"},
    {"CapitalisedUserBeforeAHost", "Admin:⟦letmein⟧@db01.example.com"},
    {"CapitalisedUserBeforeAProxy", "Deploy:⟦changeme⟧@proxy.example.test:8080"},
    {"CapitalisedShortUserBeforeAHost", "Sa:⟦password⟧@db01.example.com"},
    {"CurlUser", "curl -u admin:⟦letmein⟧ https://api.example.test/v1"},
    // JSON, scripts and settings files.
    {"JsonClientSecret", R"({"client_secret": "⟦q8~Vx.3kz⟧", "scope": "x"})"},
    {"JsonValue", R"({"value": "⟦s3cr3t⟧"})"},
    {"JsonToken", R"({"token":"⟦abc\"def⟧"})"},
    {"JsonMoreKeys", R"({"passwd":"⟦hunter2⟧"})"},
    {"JsonSuffixedKey", R"({"DB_PASSWORD":"⟦hunter2⟧"})"},
    {"SingleQuotedKey", "{'access_token': '⟦abc.def⟧', 'expires_in': 3599}"},
    {"ScriptObject", "const msal = { clientSecret: '⟦q8~Vx.3kz⟧' };"},
    {"YamlPassword", "db:\n  password: ⟦correct horse battery⟧\n  port: 1433"},
    {"YamlSuffixedKey", "  MSSQL_SA_PASSWORD: ⟦Str0ng!Pass⟧"},
    {"KubernetesValue", "env:\n  - name: SA_PASSWORD\n    value: ⟦Hunter2!x⟧"},
    {"ProsePassword", "Login failed, password: ⟦hunter2⟧ was refused"},
    {"ProgramPhraseThenASecret", "password: 12 rows now ⟦Hunter2⟧"},
    {"ProgramWordsThenASecret", "DB_PASSWORD: ⟦Hunter2 can not go in a box⟧"},
    // key=value pairs.
    {"ConnectionString", "Server=db01;User ID=sa;Password=⟦Hunter2!x⟧;Database=Sales"},
    {"QuotedConnectionStringValue", "Pwd=⟦'a b;c'⟧;Database=d"},
    {"BracedOdbcValue", "Driver={ODBC};PWD=⟦{se;cr}}et}⟧;UID=sa"},
    {"BlanksInAPassword", "Server=a;Password=⟦correct horse battery staple⟧;Database=x"},
    {"QueryStringCode", "?code=⟦abc123⟧&state=1"},
    {"SharedAccessSignature", "SharedAccessSignature=⟦sv=2020⟧&se=1"},
    {"EnvironmentEntry", "export AZURE_CLIENT_SECRET=⟦x9y8z7⟧"},
    {"GluedCaseKey", "SQLCMDPASSWORD=⟦a1b2c3⟧&x=1"},
    {"MoreKeys", "PASSWD=⟦a1b2⟧&x=1"},
    {"ParameterLikeValueInASetting", "Password=⟦@dmin1⟧;Token=x"},
    {"NullThenMore", "Password=⟦NULL!x⟧"},
    {"NullWordThenMore", "Password=⟦null-pointer9⟧"},
    {"DefaultThenMore", "Password= ⟦Default!2024⟧"},
    {"ParameterLikeValueInAConnectionString", "Server=db01;Password = ⟦@dmin1⟧;"},
    {"ParameterLikeValueInAComposeList", "environment: [ACCEPT_EULA=Y, MSSQL_SA_PASSWORD=⟦@Pl4nted⟧, MSSQL_PID=Developer]"},
    {"NullThenAnAmpersand", "Pwd=⟦Null&Void7⟧;"},
    // SQL and command lines.
    {"UnicodeSqlLiteral", "CREATE LOGIN x WITH PASSWORD = ⟦N'it''s s3cret'⟧, CHECK_POLICY = OFF"},
    {"LinkedServerPassword", "EXEC sp_addlinkedsrvlogin @rmtsrvname = N'LS', @rmtpassword = ⟦N'Hu''nter2…'⟧"},
    {"SqlcmdPassword", "sqlcmd -S db01 -U sa -P ⟦s3cr3t!⟧ -d Sales"},
    {"GluedSqlcmdPassword", "sqlcmd -S db01 -U sa -P⟦s3cr3t!⟧ -d Sales"},
    {"GluedMysqlPassword", "mysql -h db01 -u root -p⟦secret⟧ shop"},
    {"PowerShellPassword", "Invoke-Sqlcmd -ServerInstance db01 -Password '⟦Hunter2!⟧' -Query q"},
    {"SqlPackagePassword", "SqlPackage /TargetPassword:⟦Hunter2!⟧ /SourceFile:a.dacpac"},
    {"LongOptionSecret", "az login --client-secret ⟦abc123⟧ --tenant t"},
    {"SecureStringText", "ConvertTo-SecureString -AsPlainText -Force ⟦S3cr3t!⟧"},
    {"SecureStringPiped", "'⟦c''d⟧' | ConvertTo-SecureString -AsPlainText -Force"},
    // Row values in SQL Server's messages.
    {"DuplicateKeyValue", "Cannot insert duplicate key. The duplicate key value is (⟦Ann Smith, 7⟧).\r\nThe statement has been terminated."},
    {"TruncatedValue", "String or binary data would be truncated. Truncated value: '⟦Jo'hn⟧'."},
    {"ConvertedValue", "Conversion failed when converting the nvarchar value '⟦Smith, John⟧' to data type int."},
};

// What the earlier rules masked that is no secret, and today's keep whole, each with the reason.
const Marked kKept[] = {
    {"SqlParameter", "UPDATE dbo.Users SET Token = ⟦@p0⟧ WHERE Id = @p1;", "a parameter, the whole value of a SET"},
    {"SqlNull", "UPDATE auth.reset_token SET user_password = ⟦NULL⟧;", "NULL, the whole value of a SET"},
    {"KnownLabelBeforeAMail", "Approver:⟦ana.smith⟧@example.test", "a known label before a mail address"},
    {"ExitCode", "sqlcmd ended with exit code=⟦1⟧.", "a small number after code is a status"},
    {"ProgramTableLine", "dbo.Password: ⟦12⟧ rows now, ticked, 2 columns change", "the program's own line about a table"},
    {"ProgramSuffixedTableLine", "auth.reset_token: ⟦7 rows now, ticked, 1 column change⟧",
     "the program's own line about a table"},
    {"ProgramProblem", "dbo.Users.Password: ⟦Fixed⟧ needs the value to set.", "the planner's own problem"},
};

class ScrubberRegression : public testing::TestWithParam<Marked> {};

TEST_P(ScrubberRegression, TodayMasksWhatTheEarlierRulesMaskedAndEverySecret) {
    const Marked& c = GetParam();
    const Split text = SplitMarked(c.text);
    const bool earlierMasked = !Before::Scrub(text.Whole()).contains(text.Value());
    const QString today = SecretScrubber::Scrub(text.Whole());
    EXPECT_FALSE(today.contains(text.Value())) << (earlierMasked ? "masked before, passes now: " : "passes: ")
                                               << today.toStdString();
}

class ScrubberLongSecret : public testing::TestWithParam<Marked> {};

// The secret run on to a megabyte: no rule runs out of room and passes it whole.
TEST_P(ScrubberLongSecret, MasksTheSecretWhenItIsAMegabyteLong) {
    const Marked& c = GetParam();
    const Split text = SplitMarked(c.text);
    const QString today = SecretScrubber::Scrub(text.Grown(1024 * 1024));
    // Neither end of the secret, nor its long middle, is left.
    for (const QString& piece : {text.head, text.tail}) {
        if (piece.size() >= 4) {
            EXPECT_FALSE(today.contains(piece)) << today.left(200).toStdString();
        }
    }
    EXPECT_LT(today.size(), text.Whole().size() + 64) << today.left(200).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Texts, ScrubberRegression, testing::ValuesIn(kTexts),
                         [](const testing::TestParamInfo<Marked>& info) { return std::string(info.param.name); });

// Every form that can run long.
std::vector<Marked> Growable() {
    std::vector<Marked> growable;
    for (const Marked& c : kTexts)
        if (!c.neverLong) growable.push_back(c);
    return growable;
}

INSTANTIATE_TEST_SUITE_P(Texts, ScrubberLongSecret, testing::ValuesIn(Growable()),
                         [](const testing::TestParamInfo<Marked>& info) { return std::string(info.param.name); });

class ScrubberKeepTable : public testing::TestWithParam<Marked> {};

// The keep table holds only what the earlier rules did mask and today's keep whole.
TEST_P(ScrubberKeepTable, TheEarlierRulesMaskedItAndTodaysKeepItWhole) {
    const Marked& c = GetParam();
    const Split text = SplitMarked(c.text);
    EXPECT_FALSE(Before::Scrub(text.Whole()).contains(text.Value())) << "the earlier rules kept it too";
    EXPECT_EQ(SecretScrubber::Scrub(text.Whole()).toStdString(), text.Whole().toStdString()) << c.keptBecause;
}

INSTANTIATE_TEST_SUITE_P(Texts, ScrubberKeepTable, testing::ValuesIn(kKept),
                         [](const testing::TestParamInfo<Marked>& info) { return std::string(info.param.name); });

// A text that is not valid UTF-16 (a lone half of a surrogate pair, as a cut text can hold) is
// read all the same: the earlier rules, whose engine refused it, passed every secret in it.
TEST(ScrubberRegression, ATextWithALoneSurrogateIsScrubbedAndOtherwiseKept) {
    const QString cut = QStringLiteral("Server=db01;Password=Hunter2!x;Database=Sales ") + QChar(0xD83D) + QStringLiteral(" tail ") +
                        QChar(0xDE00) + QStringLiteral(" \U0001F600");
    EXPECT_TRUE(Before::Scrub(cut).contains(QStringLiteral("Hunter2!x")));
    EXPECT_EQ(SecretScrubber::Scrub(cut).toStdString(),
              (QStringLiteral("Server=db01;Password=***;Database=Sales ") + QChar(QChar::ReplacementCharacter) +
               QStringLiteral(" tail ") + QChar(QChar::ReplacementCharacter) + QStringLiteral(" \U0001F600"))
                  .toStdString());
}

// A long line with many matches of a rule that keeps the program's lines is judged once, not once
// per match: it takes about as long as the same text in short lines (the two in one run).
TEST(ScrubberRegression, ALongLineOfManyMatchesIsReadOnceNotOncePerMatch) {
    // The program's problems, then a secret: the line is not the program's, which only its end shows.
    const QString problem = QStringLiteral("dbo.Users.Password: Fixed needs the value to set.");
    const QString secret = QStringLiteral("dbo.Users.Password: Hunter2x");
    QStringList problems;
    while (problems.size() * problem.size() < 64 * 1024) problems << problem;
    const QString oneLine = QStringLiteral("Stops the scramble: ") + problems.join(u' ') + u' ' + secret;
    const QString lines = problems.join(u'\n') + u'\n' + secret;
    const auto time = [](const QString& text) {
        QElapsedTimer timer;
        timer.start();
        const QString out = SecretScrubber::Scrub(text);
        EXPECT_FALSE(out.contains(QStringLiteral("Hunter2x")));
        return timer.nsecsElapsed();
    };
    time(lines);  // warm-up: the rules are compiled on first use
    qint64 inLines = std::numeric_limits<qint64>::max();
    qint64 inOneLine = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 3; ++round) {
        inLines = std::min(inLines, time(lines));
        inOneLine = std::min(inOneLine, time(oneLine));
    }
    EXPECT_LT(inOneLine, 10 * inLines) << inOneLine / 1000000 << " ms against " << inLines / 1000000 << " ms";
}

// A search the engine gives up on (its step limit here) is no proof of a text without a secret:
// what it did not read is masked, what it read before stays.
TEST(ScrubberReplaceAll, MasksTheRestOfTheTextWhereTheEngineGivesUp) {
    const QRegularExpression catastrophic(QStringLiteral("(?:a+)+b"));
    const QString text = QStringLiteral("ab then ") + QString(40, u'a') + QStringLiteral("c and b");
    const QString out = Tarvelin::Core::Diagnostics::Detail::ReplaceAll(text, catastrophic, QStringLiteral("X"), {});
    EXPECT_EQ(out.toStdString(), "X***");
    // The same pattern on a text it can read in time replaces as usual.
    EXPECT_EQ(Tarvelin::Core::Diagnostics::Detail::ReplaceAll(QStringLiteral("aab c ab"), catastrophic, QStringLiteral("X"), {})
                  .toStdString(),
              "X c X");
}

}  // namespace
