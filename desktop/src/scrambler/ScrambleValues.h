#pragma once

#include "base/CellValue.h"
#include "base/DateTime.h"
#include "fake-data/Faker.h"
#include "fill-rules/FillType.h"
#include "scrambler/ScramblePlan.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace Tarvelin::Obscuron {

// Makes the new values of the row-by-row rules for one run or one preview. Every value comes from
// a fresh generator seeded by the run seed, the rule or generator name, the old value's key and
// the attempt number, and from nothing else: equal old values get equal new values in every
// table, and a fixed run seed repeats a run. The list of generators it makes on its own is what
// the planner and the generator picker accept.
//
// Not thread-safe: it replaces its fake-data generator's randomizer before every fake value.
class ScrambleValues {
public:
    // `fakeData` is a generator for the run's locale; `today` the local date at midnight, which
    // the fake date ranges count back from.
    ScrambleValues(FakeData::Faker fakeData, std::int32_t runSeed, DateTime today);

    // The new value of `value` in `column`, or null. `attempt` above 0 asks for another value
    // for the same old value (a unique column's retry).
    CellValue Scramble(const ColumnPlan& column, const CellValue& value, std::int32_t attempt);
    // Reorders one page of a column's values in place, with a permutation that depends only on
    // the run seed, the table's full name, the column's name (in any case) and the page number.
    void Shuffle(std::vector<CellValue>& values, const QString& table, const QString& column, std::int32_t page) const;

    // The 44 generator keys the value maker makes itself, in catalogue order; membership is exact.
    static const std::vector<QString>& Fakeable();
    static bool IsFakeable(const QString& key);

private:
    CellValue Fake(const ColumnPlan& column, const CellValue& value);
    CellValue Make(const QString& key, const Vellicor::FillType& type);
    QString Mask(const ColumnPlan& column, const CellValue& value) const;
    Decimal Noise(const ColumnPlan& column, const CellValue& value) const;
    DateTimeOffset Shift(const ColumnPlan& column, const CellValue& value) const;
    std::int32_t Seed(QStringView name, const CellValue& value) const;
    QString Code(const CellValue& value) const;
    static QString WithCode(const QString& text, const QString& code, std::optional<std::int32_t> length);

    FakeData::Faker fakeData_;
    std::int32_t runSeed_;
    std::int32_t attempt_ = 0;
    DateTime today_;
    // The last key Make was asked for and what it makes: a page is made a column at a time, so
    // the same key comes thousands of times in a row.
    QString lastKey_;
    int lastKind_ = -1;
    // The hash of the run seed and the last name a seed was made for.
    mutable QString hashedName_;
    mutable std::int32_t nameHash_ = 0;
    mutable bool nameHashed_ = false;
};

}  // namespace Tarvelin::Obscuron
