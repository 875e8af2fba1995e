#pragma once

#include "base/CellValue.h"
#include "scrambler/ScramblePlan.h"
#include "sql/Schema/ColumnInfo.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

namespace Tarvelin::Tds {
class Connection;
class Transaction;
}  // namespace Tarvelin::Tds

namespace Tarvelin::Obscuron {

// Reads a table's rows a page at a time in primary-key order by keyset paging: each page starts
// after the key of the previous page's last row, so every read is a bounded seek on the key.
// A row is the key values in key order, then the values of the asked columns; null for NULL.
class ScrambleReader {
public:
    using Row = std::vector<CellValue>;

    // One page. `transaction` may be null (the preview); `after` is the last key of the previous
    // page, none for the first. SQL Server errors, a lost connection and cancellation pass out.
    static std::vector<Row> ReadAsync(Tds::Connection& connection, Tds::Transaction* transaction,
                                      const TablePlan& table, const std::vector<ColumnPlan>& columns,
                                      const std::optional<Row>& after, std::int32_t rows,
                                      const std::stop_token& stop);
    // The same page laid out flat in `page`, one row after another, key values then the asked
    // columns' values. The values `page` held are given to the reader to decode over, so a buffer
    // kept from page to page reuses their room. Returns the number of rows read.
    static std::size_t ReadAsync(Tds::Connection& connection, Tds::Transaction* transaction,
                                 const TablePlan& table, const std::vector<ColumnPlan>& columns,
                                 const std::optional<Row>& after, std::int32_t rows, std::vector<CellValue>& page,
                                 const std::stop_token& stop);

    static QString Query(const TablePlan& table, const std::vector<ColumnPlan>& columns, bool following);
    // All rows after the previous last key, in key order.
    static QString Following(const std::vector<Sql::Schema::ColumnInfo>& keys);
    // Parameter @k<index> in the key column's own type, so the server can seek on the key.
    static QString Value(const Sql::Schema::ColumnInfo& column, int index);
    static QString Quote(QStringView name);
    // The key columns of the table plan, each the first column of the table with that name in
    // any case. Throws InvalidOperationError for a key name that is no column.
    static std::vector<Sql::Schema::ColumnInfo> Keys(const TablePlan& table);
};

}  // namespace Tarvelin::Obscuron
