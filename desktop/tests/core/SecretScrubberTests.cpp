#include "core/Diagnostics/SecretScrubber.h"

#include "core/Diagnostics/DiagnosticLog.h"

#include "base/Error.h"
#include "base/Wording.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using Tarvelin::Core::Diagnostics::DiagnosticLog;
using Tarvelin::Core::Diagnostics::SecretScrubber;

namespace {

QString U(const char16_t* s) { return QString::fromUtf16(s); }

// --- Texts that must be masked ----------------------------------------------------------------

struct MaskCase {
    const char* name;
    QString input;
    QString expected;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class MustMask : public testing::TestWithParam<MaskCase> {};

TEST_P(MustMask, MasksTheSecretAndKeepsTheRest) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(SecretScrubber::Scrub(c.input).toStdString(), c.expected.toStdString());
    // The log scrubs a failure description twice on its way in: a masked text stays as it is.
    EXPECT_EQ(SecretScrubber::Scrub(c.expected).toStdString(), c.expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Headers, MustMask,
    testing::Values(
        // Authorization headers keep the word, the separator and the blanks around it.
        MaskCase{"BasicHeaderAnyCase", "authorization: Basic dXNlcjpwYXNzd29yZA==", "authorization: ***"},
        MaskCase{"HeaderEqualsNoScheme", "AUTHORIZATION=abc123,next", "AUTHORIZATION=***,next"},
        MaskCase{"HeaderStopsAtSemicolon", "Authorization :  secretvalue; rest", "Authorization :  ***; rest"},
        MaskCase{"HeaderWithBearerConsumedWhole", "Authorization: Bearer abc.def-ghi", "Authorization: ***"},
        MaskCase{"HeaderSchemesOtherThanBearer", "Authorization: token ghp_x1\nAuthorization: Negotiate YIIabc",
                 "Authorization: ***\nAuthorization: ***"},
        MaskCase{"PlainWordAfterBearerInAJsonHeader", R"({"Authorization": "Bearer changeme"})",
                 R"({"Authorization": "***"})"},
        MaskCase{"PlainWordAfterBearerInAScriptsHeaders", R"(headers={"Authorization": "Bearer letmein"})",
                 R"(headers={"Authorization": "***"})"},
        MaskCase{"PlainWordAfterBearerInQuotes", "print('Bearer letmein')", "print('Bearer ***')"},
        MaskCase{"ApiKeyHeader", "X-Api-Key: 0123456789abcdef\r\nAccept: */*", "X-Api-Key: ***\r\nAccept: */*"},
        MaskCase{"CookieHeader", "Cookie: session=abc; theme=dark\nHost: h", "Cookie: ***\nHost: h"},
        // Bearer tokens.
        MaskCase{"LowerCaseBearer", "sent bearer abc.DEF-123_~+/xyz== to", "sent Bearer *** to"},
        MaskCase{"BearerAfterNoBreakSpace", U(u"Bearer\u00A0tok3n"), "Bearer ***"},
        MaskCase{"BearerTokenOfLettersOnly", "Bearer AbCdEfGh and bearer abcdefghijklmnopqrstuvwxyz",
                 "Bearer *** and Bearer ***"}),
    [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    TokensAndKeys, MustMask,
    testing::Values(
        MaskCase{"WebToken", "id eyJabcde.fghij.klm-_9 end", "id *** end"},
        MaskCase{"WebTokenEmptyThirdPart", "eyJhbGciOi.eyJzdWIiOi.", "***"},
        MaskCase{"UrlEncodedWebToken", "cb%3Fid_token%3DeyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln%26state%3D1",
                 "cb%3Fid_token%3D***%26state%3D1"},
        MaskCase{"UrlEncodedAccessToken", "next=%2Fcb%3Faccess_token%3Dya29.a0AfH6SM%26expires_in%3D3599",
                 "next=%2Fcb%3Faccess_token%3D***%26expires_in%3D3599"},
        MaskCase{"ProviderKeys", "key sk-abcdefghijklmnopqrstuvwx and sk-ant-api03-abcdefghijklmnopqrstu", "key *** and ***"},
        MaskCase{"CloudAccessKeys", "id AKIAIOSFODNN7EXAMPLE, key AIzaSyA1234567890abcdefghijklmnopqrstuv", "id ***, key ***"},
        MaskCase{"GoogleApiKeyGluedOnOrRunningOn",
                 "maps_AIzaSyA1234567890abcdefghijklmno_qr-tuv (AIzaSyA1234567890abcdefghijklmno_qr-tuvw)",
                 "maps_*** (***)"},
        MaskCase{"GitLabToken", "git clone https://oauth2@gitlab.example.test/x.git with glpat-AbCdEf0123456789_xyZ",
                 "git clone https://oauth2@gitlab.example.test/x.git with ***"},
        MaskCase{"PrivateKeyBlock",
                 "key:\n-----BEGIN RSA PRIVATE KEY-----\nMIIEow\nIBAAK\n-----END RSA PRIVATE KEY-----\ndone",
                 "key:\n-----BEGIN RSA PRIVATE KEY-----***-----END RSA PRIVATE KEY-----\ndone"},
        MaskCase{"CutOffPrivateKeyBlock", "-----BEGIN PRIVATE KEY-----\nMIIEow", "-----BEGIN PRIVATE KEY-----***"},
        MaskCase{"PgpPrivateKeyBlock",
                 "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBGN\n=Xk2c\n-----END PGP PRIVATE KEY BLOCK-----\nbye",
                 "-----BEGIN PGP PRIVATE KEY BLOCK-----***-----END PGP PRIVATE KEY BLOCK-----\nbye"}),
    [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    UrlsAndHosts, MustMask,
    testing::Values(
        MaskCase{"UrlPassword", "https://alice:p4ss:w0rd@db.example.com/path", "https://alice:***@db.example.com/path"},
        MaskCase{"UrlPasswordWithSlashAndAt", "https://alice:p/ss@w0rd@db.example.com/x", "https://alice:***@db.example.com/x"},
        MaskCase{"UserPasswordAtHostWithoutScheme", "proxy alice:s3cr3t!@proxy.local:8080 refused",
                 "proxy alice:***@proxy.local:8080 refused"},
        MaskCase{"CapitalisedUserBeforeAPasswordAtAHost", "Admin:Secr3t@db.example.com and Svc:hunter2@db.example.com",
                 "Admin:***@db.example.com and Svc:***@db.example.com"},
        MaskCase{"ScpStyleLine", "copy to deploy:hunter2@db01.example.com done", "copy to deploy:***@db01.example.com done"},
        MaskCase{"CurlUserPassword", "curl -u admin:letmein https://api.example.test/v1",
                 "curl -u admin:*** https://api.example.test/v1"},
        MaskCase{"CurlUserPasswordWithAt", "curl --user 'svc:p@ss!' -X GET", "curl --user 'svc:***' -X GET"}),
    [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    JsonAndScripts, MustMask,
    testing::Values(
        MaskCase{"JsonEscapedQuote", R"({"Password": "a\"b\\c", "user": "x"})", R"({"Password":"***", "user": "x"})"},
        MaskCase{"JsonValueMasked", R"({"value" :	"s3cr3t"})", R"({"value":"***"})"},
        MaskCase{"JsonKeysAnyCase", R"({"ACCESS_TOKEN":"a","refreshToken":"b","Api_Key":"c"})",
                 R"({"ACCESS_TOKEN":"***","refreshToken":"***","Api_Key":"***"})"},
        MaskCase{"MoreJsonKeys", R"({"passwd":"a","PASS":"b","private_key":"c","Pwd":"d"})",
                 R"({"passwd":"***","PASS":"***","private_key":"***","Pwd":"***"})"},
        MaskCase{"PrefixedJsonAndYamlKeys", "{\"adminPassword\": \"a\\\"b\", \"DB_PASSWORD\":\"c\"}\n  MSSQL_SA_PASSWORD: \"x y\"",
                 "{\"adminPassword\":\"***\", \"DB_PASSWORD\":\"***\"}\n  MSSQL_SA_PASSWORD: ***"},
        MaskCase{"SingleQuotedKeyQuotedValue", "{'access_token': 'abc.def', 'expires_in': 3599}",
                 "{'access_token': ***, 'expires_in': 3599}"},
        MaskCase{"SingleQuotedKeyBareValue", "{'Password': hunter2, 'user': 'sa'}", "{'Password': ***, 'user': 'sa'}"},
        MaskCase{"PythonDictSecretKey", "s3 = {'access_key': 'AK', 'secret_key': 'wJalrXUtnFEMI'}",
                 "s3 = {'access_key': 'AK', 'secret_key': ***}"},
        MaskCase{"ScriptObjectClientSecret", "const msal = { clientId: 'a1', clientSecret: 'q8~Vx.3kz', authority: x };",
                 "const msal = { clientId: 'a1', clientSecret: ***, authority: x };"},
        MaskCase{"ScriptObjectPrefixedKeyInDoubleQuotes", "auth = { dbPassword: \"Str0ng!\" }", "auth = { dbPassword: *** }"},
        MaskCase{"YamlPassword", "db:\n  user: sa\n  password: correct horse battery\n  port: 1433",
                 "db:\n  user: sa\n  password: ***\n  port: 1433"},
        MaskCase{"YamlListItemSecret", "- client_secret: 'ab''c'\n- name: x", "- client_secret: ***\n- name: x"},
        MaskCase{"KubernetesEnvValueOfAPassword",
                 "env:\n  - name: DB_USER\n    value: sa\n  - name: MSSQL_SA_PASSWORD\n    value: \"Str0ng!Pass\"\n"
                 "  - name: SA_PASSWORD\n    value: Hunter2!x",
                 "env:\n  - name: DB_USER\n    value: sa\n  - name: MSSQL_SA_PASSWORD\n    value: ***\n"
                 "  - name: SA_PASSWORD\n    value: ***"}),
    [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    KeyValuePairs, MustMask,
    testing::Values(
        MaskCase{"ConnectionString", "Server=db01;User ID=sa;Password=hunter2;Database=Sales",
                 "Server=db01;User ID=sa;Password=***;Database=Sales"},
        MaskCase{"SingleQuoted", "Pwd='a b;c';Database=d", "Pwd=***;Database=d"},
        MaskCase{"DoubleQuoted", "password = \"x;y z\" next", "password = *** next"},
        MaskCase{"TwoWordKeys", "Account Key=abc;SharedAccessKey=def;client secret=ghi",
                 "Account Key=***;SharedAccessKey=***;client secret=***"},
        MaskCase{"QueryString", "?code=abc123&state=1&sig=zz%2F&token=t", "?code=***&state=1&sig=***&token=***"},
        MaskCase{"SignatureValueRunsToAmpersand", "shared access signature=sv=2020&se=1", "shared access signature=***&se=1"},
        MaskCase{"SuperscriptBeforeKey", U(u"\u00B2token=abc"), U(u"\u00B2token=***")},
        MaskCase{"EmSpaceInTwoWordKey", U(u"api\u2003key=abc"), U(u"api\u2003key=***")},
        MaskCase{"NextLineCharIsWhiteSpace", U(u"Password=abc\u0085next"), U(u"Password=***\u0085next")},
        MaskCase{"WebTokenInPair", "token=eyJabcde.fghij.klm;x=1", "token=***;x=1"},
        MaskCase{"UrlInConnectionString", "Url=https://u:pw@h/;Password=p", "Url=https://u:***@h/;Password=***"},
        MaskCase{"DoubledQuotesInConnectionString", R"(Server=a;Password="ab""c;d""e";Database=x)",
                 "Server=a;Password=***;Database=x"},
        MaskCase{"BracedOdbcValue", "Driver={ODBC};PWD={se;cr}}et};UID=sa", "Driver={ODBC};PWD=***;UID=sa"},
        MaskCase{"BlanksInConnectionStringPassword", "Server=a;Password=correct horse battery staple;Database=x",
                 "Server=a;Password=***;Database=x"},
        MaskCase{"BlanksToTheEndOfTheLine", "Server=a;Pwd=correct horse battery staple\r\nnext line",
                 "Server=a;Pwd=***\r\nnext line"},
        MaskCase{"PasswordInProseKeepsTheSentence", "the Password=abc was refused", "the Password=*** was refused"},
        MaskCase{"MoreKeysAnyCase", "PASSWD=a&Pass=b&PRIVATE_KEY=c&Client_Secret=d",
                 "PASSWD=***&Pass=***&PRIVATE_KEY=***&Client_Secret=***"},
        MaskCase{"PrefixedKeysAnyJoinAnyCase",
                 "MSSQL_SA_PASSWORD=Str0ng!;db.password='a b';Azure-Client-Secret=c;aws_session_token=d",
                 "MSSQL_SA_PASSWORD=***;db.password=***;Azure-Client-Secret=***;aws_session_token=***"},
        MaskCase{"EnvironmentLines", "export AZURE_CLIENT_SECRET=\"x y\"\nDB_PASSWORD=p GITHUB_TOKEN=t AWS_SESSION_TOKEN=FwoG",
                 "export AZURE_CLIENT_SECRET=***\nDB_PASSWORD=*** GITHUB_TOKEN=*** AWS_SESSION_TOKEN=***"},
        MaskCase{"GluedKeysWhereTheCaseMarksTheWord", "SQLCMDPASSWORD=a&adminPassword=b&GITHUBTOKEN=c",
                 "SQLCMDPASSWORD=***&adminPassword=***&GITHUBTOKEN=***"},
        // A SQL value stands in SQL's own shape; the same text glued into a setting is a secret.
        MaskCase{"ParameterLikeValueInASetting", "Password=@dmin1;Token=@x", "Password=***;Token=***"},
        MaskCase{"OAuthCodeOfLetters", "redirect?code=4/0AX4XfWh&exit=1", "redirect?code=***&exit=1"},
        // NULL, DEFAULT and a parameter are SQL only as a statement's whole value.
        MaskCase{"SqlWordsInAUrlOrASetting", "cb?token=NULL&state=1\nPassword=DEFAULT\nPwd=@home\nset PASSWORD=@dmin1",
                 "cb?token=***&state=1\nPassword=***\nPwd=***\nset PASSWORD=***"},
        MaskCase{"PasswordInProse", "Login failed, password: hunter2 was refused", "Login failed, password: *** was refused"}),
    [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    SqlAndCommandLines, MustMask,
    testing::Values(
        MaskCase{"UnicodeSqlLiteral", "CREATE LOGIN x WITH PASSWORD = N'it''s s3cret', CHECK_POLICY = OFF",
                 "CREATE LOGIN x WITH PASSWORD = ***, CHECK_POLICY = OFF"},
        MaskCase{"SqlLiteralAfterAColumnNamedLikeASecret", "UPDATE dbo.Users SET Token = 'abc123' WHERE Id = 1",
                 "UPDATE dbo.Users SET Token = *** WHERE Id = 1"},
        MaskCase{"LinkedServerLoginPassword",
                 "EXEC sp_addlinkedsrvlogin @rmtsrvname = N'LS', @useself = 'FALSE', @rmtuser = N'sa', @rmtpassword = N'Hu''nter2'",
                 "EXEC sp_addlinkedsrvlogin @rmtsrvname = N'LS', @useself = 'FALSE', @rmtuser = N'sa', @rmtpassword = ***"},
        MaskCase{"CommandLinePassword", "sqlcmd -S db01 -U sa -P s3cr3t! -d Sales", "sqlcmd -S db01 -U sa -P *** -d Sales"},
        MaskCase{"GluedSqlcmdPassword", "sqlcmd -S db01 -U sa -Ps3cr3t! -d Sales", "sqlcmd -S db01 -U sa -P*** -d Sales"},
        MaskCase{"GluedPasswordAfterAHostNameHoldingAToolsName", "sqlcmd -S db.abcprod.local -Ps3cr3t -Q x",
                 "sqlcmd -S db.abcprod.local -P*** -Q x"},
        MaskCase{"GluedBcpPassword", "bcp dbo.T out t.dat -S db01 -U sa -P\"a b\" -c", "bcp dbo.T out t.dat -S db01 -U sa -P*** -c"},
        MaskCase{"GluedMysqlPassword", "mysql -h db01 -u root -psecret shop", "mysql -h db01 -u root -p*** shop"},
        MaskCase{"PowerShellPasswordParameter",
                 "Invoke-Sqlcmd -ServerInstance db01 -Username sa -Password 'Hunter2!' -Query \"SELECT 1\"",
                 "Invoke-Sqlcmd -ServerInstance db01 -Username sa -Password *** -Query \"SELECT 1\""},
        MaskCase{"SqlPackagePasswordSwitches",
                 "SqlPackage /Action:Publish /TargetServerName:db01 /TargetUser:sa /TargetPassword:Hunter2! /sp:x1 /SourceFile:a.dacpac",
                 "SqlPackage /Action:Publish /TargetServerName:db01 /TargetUser:sa /TargetPassword:*** /sp:*** /SourceFile:a.dacpac"},
        MaskCase{"CommandLineClientSecret", "az login --service-principal --client-secret 'a b' --tenant t",
                 "az login --service-principal --client-secret *** --tenant t"},
        MaskCase{"CommandLineAdminPassword", "az sql server create -n s1 --admin-user sa --admin-password Hunter2! -g rg",
                 "az sql server create -n s1 --admin-user sa --admin-password *** -g rg"},
        MaskCase{"CommandLineAccountKey", "az storage blob list --account-name acct --account-key Zm9vYmFy== -c c1",
                 "az storage blob list --account-name acct --account-key *** -c c1"},
        MaskCase{"SecureStringText",
                 "ConvertTo-SecureString -String \"a`\"b\" -AsPlainText; 'c''d' | ConvertTo-SecureString -AsPlainText -Force",
                 "ConvertTo-SecureString -String *** -AsPlainText; *** | ConvertTo-SecureString -AsPlainText -Force"},
        MaskCase{"SecureStringAfterSwitches", "$p = ConvertTo-SecureString -AsPlainText -Force S3cr3t!",
                 "$p = ConvertTo-SecureString -AsPlainText -Force ***"}),
    [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    SqlServerRowValues, MustMask,
    testing::Values(
        MaskCase{"DuplicateKeyWithParenthesisAndStop",
                 "Cannot insert duplicate key row in object 'dbo.People' with unique index 'IX_Mail'. "
                 "The duplicate key value is (a). b), c).",
                 "Cannot insert duplicate key row in object 'dbo.People' with unique index 'IX_Mail'. "
                 "The duplicate key value is (...)."},
        MaskCase{"TwoDuplicateKeysCollapse",
                 "The duplicate key value is (1).\r\nThe statement has been terminated.\r\n"
                 "The duplicate key value is (2). Done",
                 "The duplicate key value is (...). Done"},
        MaskCase{"Truncation",
                 "String or binary data would be truncated in table 'Db.dbo.T', column 'Name'. Truncated value: 'Jo'hn'.",
                 "String or binary data would be truncated in table 'Db.dbo.T', column 'Name'. Truncated value: '...'."},
        MaskCase{"Conversion", "Conversion failed when converting the nvarchar value 'Smith, John' to data type int.",
                 "Conversion failed when converting the nvarchar value '...' to data type int."},
        MaskCase{"ConversionAcrossLines", "converting the varchar value 'a\nb' to data type int.",
                 "converting the varchar value '...' to data type int."},
        MaskCase{"DuplicateKeyAcrossLines", "The duplicate key value is (Ann\r\nSmith, 7).\r\nThe statement has been terminated.",
                 "The duplicate key value is (...).\r\nThe statement has been terminated."},
        MaskCase{"TruncationAcrossLines", "Truncated value: 'line one\nline two'.", "Truncated value: '...'."},
        MaskCase{"DateConversionQuotingTheText",
                 "Conversion failed when converting date and/or time from character string '31/02/1990\nx'.",
                 "Conversion failed when converting date and/or time from character string '...'."}),
    [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// --- Texts that must stay whole ---------------------------------------------------------------

struct WholeCase {
    const char* name;
    QString text;
};

void PrintTo(const WholeCase& c, std::ostream* os) { *os << c.name; }

class MustStayWhole : public testing::TestWithParam<WholeCase> {};

TEST_P(MustStayWhole, LeavesTheTextAsItIs) {
    const WholeCase& c = GetParam();
    EXPECT_EQ(SecretScrubber::Scrub(c.text).toStdString(), c.text.toStdString());
}

// The lines the program writes for the assistant from its own records, for tables and columns
// named like secrets: the schema's names and the program's counts carry no secret value.
INSTANTIATE_TEST_SUITE_P(
    ProgramLines, MustStayWhole,
    testing::Values(
        WholeCase{"TableLines",
                  "Plan: 5 tables ticked, 4 columns change. dbo.Token is not ticked, and it looks personal.\n"
                  "auth.reset_token: 7 rows now, ticked, 1 column change\n"
                  "oauth.access_token: 1,234 rows now, not ticked, looks personal\n"
                  "dbo.ApiKey: rows now unknown, ticked, not planned\n"
                  "events.boarding_pass: 1 row now, ticked, nothing changes; left out: An external table: its rows live "
                  "outside the database\n"
                  "dbo.Password: 12 rows now, ticked, 2 columns change; dbo.Password has no primary key, so only Null and "
                  "Fixed can change it.\n"
                  "dbo.Secret: 3 rows now, not ticked\n"
                  "dbo.UserPassword: 3 rows now, ticked, 1 column change\n"
                  "token: 2 rows now, not ticked"},
        WholeCase{"TickResult",
                  "Ticked dbo.Password: dbo.Password: 12 rows now, ticked, 2 columns change. Plan: 2 tables ticked, 3 "
                  "columns change."},
        WholeCase{"ColumnLines",
                  "How the scramble changes dbo.Password:\n"
                  "Id int: Kept; The key of the table\n"
                  "UserPassword nvarchar(100): Automatic: Fake, password; The name says it holds a password\n"
                  "ApiKey varchar(64): Null (chosen by the user); As you chose\n"
                  "reset_token char(32): Automatic: Mask; A token"},
        WholeCase{"PreviewLines",
                  "Previewed dbo.Password: read the first 3 rows, which the user sees before and after on the Preview "
                  "tab. Their values are not given here, and nothing was written.\n"
                  "Key columns: Id\n"
                  "Changing columns: UserPassword, ApiKey, Password, token, boarding_pass\n"
                  "UserPassword: 3 change, 0 stay as they were, 0 are NULL after.\n"
                  "ApiKey: 3 change, 0 stay as they were, 0 are NULL after.\n"
                  "Password: 0 change, 0 stay as they were, 3 are NULL after.\n"
                  "token: 1 change, 2 stay as they were, 0 are NULL after.\n"
                  "boarding_pass: 3 change, 0 stay as they were, 0 are NULL after."},
        WholeCase{"EmptyPreview", "Previewed auth.reset_token: the table has no rows, so there is nothing to show."},
        WholeCase{"NotPreviewed",
                  "Not previewed: nothing changes in events.boarding_pass: An external table: its rows live outside the "
                  "database, or the scramble is busy."},
        WholeCase{"Problems",
                  "Seed new each run, language en, 5,000 rows at a time, let triggers fire off.\n"
                  "Stops the scramble: dbo.Users.Password: Fake street address can not go in a int column.\n"
                  "Stops the scramble: dbo.Users.Token: there is no generator called Nope that fakes values on its own.\n"
                  "Stops the scramble: dbo.Users.ApiKey: Shuffle changes each row on its own, which needs a primary "
                  "key, and dbo.Users has none. Use Null or Fixed."},
        WholeCase{"ProgressAndOutcome", "Scrambling dbo.Password: 5,000 rows read\nScrambled Password: 12 rows in 1 table."},
        WholeCase{"SchemaDescription",
                  "dbo.Password (table)\n"
                  "  Id int not null, identity\n"
                  "  UserPassword nvarchar(100) null\n"
                  "  Token char(32) not null, default ('')\n"
                  "  PK PK_Password (Id)\n"
                  "  check CK_Password_Token: (len([Token])>(0))\n"
                  "dbo.SetPassword (procedure): @UserId int, @Password nvarchar(128)"}),
    [](const testing::TestParamInfo<WholeCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Sql, MustStayWhole,
    testing::Values(
        WholeCase{"ParameterAfterASecretName", "UPDATE dbo.Users SET Token = @p0 WHERE Id = @p1;"},
        WholeCase{"NullAfterASecretName", "UPDATE auth.reset_token SET user_password = NULL, token=null;"},
        WholeCase{"ParametersInASetList",
                  "UPDATE dbo.Users SET\n    Password = @p0,\n    ApiKey=@p1,\n    Token = DEFAULT\nWHERE Id = @k0;"},
        WholeCase{"NamedArguments", "EXEC dbo.SetPassword @Password = @NewPassword, @Secret = @s;"},
        WholeCase{"SqlValuesBeforeTheEndOfTheirExpression",
                  "UPDATE dbo.Users SET Password = NULL WHERE Id = @p1;\nEXEC dbo.SetPassword @Password = DEFAULT, @Secret = @s\n"
                  "SELECT 1 FROM dbo.Users WHERE token = @t AND Id = 2"},
        WholeCase{"TheProgramsOwnStatements",
                  "SELECT TOP (@rows) [Id], [Password] FROM [auth].[reset_token] WHERE [Id] > @k0 ORDER BY [Id];\n"
                  "UPDATE t SET t.[Token] = s.[Token] FROM [dbo].[ApiKey] AS t JOIN #scramble AS s ON s.[Id] = t.[Id];"},
        WholeCase{"SqlPhraseCaseMatters", "the DUPLICATE KEY VALUE IS (1)."}),
    [](const testing::TestParamInfo<WholeCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Prose, MustStayWhole,
    testing::Values(
        WholeCase{"PlainText", "Opened Sales on db01 with a SQL login"},
        WholeCase{"BearerInProse", "Bearer authentication is required here"},
        WholeCase{"BearerTokensInProse", "Use Bearer tokens in the Authorization header, not cookies."},
        WholeCase{"BearerChallengeKeepsItsRealm", "WWW-Authenticate: Bearer realm=\"api\", error=\"invalid_token\""},
        WholeCase{"BearerWordAlone", "Bearer"},
        WholeCase{"AuthorizationInProse", "Authorization: the db_owner role is needed to change the table."},
        WholeCase{"ExitCode", "sqlcmd ended with exit code=1, HTTP status code = 404, error code=-2146232060"},
        WholeCase{"LabelBeforeMailAddress", "Approver:ana.smith@example.test, Reviewer:bo@example.test."},
        WholeCase{"KnownLabelBeforeMailAddress", "Owner:ops@example.test"},
        WholeCase{"MoreKnownLabelsBeforeMailAddresses",
                  "Contact:ana@example.test Email:bo@example.test Reply-To:cy@example.test Author:di@example.test "
                  "cc:ed@example.test"},
        WholeCase{"TimeAndMail", "at 10:30 mailto:bob@example.com, ana@example.com"},
        WholeCase{"CookieInProse", "the cookie jar: empty"},
        WholeCase{"ProseWithoutValueSeparator", "the password was refused: try again"},
        WholeCase{"AlreadyScrubbed", "Password=***;Bearer ***;{\"token\":\"***\"}"}),
    [](const testing::TestParamInfo<WholeCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    NearMisses, MustStayWhole,
    testing::Values(
        WholeCase{"HeaderInsideWord", "xAuthorization: abc"},
        WholeCase{"WebTokenFirstPartTooShort", "eyJabcd.fghij.klm"},
        WholeCase{"WebTokenCaseMatters", "EYJabcde.fghij.klm"},
        WholeCase{"UrlWithoutPassword", "https://alice@db.example.com/"},
        WholeCase{"UrlWithAtInPath", "https://db.example.com/users/@me"},
        WholeCase{"JsonNumber", R"({"password": 1234})"},
        WholeCase{"JsonNumberBesideASingleQuotedNote", R"({"password": 1234, 'note': 'x'})"},
        WholeCase{"JsonPasswords", R"({"passwords": "x"})"},
        WholeCase{"JsonEscapedLineBreakIsNotEscape", "{\"secret\": \"a\\\nb\"}"},
        WholeCase{"GluedKey", "mytoken=abc&x1password=def"},
        // .NET word boundaries: letters, marks, decimal digits and connector punctuation count as
        // word characters.
        WholeCase{"AccentedLetterBeforeKey", U(u"\u00E9password=abc")},
        WholeCase{"UnderscoreBeforeKey", "_password=abc"},
        WholeCase{"ArabicDigitBeforeKey", U(u"\u0663token=abc")},
        WholeCase{"WordsHoldingKeys", "bypass=1; compass=north; passage=2"},
        WholeCase{"SecretWordInsideLongerNames", "db_password_hint=x; zip_code=12345; DBNAME=Shop; TOKENS=3"},
        WholeCase{"ShortDashedWords", "task-list sk-short desk-abcdefghijklmnopqrstuvwx"},
        WholeCase{"Certificate", "-----BEGIN CERTIFICATE-----\nMIIB"},
        WholeCase{"SecureStringFromVariable", "ConvertTo-SecureString $plain -AsPlainText"},
        WholeCase{"LowerCaseOption", "tar -p x -Px"},
        // A glued -p or -P is a password only after the tools that read it so.
        WholeCase{"OtherToolsOptions",
                  "tar -p x -Px; pg_dump -p5432 -h db01; mysql -P3306 -h db01; Get-Item -Path C:\\logs -PassThru; "
                  "Invoke-Sqlcmd -Query 'SELECT 1' -PassThru; sqlcmd -S db01 -E -p1"},
        WholeCase{"OptionsThatNameNoSecret",
                  "psql --no-password -h db01; kubectl --password-file p.txt; docker run -u 1000:1000 img; "
                  "az keyvault secret show --vault-name v --name DbPassword; Invoke-Sqlcmd -Password $pw -Query q"},
        WholeCase{"EnvironmentEntryOfNoSecret", "env:\n  - name: DB_USER\n    value: sa\n  - name: PORT\n    value: \"1433\""}),
    [](const testing::TestParamInfo<WholeCase>& info) { return std::string(info.param.name); });

// --- The program's own lines, from the sentences its writers fill in ---------------------------

namespace Wording = Tarvelin::Wording;

// A count as the screens and the runner write it in a user's locale: invariant, Swiss German
// (5’000), French (narrow no-break space), Arabic (Arabic-Indic digits and separator), Hindi.
QStringList CountsInLocales(qint64 number) {
    QStringList counts{QString::number(number)};
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Switzerland),
                                  QLocale(QLocale::French, QLocale::France), QLocale(QLocale::Arabic, QLocale::Egypt),
                                  QLocale(QLocale::Hindi, QLocale::India)}) {
        counts << locale.toString(number);
    }
    return counts;
}

// Each kind of line the tools, the context and the log write, for tables and columns named like
// secrets, as the writers fill the sentences in.
QStringList ProgramLines(const QString& count) {
    const QString table = QStringLiteral("dbo.Password");
    const QString column = QStringLiteral("dbo.Users.Password");
    const QString rows = count + QStringLiteral(" rows");
    QStringList problems;
    for (const QString& name : {column, QStringLiteral("auth.reset_token.token"), QStringLiteral("dbo.ApiKey.api_key")}) {
        problems << Wording::Fill(Wording::kNotInDatabase, {name}) << Wording::Fill(Wording::kNoSuchColumn, {table, name})
                 << Wording::Fill(Wording::kLockedChosen, {name, Wording::Fill(Wording::kLockRowVersion, {})})
                 << Wording::Fill(Wording::kOnlyNullOrValue, {name, QStringLiteral("xml")})
                 << Wording::Fill(Wording::kGeneratorDoesNotFit, {name, QStringLiteral("Fake street address"), QStringLiteral("int")})
                 << Wording::Fill(Wording::kNoSuchGenerator, {name, QStringLiteral("Nope")})
                 << Wording::Fill(Wording::kMaskKeepsNegative, {name})
                 << Wording::Fill(Wording::kMaskNeedsText, {name, QStringLiteral("int")})
                 << Wording::Fill(Wording::kNoiseNeedsNumbers, {name, QStringLiteral("nvarchar(100)")})
                 << Wording::Fill(Wording::kNoisePercentOutOfRange, {name}) << Wording::Fill(Wording::kDateShiftDaysTooFew, {name})
                 << Wording::Fill(Wording::kDateShiftNeedsDates, {name, QStringLiteral("decimal(18,2)")})
                 << Wording::Fill(Wording::kNotNullable, {name}) << Wording::Fill(Wording::kFixedNeedsValue, {name})
                 << Wording::Fill(Wording::kFixedValueDoesNotConvert, {name, QStringLiteral("datetime2")})
                 << Wording::Fill(Wording::kUniqueFixed, {name}) << Wording::Fill(Wording::kUniqueNull, {name})
                 << Wording::Fill(Wording::kByRowNeedsKey, {name, QStringLiteral("Date shift"), table});
    }
    problems << Wording::Fill(Wording::kBatchSizeTooSmall, {});
    QStringList lines;
    for (const QString& problem : problems) lines << problem << Wording::Fill(Wording::kStops, {problem});
    lines << problems.join(u' ') << Wording::Fill(Wording::kNotScrambled, {problems.join(u' ')});

    const QString notes = Wording::Fill(Wording::kNoPrimaryKey, {table}) + QStringLiteral("; ") +
                          Wording::Fill(Wording::kKeepsHistory, {table, QStringLiteral("dbo.PasswordHistory")});
    const QStringList tails{QString(), Wording::Fill(Wording::kTableNotes, {notes}),
                            Wording::Fill(Wording::kLeftOut, {Wording::Fill(Wording::kSkipExternal, {})}),
                            Wording::Fill(Wording::kLeftOut, {Wording::Fill(Wording::kSkipHistory, {})})};
    const QStringList states{Wording::Fill(Wording::kTickedChanges, {QStringLiteral("2 columns")}),
                             Wording::Fill(Wording::kTickedNothingChanges, {}), Wording::Fill(Wording::kTickedNotPlanned, {}),
                             Wording::Fill(Wording::kNotTickedPersonal, {}), Wording::Fill(Wording::kNotTicked, {})};
    for (const QString& name : {table, QStringLiteral("auth.reset_token"), QStringLiteral("token"), QStringLiteral("DB_PASSWORD")}) {
        for (const QString& state : states) {
            for (const QString& tail : tails) {
                lines << Wording::Fill(Wording::kTableLine, {name, Wording::Fill(Wording::kRowsNow, {rows}), state, tail});
            }
        }
        const QString line = Wording::Fill(Wording::kTableLine, {name, Wording::Fill(Wording::kRowsNowUnknown, {}), states[0], tails[1]});
        lines << line
              << Wording::Fill(Wording::kTicked, {name, line, Wording::Fill(Wording::kPlanCounts, {QStringLiteral("2 tables"), QStringLiteral("3 columns change")}), {}})
              << Wording::Fill(Wording::kTicked, {name, line,
                                                  Wording::Fill(Wording::kPlanCountsLeftOut, {QStringLiteral("1 table"), QStringLiteral("1 column changes"), count}),
                                                  Wording::Fill(Wording::kStopsTail, {problems.mid(0, 3).join(u' ')})})
              << Wording::Fill(Wording::kPreviewedEmpty, {name}) << Wording::Fill(Wording::kPreviewed, {name, rows})
              << Wording::Fill(Wording::kPreviewColumn, {name, count, count, count})
              << Wording::Fill(Wording::kNotPreviewedNothingChanges, {name, {}})
              << Wording::Fill(Wording::kNotPreviewedNothingChanges,
                               {name, Wording::Fill(Wording::kSkipTail, {Wording::Fill(Wording::kSkipMemoryOptimized, {})})})
              << Wording::Fill(Wording::kRowsRead, {name, count})
              << Wording::Fill(Wording::kScrambled, {name, Wording::Fill(Wording::kDone, {rows, QStringLiteral("1 table")}), {}})
              << Wording::Fill(Wording::kScrambled,
                               {name, Wording::Fill(Wording::kDone, {rows, QStringLiteral("2 tables")}),
                                Wording::Fill(Wording::kBackedUpFirst, {QStringLiteral("/var/opt/mssql/Shop.bak")}) +
                                    Wording::Fill(Wording::kOutcomeNote, {Wording::Fill(Wording::kNoPrimaryKey, {name})}) +
                                    Wording::Fill(Wording::kMoreNotes, {QStringLiteral("2")})});
    }
    return lines;
}

TEST(SecretScrubber, EveryKindOfTheProgramsLinesAboutSecretNamesStaysWholeWithCountsOfAnyLocale) {
    for (const QString& count : CountsInLocales(5000) + CountsInLocales(1234567) + QStringList{QStringLiteral("1")}) {
        for (const QString& line : ProgramLines(count)) {
            EXPECT_EQ(SecretScrubber::Scrub(line).toStdString(), line.toStdString());
            // Several lines together, as a tool's result or the context holds them.
            const QString block = QStringLiteral("Plan: 2 tables, 3 columns change.\n") + line + QStringLiteral("\r\n") + line;
            EXPECT_EQ(SecretScrubber::Scrub(block).toStdString(), block.toStdString());
        }
    }
}

// Only a whole line is the program's: one that begins like one of its lines and goes on holds
// what the user wrote, and the value after a secret's name is masked to the line's end.
TEST(SecretScrubber, ALineThatBeginsLikeTheProgramsAndGoesOnIsMasked) {
    const QString secret = QStringLiteral("Hunter2x");
    for (const QString& name : {QStringLiteral("password"), QStringLiteral("DB_PASSWORD"), QStringLiteral("  token")}) {
        const QStringList lines{
            Wording::Fill(Wording::kTableLine, {name, Wording::Fill(Wording::kRowsNow, {QStringLiteral("12 rows")}), Wording::Fill(Wording::kNotTicked, {}), {}}),
            Wording::Fill(Wording::kPreviewColumn, {name, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}),
            Wording::Fill(Wording::kFixedNeedsValue, {name}),
            Wording::Fill(Wording::kGeneratorDoesNotFit, {name, QStringLiteral("Email"), QStringLiteral("int")}),
        };
        for (const QString& line : lines) {
            for (const QString& text : {line + u' ' + secret, line + secret, line.left(line.size() - 1) + u' ' + secret + u'.'}) {
                const QString scrubbed = SecretScrubber::Scrub(text);
                EXPECT_FALSE(scrubbed.contains(secret)) << scrubbed.toStdString();
            }
        }
    }
    for (const char* text : {"password: 12 rows now Hunter2x", "DB_PASSWORD: Hunter2x can not go in a box",
                             "password: Hunter2x can not go in a int column. And more"}) {
        EXPECT_FALSE(SecretScrubber::Scrub(QString::fromUtf8(text)).contains(secret)) << text;
    }
}

// --- The scrubber as a whole, and where it is used ---------------------------------------------

TEST(SecretScrubber, NullAndEmptyGiveEmpty) {
    EXPECT_TRUE(SecretScrubber::Scrub(QString()).isEmpty());
    EXPECT_TRUE(SecretScrubber::Scrub(QStringLiteral("")).isEmpty());
}

TEST(SecretScrubber, WithoutSqlValuesLeavesSecrets) {
    const QString text = QStringLiteral("Password=x. Truncated value: 'v'.");
    EXPECT_EQ(SecretScrubber::WithoutSqlValues(text), QStringLiteral("Password=x. Truncated value: '...'."));
}

// A realistic failure text with one secret of each kind planted in it.
QString PlantedText() {
    return QStringLiteral(
        "POST https://login.example/token failed\r\n"
        "Authorization: Bearer PLANTED-BEARER-1\r\n"
        "retry with bearer PLANTED-BEARER-2\r\n"
        "id_token eyJPLANTEDJWT1.eyJPLANTEDJWT2.PLANTEDJWTSIG\r\n"
        "proxy https://svc:PLANTED-URL-PW@proxy.local:8080/\r\n"
        "body {\"client_secret\": \"PLANTED-JSON\\\"SECRET\", \"scope\": \"x\"}\r\n"
        "Data Source=db01;Initial Catalog=Sales;User ID=sa;Password=PLANTED-CS-PW;Encrypt=True\r\n"
        "AccountKey='PLANTED KEY';api key=PLANTED-API&x=1\r\n");
}

TEST(SecretScrubber, PlantedSecretsAllRemoved) {
    const QString clean = SecretScrubber::Scrub(PlantedText());
    EXPECT_FALSE(clean.contains(QStringLiteral("PLANTED"))) << clean.toStdString();
    // What is not secret stays readable.
    EXPECT_TRUE(clean.contains(QStringLiteral("Data Source=db01;Initial Catalog=Sales;User ID=sa;Password=***")));
    EXPECT_TRUE(clean.contains(QStringLiteral("https://svc:***@proxy.local:8080/")));
    EXPECT_TRUE(clean.contains(QStringLiteral("\"scope\": \"x\"")));
}

TEST(SecretScrubber, SafeFromManyThreads) {
    const QString expected = SecretScrubber::Scrub(PlantedText());
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (SecretScrubber::Scrub(PlantedText()) != expected) ++mismatches;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The log's records, its failure descriptions and the crash files all go through the scrubber: a
// program line about a secret-named table reaches them whole, a typed secret does not.
TEST(SecretScrubber, TheLogAndTheCrashFileKeepTheProgramsLinesAndMaskTheSecrets) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DiagnosticLog::TurnOff();
    const std::optional<QString> log = DiagnosticLog::TurnOn(dir.path());
    ASSERT_TRUE(log);
    const QString line = QStringLiteral("auth.reset_token: 7 rows now, ticked, 1 column change");
    const QString statement = QStringLiteral("UPDATE dbo.Users SET Token = @p0, user_password = NULL WHERE Id = @p1;");
    DiagnosticLog::Write(QStringLiteral("Screen"), line + QStringLiteral("\r\nPassword=Hunter2!x"));
    DiagnosticLog::Error(QStringLiteral("Sql"), QStringLiteral("Running the statement"),
                         std::runtime_error((statement + QStringLiteral(" with -P s3cr3t")).toStdString()));
    const std::optional<QString> crash =
        DiagnosticLog::SaveCrash(QStringLiteral("Crash in the view\r\n") + line + QStringLiteral("\r\nclientSecret: 'q8~Vx'"), dir.path());
    DiagnosticLog::TurnOff();
    ASSERT_TRUE(crash);

    const QString logged = ReadText(*log);
    EXPECT_TRUE(logged.contains(line + QStringLiteral("\r\nPassword=***"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(statement + QStringLiteral(" with -P ***"))) << logged.toStdString();
    EXPECT_EQ(ReadText(*crash), QStringLiteral("Crash in the view\r\n") + line + QStringLiteral("\r\nclientSecret: ***"));
    for (const QString& secret : {QStringLiteral("Hunter2"), QStringLiteral("s3cr3t"), QStringLiteral("q8~Vx")}) {
        EXPECT_FALSE(logged.contains(secret)) << secret.toStdString();
    }
}

// A failure whose message is one of the program's lines (the scramble service refuses with the
// plan's problems) is logged whole, record line and inner lines alike; a failure that says more
// than the program's words is not.
TEST(SecretScrubber, TheLogsRecordOfAFailureThatSaysTheProgramsLinesStaysWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DiagnosticLog::TurnOff();
    const std::optional<QString> log = DiagnosticLog::TurnOn(dir.path());
    ASSERT_TRUE(log);
    const QString problems = Wording::Fill(Wording::kFixedNeedsValue, {QStringLiteral("dbo.Users.Password")}) + u' ' +
                             Wording::Fill(Wording::kNoSuchGenerator, {QStringLiteral("auth.reset_token.token"), QStringLiteral("Nope")});
    const QString progress = Wording::Fill(Wording::kRowsRead, {QStringLiteral("dbo.Password"), QStringLiteral("5\u2019000")});
    DiagnosticLog::Error(QStringLiteral("Screen"), QStringLiteral("What the screen shows"),
                         Tarvelin::Error(problems, std::make_exception_ptr(Tarvelin::Error(progress))));
    DiagnosticLog::Error(QStringLiteral("Screen"), QStringLiteral("What the screen shows"),
                         Tarvelin::Error(QStringLiteral("dbo.Users.Password: Hunter2x needs the value to set.")));
    DiagnosticLog::TurnOff();

    const QString logged = ReadText(*log);
    EXPECT_TRUE(logged.contains(QStringLiteral("What the screen shows failed: Tarvelin::Error: ") + problems + QStringLiteral("\r\n") +
                                QStringLiteral("  Inner: Tarvelin::Error: ") + progress + QStringLiteral("\r\n")))
        << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("Hunter2x"))) << logged.toStdString();
}

}  // namespace
