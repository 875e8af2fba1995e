#include "scrambler/ObscuronService.h"

#include "base/Error.h"

namespace Tarvelin::Obscuron {

ObscuronService::ObscuronService(std::shared_ptr<::Tarvelin::Sql::ISqlService> sql) : sql_(std::move(sql)) {
    if (!sql_) throw ArgumentNullError(QStringLiteral("The scrambler needs a SQL service."));
}

std::vector<std::vector<CellValue>> ObscuronService::Scramble(const std::vector<std::vector<CellValue>>& rows,
                                                              const TablePlan& table,
                                                              const std::vector<ColumnPlan>& columns,
                                                              ScrambleValues& values, std::int32_t page,
                                                              UniqueResults* unique) {
    const std::size_t offset = table.Key.size();
    for (const auto& row : rows) {
        if (row.size() < offset + columns.size()) {
            throw ArgumentError(QStringLiteral("A row of the page holds fewer values than its key and columns."));
        }
    }

    std::vector<std::vector<CellValue>> result(rows.size(), std::vector<CellValue>(columns.size()));
    std::vector<CellValue> pageValues;
    for (std::size_t p = 0; p < columns.size(); ++p) {
        const ColumnPlan& column = columns[p];
        if (column.Rule == ScrambleRule::Shuffle) {
            pageValues.clear();
            pageValues.reserve(rows.size());
            for (const auto& row : rows) pageValues.push_back(row[offset + p]);
            values.Shuffle(pageValues, table.FullName(), column.Name(), page);
            for (std::size_t r = 0; r < rows.size(); ++r) result[r][p] = std::move(pageValues[r]);
            continue;
        }
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const CellValue& old = rows[r][offset + p];
            result[r][p] = unique != nullptr && column.Unique ? unique->Scramble(values, table, column, old)
                                                              : values.Scramble(column, old, 0);
        }
    }
    return result;
}

}  // namespace Tarvelin::Obscuron
