/*
 * Retries a column's scramble until the result is unclaimed or already belongs to the same old
 * value, and records which old value owns each result.
 */
#include "scrambler/UniqueResults.h"

#include "fill-rules/FillValues.h"
#include "scrambler/ObscuronException.h"
#include "scrambler/ScrambleRule.h"

namespace Tarvelin::Obscuron {

using Vellicor::FillValues;

CellValue UniqueResults::Scramble(ScrambleValues& values, const TablePlan& table, const ColumnPlan& column,
                                  const CellValue& value) {
    // Nulls skip the bookkeeping, so any number of them can pass without colliding.
    if (IsNull(value)) return values.Scramble(column, value, 0);
    QHash<QString, QString>& results = seen_[column.Name()];
    const QString source = FillValues::Key(value);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        CellValue result = values.Scramble(column, value, attempt);
        const QString key = FillValues::Key(result);
        const auto found = results.constFind(key);
        // A repeated old value walks the same attempts again: if B lost attempt 0 to A and took
        // attempt 1, B ends on attempt 1 each time.
        if (found == results.constEnd() || *found == source) {
            results.insert(key, source);
            return result;
        }
    }
    throw ObscuronException(table.FullName() + QLatin1Char('.') + column.Name() + QStringLiteral(" is unique, and ") +
                            Traits(column.Rule).Label.toString() +
                            QStringLiteral(" ran out of different values for it. Choose Fake or another rule."));
}

}  // namespace Tarvelin::Obscuron
