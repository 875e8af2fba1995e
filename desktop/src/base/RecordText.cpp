/*
 * Appends fields to one string as they arrive, with first_ choosing between the opening brace and
 * a comma.
 */
#include "base/RecordText.h"

#include "base/Text.h"

namespace Tarvelin {

RecordText& RecordText::Field(QStringView name, bool value) {
    return Add(name, value ? QStringLiteral("True") : QStringLiteral("False"));
}

RecordText& RecordText::Field(QStringView name, std::int64_t value) { return Add(name, Text::FormatInt(value)); }

RecordText& RecordText::Items(QStringView name, QStringView elementType, std::size_t count) {
    return Add(name, elementType.toString() + QLatin1Char('[') + QString::number(count) + QLatin1Char(']'));
}

// The closing brace goes only into the returned copy, so fields can still be added afterwards.
// Without fields Add never wrote the opening brace, so both are supplied here.
QString RecordText::Done() const { return text_ + (first_ ? QStringLiteral(" { }") : QStringLiteral(" }")); }

RecordText& RecordText::Add(QStringView name, const QString& value) {
    text_ += first_ ? QStringLiteral(" { ") : QStringLiteral(", ");
    first_ = false;
    text_ += name;
    text_ += QStringLiteral(" = ");
    text_ += value;
    return *this;
}

}  // namespace Tarvelin
