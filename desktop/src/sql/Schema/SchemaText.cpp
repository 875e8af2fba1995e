/*
 * Turns single base values into text and joins a record's collected members between braces after
 * its type name.
 */
#include "sql/Schema/SchemaText.h"

namespace Tarvelin::Sql::Schema {

namespace SchemaText {

QString Of(const QString& value) { return value; }

QString Of(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

QString Of(std::uint8_t value) { return QString::number(value); }

QString Of(std::int32_t value) { return QString::number(value); }

// The cast settles the overload on platforms where the 64-bit type is long.
QString Of(std::int64_t value) { return QString::number(static_cast<qlonglong>(value)); }

QString Of(const DateTime& value) { return value.ToRoundTripString(); }

}  // namespace SchemaText

QString TextForm::Text() const {
    // Without this case the joined form would leave two spaces between the braces.
    if (members_.isEmpty()) return typeName_ + QStringLiteral(" { }");
    return typeName_ + QStringLiteral(" { ") + members_.join(QStringLiteral(", ")) + QStringLiteral(" }");
}

}  // namespace Tarvelin::Sql::Schema
