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
    // keys and private-key blocks, then the SQL row values. A line that is, whole, one of the
    // program's own sentences (base/Wording.h) stays, whatever the names in it, and so does a
    // whole SQL value in a statement (SET Token = @p0). A secret of any length is masked; where
    // the engine gives up on a text, the rest of it is masked. A lone half of a surrogate pair
    // becomes U+FFFD. A null or empty text gives the empty text.
    static QString Scrub(const QString& text);

    // Only the row values that SQL Server quotes in duplicate-key, truncation and conversion
    // errors, each replaced by three dots.
    static QString WithoutSqlValues(const QString& text);
};

}  // namespace Tarvelin::Core::Diagnostics
