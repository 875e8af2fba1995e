#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace Tarvelin::Tds {

// Where to connect: "tcp:host", "host,port", "host\instance" (port from the SQL Browser).
struct DataSource {
    QString Host;
    std::optional<uint16_t> Port;
    QString Instance;

    // Throws ArgumentError for an empty source or a bad port, NotSupportedError for named
    // pipes and shared memory.
    static DataSource Parse(const QString& text);
    bool operator==(const DataSource&) const = default;
};

// The connection-string settings this client understands, in the keyword form
// "Data Source=...;Initial Catalog=...". User names and passwords are never part of it: a SQL
// login travels as a separate credential.
struct ConnectionString {
    QString DataSource;
    QString InitialCatalog;
    bool Encrypt = true;
    bool TrustServerCertificate = false;
    bool IntegratedSecurity = false;
    QString ApplicationName;
    int ConnectTimeoutSeconds = 15;  // 0 waits without limit

    // Keywords compare ignoring case and blanks around them; values may be quoted with ' or "
    // (a doubled quote inside stands for one). Throws ArgumentError for an unknown keyword, a
    // bad value, or a user name or password.
    static ConnectionString Parse(const QString& text);
    // Sets one keyword as Parse would.
    void Set(const QString& keyword, const QString& value);
    // The canonical form, keywords in the order of the fields.
    QString ToString() const;

    bool operator==(const ConnectionString&) const = default;
};

}  // namespace Tarvelin::Tds
