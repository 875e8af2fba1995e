// Whether a database may be backed up, and the file name, path and statement of a backup.
#include "sql/AzureSqlDnsSuffix.h"
#include "sql/SqlBackup.h"

#include <gtest/gtest.h>

namespace Tarvelin::Sql {
namespace {

// Sets nothing but EngineEdition, the one field the backup tests vary; whatever else ServerInfo
// holds keeps its default.
Schema::ServerInfo Edition(int engineEdition) {
    Schema::ServerInfo info;
    info.EngineEdition = engineEdition;
    return info;
}

// The database, sign-in and trust flag are fixed here, so a different answer from CanBackUp can
// come only from the server name or the edition passed beside it.
SqlTarget On(const QString& server) { return SqlTarget{server, QStringLiteral("Shop"), SqlSignIn::Entra, false, std::nullopt}; }

TEST(SqlBackupCanBackUp, OnlySqlServerEditionsWhenTheServerIsKnown) {
    for (int edition = 0; edition <= 12; ++edition) {
        // Editions 1 to 4 are expected to pass, while 0 and 5 to 12 are refused. The loop runs
        // past both ends of the range, so a limit moved by one fails at 0, 1, 4 or 5.
        const bool expected = edition >= 1 && edition <= 4;
        EXPECT_EQ(SqlBackup::CanBackUp(On(QStringLiteral("db.example.test")), Edition(edition)), expected) << edition;
        // The host name does not matter once the edition is known.
        EXPECT_EQ(SqlBackup::CanBackUp(On(QStringLiteral("x") + AzureSqlDnsSuffix), Edition(edition)), expected) << edition;
    }
}

// With std::nullopt for the server information, the host name is all CanBackUp has to go on.
// Blanks, upper case, the tcp: prefix and a port must not hide an Azure host. The host
// shop.database.example.test is accepted, so a "database" label in the name is not enough to
// refuse it.
TEST(SqlBackupCanBackUp, WithoutServerInformationAzureHostsAreRefused) {
    struct Case {
        QString Server;
        bool Expected;
    };
    const Case cases[] = {
        {QStringLiteral("shop") + AzureSqlDnsSuffix, false},
        {QStringLiteral("  shop") + AzureSqlDnsSuffix.toUpper() + QStringLiteral("  "), false},
        {QStringLiteral("tcp:shop") + AzureSqlDnsSuffix, false},
        {QStringLiteral("shop") + AzureSqlDnsSuffix + QStringLiteral(",1433"), false},
        {QStringLiteral("shop.database.usgovcloudapi.net"), false},
        {QStringLiteral("shop.database.example.test"), true},
        {QStringLiteral("localhost"), true},
        {QStringLiteral("server\\SQLEXPRESS"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(SqlBackup::CanBackUp(On(c.Server), std::nullopt), c.Expected) << c.Server.toStdString();
}

// The suffix has to end the host and has to follow a server name. " TCP:shop.database.windows.net,
// 1433 " comes down to shop.database.windows.net and matches. "database.windows.net" has nothing
// before the suffix, and the ".example.test" and ".network" hosts continue after it, so those
// three do not match. Null and blank names give false rather than an error.
TEST(IsAzureSqlServer, TrimsIgnoresCaseDropsTheProtocolAndPortAndKnowsTheFourClouds) {
    struct Case {
        QString Server;
        bool Expected;
    };
    const Case cases[] = {
        {QStringLiteral("shop.database.windows.net"), true},
        {QStringLiteral("shop.database.usgovcloudapi.net"), true},
        {QStringLiteral("shop.database.chinacloudapi.cn"), true},
        {QStringLiteral("shop.database.cloudapi.de"), true},
        {QStringLiteral("  SHOP.Database.Windows.NET \t"), true},
        {QStringLiteral("tcp:shop.database.windows.net,1433"), true},
        {QStringLiteral(" TCP:shop.database.windows.net, 1433 "), true},
        {QStringLiteral("shop.database.windows.net,"), true},
        {QStringLiteral("tcp:"), false},
        {QStringLiteral("database.windows.net"), false},
        {QStringLiteral("shop.database.windows.net.example.test"), false},
        {QStringLiteral("shop.database.windows.network"), false},
        {QStringLiteral("localhost,1433"), false},
        {QStringLiteral("server\\SQLEXPRESS"), false},
        {QString(), false},
        {QStringLiteral("   "), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsAzureSqlServer(c.Server), c.Expected) << c.Server.toStdString();
    // A suffix added to the list must be counted here and given a case above.
    EXPECT_EQ(AzureSqlServerSuffixes().size(), 4);
    // The list holds lower-case text, so the constant is lowered before the comparison. It must
    // also stay first in the list.
    EXPECT_EQ(AzureSqlServerSuffixes().front(), AzureSqlDnsSuffix.toLower());
}

TEST(SqlBackupFileName, KeepsLettersDigitsUnderscoresAndDashesAndStampsInUtc) {
    // The second argument is the offset in minutes: 14:05:09 at 120 minutes east is 12:05:09 in
    // UTC, the time seen in the names below.
    const DateTimeOffset stamp(DateTime::FromParts(2026, 3, 1, 14, 5, 9), 120);
    EXPECT_EQ(SqlBackup::FileName(QStringLiteral("Shop"), stamp), QStringLiteral("Shop-20260301-120509.bak"));
    // Each other character turns into its own underscore and runs are not merged: the blank and
    // "[" before "old" give two, and so do "]" and the backslash after it.
    EXPECT_EQ(SqlBackup::FileName(QStringLiteral("My Shop/2.0 [old]\\x"), stamp),
              QStringLiteral("My_Shop_2_0__old__x-20260301-120509.bak"));
    EXPECT_EQ(SqlBackup::FileName(QStringLiteral("Ünïcødé_db-1"), stamp), QStringLiteral("Ünïcødé_db-1-20260301-120509.bak"));
    // QString stores this emoji as two UTF-16 units, and each is replaced, hence two underscores
    // for one visible character.
    EXPECT_EQ(SqlBackup::FileName(QStringLiteral("a\U0001F600b"), stamp), QStringLiteral("a__b-20260301-120509.bak"));
    // A stamp just after midnight east of UTC falls on the previous UTC day.
    const DateTimeOffset early(DateTime::FromParts(2026, 1, 1, 0, 30, 0), 60);
    // Half past midnight less 60 minutes is 23:30 on 31 December, so the day, month and year in
    // the name all change.
    EXPECT_EQ(SqlBackup::FileName(QStringLiteral("Shop"), early), QStringLiteral("Shop-20251231-233000.bak"));
}

TEST(SqlBackupPath, JoinsWithTheFoldersOwnSeparator) {
    const QString file = QStringLiteral("Shop-20260301-120509.bak");
    struct Case {
        std::optional<QString> Folder;
        QString Expected;
    };
    // A missing, empty or blank folder gives the bare file name. A folder that already ends in a
    // separator gets no second one. When both kinds occur, as in the share path of the last case,
    // the backslash is used.
    const Case cases[] = {
        {std::nullopt, file},
        {QString(), file},
        {QStringLiteral("   "), file},
        {QStringLiteral("C:\\Program Files\\MSSQL\\Backup"), QStringLiteral("C:\\Program Files\\MSSQL\\Backup\\") + file},
        {QStringLiteral("/var/opt/mssql/data"), QStringLiteral("/var/opt/mssql/data/") + file},
        {QStringLiteral("D:\\Backups\\"), QStringLiteral("D:\\Backups\\") + file},
        {QStringLiteral("/backups/"), QStringLiteral("/backups/") + file},
        {QStringLiteral("\\\\nas\\share/sql"), QStringLiteral("\\\\nas\\share/sql\\") + file},
    };
    for (const Case& c : cases) EXPECT_EQ(SqlBackup::PathIn(c.Folder, file), c.Expected) << c.Folder.value_or(u"none"_qs).toStdString();
}

TEST(SqlBackupStatement, QuotesTheDatabaseAndKeepsThePathOut) {
    EXPECT_EQ(SqlBackup::Statement(QStringLiteral("Shop")),
              QStringLiteral("BACKUP DATABASE [Shop] TO DISK = @file WITH COPY_ONLY, INIT, CHECKSUM;"));
    // A closing bracket inside the name is doubled, so "a]b" becomes "[a]]b" and the rest of the
    // text stays part of one quoted identifier. The path appears only as the @file parameter, so
    // it needs no quoting here.
    EXPECT_EQ(SqlBackup::Statement(QStringLiteral("a]b; DROP DATABASE x--")),
              QStringLiteral("BACKUP DATABASE [a]]b; DROP DATABASE x--] TO DISK = @file WITH COPY_ONLY, INIT, CHECKSUM;"));
}

}  // namespace
}  // namespace Tarvelin::Sql
