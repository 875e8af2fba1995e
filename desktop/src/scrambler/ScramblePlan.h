#pragma once

#include "base/CellValue.h"
#include "fill-rules/FillType.h"
#include "scrambler/ColumnSettingRange.h"
#include "scrambler/ScrambleRule.h"
#include "sql/Schema/ColumnInfo.h"
#include "sql/Schema/SharedList.h"
#include "sql/Schema/SharedValue.h"
#include "sql/Schema/TableInfo.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace Tarvelin::Obscuron {

template <class T>
using SharedList = Sql::Schema::SharedList<T>;
template <class T>
using SharedValue = Sql::Schema::SharedValue<T>;

// What happens to one column, and why.
struct ColumnPlan {
    SharedValue<Sql::Schema::ColumnInfo> Column;  // shared with the schema the plan was made from
    Vellicor::FillType Type;
    ScrambleRule Rule = ScrambleRule::Keep;
    QString Why;
    std::optional<QString> Generator;                  // Fake
    std::optional<CellValue> Value;                    // Fixed, already of the column's kind
    std::int32_t Keep = MaskKeepRange.Default;         // Mask: characters left at the end
    std::int32_t Percent = NoisePercentRange.Default;  // Noise
    std::int32_t Days = DateShiftDaysRange.Default;    // DateShift
    bool Chosen = false;                               // the user chose the rule
    bool Locked = false;                               // the column can never change
    bool Unique = false;                               // a key column of a unique index other than the primary key

    const QString& Name() const { return Column->Name; }
    // Every row gets a value of its own, so the rows must be read by key.
    bool ByRow() const;
    // One statement sets the whole column.
    bool BySet() const;

    QString ToString() const;
    friend bool operator==(const ColumnPlan&, const ColumnPlan&) = default;
};

struct TablePlan {
    Sql::Schema::TableInfo Table;
    SharedList<QString> Key;  // primary key columns in key order; empty without a usable key
    SharedList<ColumnPlan> Columns;
    SharedList<QString> Notes;

    QString FullName() const { return Table.FullName(); }
    // The columns whose rule is not Keep, in column order.
    std::vector<ColumnPlan> Changed() const;
    bool ReadsRows() const;

    QString ToString() const;
    friend bool operator==(const TablePlan&, const TablePlan&) = default;
};

struct SkippedTable {
    QString Table;
    QString Why;

    QString ToString() const;
    friend bool operator==(const SkippedTable&, const SkippedTable&) = default;
};

struct ScramblePlan {
    SharedList<TablePlan> Tables;
    SharedList<SkippedTable> Skipped;
    SharedList<QString> Suggested;
    SharedList<QString> Problems;

    // Some table changes something and nothing stands in the way.
    bool CanScramble() const;
    // The table plan of `name`, ignoring case.
    const TablePlan* Find(const QString& name) const;

    QString ToString() const;
    friend bool operator==(const ScramblePlan&, const ScramblePlan&) = default;
};

}  // namespace Tarvelin::Obscuron
