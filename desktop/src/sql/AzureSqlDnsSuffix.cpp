/*
 * Judges from the name alone whether a server is Azure SQL, by cutting it down to its host and
 * testing the ending against a short suffix list.
 */
#include "sql/AzureSqlDnsSuffix.h"

#include "base/Text.h"

namespace Tarvelin::Sql {

const QString AzureSqlDnsSuffix = QStringLiteral(TARVELIN_AZURE_SQL_DNS_SUFFIX);

// The list is built on the first call and copies AzureSqlDnsSuffix, which must be initialised by
// then.
const QStringList& AzureSqlServerSuffixes() {
    static const QStringList suffixes = {
        Text::ToLowerInvariant(AzureSqlDnsSuffix),
        QStringLiteral(".database.usgovcloudapi.net"),
        QStringLiteral(".database.chinacloudapi.cn"),
        QStringLiteral(".database.cloudapi.de"),
    };
    return suffixes;
}

bool IsAzureSqlServer(const QString& server) {
    QString host = Text::ToLowerInvariant(Text::Trim(server));
    // "TCP:Host,1433" arrives here as "tcp:host,1433" and leaves the next steps as "host".
    if (host.size() > 3 && host.startsWith(QLatin1String("tcp:"))) host.remove(0, 4);
    const qsizetype comma = host.indexOf(u',');
    if (comma >= 0) host.truncate(comma);
    for (const QString& suffix : AzureSqlServerSuffixes()) {
        if (host.endsWith(suffix)) return true;
    }
    return false;
}

}  // namespace Tarvelin::Sql
