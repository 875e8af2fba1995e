#pragma once

#include "base/Error.h"
#include "sql/Schema/Catalog.h"
#include "sql/Schema/DatabaseSchema.h"
#include "tds/Connection.h"
#include "tds/Reader.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

// Lives beside the SQL service rather than under Schema/ because it needs the protocol client,
// which the schema records library must not depend on.
namespace Tarvelin::Sql::Schema {

// A NULL came back where the catalog always has a value.
TARVELIN_ERROR_KIND(SqlNullValueError, Error)

namespace SchemaReader {

// Two statements: the server's properties, then its notable settings (none on Azure SQL Database).
extern const QString ServerQuery;
// One batch of 24 result sets describing the whole database; no parameters.
extern const QString CatalogQuery;

// Reads the schema of the database the open connection points at, in two round trips. The
// connection stays open and belongs to the caller. The server information is best effort (none
// when its query failed); everything else fails the read: SqlError from the server,
// InvalidOperationError for missing result sets or a missing database row, SqlNullValueError for
// a NULL where a value is required.
DatabaseSchema ReadAsync(Tds::Connection& connection, const std::stop_token& stop = {});

// The server's properties and settings; none when the server query failed or gave no row.
std::optional<ServerInfo> ReadServerAsync(Tds::Connection& connection, const std::stop_token& stop = {});

// Calls `row` once for each row of the current result set, which it reads from the same reader.
void ReadRowsAsync(Tds::Reader& reader, const std::function<void()>& row, const std::stop_token& stop);
// Moves to the next result set and reads it as ReadRowsAsync does; InvalidOperationError when
// there is none.
void ReadNextAsync(Tds::Reader& reader, const std::function<void()>& row, const std::stop_token& stop);

// The current row of the database result set (1), the tables (4) and the table columns (5).
std::vector<DatabaseOption> ReadOptions(const Tds::Reader& reader);
TableRow ReadTable(const Tds::Reader& reader);
ColumnRow ReadColumn(const Tds::Reader& reader);

// 8-kilobyte pages to whole megabytes; none for a negative count (no limit).
std::optional<std::int64_t> ToMaxSize(std::int64_t pages);

}  // namespace SchemaReader
}  // namespace Tarvelin::Sql::Schema
