/*
 * Has SQL Server write a database backup on its own disk. The server is first asked for its
 * default backup folder, then a file name is built from the database name and the stamp, and the
 * two are joined into the path passed to the backup statement. The folder lookup may yield
 * nothing, in which case the bare file name is used.
 */
#include "sql/SqlBackup.h"

#include "base/Text.h"
#include "sql/AzureSqlDnsSuffix.h"
#include "sql/Schema/TableScript.h"
#include "tds/Command.h"
#include "tds/TypeInfo.h"

namespace Tarvelin::Sql {

namespace {

const QString FolderQuery = QStringLiteral("SELECT CAST(SERVERPROPERTY('InstanceDefaultBackupPath') AS nvarchar(4000));");

bool KeepsInFileName(QChar c) {
    return c.isLetter() || c.category() == QChar::Number_DecimalDigit || c == u'_' || c == u'-';
}

}  // namespace

bool SqlBackup::CanBackUp(const SqlTarget& target, const std::optional<Schema::ServerInfo>& server) {
    if (server) return server->EngineEdition >= 1 && server->EngineEdition <= 4;
    return !IsAzureSqlServer(target.Server);
}

// Letters and digits of any script are kept, so "My.Db" starts the file as "My_Db".
QString SqlBackup::FileName(const QString& database, const DateTimeOffset& stamp) {
    QString safe = database;
    for (QChar& c : safe) {
        if (!KeepsInFileName(c)) c = u'_';
    }
    return safe + u'-' + stamp.UtcDateTime().ToString(u"yyyyMMdd-HHmmss") + QStringLiteral(".bak");
}

// The separator follows the folder's own style, not the client's platform: "D:\Bak" gets a
// backslash, "/var/bak" a slash.
QString SqlBackup::PathIn(const std::optional<QString>& folder, const QString& fileName) {
    if (!folder || Text::IsNullOrWhiteSpace(*folder)) return fileName;
    if (folder->endsWith(u'\\') || folder->endsWith(u'/')) return *folder + fileName;
    return *folder + (folder->contains(u'\\') ? u'\\' : u'/') + fileName;
}

// COPY_ONLY leaves the differential base alone, and INIT overwrites backup sets already in the
// file.
QString SqlBackup::Statement(const QString& database) {
    return QStringLiteral("BACKUP DATABASE ") + Schema::TableScript::Quote(database) +
           QStringLiteral(" TO DISK = @file WITH COPY_ONLY, INIT, CHECKSUM;");
}

QString SqlBackup::BackUpAsync(Tds::Connection& connection, const QString& database, const DateTimeOffset& stamp,
                               std::stop_token stop) {
    // The connection trims the target's database name; the backup must name that same database.
    const QString name = Text::Trim(database);
    std::optional<QString> folder;
    {
        Tds::Command command(connection, FolderQuery);
        const CellValue answer = command.ExecuteScalar(stop);
        // A NULL answer holds no QString, so the folder stays unset.
        if (const auto* text = std::get_if<QString>(&answer)) folder = *text;
    }
    const QString fileName = FileName(name, stamp);
    const QString path = PathIn(folder, fileName);
    {
        Tds::Command command(connection, Statement(name));
        command.TimeoutSeconds = 0;
        command.AddParameter(QStringLiteral("@file"), CellValue(path), Tds::Types::NVarChar(4000));
        command.ExecuteNonQuery(stop);
    }
    // This must stay the same test as in PathIn, or the returned text would misstate where the
    // file went.
    const bool inDefaultFolder = !folder || Text::IsNullOrWhiteSpace(*folder);
    return inDefaultFolder ? fileName + QStringLiteral(", in the server's default backup folder") : path;
}

}  // namespace Tarvelin::Sql
