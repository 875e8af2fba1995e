#pragma once

#include <QString>

namespace Tarvelin::Sql {

// The connection settings the system hands to the SQL Server client. It has no place for a user
// name or a password: a SQL login's credential travels separately (SqlLoginCredential), and
// Entra tokens come through a callback on the connection.
struct SqlConnectionString {
    QString DataSource;
    QString InitialCatalog;
    bool Encrypt = true;  // mandatory: TLS is always on
    bool TrustServerCertificate = false;
    bool IntegratedSecurity = false;
    QString ApplicationName;
    int ConnectTimeout = 15;  // seconds

    bool operator==(const SqlConnectionString&) const = default;

    // The keyword form, in this order: Data Source, Initial Catalog, Encrypt, Trust Server
    // Certificate, Integrated Security, Application Name, Connect Timeout. A value that holds
    // a separator, a quote or surrounding blanks is quoted, so no value can add a keyword.
    QString ToString() const;
};

}  // namespace Tarvelin::Sql
