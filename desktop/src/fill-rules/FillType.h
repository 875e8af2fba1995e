#pragma once

#include "base/DateTime.h"
#include "base/Decimal.h"
#include "fill-rules/FillFamily.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace Tarvelin::Vellicor {

// A SQL Server column type as the engine sees it: base name, family, length, precision and scale.
// Equality covers those five fields only; the ranges below are worked out from them.
struct FillType {
    QString Name;  // lower case, compared ordinally
    FillFamily Family = FillFamily::Unsupported;
    std::optional<std::int32_t> Length;  // Text and Binary only; absent for max and the LOB types
    std::int32_t Precision = 0;          // Decimal family only
    std::int32_t Scale = 0;              // Decimal family, and fraction digits of datetime2/time/datetimeoffset

    // Reads a type as the schema formats it: nvarchar(50), decimal(10,2), datetime2(3),
    // nvarchar(max). Never fails for a text: unknown names are Unsupported and unreadable
    // arguments take their defaults. Throws ArgumentNullError for a null text.
    static FillType Parse(const QString& text);

    bool IsUnicode() const;
    bool IsNumber() const;
    bool IsDate() const;  // Date, DateTime, DateTimeOffset; not Time
    bool IsText() const;  // Text, Xml, Variant

    // Bounds of a number column; 0 and 0 for anything that is not a number.
    Decimal MinValue() const;
    Decimal MaxValue() const;
    // Range of a date column. MaxDate is midnight at the start of the last day.
    DateTime MinDate() const;
    DateTime MaxDate() const;

    QString ToString() const;

    friend bool operator==(const FillType&, const FillType&) = default;

private:
    static std::optional<std::int32_t> Number(const QStringList& arguments, int index);
    static Decimal DecimalMax(int precision, int scale);
    static Decimal Pow10(int exponent);
};

}  // namespace Tarvelin::Vellicor
