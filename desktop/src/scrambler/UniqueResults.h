#pragma once

#include "base/CellValue.h"
#include "base/Text.h"
#include "scrambler/ScramblePlan.h"
#include "scrambler/ScrambleValues.h"

#include <QHash>
#include <QString>

#include <map>

namespace Tarvelin::Obscuron {

// Keeps the new values of a table's unique columns apart: a value that another old value already
// got is made again with the next attempt number. Lives for one table's run, across all its pages.
class UniqueResults {
public:
    UniqueResults() = default;

    // The new value of `value`, different from the new value of every other old value seen in
    // this column. Throws ObscuronException after 20 attempts that all collide.
    CellValue Scramble(ScrambleValues& values, const TablePlan& table, const ColumnPlan& column, const CellValue& value);

private:
    static constexpr int Attempts = 20;

    // Per column (any case): result key -> the key of the old value it was made for.
    std::map<QString, QHash<QString, QString>, Text::OrdinalIgnoreCaseLess> seen_;
};

}  // namespace Tarvelin::Obscuron
