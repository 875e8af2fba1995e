/*
 * Turns a page of rows into the new values for its changing columns. The overload for nested rows
 * checks and flattens them, calls the flat overload and cuts the result back into rows. The flat
 * one works column by column: a shuffled column is handed over as a whole page, and the others get
 * their values cell by cell from ScrambleValues or UniqueResults.
 */
#include "scrambler/ObscuronService.h"

#include "base/Error.h"

namespace Tarvelin::Obscuron {

ObscuronService::ObscuronService(std::shared_ptr<::Tarvelin::Sql::ISqlService> sql) : sql_(std::move(sql)) {
    // Tested once here, so that Sql can follow the pointer without a test of its own.
    if (!sql_) throw ArgumentNullError(QStringLiteral("The scrambler needs a SQL service."));
}

std::vector<std::vector<CellValue>> ObscuronService::Scramble(const std::vector<std::vector<CellValue>>& rows,
                                                              const TablePlan& table,
                                                              const std::vector<ColumnPlan>& columns,
                                                              ScrambleValues& values, std::int32_t page,
                                                              UniqueResults* unique) {
    const std::size_t width = table.Key.size() + columns.size();
    std::vector<CellValue> flat;
    flat.reserve(rows.size() * width);
    for (const auto& row : rows) {
        // A longer row is accepted and cut to width. The whole page is checked before a value is
        // made, so a short row leaves values and unique untouched.
        if (row.size() < width) {
            throw ArgumentError(QStringLiteral("A row of the page holds fewer values than its key and columns."));
        }
        flat.insert(flat.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(width));
    }
    std::vector<CellValue> made;
    Scramble(flat, width, table, columns, values, page, unique, made);
    std::vector<std::vector<CellValue>> result;
    result.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto from = made.begin() + static_cast<std::ptrdiff_t>(r * columns.size());
        result.emplace_back(std::make_move_iterator(from),
                            std::make_move_iterator(from + static_cast<std::ptrdiff_t>(columns.size())));
    }
    return result;
}

void ObscuronService::Scramble(std::span<const CellValue> rows, std::size_t width, const TablePlan& table,
                               const std::vector<ColumnPlan>& columns, ScrambleValues& values, std::int32_t page,
                               UniqueResults* unique, std::vector<CellValue>& made) {
    const std::size_t offset = table.Key.size();
    // Width is 0 when there is neither key nor column, and dividing by it must be avoided.
    const std::size_t count = width == 0 ? 0 : rows.size() / width;
    if (count > 0 && width < offset + columns.size()) {
        throw ArgumentError(QStringLiteral("A row of the page holds fewer values than its key and columns."));
    }
    const std::size_t n = columns.size();
    // One flat buffer kept from page to page: no row of its own is allocated and freed per row.
    made.resize(count * n);
    std::vector<CellValue> pageValues;
    for (std::size_t p = 0; p < n; ++p) {
        const ColumnPlan& column = columns[p];
        if (column.Rule == ScrambleRule::Shuffle) {
            pageValues.clear();
            pageValues.reserve(count);
            // Offset skips the key values. With one key and two columns the width is 3, so row 1,
            // column 1 is read from 1 * 3 + 1 + 1 = 5 and written to 1 * 2 + 1 = 3.
            for (std::size_t r = 0; r < count; ++r) pageValues.push_back(rows[r * width + offset + p]);
            values.Shuffle(pageValues, table.FullName(), column.Name(), page);
            for (std::size_t r = 0; r < count; ++r) made[r * n + p] = std::move(pageValues[r]);
            continue;
        }
        // Shuffled columns have already been dealt with above, so they do not go through
        // UniqueResults even when marked Unique.
        const bool distinct = unique != nullptr && column.Unique;
        for (std::size_t r = 0; r < count; ++r) {
            const CellValue& old = rows[r * width + offset + p];
            made[r * n + p] = distinct ? unique->Scramble(values, table, column, old) : values.Scramble(column, old, 0);
        }
    }
}

}  // namespace Tarvelin::Obscuron
