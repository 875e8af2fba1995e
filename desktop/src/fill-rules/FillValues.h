#pragma once

#include "base/CellValue.h"
#include "fill-rules/FillType.h"

#include <QString>

#include <optional>

namespace Tarvelin::Vellicor {

// Operations on single cell values: fitting a value to a column, its canonical key and the
// text a person sees.
class FillValues {
public:
    // The value as the column's own kind, cut to its length, rounded to its scale and clamped to
    // its range. Null stays null. Throws VellicorException with a sentence naming `column` when
    // the value can not be read as the column's type, or the column takes no made values.
    static CellValue Convert(const CellValue& value, const FillType& type, const QString& column);
    // The same for a value no longer needed: a text that fits its column moves through uncopied.
    static CellValue Convert(CellValue&& value, const FillType& type, const QString& column);
    // The canonical text of a value as read from the database; equal keys mean equal results.
    static QString Key(const CellValue& value);
    // The text a person sees; nothing for a null value.
    static std::optional<QString> Display(const CellValue& value);
    // The kind of value a column of `type` carries.
    static CellKind ValueKind(const FillType& type);

private:
    static QString Text(const CellValue& value);
    static QString Cut(const QString& text, std::optional<std::int32_t> length);
    static CellValue Integer(const CellValue& value, const FillType& type);
    static Tarvelin::Decimal Decimal(const CellValue& value);
    static Tarvelin::Decimal Clamp(const Tarvelin::Decimal& number, const FillType& type);
    static bool Boolean(const CellValue& value);
    static Tarvelin::DateTime Date(const CellValue& value);
    static Tarvelin::DateTime ClampDate(const Tarvelin::DateTime& date, const FillType& type);
    static Tarvelin::DateTime Round(const Tarvelin::DateTime& date, const FillType& type);
    static TimeSpan Time(const CellValue& value, const FillType& type);
    static QByteArray Bytes(const CellValue& value, std::optional<std::int32_t> length);
};

}  // namespace Tarvelin::Vellicor
