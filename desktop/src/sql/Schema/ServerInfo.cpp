/*
 * Derives a readable product name and the Azure tests from the engine edition and version, and
 * writes server records as text. Settings show as a count there.
 */
#include "sql/Schema/ServerInfo.h"

namespace Tarvelin::Sql::Schema {

QString ServerSetting::ToString() const {
    return TextForm("ServerSetting").Add("Name", Name).Add("Value", Value).Text();
}

QString ServerInfo::Product() const {
    // The edition goes first, because the cloud services' version numbers don't follow the yearly
    // releases. Any other edition, also the 0 of a server that gave none, falls through to the
    // version.
    switch (EngineEdition) {
        case 5: return QStringLiteral("Azure SQL Database");
        case 6:
        case 11: return QStringLiteral("Azure Synapse Analytics");
        case 8: return QStringLiteral("Azure SQL Managed Instance");
        case 9: return QStringLiteral("Azure SQL Edge");
        default: break;
    }
    // 16.0.4135.4 has its first dot at 2, so the major part is 16 and the result SQL Server 2022.
    // Text without a dot is taken whole; empty or unlisted versions end at the plain name.
    const qsizetype dot = ProductVersion.indexOf(u'.');
    const QString major = dot < 0 ? ProductVersion : ProductVersion.left(dot);
    if (major == u"17") return QStringLiteral("SQL Server 2025");
    if (major == u"16") return QStringLiteral("SQL Server 2022");
    if (major == u"15") return QStringLiteral("SQL Server 2019");
    if (major == u"14") return QStringLiteral("SQL Server 2017");
    if (major == u"13") return QStringLiteral("SQL Server 2016");
    return QStringLiteral("SQL Server");
}

bool ServerInfo::IsAzureSqlDatabase() const { return EngineEdition == 5; }

bool ServerInfo::IsAzureSqlDatabaseOrManagedInstance() const { return EngineEdition == 5 || EngineEdition == 8; }

QString ServerInfo::ToString() const {
    return TextForm("ServerInfo")
        .Add("Name", Name)
        .Add("ProductVersion", ProductVersion)
        .Add("ProductLevel", ProductLevel)
        .Add("UpdateLevel", UpdateLevel)
        .Add("Edition", Edition)
        .Add("EngineEdition", EngineEdition)
        .Add("Collation", Collation)
        .Add("Settings", Settings)
        .Add("Product", Product())
        .Add("IsAzureSqlDatabase", IsAzureSqlDatabase())
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
