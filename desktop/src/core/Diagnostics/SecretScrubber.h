#pragma once

#include <QString>

namespace Tarvelin::Core::Diagnostics {

// Masks secrets and SQL Server row values in any text before it leaves the process: log lines,
// failure descriptions, crash reports and what the assistant sends. What it does not recognise
// passes unchanged; it never fails on text.
class SecretScrubber {
public:
    // Credentials in headers, bearer and web tokens, URL passwords, secret JSON, script and YAML
    // properties, key=value and command-line secrets (also under longer key names that end in a
    // secret word, such as MSSQL_SA_PASSWORD), PowerShell secure-string texts, provider and cloud
    // keys and private-key blocks, then the SQL row values. What the program writes after a
    // table's or column's name and SQL values (NULL, @p0) stay, whatever the names. A null or
    // empty text gives the empty text.
    static QString Scrub(const QString& text);

    // Only the row values that SQL Server quotes in duplicate-key, truncation and conversion
    // errors, each replaced by three dots.
    static QString WithoutSqlValues(const QString& text);
};

}  // namespace Tarvelin::Core::Diagnostics
