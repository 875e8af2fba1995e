#pragma once

#include "base/DateTime.h"
#include "base/Decimal.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace Tarvelin::Vellicor {

// What bounds or feeds the values of one generator. Min and Max compare as numbers, From and
// To by their ticks, and Values as the same list object.
struct ValueRule {
    using ValueList = std::shared_ptr<const QStringList>;

    std::optional<Decimal> Min;
    std::optional<Decimal> Max;
    std::optional<DateTime> From;
    std::optional<DateTime> To;
    ValueList Values = EmptyValues();  // never null: the values a "list" generator picks from
    std::optional<QString> Pattern;
    std::int32_t NullPercent = 0;
    bool Unique = false;
    std::optional<QString> Query;
    std::optional<QString> File;
    std::optional<QString> FileColumn;

    // The one empty list that every rule made without values shares.
    static const ValueList& EmptyValues();
    // A new list object holding `values`.
    static ValueList MakeValues(QStringList values);

    QString ToString() const;

    friend bool operator==(const ValueRule&, const ValueRule&) = default;
};

}  // namespace Tarvelin::Vellicor
