// The instance side of SqlService: connections, tests, database lists and schema reads.
#include "sql/SqlService.h"

#include "base/Error.h"
#include "base/Text.h"
#include "core/Diagnostics/DiagnosticLog.h"
#include "core/Identity/EntraSettings.h"
#include "core/Resources/ResourceGraphService.h"
#include "sql/AzureSqlDnsSuffix.h"
#include "sql/SchemaReader.h"
#include "sql/SqlPasswordRequiredException.h"
#include "tds/Command.h"
#include "tds/TdsErrors.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Tarvelin::Sql {

namespace {

using Core::Diagnostics::DiagnosticLog;

const QString SqlArea = QStringLiteral("Sql");
// SQL Server's error number for a failed login, which OpenAsync compares with the number of a
// Tds::SqlError.
constexpr std::int32_t LoginFailed = 18456;

// The column order is fixed: TestAsync reads version, edition, login and database by the indexes 0
// to 3. The casts turn the sql_variant that SERVERPROPERTY returns into text, the only kind
// TextOrEmpty passes on.
const QString TestQuery = QStringLiteral(
    "SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)), CAST(SERVERPROPERTY('Edition') AS nvarchar(128)), "
    "SUSER_SNAME(), DB_NAME()");
// Ids 1 to 4 belong to the system databases and state 0 means online. The names are tested as
// well, so a system database with another id is still left out.
const QString DatabaseListQuery = QStringLiteral(
    "SELECT name FROM sys.databases WHERE database_id > 4 AND state = 0 AND name NOT IN (N'master', N'tempdb', "
    "N'model', N'msdb') ORDER BY name");

// The database resources of Azure SQL in the public and the national clouds.
const QStringList AzureSqlResourceHosts = {
    QStringLiteral("database.windows.net"),
    QStringLiteral("database.usgovcloudapi.net"),
    QStringLiteral("database.chinacloudapi.cn"),
};

// The Microsoft identity authorities of the public and the national clouds.
const QStringList EntraAuthorityHosts = {
    QStringLiteral("login.microsoftonline.com"),
    QStringLiteral("login.windows.net"),
    QStringLiteral("login.microsoft.com"),
    QStringLiteral("sts.windows.net"),
    QStringLiteral("login.microsoftonline.us"),
    QStringLiteral("login.chinacloudapi.cn"),
    QStringLiteral("login.partner.microsoftonline.cn"),
};

// Copies the settings field by field into the client's own type. A setting added to
// SqlConnectionString reaches the connection only when it is copied here too.
Tds::ConnectionString ToClientSettings(const SqlConnectionString& settings) {
    Tds::ConnectionString client;
    client.DataSource = settings.DataSource;
    client.InitialCatalog = settings.InitialCatalog;
    client.Encrypt = settings.Encrypt;
    client.TrustServerCertificate = settings.TrustServerCertificate;
    client.IntegratedSecurity = settings.IntegratedSecurity;
    client.ApplicationName = settings.ApplicationName;
    client.ConnectTimeoutSeconds = settings.ConnectTimeout;
    return client;
}

// An https URL with nothing but a host (and the default port) in front of its path.
std::optional<QString> PlainHttpsHost(const QString& text) {
    // Strict mode makes a malformed URL invalid, where the default mode would try to repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return std::nullopt;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) return std::nullopt;
    if (!url.userInfo().isEmpty() || (url.port() != -1 && url.port() != 443)) return std::nullopt;
    if (url.hasQuery() || url.hasFragment()) return std::nullopt;
    // The callers look the host up in lower-case lists with a case-sensitive contains, so it must
    // be lower-cased here.
    return Text::ToLowerInvariant(url.host());
}

// A cell holding anything but text, a null included, gives a null QString.
QString TextOrEmpty(const CellValue& value) {
    if (const auto* text = std::get_if<QString>(&value)) return *text;
    return QString();
}

// The steady clock does not jump when the system time is changed. The result is rounded to the
// nearest millisecond.
long long ElapsedMs(std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return std::llround(elapsed.count());
}

}  // namespace

// The server id is the part of the database id before "/databases/"; both sides of that join are
// lower-cased because KQL compares join keys case-sensitively. The left outer joins keep a
// database whose server or subscription row is not found and leave those columns empty, which
// GetAzureDatabasesAsync has to cope with. The projected names must match the ones it reads.
const QString SqlService::AzureDatabasesQuery = QStringLiteral(
    "resources\r\n"
    "| where type =~ \"microsoft.sql/servers/databases\" and name !~ \"master\"\r\n"
    "| extend serverId = tolower(tostring(split(id, \"/databases/\")[0]))\r\n"
    "| join kind=leftouter (resources | where type =~ \"microsoft.sql/servers\" | project serverId = tolower(id), "
    "serverName = name, serverHost = tostring(properties.fullyQualifiedDomainName)) on serverId\r\n"
    "| join kind=leftouter (resourcecontainers | where type =~ \"microsoft.resources/subscriptions\" | project "
    "subscriptionId, subscriptionName = name) on subscriptionId\r\n"
    "| project id, name, serverName, serverHost, location, resourceGroup, subscriptionId, subscriptionName, "
    "tenantId, serviceObjective = tostring(properties.currentServiceObjectiveName)\r\n"
    "| order by serverName asc, name asc");

// Passwords is held by reference, so the password memory must outlive the service. The credential
// may be null; GetCredential checks for that when one is needed.
SqlService::SqlService(std::shared_ptr<Core::Identity::TokenCredential> credential, SqlPasswords& passwords,
                       std::shared_ptr<Core::Resources::IResourceGraphService> resourceGraph)
    : Credential(std::move(credential)), Passwords(passwords), resourceGraph_(std::move(resourceGraph)) {}

std::shared_ptr<Core::Resources::IResourceGraphService> SqlService::ResourceGraph() const {
    // The shared_ptr is copied under the lock, so the caller can go on using the client after the
    // lock is released.
    std::lock_guard lock(resourceGraphLock_);
    return resourceGraph_;
}

std::shared_ptr<Core::Identity::TokenCredential> SqlService::GetCredential() const {
    if (!Credential) {
        throw InvalidOperationError(
            QStringLiteral("Sign in to Tarvelin first. Entra sign-in to SQL and listing Azure databases need it."));
    }
    return Credential;
}

bool SqlService::IsAzureSqlResource(const QString& resource) {
    const std::optional<QString> host = PlainHttpsHost(resource);
    // The whole host must match: "database.windows.net" is served, "myserver.database.windows.net"
    // is not.
    if (!host || !AzureSqlResourceHosts.contains(*host)) return false;
    // Nothing but the host: trailing slashes are dropped from the scope anyway.
    const QString path = QUrl(resource).path();
    return std::all_of(path.begin(), path.end(), [](QChar c) { return c == u'/'; });
}

bool SqlService::IsEntraAuthority(const QString& authority) {
    const std::optional<QString> host = PlainHttpsHost(authority);
    if (!host) return false;
    if (EntraAuthorityHosts.contains(*host)) return true;
    // The authority host the product is built with counts as well.
    return PlainHttpsHost(Core::Identity::EntraSettings::AuthorityHost()) == host;
}

Tds::AccessToken SqlService::GetAccessTokenAsync(Core::Identity::TokenCredential& credential, const QString& resource,
                                                 const QString& authority, std::stop_token stop) {
    // Both checks come before the credential is used, so a refused resource or authority never
    // leads to a token request.
    if (!IsAzureSqlResource(resource)) {
        throw InvalidOperationError(
            QStringLiteral("The server asked for an Entra token for %1, which is not an Azure SQL resource, so no token "
                           "was sent.")
                .arg(resource.isEmpty() ? QStringLiteral("an unnamed resource") : resource));
    }
    if (!IsEntraAuthority(authority)) {
        throw InvalidOperationError(
            QStringLiteral("The server asked for an Entra token from %1, which is not a Microsoft sign-in authority, so "
                           "no token was sent.")
                .arg(authority.isEmpty() ? QStringLiteral("an unnamed authority") : authority));
    }
    QString scope = resource;
    while (scope.endsWith(u'/')) scope.chop(1);
    scope += QStringLiteral("/.default");
    const Core::Identity::TokenRequestContext context{QStringList{scope}, TenantFromAuthority(authority)};
    const Core::Identity::AccessToken accessToken = credential.GetTokenAsync(context, std::move(stop));
    return Tds::AccessToken{accessToken.Token, accessToken.ExpiresOn};
}

std::optional<QString> SqlService::TenantFromAuthority(const std::optional<QString>& authority) {
    if (!authority) return std::nullopt;
    const QUrl url(*authority, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return std::nullopt;
    // Leading slashes have to go first, since the first section of "/tenant1/oauth2" is empty.
    // Stripped to "tenant1/oauth2", it gives "tenant1".
    QString path = url.path();
    while (path.startsWith(u'/')) path.remove(0, 1);
    while (path.endsWith(u'/')) path.chop(1);
    const QString segment = path.section(u'/', 0, 0);
    if (segment.isEmpty() || Text::EqualsOrdinalIgnoreCase(segment, u"common") ||
        Text::EqualsOrdinalIgnoreCase(segment, u"organizations")) {
        return std::nullopt;
    }
    return segment;
}

QString SqlService::ServerNameFromId(const QString& id) {
    static const QString marker = QStringLiteral("/servers/");
    // For "/servers/srv1/databases/db1" the marker is found at 0, the name starts at 9 and the
    // next slash is at 13, so the result is the four characters "srv1". Without a further slash
    // the rest of the id is taken.
    const qsizetype at = id.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0) return QString();
    const qsizetype start = at + marker.size();
    const qsizetype end = id.indexOf(u'/', start);
    return end < 0 ? id.mid(start) : id.mid(start, end - start);
}

QString SqlService::GetText(const QJsonObject& row, const QString& property) {
    if (property.isNull()) throw ArgumentNullError(QStringLiteral("Value cannot be null. (Parameter 'property')"));
    // A missing key gives an undefined value, which is not a string and so ends as an empty text.
    const QJsonValue value = row.value(property);
    return value.isString() ? value.toString() : QString();
}

// Builds the settings, adds what the sign-in needs, then opens and logs the outcome. The sign-in
// is prepared before the clock starts and outside the try, so a missing credential or password
// throws without a log line from here.
std::unique_ptr<Tds::Connection> SqlService::OpenAsync(const SqlTarget& target, std::stop_token stop) {
    auto connection = std::make_unique<Tds::Connection>(ToClientSettings(BuildConnectionString(target)));
    switch (target.SignIn) {
        case SqlSignIn::Entra: {
            std::shared_ptr<Core::Identity::TokenCredential> credential = GetCredential();
            // The lambda holds its own shared_ptr, so the credential lives as long as the
            // callback. Each request goes through GetAccessTokenAsync, which checks the resource
            // and authority the server named.
            connection->SetAccessTokenCallback(
                [credential](const Tds::AccessTokenRequest& request, std::stop_token stop) {
                    return GetAccessTokenAsync(*credential, request.Resource, request.Authority,
                                               std::move(stop));
                });
            break;
        }
        case SqlSignIn::SqlLogin: {
            const SqlLoginCredential login = CreateLoginCredential(target, Passwords);
            // The login travels beside the settings, which hold no user name or password.
            connection->SetCredential(Tds::SqlCredential{login.UserName(), login.Password()});
            break;
        }
        // Nothing to add: BuildConnectionString has already turned on integrated security for this
        // case.
        case SqlSignIn::Windows: break;
    }

    const auto start = std::chrono::steady_clock::now();
    try {
        connection->Open(stop);
    } catch (const Tds::SqlError& error) {
        // Taken before Close, so the logged time does not include closing the connection.
        const long long elapsed = ElapsedMs(start);
        connection->Close();
        connection.reset();
        // Error 18456 under Entra or Windows sign-in takes the general path below, because there
        // is no kept password to drop.
        if (error.Number() == LoginFailed && target.SignIn == SqlSignIn::SqlLogin) {
            DiagnosticLog::Write(SqlArea, QStringLiteral("Opening ") + Describe(target) +
                                              QStringLiteral(": SQL Server refused the login's password (18456)"));
            // Without this the next attempt would send the refused password again from memory or
            // the store. CreateLoginCredential then finds none and asks for it.
            Passwords.Forget(target.Server, target.UserName.value_or(QString()));
            // The current exception goes along as the inner failure, so the server's own error
            // stays available to the caller.
            throw SqlPasswordRequiredException(Text::Trim(target.Server), Text::Trim(target.UserName.value_or(QString())),
                                               true, std::current_exception());
        }
        DiagnosticLog::Error(SqlArea,
                             QStringLiteral("Opening ") + Describe(target) + QStringLiteral(" after ") +
                                 QString::number(elapsed) + QStringLiteral(" ms"),
                             error);
        // A bare throw passes on the original exception with its own type.
        throw;
    } catch (const std::exception& error) {
        // Failures that are not a Tds::SqlError have no server error number to test, so they are
        // only logged and passed on.
        const long long elapsed = ElapsedMs(start);
        connection->Close();
        connection.reset();
        DiagnosticLog::Error(SqlArea,
                             QStringLiteral("Opening ") + Describe(target) + QStringLiteral(" after ") +
                                 QString::number(elapsed) + QStringLiteral(" ms"),
                             error);
        throw;
    }
    DiagnosticLog::Write(SqlArea, QStringLiteral("Opened ") + Describe(target) + QStringLiteral(" in ") +
                                      QString::number(ElapsedMs(start)) + QStringLiteral(" ms, SQL Server ") +
                                      connection->ServerVersion());
    return connection;
}

SqlConnectionReport SqlService::TestAsync(const SqlTarget& target, std::stop_token stop) {
    const std::unique_ptr<Tds::Connection> connection = OpenAsync(target, stop);
    // The report starts with the requested database name, which stays when the query gives no row
    // or DB_NAME() is null. Login, version and edition stay empty without a row.
    SqlConnectionReport report{target.Server, target.Database, QString(), QString(), QString()};
    {
        // The block ends the command and its reader before the connection they work on is closed.
        Tds::Command command(*connection, TestQuery);
        const std::unique_ptr<Tds::Reader> reader = command.ExecuteReader(stop);
        if (reader->Read(stop)) {
            const CellValue& database = reader->GetValue(3);
            if (!IsNull(database)) report.Database = TextOrEmpty(database);
            report.Login = TextOrEmpty(reader->GetValue(2));
            report.ProductVersion = TextOrEmpty(reader->GetValue(0));
            report.Edition = TextOrEmpty(reader->GetValue(1));
        }
        reader->Close(stop);
    }
    connection->Close();
    return report;
}

std::vector<QString> SqlService::GetServerDatabasesAsync(const SqlTarget& target, std::stop_token stop) {
    // Works on a copy, so the caller's target keeps its database. The password key holds only
    // server and user name, so a SQL login uses the same password for master.
    SqlTarget master = target;
    master.Database = QStringLiteral("master");
    const std::unique_ptr<Tds::Connection> connection = OpenAsync(master, stop);
    std::vector<QString> names;
    {
        Tds::Command command(*connection, DatabaseListQuery);
        const std::unique_ptr<Tds::Reader> reader = command.ExecuteReader(stop);
        while (reader->Read(stop)) names.push_back(TextOrEmpty(reader->GetValue(0)));
        reader->Close(stop);
    }
    connection->Close();
    return names;
}

Schema::DatabaseSchema SqlService::ReadSchemaAsync(const SqlTarget& target, std::stop_token stop) {
    const std::unique_ptr<Tds::Connection> connection = OpenAsync(target, stop);
    // If the read throws, Close is skipped and the unique_ptr destroys the connection.
    Schema::DatabaseSchema schema = Schema::SchemaReader::ReadAsync(*connection, stop);
    connection->Close();
    return schema;
}

std::vector<SqlDatabaseInfo> SqlService::GetAzureDatabasesAsync(const std::optional<QString>& tenantId,
                                                                std::stop_token stop) {
    std::shared_ptr<Core::Resources::IResourceGraphService> resourceGraph = ResourceGraph();
    if (!resourceGraph) {
        // The client is made outside the lock, so two first callers may each make one. The first
        // one stored stays for later calls, and the other caller uses its own for this call only.
        // GetCredential throws here when nobody has signed in.
        resourceGraph = std::make_shared<Core::Resources::ResourceGraphService>(GetCredential());
        std::lock_guard lock(resourceGraphLock_);
        if (!resourceGraph_) resourceGraph_ = resourceGraph;
    }
    std::vector<SqlDatabaseInfo> databases;
    for (const QByteArray& json : resourceGraph->QueryAsync(AzureDatabasesQuery, tenantId, stop)) {
        // Text that is not a JSON object gives an empty row; all its fields are then empty and the
        // row is skipped below.
        const QJsonObject row = QJsonDocument::fromJson(json).object();
        const QString id = GetText(row, QStringLiteral("id"));
        QString serverName = GetText(row, QStringLiteral("serverName"));
        QString host = GetText(row, QStringLiteral("serverHost"));
        if (serverName.isEmpty()) serverName = ServerNameFromId(id);
        // A row needs a server name or a host to be reachable. With a host alone it is kept, and
        // its server name stays empty.
        if (serverName.isEmpty() && host.isEmpty()) continue;
        // When the server join found no host, it is built from the server name and the Azure SQL
        // suffix.
        if (host.isEmpty()) host = serverName + AzureSqlDnsSuffix;
        databases.push_back(SqlDatabaseInfo{
            host,
            serverName,
            GetText(row, QStringLiteral("name")),
            GetText(row, QStringLiteral("location")),
            GetText(row, QStringLiteral("resourceGroup")),
            GetText(row, QStringLiteral("subscriptionId")),
            GetText(row, QStringLiteral("subscriptionName")),
            GetText(row, QStringLiteral("tenantId")),
            GetText(row, QStringLiteral("serviceObjective")),
            id,
        });
    }
    return databases;
}

}  // namespace Tarvelin::Sql
