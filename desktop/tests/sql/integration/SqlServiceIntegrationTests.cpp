// The SQL service against the stand-in: the three sign-in modes, the refused password, the
// connection test, the database lists and the log lines, and the backup.
#include "SqlStandIn.h"

#include "HttpTestSupport.h"
#include "core/Http/HttpClient.h"
#include "core/Resources/ResourceGraphService.h"
#include "sql/AzureSqlDnsSuffix.h"
#include "sql/SqlBackup.h"
#include "sql/SqlPasswordRequiredException.h"
#include "tds/TdsErrors.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <deque>

namespace Tarvelin::Sql::Testing {
namespace {

using Core::Identity::AccessToken;
using Core::Identity::TokenCredential;
using Core::Identity::TokenRequestContext;
using TestSupport::LogCapture;

// Hands out one fixed token and keeps the context of each request. Tests read `seen` to learn
// which scope and tenant were asked for; an empty `seen` shows that the service refused before it
// asked for a token at all.
class FakeCredential : public TokenCredential {
public:
    AccessToken GetTokenAsync(const TokenRequestContext& context, std::stop_token) override {
        std::lock_guard g(lock);
        seen.push_back(context);
        // The Entra test registers this same token text with the server through AddFederatedToken,
        // so the two have to change together.
        return {QStringLiteral("entra-token-1"), DateTimeOffset(DateTime::FromParts(2030, 1, 1), 0)};
    }
    std::mutex lock;
    std::vector<TokenRequestContext> seen;
};

// The Entra test puts this value last in the authority the server names, then expects it back as
// the tenant of the token request.
const QString Tenant = QStringLiteral("72f988bf-86f1-41af-91ab-2d7cd011db47");

class SqlServiceOpen : public SqlStandIn {
protected:
    std::shared_ptr<FakeCredential> credential = std::make_shared<FakeCredential>();
    // Shares the fixture's password memory with `service` but has a credential, where the
    // inherited `service` was built with a null one. The credential is declared first because
    // members are initialised in declaration order and this one copies the pointer.
    SqlService entra{credential, passwords};
};

TEST_F(SqlServiceOpen, SqlLoginOpensAndLogsOneLineWithoutSecrets) {
    LogCapture log;
    // Despite the name, the call gives back the connection itself and throws its errors directly,
    // which the try blocks in the tests below rely on.
    const auto connection = service.OpenAsync(Target(), {});
    ASSERT_TRUE(connection->IsOpen());
    EXPECT_EQ(connection->Database(), QStringLiteral("Shop"));
    const QStringList lines = log.Messages(QStringLiteral("Sql"));
    // An ASSERT, because lines[0] is read next and an empty list would be indexed out of range.
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    const QString prefix = QStringLiteral("Opened Shop on ") + Server() + QStringLiteral(" with a SQL login, trusting its certificate in ");
    EXPECT_TRUE(lines[0].startsWith(prefix)) << lines[0].toStdString();
    // Duration and version vary, so only their shape is checked. The `$` holds the version to
    // three numbers: "16.0.4135" at the end matches, while "16.0.4135.4" would not.
    EXPECT_TRUE(lines[0].contains(QRegularExpression(QStringLiteral(" in \\d+ ms, SQL Server \\d+\\.\\d+\\.\\d+$"))))
        << lines[0].toStdString();
    // Searches the text of the whole capture, not just the lines of the Sql category, so the
    // password may not turn up under another category either.
    EXPECT_FALSE(log.Text().contains(QString::fromLatin1(Password)));
}

TEST_F(SqlServiceOpen, ARefusedPasswordIsForgottenAndAskedForAgain) {
    // Replaces the right password that SetUp stored for the same server and user. The ASSERT below
    // confirms that the store holds an entry before the open, so that its absence afterwards can
    // only come from the refusal.
    passwords.Set(Server(), QString::fromLatin1(User), QStringLiteral("not-the-password"), true);
    ASSERT_TRUE(store->values.contains(SqlPasswords::Key(Server(), QString::fromLatin1(User))));
    LogCapture log;
    try {
        service.OpenAsync(Target(), {});
        FAIL() << "opened with a wrong password";
    } catch (const SqlPasswordRequiredException& e) {
        EXPECT_TRUE(e.Refused());
        EXPECT_EQ(e.Server(), Server());
        EXPECT_EQ(e.UserName(), QString::fromLatin1(User));
        try {
            // The original error travels as an exception_ptr and has to be rethrown before its
            // type can be examined. If it is anything but a SqlError it leaves this handler and
            // fails the test.
            std::rethrow_exception(e.Inner());
        } catch (const Tds::SqlError& inner) {
            // 18456 is SQL Server's number for a failed login.
            EXPECT_EQ(inner.Number(), 18456);
        }
    }
    // Both places must have let go of the password: the store, and the memory in front of it. If
    // either kept it, the next open could try the refused password again instead of asking.
    EXPECT_FALSE(store->values.contains(SqlPasswords::Key(Server(), QString::fromLatin1(User))));
    EXPECT_EQ(passwords.Get(Server(), QString::fromLatin1(User)), std::nullopt);
    const QStringList lines = log.Messages(QStringLiteral("Sql"));
    ASSERT_EQ(lines.size(), 1);
    // Compared in full, which works because this line carries no duration; the failure line of the
    // Windows test has one and can only be matched in parts.
    EXPECT_EQ(lines[0], QStringLiteral("Opening Shop on ") + Server() +
                            QStringLiteral(" with a SQL login, trusting its certificate: SQL Server refused the login's "
                                           "password (18456)"));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("not-the-password")));
}

TEST_F(SqlServiceOpen, EntraAsksForATokenForTheAzureSqlResourceInTheServersTenant) {
    // The server names the authority and the resource, and the client builds its request from
    // them. The last part of the authority becomes the tenant, and the resource, which already
    // ends in a slash, becomes the scope by adding ".default", with no second slash.
    server->SetFederated(QStringLiteral("https://login.microsoftonline.com/") + Tenant,
                         QStringLiteral("https://database.windows.net/"));
    // Makes the server accept the fake token as the user app; without it the token would be
    // requested correctly but the open would still fail.
    server->AddFederatedToken(QStringLiteral("entra-token-1"), QString::fromLatin1(User));
    LogCapture log;
    const auto connection = entra.OpenAsync(Target(SqlSignIn::Entra), {});
    EXPECT_TRUE(connection->IsOpen());
    // Exactly one request is allowed for one open, and the checks below index the first element,
    // so the size has to be asserted beforehand.
    ASSERT_EQ(credential->seen.size(), 1u);
    EXPECT_EQ(credential->seen[0].Scopes, QStringList{QStringLiteral("https://database.windows.net/.default")});
    EXPECT_EQ(credential->seen[0].TenantId, Tenant);
    const QStringList lines = log.Messages(QStringLiteral("Sql"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Opened Shop on ") + Server() + QStringLiteral(" with Entra")));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("entra-token-1")));
}

// What a server names during an Entra sign-in: where to get the token, and for which resource.
struct RogueCase {
    const char* Authority;
    const char* Resource;
};

// The fixture brings the server and the service with a credential; WithParamInterface adds
// GetParam, so each case below runs against a fresh server.
class SqlServiceRogueServer : public SqlServiceOpen, public ::testing::WithParamInterface<RogueCase> {};

TEST_P(SqlServiceRogueServer, GetsNoTokenForAnotherResourceOrAuthority) {
    server->SetFederated(QString::fromLatin1(GetParam().Authority), QString::fromLatin1(GetParam().Resource));
    LogCapture log;
    try {
        entra.OpenAsync(Target(SqlSignIn::Entra), {});
        FAIL() << "opened against a server naming another resource";
    } catch (const InvalidOperationError& e) {
        // Only the end of the sentence is fixed here, as the text before it may differ with the
        // case.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("so no token was sent."))) << e.Message().toStdString();
    }
    // The message alone would not prove much: this shows that the credential was never asked, so
    // no token existed that could have been sent.
    EXPECT_TRUE(credential->seen.empty());
    const QStringList lines = log.Messages(QStringLiteral("Sql"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" failed: "))) << lines[0].toStdString();
}

// Each case departs from the accepted pair in one respect: three other resources, another
// authority host, plain http, and an extra path after the resource. The third and the sixth
// resource both begin with the right host name, so comparing the beginning of the text is not
// enough to pass.
INSTANTIATE_TEST_SUITE_P(
    Servers, SqlServiceRogueServer,
    ::testing::Values(RogueCase{"https://login.microsoftonline.com/common", "https://management.azure.com/"},
                      RogueCase{"https://login.microsoftonline.com/common", "https://graph.microsoft.com"},
                      RogueCase{"https://login.microsoftonline.com/common", "https://database.windows.net.evil.test/"},
                      RogueCase{"https://login.evil.test/common", "https://database.windows.net/"},
                      RogueCase{"http://login.microsoftonline.com/common", "https://database.windows.net/"},
                      RogueCase{"https://login.microsoftonline.com/common", "https://database.windows.net/other"}));

TEST_F(SqlServiceOpen, EntraWithoutASignInFailsBeforeAnythingIsLogged) {
    LogCapture log;
    try {
        // Uses the inherited `service`, whose credential is null, instead of `entra`.
        service.OpenAsync(Target(SqlSignIn::Entra), {});
        FAIL() << "opened without a credential";
    } catch (const InvalidOperationError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Sign in to Tarvelin first. Entra sign-in to SQL and listing Azure "
                                              "databases need it."));
    }
    // Unlike the other failures, this one leaves no line in the log and no login at the server:
    // the missing credential is noticed before the attempt begins.
    EXPECT_TRUE(log.Messages(QStringLiteral("Sql")).isEmpty());
    EXPECT_EQ(server->LoginCount(), 0);
}

TEST_F(SqlServiceOpen, WindowsSignInWithoutATicketIsLoggedAsAFailureAndPassesThrough) {
    // No Kerberos realm and no ticket: integrated sign-in fails inside the client, never reaching out.
    QTemporaryDir dir;
    const QByteArray config = dir.filePath(QStringLiteral("krb5.conf")).toUtf8();
    // Opening for writing creates the file and the temporary QFile closes it at once, leaving an
    // empty configuration. Kerberos then reads this instead of the machine's own, so the result
    // does not depend on where the test runs.
    QFile(QString::fromUtf8(config)).open(QIODevice::WriteOnly);
    ::setenv("KRB5_CONFIG", config.constData(), 1);
    ::setenv("KRB5CCNAME", ("FILE:" + dir.filePath(QStringLiteral("none")).toUtf8()).constData(), 1);
    LogCapture log;
    // EXPECT_THROW and not ASSERT_THROW, so that the two variables are unset even when the check
    // fails. They belong to the whole process and would otherwise carry over into later tests.
    EXPECT_THROW(service.OpenAsync(Target(SqlSignIn::Windows), {}), Tds::ConnectionError);
    ::unsetenv("KRB5_CONFIG");
    ::unsetenv("KRB5CCNAME");
    const QStringList lines = log.Messages(QStringLiteral("Sql"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Opening Shop on ") + Server() +
                                    QStringLiteral(" with Windows sign-in, trusting its certificate after ")))
        << lines[0].toStdString();
    // The reason after the colon comes from the Kerberos library and can differ between machines,
    // so only the frame around it is checked.
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" ms failed: "))) << lines[0].toStdString();
}

TEST_F(SqlServiceOpen, TheConnectionTestReportsWhatTheServerSees) {
    const SqlConnectionReport report = service.TestAsync(Target(), {});
    EXPECT_EQ(report, (SqlConnectionReport{Server(), QStringLiteral("Shop"), QStringLiteral("app"),
                                           QStringLiteral("16.0.4135.4"), QStringLiteral("Developer Edition (64-bit)")}));
    // With the login name hidden the report must still arrive, with an empty login in place of an
    // error.
    SetProperties([](StandIn::ServerProperties& p) { p.LoginNameVisible = false; });
    EXPECT_EQ(service.TestAsync(Target(), {}).Login, QString());
}

TEST_F(SqlServiceOpen, TheDatabaseListHasTheOnlineUserDatabasesByName) {
    // Created out of alphabetical order, so that the sorted result cannot come from the order of
    // creation.
    server->Database().CreateDatabase(QStringLiteral("Zeta"));
    server->Database().CreateDatabase(QStringLiteral("Archive"));
    // The false argument creates the database offline, and the expected list leaves it out.
    server->Database().CreateDatabase(QStringLiteral("Offline"), false);
    server->ClearRecords();
    // The target names a database that does not exist. The list still has to come back, so it
    // cannot depend on opening the one in the target. The result also leaves out master, which the
    // server has as well.
    const std::vector<QString> names = service.GetServerDatabasesAsync(Target(SqlSignIn::SqlLogin, QStringLiteral("Nowhere")), {});
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Archive"), QStringLiteral("Shop"), QStringLiteral("Zeta")}));
}

// ---- Azure databases through a loopback Resource Graph ----

class SqlServiceAzure : public ::testing::Test {
protected:
    void SetUp() override {
        // Plays back `pages` in order, one for each request, and keeps the request bodies. Once
        // the pages run out it answers with an empty result, so one request too many shows up in
        // the count of bodies and not as an error.
        https.Server().Post("/providers/Microsoft.ResourceGraph/resources",
                            [this](const httplib::Request& request, httplib::Response& response) {
                                // The handler runs on a thread of the HTTP server, not on the
                                // test's own.
                                std::lock_guard g(lock);
                                bodies.push_back(request.body);
                                response.set_content(pages.empty() ? std::string(R"({"data":[]})") : pages.front(),
                                                     "application/json");
                                if (!pages.empty()) pages.pop_front();
                            });
        // Started after the route is in place, so no request can arrive before there is a handler
        // for it.
        https.Start();
    }
    // Points the real service at the loopback server. The client is given the test CA's file,
    // since the server's certificate would not verify against the system's authorities.
    std::shared_ptr<Core::Resources::ResourceGraphService> Graph() {
        return std::make_shared<Core::Resources::ResourceGraphService>(
            credential, https.BaseUrl(),
            std::make_shared<Core::Http::HttpClient>(
                Core::Http::HttpClientOptions{std::chrono::seconds(20), TestSupport::TestCa::Shared().CaFile()}));
    }

    std::shared_ptr<FakeCredential> credential = std::make_shared<FakeCredential>();
    std::shared_ptr<FakeSecretStore> store = std::make_shared<FakeSecretStore>();
    SqlPasswords passwords{store};
    TestSupport::FakeHttpsServer https;
    std::mutex lock;
    std::deque<std::string> pages;
    std::vector<std::string> bodies;
};

TEST_F(SqlServiceAzure, ListsTheDatabasesOfEveryPageWithHostsAndNames) {
    // The skip token on the first page makes the service ask again; the second has none and ends
    // the loop. The four rows cover a complete one, one with null server fields, one with no
    // server to be found, and one with a host but an empty id.
    pages = {R"({"data":[)"
             R"({"id":"/subscriptions/s1/resourceGroups/rg/providers/Microsoft.Sql/servers/alpha/databases/Shop","name":"Shop",)"
             R"("serverName":"alpha","serverHost":"alpha.database.windows.net","location":"westeurope","resourceGroup":"rg",)"
             R"("subscriptionId":"s1","subscriptionName":"Dev","tenantId":"t1","serviceObjective":"GP_Gen5_2"},)"
             R"({"id":"/subscriptions/s1/resourceGroups/rg/providers/Microsoft.Sql/SERVERS/beta/databases/Hr","name":"Hr",)"
             R"("serverName":null,"serverHost":null,"location":"northeurope","resourceGroup":"rg","subscriptionId":"s1",)"
             R"("subscriptionName":null,"tenantId":"t1","serviceObjective":5}],"$skipToken":"next"})",
             R"({"data":[{"id":"/subscriptions/s2/resourceGroups/x/providers/Other/things/y","name":"Orphan"},)"
             R"({"id":"","name":"HostOnly","serverHost":"gamma.example.test"}]})"};
    SqlService service(credential, passwords, Graph());
    const std::vector<SqlDatabaseInfo> databases = service.GetAzureDatabasesAsync(QStringLiteral("t1"), {});
    // Four rows come in and three go out: Orphan has neither a host nor a server in its id, so
    // there is nothing to connect to.
    ASSERT_EQ(databases.size(), 3u);
    EXPECT_EQ(databases[0], (SqlDatabaseInfo{QStringLiteral("alpha.database.windows.net"), QStringLiteral("alpha"),
                                             QStringLiteral("Shop"), QStringLiteral("westeurope"), QStringLiteral("rg"),
                                             QStringLiteral("s1"), QStringLiteral("Dev"), QStringLiteral("t1"),
                                             QStringLiteral("GP_Gen5_2"),
                                             QStringLiteral("/subscriptions/s1/resourceGroups/rg/providers/Microsoft.Sql/"
                                                            "servers/alpha/databases/Shop")}));
    // The row gave no host, so the server name is taken from the id and the suffix added. The id
    // spells the segment SERVERS, which shows that it is matched without regard to case.
    EXPECT_EQ(databases[1].Server, QStringLiteral("beta") + AzureSqlDnsSuffix);
    EXPECT_EQ(databases[1].ServerName, QStringLiteral("beta"));
    EXPECT_EQ(databases[1].SubscriptionName, QString());
    EXPECT_EQ(databases[1].ServiceObjective, QString());  // not a string
    EXPECT_EQ(databases[2].Server, QStringLiteral("gamma.example.test"));
    // The other direction is not attempted: a host alone does not yield a server name.
    EXPECT_EQ(databases[2].ServerName, QString());
    // One request for each page, the second one prompted by the skip token.
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_NE(bodies[0].find("microsoft.sql/servers/databases"), std::string::npos);
    ASSERT_FALSE(credential->seen.empty());
}

TEST_F(SqlServiceAzure, WithoutASignInAsksTheUserToSignIn) {
    // Neither a credential nor a graph service is given, and the call has to end in the sign-in
    // error without touching the missing service.
    SqlService service(nullptr, passwords);
    EXPECT_THROW(service.GetAzureDatabasesAsync(std::nullopt, {}), InvalidOperationError);
}

// ---- Backup ----

class SqlBackupOnServer : public SqlStandIn {};

TEST_F(SqlBackupOnServer, TheStatementReachesTheServerWithThePathAsAParameter) {
    // The offset is 120 minutes, and file names use UTC: 14:05:09 at +02:00 is 12:05:09, hence
    // 20260301-120509 in each path below.
    const DateTimeOffset stamp(DateTime::FromParts(2026, 3, 1, 14, 5, 9), 120);
    // The default backup folder the server reports, the path that must reach it, and the text
    // returned for the user.
    struct Case {
        std::optional<QString> Folder;
        QString Path;
        QString Result;
    };
    // The separator follows the style of the folder: a slash for the Linux path, a backslash for
    // the drive path. With no folder reported, the bare file name is sent and the returned text
    // says where the server will put it.
    const std::vector<Case> cases = {
        {QStringLiteral("/var/opt/mssql/data"), QStringLiteral("/var/opt/mssql/data/Shop-20260301-120509.bak"),
         QStringLiteral("/var/opt/mssql/data/Shop-20260301-120509.bak")},
        {QStringLiteral("D:\\Backups"), QStringLiteral("D:\\Backups\\Shop-20260301-120509.bak"),
         QStringLiteral("D:\\Backups\\Shop-20260301-120509.bak")},
        {std::nullopt, QStringLiteral("Shop-20260301-120509.bak"),
         QStringLiteral("Shop-20260301-120509.bak, in the server's default backup folder")},
    };
    for (const Case& c : cases) {
        SetProperties([&](StandIn::ServerProperties& p) { p.DefaultBackupPath = c.Folder; });
        // A database typed with blanks around it: the connection and the backup both name Shop.
        const SqlTarget target = Target(SqlSignIn::SqlLogin, QStringLiteral(" Shop "));
        const auto connection = service.OpenAsync(target, {});
        // Clears what opening the connection recorded, so that the records read below come from
        // the backup alone.
        server->ClearRecords();
        EXPECT_EQ(SqlBackup::BackUpAsync(*connection, target.Database, stamp, {}), c.Result);
        const auto backups = server->Backups();
        ASSERT_FALSE(backups.empty());
        EXPECT_EQ(backups.back().Database, QStringLiteral("Shop"));
        EXPECT_EQ(backups.back().Path, c.Path);
        const auto requests = server->Requests();
        // Found by its text and not by position, so other statements sent during the backup do not
        // disturb the test.
        const auto backup = std::find_if(requests.begin(), requests.end(), [](const StandIn::RequestRecord& r) {
            return r.Text.startsWith(QStringLiteral("BACKUP DATABASE"));
        });
        ASSERT_NE(backup, requests.end());
        // The blanks around the typed name are gone and the name stands in brackets. The path
        // appears only as @file, so quotes in a folder name cannot alter the statement.
        EXPECT_EQ(backup->Text, QStringLiteral("BACKUP DATABASE [Shop] TO DISK = @file WITH COPY_ONLY, INIT, CHECKSUM;"));
        ASSERT_EQ(backup->Parameters.size(), 1u);
        EXPECT_EQ(backup->Parameters[0].Name, QStringLiteral("@file"));
        EXPECT_EQ(backup->Parameters[0].Value, CellValue(c.Path));
        EXPECT_EQ(backup->Parameters[0].Type.Kind, StandIn::SqlTypeKind::NVarChar);
        // The declared length stays at 4000 however short the path is.
        EXPECT_EQ(backup->Parameters[0].Type.Length, 4000);
        EXPECT_FALSE(backup->Text.contains(c.Path));
    }
}

TEST_F(SqlBackupOnServer, TheServersRefusalPassesThrough) {
    // Anchored to the start of the statement, so that whatever else the connection sends still
    // succeeds and only the backup is refused.
    server->FailStatements(QRegularExpression(QStringLiteral("^BACKUP")), 262, 14,
                           QStringLiteral("BACKUP DATABASE permission denied in database 'Shop'."));
    const auto connection = service.OpenAsync(Target(), {});
    try {
        SqlBackup::BackUpAsync(*connection, QStringLiteral("Shop"), DateTimeOffset(DateTime::FromParts(2026, 3, 1), 0), {});
        FAIL() << "backed up without permission";
    } catch (const Tds::SqlError& e) {
        // The server's own error has to arrive unwrapped; any other exception type would pass this
        // handler and fail the test.
        EXPECT_EQ(e.Number(), 262);
    }
}

}  // namespace
}  // namespace Tarvelin::Sql::Testing
