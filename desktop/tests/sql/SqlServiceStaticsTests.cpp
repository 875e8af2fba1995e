// The SQL service's helpers: tenants of authorities, server names of resource ids, Resource Graph
// texts, token scopes and the refusal of tokens for anything but Azure SQL.
#include "FakeSecretStore.h"
#include "sql/AzureSqlDnsSuffix.h"
#include "sql/SqlService.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace Tarvelin::Sql {
namespace {

using Core::Identity::AccessToken;
using Core::Identity::TokenCredential;
using Core::Identity::TokenRequestContext;

// A result of std::nullopt means that the authority names no particular tenant or is not an
// absolute address.
TEST(SqlServiceTenant, FromTheFirstPathSegmentOfAnAbsoluteAuthority) {
    struct Case {
        std::optional<QString> Authority;
        std::optional<QString> Expected;
    };
    // Empty segments are skipped, so "//tenant//" gives "tenant", and anything after the first
    // real segment, such as "oauth2", is ignored. "common" and "organizations" are not tenants in
    // any letter case. A path alone, or a host without a scheme, is not absolute and gives no
    // tenant.
    const Case cases[] = {
        {QStringLiteral("https://login.microsoftonline.com/72f988bf-86f1-41af-91ab-2d7cd011db47"),
         QStringLiteral("72f988bf-86f1-41af-91ab-2d7cd011db47")},
        {QStringLiteral("https://login.microsoftonline.com/contoso.onmicrosoft.com/oauth2/"), QStringLiteral("contoso.onmicrosoft.com")},
        {QStringLiteral("https://login.microsoftonline.com//tenant//"), QStringLiteral("tenant")},
        {QStringLiteral("https://login.microsoftonline.com/Common"), std::nullopt},
        {QStringLiteral("https://login.microsoftonline.com/ORGANIZATIONS/"), std::nullopt},
        {QStringLiteral("https://login.microsoftonline.com/"), std::nullopt},
        {QStringLiteral("https://login.microsoftonline.com"), std::nullopt},
        {QStringLiteral("/tenant"), std::nullopt},
        {QStringLiteral("login.microsoftonline.com/tenant"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SqlService::TenantFromAuthority(c.Authority), c.Expected) << c.Authority.value_or(u"none"_qs).toStdString();
}

TEST(SqlServiceServerName, IsTheSegmentAfterServers) {
    EXPECT_EQ(SqlService::ServerNameFromId(QStringLiteral("/subscriptions/s/resourceGroups/r/providers/Microsoft.Sql/servers/alpha/databases/Shop")),
              QStringLiteral("alpha"));
    // The segment "servers" is matched without regard to case, and the id may end right after the
    // name.
    EXPECT_EQ(SqlService::ServerNameFromId(QStringLiteral("/x/SERVERS/beta")), QStringLiteral("beta"));
    // No name, no such segment and a null id all give empty text rather than an error. QString
    // treats null and empty as equal in comparisons, so these checks do not tell the two apart.
    EXPECT_EQ(SqlService::ServerNameFromId(QStringLiteral("/x/servers/")), QString());
    EXPECT_EQ(SqlService::ServerNameFromId(QStringLiteral("/x/databases/Shop")), QString());
    EXPECT_EQ(SqlService::ServerNameFromId(QString()), QString());
}

TEST(SqlServiceGetText, GivesStringsOnlyAndRefusesANullName) {
    // One row with a string, a number, a null, an object and an empty string, to show that nothing
    // but a JSON string is turned into text: 5 gives empty text, not "5".
    const QJsonObject row = QJsonDocument::fromJson(R"({"s":"text","n":5,"z":null,"o":{"a":"b"},"e":""})").object();
    EXPECT_EQ(SqlService::GetText(row, QStringLiteral("s")), QStringLiteral("text"));
    EXPECT_EQ(SqlService::GetText(row, QStringLiteral("n")), QString());
    EXPECT_EQ(SqlService::GetText(row, QStringLiteral("z")), QString());
    EXPECT_EQ(SqlService::GetText(row, QStringLiteral("o")), QString());
    EXPECT_EQ(SqlService::GetText(row, QStringLiteral("e")), QString());
    // An absent key gives empty text just like a value of the wrong type, so a caller cannot tell
    // them apart. Only a null name throws, below.
    EXPECT_EQ(SqlService::GetText(row, QStringLiteral("missing")), QString());
    EXPECT_THROW(SqlService::GetText(row, QString()), ArgumentNullError);
}

TEST(SqlServiceAzureQuery, IsSevenLinesJoinedByCrLf) {
    const QStringList lines = SqlService::AzureDatabasesQuery.split(QStringLiteral("\r\n"));
    // ASSERT stops the test here, because the checks below index into the list up to lines[6].
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("resources"));
    EXPECT_EQ(lines[1], QStringLiteral("| where type =~ \"microsoft.sql/servers/databases\" and name !~ \"master\""));
    EXPECT_EQ(lines[6], QStringLiteral("| order by serverName asc, name asc"));
    EXPECT_FALSE(SqlService::AzureDatabasesQuery.endsWith(u'\n'));
    // Seven lines need six line feeds. As the split on CR LF already gave seven parts, this also
    // rules out a line feed that stands alone.
    EXPECT_EQ(SqlService::AzureDatabasesQuery.count(u'\n'), 6);
}

// Gives the same token for any request and records what was asked, so a test can check the scope
// and tenant and also that no request was made.
class RecordingCredential : public TokenCredential {
public:
    AccessToken GetTokenAsync(const TokenRequestContext& context, std::stop_token) override {
        seen.push_back(context);
        // The expiry has an offset of zero, so its UTC time equals the parts written here and can
        // be compared directly later.
        return {QStringLiteral("tok"), DateTimeOffset(DateTime::FromParts(2031, 2, 3, 4, 5, 6), 0)};
    }
    std::vector<TokenRequestContext> seen;
};

TEST(SqlServiceToken, ScopeHasOneSlashBeforeDefaultAndTheAuthoritysTenant) {
    struct Case {
        const char* Resource;
        const char* Authority;
        const char* Scope;
        std::optional<QString> Tenant;
    };
    // One, no or two slashes at the end of the resource all lead to a single slash before
    // ".default". The letter case of the host is kept in the scope. The tenant follows the rule of
    // TenantFromAuthority, so "common" and "organizations" leave it unset.
    const Case cases[] = {
        {"https://database.windows.net/", "https://login.microsoftonline.com/t1", "https://database.windows.net/.default", QStringLiteral("t1")},
        {"https://database.windows.net", "https://login.windows.net/common", "https://database.windows.net/.default", std::nullopt},
        {"https://database.windows.net//", "https://login.microsoftonline.com/t2/", "https://database.windows.net/.default", QStringLiteral("t2")},
        {"https://database.usgovcloudapi.net/", "https://login.microsoftonline.us/t3", "https://database.usgovcloudapi.net/.default", QStringLiteral("t3")},
        {"https://DATABASE.chinacloudapi.cn/", "https://login.chinacloudapi.cn/organizations", "https://DATABASE.chinacloudapi.cn/.default", std::nullopt},
    };
    for (const Case& c : cases) {
        // A new credential for each case, so that seen holds the requests of this case alone.
        RecordingCredential credential;
        // The empty braces are a default stop_token, which can never ask for a stop.
        const Tds::AccessToken token = SqlService::GetAccessTokenAsync(credential, QString::fromLatin1(c.Resource),
                                                                       QString::fromLatin1(c.Authority), {});
        EXPECT_EQ(token.Token, QStringLiteral("tok"));
        EXPECT_EQ(token.ExpiresOn.UtcDateTime(), DateTime::FromParts(2031, 2, 3, 4, 5, 6));
        // Exactly one request is expected, and ASSERT guards the use of seen[0] below.
        ASSERT_EQ(credential.seen.size(), 1u);
        EXPECT_EQ(credential.seen[0].Scopes, QStringList{QString::fromLatin1(c.Scope)});
        EXPECT_EQ(credential.seen[0].TenantId, c.Tenant);
    }
}

TEST(SqlServiceToken, RefusesOtherResourcesAndAuthoritiesWithoutAskingTheCredential) {
    // The resource must match an Azure SQL address as a whole: a longer host, the right host
    // inside a path, plain http, a port, a user part or an extra path are all refused. The
    // authority is held to the same strictness, and an empty or relative one is refused too. In
    // each case the other value is acceptable, so only the one under test can cause the error.
    const std::pair<const char*, const char*> cases[] = {
        {"https://management.azure.com/", "https://login.microsoftonline.com/t"},
        {"https://vault.azure.net", "https://login.microsoftonline.com/t"},
        {"https://database.windows.net.evil.test/", "https://login.microsoftonline.com/t"},
        {"https://evil.test/database.windows.net/", "https://login.microsoftonline.com/t"},
        {"http://database.windows.net/", "https://login.microsoftonline.com/t"},
        {"https://database.windows.net:8443/", "https://login.microsoftonline.com/t"},
        {"https://user@database.windows.net/", "https://login.microsoftonline.com/t"},
        {"https://database.windows.net/other", "https://login.microsoftonline.com/t"},
        {"", "https://login.microsoftonline.com/t"},
        {"https://database.windows.net/", "https://login.evil.test/t"},
        {"https://database.windows.net/", "https://login.microsoftonline.com.evil.test/t"},
        {"https://database.windows.net/", "http://login.microsoftonline.com/t"},
        {"https://database.windows.net/", ""},
        {"https://database.windows.net/", "/t"},
    };
    for (const auto& [resource, authority] : cases) {
        RecordingCredential credential;
        EXPECT_THROW(SqlService::GetAccessTokenAsync(credential, QString::fromLatin1(resource), QString::fromLatin1(authority), {}),
                     InvalidOperationError)
            << resource << " " << authority;
        // The refusal has to come before the credential is asked, so that no token is requested
        // for an address that is turned down.
        EXPECT_TRUE(credential.seen.empty());
    }
}

// ---- Azure database rows, through a Resource Graph that answers from memory ----

class RowsGraph : public Core::Resources::IResourceGraphService {
public:
    // Answers from rows whatever the query says, so filtering and ordering written in the query
    // text are not exercised here; the call is recorded for the test to check.
    std::vector<QByteArray> QueryAsync(const QString& query, const std::optional<QString>& tenantId, std::stop_token) override {
        queries.push_back({query, tenantId});
        return rows;
    }
    // One JSON object per element, as raw bytes that the service has to parse itself.
    std::vector<QByteArray> rows;
    std::vector<std::pair<QString, std::optional<QString>>> queries;
};

TEST(SqlServiceAzureRows, FillsHostsFromNamesAndLeavesOutRowsWithNeither) {
    auto graph = std::make_shared<RowsGraph>();
    // The rows cover the ways to a host. A brings its own. B has neither host nor server name, but
    // its id contains "servers/beta". C has empty fields and an id without a server, so it is left
    // out. D has a server name to build the host from.
    graph->rows = {
        R"({"id":"/s/x/providers/Microsoft.Sql/servers/alpha/databases/A","name":"A","serverName":"alpha","serverHost":"alpha.example.test"})",
        R"({"id":"/s/x/providers/Microsoft.Sql/servers/beta/databases/B","name":"B"})",
        R"({"id":"/s/x/providers/Other/y","name":"C","serverName":"","serverHost":""})",
        R"({"id":"/s/x/providers/Other/y","name":"D","serverName":"delta"})",
    };
    auto store = std::make_shared<Testing::FakeSecretStore>();
    SqlPasswords passwords(store);
    // The graph is the part that matters here; the first argument is null and the store starts
    // empty.
    SqlService service(nullptr, passwords, graph);
    const std::vector<SqlDatabaseInfo> databases = service.GetAzureDatabasesAsync(QStringLiteral("t9"), {});
    // Four rows go in and three come out, in their order, so index 2 is row D and not C.
    ASSERT_EQ(databases.size(), 3u);
    EXPECT_EQ(databases[0].Server, QStringLiteral("alpha.example.test"));
    // The host is the name from the id followed directly by the suffix, as no host was given.
    EXPECT_EQ(databases[1].Server, QStringLiteral("beta") + AzureSqlDnsSuffix);
    EXPECT_EQ(databases[1].ServerName, QStringLiteral("beta"));
    // A field that is absent from the row becomes empty text and does not cause the row to be
    // dropped.
    EXPECT_EQ(databases[1].Location, QString());
    EXPECT_EQ(databases[2].Server, QStringLiteral("delta") + AzureSqlDnsSuffix);
    EXPECT_EQ(databases[2].Database, QStringLiteral("D"));
    ASSERT_EQ(graph->queries.size(), 1u);
    // The query is sent exactly as the constant holds it, with the caller's tenant beside it, in a
    // single call.
    EXPECT_EQ(graph->queries[0].first, SqlService::AzureDatabasesQuery);
    EXPECT_EQ(graph->queries[0].second, QStringLiteral("t9"));
    EXPECT_EQ(service.ResourceGraph(), graph);
}

// Hosts are built as name plus suffix with nothing between, so without the leading dot "beta"
// would run into "database". The length check rules out a suffix that is a dot alone.
TEST(SqlServiceAzureRows, TheDnsSuffixBeginsWithADot) {
    EXPECT_TRUE(AzureSqlDnsSuffix.startsWith(u'.'));
    EXPECT_GT(AzureSqlDnsSuffix.size(), 1);
}

}  // namespace
}  // namespace Tarvelin::Sql
