/*
 * Builds and runs the SELECT that reads one page of a table, key columns first and the asked
 * columns after them. A caller pages by passing the key values of the last row back as the next
 * call's start. The query text and the bound parameters are made apart and meet only by number, so
 * both must follow the key order that the table plan gives. The reader keeps no state between
 * calls.
 */
#include "scrambler/ScrambleReader.h"

#include "base/Error.h"
#include "base/Text.h"
#include "sql/Schema/TableScript.h"
#include "tds/Command.h"
#include "tds/Connection.h"
#include "tds/Reader.h"

#include <QStringList>

namespace Tarvelin::Obscuron {

using Sql::Schema::ColumnInfo;
namespace TableScript = Sql::Schema::TableScript;

std::vector<ColumnInfo> ScrambleReader::Keys(const TablePlan& table) {
    std::vector<ColumnInfo> keys;
    keys.reserve(table.Key.size());
    for (const QString& name : table.Key) {
        const ColumnInfo* found = nullptr;
        for (const ColumnInfo& column : table.Table.Columns) {
            if (Text::EqualsOrdinalIgnoreCase(column.Name, name)) {
                found = &column;
                break;
            }
        }
        // A key name without a column stops the read here; leaving it out would shift the numbers
        // of the later @k parameters.
        if (found == nullptr) throw InvalidOperationError(QStringLiteral("Sequence contains no matching element"));
        keys.push_back(*found);
    }
    return keys;
}

QString ScrambleReader::Quote(QStringView name) { return TableScript::Quote(name); }

QString ScrambleReader::Value(const ColumnInfo& column, int index) {
    // The base type wins over the declared type when the column has one. A plain int column at
    // index 0 gives CONVERT(int, @k0).
    return QStringLiteral("CONVERT(") + column.BaseType.value_or(column.Type) + QStringLiteral(", @k") +
           QString::number(index) + QLatin1Char(')');
}

// Spells out "greater than the last key" column by column: one group for each key column, in which
// the earlier columns are equal and this one is greater. Keys A and B give (A > @k0) OR (A = @k0
// AND B > @k1), leaving out the brackets and CONVERT. After the key (5, 2) that lets in (5, 3) and
// (6, 1) but not (5, 2) again. No keys would give an empty text, so Query returns before calling
// this.
QString ScrambleReader::Following(const std::vector<ColumnInfo>& keys) {
    QStringList groups;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        QStringList terms;
        for (std::size_t j = 0; j < i; ++j) {
            terms << Quote(keys[j].Name) + QStringLiteral(" = ") + Value(keys[j], static_cast<int>(j));
        }
        terms << Quote(keys[i].Name) + QStringLiteral(" > ") + Value(keys[i], static_cast<int>(i));
        groups << QLatin1Char('(') + terms.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    return groups.join(QStringLiteral(" OR "));
}

QString ScrambleReader::Query(const TablePlan& table, const std::vector<ColumnPlan>& columns, bool following) {
    const std::vector<ColumnInfo> keys = Keys(table);
    QStringList keyNames;
    for (const ColumnInfo& key : keys) keyNames << Quote(key.Name);
    QStringList select = keyNames;
    for (const ColumnPlan& column : columns) select << Quote(column.Name());
    QString sql = QStringLiteral("SELECT TOP (@rows) ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                  TableScript::QuoteName(table.Table.Schema, table.Table.Name);
    // Without a key there is nothing to order by or continue from, so `following` has no effect
    // and the rows come in no fixed order.
    if (keys.empty()) return sql + QLatin1Char(';');
    if (following) sql += QStringLiteral(" WHERE ") + Following(keys);
    return sql + QStringLiteral(" ORDER BY ") + keyNames.join(QStringLiteral(", ")) + QLatin1Char(';');
}

std::vector<ScrambleReader::Row> ScrambleReader::ReadAsync(Tds::Connection& connection, Tds::Transaction* transaction,
                                                           const TablePlan& table, const std::vector<ColumnPlan>& columns,
                                                           const std::optional<Row>& after, std::int32_t rows,
                                                           const std::stop_token& stop) {
    std::vector<CellValue> flat;
    const std::size_t count = ReadAsync(connection, transaction, table, columns, after, rows, flat, stop);
    std::vector<Row> page;
    page.reserve(count);
    // The flat page holds exactly count * width values, so 12 values in 3 rows give a width of 4.
    // An empty page is caught first because it would divide by zero.
    const std::size_t width = count == 0 ? 0 : flat.size() / count;
    for (std::size_t r = 0; r < count; ++r) {
        const auto from = flat.begin() + static_cast<std::ptrdiff_t>(r * width);
        page.emplace_back(std::make_move_iterator(from), std::make_move_iterator(from + static_cast<std::ptrdiff_t>(width)));
    }
    return page;
}

std::size_t ScrambleReader::ReadAsync(Tds::Connection& connection, Tds::Transaction* transaction,
                                      const TablePlan& table, const std::vector<ColumnPlan>& columns,
                                      const std::optional<Row>& after, std::int32_t rows, std::vector<CellValue>& page,
                                      const std::stop_token& stop) {
    Tds::Command command(connection, Query(table, columns, after.has_value()), transaction);
    command.TimeoutSeconds = 0;
    command.AddParameter(QStringLiteral("@rows"), CellValue(rows));
    // Element i of `after` becomes @k<i>, so it has to hold the key values in key order.
    if (after) {
        for (std::size_t i = 0; i < after->size(); ++i) {
            command.AddParameter(QStringLiteral("@k") + QString::number(i), (*after)[i]);
        }
    }
    std::unique_ptr<Tds::Reader> reader = command.ExecuteReader(stop);
    const auto width = static_cast<std::size_t>(reader->FieldCount());
    std::size_t count = 0;
    while (reader->Read(stop)) {
        const std::size_t at = count * width;
        // Grows the buffer only when this row has no slots yet: with a width of 3, the third row
        // fills slots 6 to 8 and needs a size of 9. Slots kept from an earlier page are written
        // over.
        if (page.size() < at + width) page.resize(at + width);
        for (std::size_t i = 0; i < width; ++i) reader->ExchangeValue(static_cast<int>(i), page[at + i]);
        ++count;
    }
    reader->Close(stop);
    // Cuts off what a longer earlier page left behind, since callers work out the width from the
    // size. If a read throws, this is not reached and `page` may mix new rows with old values.
    page.resize(count * width);
    return count;
}

}  // namespace Tarvelin::Obscuron
