#include "core/Diagnostics/SecretScrubber.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Tarvelin::Core::Diagnostics::SecretScrubber;

namespace {

struct ScrubCase {
    const char* name;
    QString input;
    QString expected;
};

void PrintTo(const ScrubCase& c, std::ostream* os) { *os << c.name; }

class ScrubTable : public testing::TestWithParam<ScrubCase> {};

TEST_P(ScrubTable, GivesExpectedText) {
    const ScrubCase& c = GetParam();
    EXPECT_EQ(SecretScrubber::Scrub(c.input).toStdString(), c.expected.toStdString());
}

QString U(const char16_t* s) { return QString::fromUtf16(s); }

INSTANTIATE_TEST_SUITE_P(
    Secrets, ScrubTable,
    testing::Values(
        // Authorization headers keep the word, the separator and the blanks around it.
        ScrubCase{"BasicHeaderAnyCase", "authorization: Basic dXNlcjpwYXNzd29yZA==", "authorization: ***"},
        ScrubCase{"HeaderEqualsNoScheme", "AUTHORIZATION=abc123,next", "AUTHORIZATION=***,next"},
        ScrubCase{"HeaderStopsAtSemicolon", "Authorization :  secretvalue; rest", "Authorization :  ***; rest"},
        ScrubCase{"HeaderWithBearerConsumedWhole", "Authorization: Bearer abc.def-ghi", "Authorization: ***"},
        ScrubCase{"HeaderInsideWordUntouched", "xAuthorization: abc", "xAuthorization: abc"},
        // Bearer tokens.
        ScrubCase{"LowerCaseBearer", "sent bearer abc.DEF-123_~+/xyz== to", "sent Bearer *** to"},
        ScrubCase{"BearerAfterNoBreakSpace", U(u"Bearer\u00A0tok3n"), "Bearer ***"},
        ScrubCase{"BearerWordAloneUntouched", "Bearer", "Bearer"},
        // Web tokens.
        ScrubCase{"WebToken", "id eyJabcde.fghij.klm-_9 end", "id *** end"},
        ScrubCase{"WebTokenEmptyThirdPart", "eyJhbGciOi.eyJzdWIiOi.", "***"},
        ScrubCase{"WebTokenFirstPartTooShort", "eyJabcd.fghij.klm", "eyJabcd.fghij.klm"},
        ScrubCase{"WebTokenCaseMatters", "EYJabcde.fghij.klm", "EYJabcde.fghij.klm"},
        // Passwords in URLs.
        ScrubCase{"UrlPassword", "https://alice:p4ss:w0rd@db.example.com/path", "https://alice:***@db.example.com/path"},
        ScrubCase{"UrlWithoutPassword", "https://alice@db.example.com/", "https://alice@db.example.com/"},
        // JSON properties.
        ScrubCase{"JsonEscapedQuote", R"({"Password": "a\"b\\c", "user": "x"})", R"({"Password":"***", "user": "x"})"},
        ScrubCase{"JsonNumberUntouched", R"({"password": 1234})", R"({"password": 1234})"},
        ScrubCase{"JsonValueMasked", R"({"value" :	"s3cr3t"})", R"({"value":"***"})"},
        ScrubCase{"JsonPasswordsUntouched", R"({"passwords": "x"})", R"({"passwords": "x"})"},
        ScrubCase{"JsonKeysAnyCase", R"({"ACCESS_TOKEN":"a","refreshToken":"b","Api_Key":"c"})",
                  R"({"ACCESS_TOKEN":"***","refreshToken":"***","Api_Key":"***"})"},
        ScrubCase{"JsonEscapedLineBreakIsNotEscape", "{\"secret\": \"a\\\nb\"}", "{\"secret\": \"a\\\nb\"}"},
        // key=value pairs.
        ScrubCase{"ConnectionString", "Server=db01;User ID=sa;Password=hunter2;Database=Sales",
                  "Server=db01;User ID=sa;Password=***;Database=Sales"},
        ScrubCase{"GluedKeyUntouched", "mytoken=abc&x1password=def", "mytoken=abc&x1password=def"},
        ScrubCase{"SingleQuoted", "Pwd='a b;c';Database=d", "Pwd=***;Database=d"},
        ScrubCase{"DoubleQuoted", "password = \"x;y z\" next", "password = *** next"},
        ScrubCase{"TwoWordKeys", "Account Key=abc;SharedAccessKey=def;client secret=ghi",
                  "Account Key=***;SharedAccessKey=***;client secret=***"},
        ScrubCase{"QueryString", "?code=abc123&state=1&sig=zz%2F&token=t", "?code=***&state=1&sig=***&token=***"},
        ScrubCase{"SignatureValueRunsToAmpersand", "shared access signature=sv=2020&se=1",
                  "shared access signature=***&se=1"},
        // .NET word boundaries: letters, marks, decimal digits and connector punctuation count as
        // word characters; other numbers do not.
        ScrubCase{"AccentedLetterBeforeKey", U(u"\u00E9password=abc"), U(u"\u00E9password=abc")},
        ScrubCase{"UnderscoreBeforeKey", "_password=abc", "_password=abc"},
        ScrubCase{"ArabicDigitBeforeKey", U(u"\u0663token=abc"), U(u"\u0663token=abc")},
        ScrubCase{"SuperscriptBeforeKey", U(u"\u00B2token=abc"), U(u"\u00B2token=***")},
        ScrubCase{"EmSpaceInTwoWordKey", U(u"api\u2003key=abc"), U(u"api\u2003key=***")},
        ScrubCase{"NextLineCharIsWhiteSpace", U(u"Password=abc\u0085next"), U(u"Password=***\u0085next")},
        // Order of application.
        ScrubCase{"WebTokenInPair", "token=eyJabcde.fghij.klm;x=1", "token=***;x=1"},
        ScrubCase{"UrlInConnectionString", "Url=https://u:pw@h/;Password=p", "Url=https://u:***@h/;Password=***"},
        // Replacement texts are stable under a second scrub.
        ScrubCase{"AlreadyScrubbed", "Password=***;Bearer ***;{\"token\":\"***\"}", "Password=***;Bearer ***;{\"token\":\"***\"}"},
        ScrubCase{"PlainTextUntouched", "Opened Sales on db01 with a SQL login", "Opened Sales on db01 with a SQL login"}),
    [](const testing::TestParamInfo<ScrubCase>& info) { return std::string(info.param.name); });

// Forms beyond the nine patterns, each next to ordinary text that must stay as it is.
INSTANTIATE_TEST_SUITE_P(
    MoreSecrets, ScrubTable,
    testing::Values(
        ScrubCase{"DoubledQuotesInConnectionString", R"(Server=a;Password="ab""c;d""e";Database=x)",
                  "Server=a;Password=***;Database=x"},
        ScrubCase{"BracedOdbcValue", "Driver={ODBC};PWD={se;cr}}et};UID=sa", "Driver={ODBC};PWD=***;UID=sa"},
        ScrubCase{"BlanksInConnectionStringPassword", "Server=a;Password=correct horse battery staple;Database=x",
                  "Server=a;Password=***;Database=x"},
        ScrubCase{"BlanksToTheEndOfTheLine", "Server=a;Pwd=correct horse battery staple\r\nnext line",
                  "Server=a;Pwd=***\r\nnext line"},
        ScrubCase{"PasswordInProseKeepsTheSentence", "the Password=abc was refused", "the Password=*** was refused"},
        ScrubCase{"UnicodeSqlLiteral", "CREATE LOGIN x WITH PASSWORD = N'it''s s3cret', CHECK_POLICY = OFF",
                  "CREATE LOGIN x WITH PASSWORD = ***, CHECK_POLICY = OFF"},
        ScrubCase{"MoreKeysAnyCase", "PASSWD=a&Pass=b&PRIVATE_KEY=c&Client_Secret=d",
                  "PASSWD=***&Pass=***&PRIVATE_KEY=***&Client_Secret=***"},
        ScrubCase{"MoreJsonKeys", R"({"passwd":"a","PASS":"b","private_key":"c","Pwd":"d"})",
                  R"({"passwd":"***","PASS":"***","private_key":"***","Pwd":"***"})"},
        ScrubCase{"WordsHoldingKeysUntouched", "bypass=1; compass=north; passage=2", "bypass=1; compass=north; passage=2"},
        ScrubCase{"ApiKeyHeader", "X-Api-Key: 0123456789abcdef\r\nAccept: */*", "X-Api-Key: ***\r\nAccept: */*"},
        ScrubCase{"CookieHeader", "Cookie: session=abc; theme=dark\nHost: h", "Cookie: ***\nHost: h"},
        ScrubCase{"CookieInProseUntouched", "the cookie jar: empty", "the cookie jar: empty"},
        ScrubCase{"CommandLinePassword", "sqlcmd -S db01 -U sa -P s3cr3t! -d Sales", "sqlcmd -S db01 -U sa -P *** -d Sales"},
        ScrubCase{"CommandLineClientSecret", "az login --service-principal --client-secret 'a b' --tenant t",
                  "az login --service-principal --client-secret *** --tenant t"},
        ScrubCase{"LowerCaseOptionUntouched", "tar -p x -Px", "tar -p x -Px"},
        ScrubCase{"ProviderKeys", "key sk-abcdefghijklmnopqrstuvwx and sk-ant-api03-abcdefghijklmnopqrstu",
                  "key *** and ***"},
        ScrubCase{"ShortDashedWordsUntouched", "task-list sk-short desk-abcdefghijklmnopqrstuvwx",
                  "task-list sk-short desk-abcdefghijklmnopqrstuvwx"},
        ScrubCase{"CloudAccessKeys", "id AKIAIOSFODNN7EXAMPLE, key AIzaSyA1234567890abcdefghijklmnopqrstuv",
                  "id ***, key ***"},
        ScrubCase{"PrivateKeyBlock",
                  "key:\n-----BEGIN RSA PRIVATE KEY-----\nMIIEow\nIBAAK\n-----END RSA PRIVATE KEY-----\ndone",
                  "key:\n-----BEGIN RSA PRIVATE KEY-----***\ndone"},
        ScrubCase{"CutOffPrivateKeyBlock", "-----BEGIN PRIVATE KEY-----\nMIIEow", "-----BEGIN PRIVATE KEY-----***"},
        ScrubCase{"CertificateUntouched", "-----BEGIN CERTIFICATE-----\nMIIB", "-----BEGIN CERTIFICATE-----\nMIIB"},
        ScrubCase{"UrlPasswordWithSlashAndAt", "https://alice:p/ss@w0rd@db.example.com/x",
                  "https://alice:***@db.example.com/x"},
        ScrubCase{"UrlWithAtInPathUntouched", "https://db.example.com/users/@me", "https://db.example.com/users/@me"},
        ScrubCase{"SingleQuotedKeyQuotedValue", "{'access_token': 'abc.def', 'expires_in': 3599}",
                  "{'access_token': ***, 'expires_in': 3599}"},
        ScrubCase{"SingleQuotedKeyBareValue", "{'Password': hunter2, 'user': 'sa'}", "{'Password': ***, 'user': 'sa'}"},
        ScrubCase{"UserPasswordAtHostWithoutScheme", "proxy alice:s3cr3t!@proxy.local:8080 refused",
                  "proxy alice:***@proxy.local:8080 refused"},
        ScrubCase{"ScpStyleLine", "copy to deploy:hunter2@db01.example.com done", "copy to deploy:***@db01.example.com done"},
        ScrubCase{"TimeAndMailUntouched", "at 10:30 mailto:bob@example.com, ana@example.com",
                  "at 10:30 mailto:bob@example.com, ana@example.com"},
        ScrubCase{"YamlPassword", "db:\n  user: sa\n  password: correct horse battery\n  port: 1433",
                  "db:\n  user: sa\n  password: ***\n  port: 1433"},
        ScrubCase{"YamlListItemSecret", "- client_secret: 'ab''c'\n- name: x", "- client_secret: ***\n- name: x"},
        ScrubCase{"PasswordInProse", "Login failed, password: hunter2 was refused", "Login failed, password: *** was refused"},
        ScrubCase{"ProseWithoutValueSeparatorUntouched", "the password was refused: try again",
                  "the password was refused: try again"},
        ScrubCase{"JsonNumberStillUntouched", R"({"password": 1234, 'note': 'x'})", R"({"password": 1234, 'note': 'x'})"},
        // Key names that end in a secret word, whatever joins the word on.
        ScrubCase{"PrefixedKeysAnyJoinAnyCase",
                  "MSSQL_SA_PASSWORD=Str0ng!;db.password='a b';Azure-Client-Secret=c;aws_session_token=d",
                  "MSSQL_SA_PASSWORD=***;db.password=***;Azure-Client-Secret=***;aws_session_token=***"},
        ScrubCase{"EnvironmentLines", "export AZURE_CLIENT_SECRET=\"x y\"\nDB_PASSWORD=p GITHUB_TOKEN=t AWS_SESSION_TOKEN=FwoG",
                  "export AZURE_CLIENT_SECRET=***\nDB_PASSWORD=*** GITHUB_TOKEN=*** AWS_SESSION_TOKEN=***"},
        ScrubCase{"GluedKeysWhereTheCaseMarksTheWord", "SQLCMDPASSWORD=a&adminPassword=b&GITHUBTOKEN=c",
                  "SQLCMDPASSWORD=***&adminPassword=***&GITHUBTOKEN=***"},
        ScrubCase{"PrefixedJsonAndYamlKeys", "{\"adminPassword\": \"a\\\"b\", \"DB_PASSWORD\":\"c\"}\n  MSSQL_SA_PASSWORD: \"x y\"",
                  "{\"adminPassword\":\"***\", \"DB_PASSWORD\":\"***\"}\n  MSSQL_SA_PASSWORD: ***"},
        ScrubCase{"SecretWordInsideLongerNamesUntouched", "db_password_hint=x; zip_code=12345; DBNAME=Shop; TOKENS=3",
                  "db_password_hint=x; zip_code=12345; DBNAME=Shop; TOKENS=3"},
        ScrubCase{"GoogleApiKeyGluedOnOrRunningOn",
                  "maps_AIzaSyA1234567890abcdefghijklmno_qr-tuv (AIzaSyA1234567890abcdefghijklmno_qr-tuvw)",
                  "maps_*** (***)"},
        ScrubCase{"SecureStringText",
                  "ConvertTo-SecureString -String \"a`\"b\" -AsPlainText; 'c''d' | ConvertTo-SecureString -AsPlainText -Force",
                  "ConvertTo-SecureString -String *** -AsPlainText; *** | ConvertTo-SecureString -AsPlainText -Force"},
        ScrubCase{"SecureStringAfterSwitches", "$p = ConvertTo-SecureString -AsPlainText -Force S3cr3t!",
                  "$p = ConvertTo-SecureString -AsPlainText -Force ***"},
        ScrubCase{"SecureStringFromVariableUntouched", "ConvertTo-SecureString $plain -AsPlainText",
                  "ConvertTo-SecureString $plain -AsPlainText"},
        // Ordinary text that looks like a secret's surroundings.
        ScrubCase{"LabelBeforeMailAddressUntouched", "Owner:ops@example.test", "Owner:ops@example.test"},
        ScrubCase{"BearerInProseUntouched", "Bearer authentication is required here", "Bearer authentication is required here"},
        ScrubCase{"BearerChallengeKeepsItsRealm", "WWW-Authenticate: Bearer realm=\"api\", error=\"invalid_token\"",
                  "WWW-Authenticate: Bearer realm=\"api\", error=\"invalid_token\""},
        ScrubCase{"BearerTokenOfLettersOnly", "Bearer AbCdEfGh and bearer abcdefghijklmnopqrstuvwxyz",
                  "Bearer *** and Bearer ***"}),
    [](const testing::TestParamInfo<ScrubCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    SqlValues, ScrubTable,
    testing::Values(
        ScrubCase{"DuplicateKeyWithParenthesisAndStop",
                  "Cannot insert duplicate key row in object 'dbo.People' with unique index 'IX_Mail'. "
                  "The duplicate key value is (a). b), c).",
                  "Cannot insert duplicate key row in object 'dbo.People' with unique index 'IX_Mail'. "
                  "The duplicate key value is (...)."},
        ScrubCase{"TwoDuplicateKeysCollapse",
                  "The duplicate key value is (1).\r\nThe statement has been terminated.\r\n"
                  "The duplicate key value is (2). Done",
                  "The duplicate key value is (...). Done"},
        ScrubCase{"Truncation",
                  "String or binary data would be truncated in table 'Db.dbo.T', column 'Name'. Truncated value: 'Jo'hn'.",
                  "String or binary data would be truncated in table 'Db.dbo.T', column 'Name'. Truncated value: '...'."},
        ScrubCase{"Conversion",
                  "Conversion failed when converting the nvarchar value 'Smith, John' to data type int.",
                  "Conversion failed when converting the nvarchar value '...' to data type int."},
        ScrubCase{"ConversionAcrossLines", "converting the varchar value 'a\nb' to data type int.",
                  "converting the varchar value '...' to data type int."},
        ScrubCase{"DuplicateKeyAcrossLines",
                  "The duplicate key value is (Ann\r\nSmith, 7).\r\nThe statement has been terminated.",
                  "The duplicate key value is (...).\r\nThe statement has been terminated."},
        ScrubCase{"TruncationAcrossLines", "Truncated value: 'line one\nline two'.", "Truncated value: '...'."},
        ScrubCase{"DateConversionQuotingTheText",
                  "Conversion failed when converting date and/or time from character string '31/02/1990\nx'.",
                  "Conversion failed when converting date and/or time from character string '...'."},
        ScrubCase{"SqlPhraseCaseMatters", "the DUPLICATE KEY VALUE IS (1).", "the DUPLICATE KEY VALUE IS (1)."}),
    [](const testing::TestParamInfo<ScrubCase>& info) { return std::string(info.param.name); });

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

}  // namespace
