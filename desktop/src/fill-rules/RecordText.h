#pragma once

#include "base/DateTime.h"
#include "base/Decimal.h"
#include "base/Text.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace Tarvelin::Vellicor {

// Builds the text form of a record: "TypeName { Field = value, ... }". An absent optional prints
// as nothing after the "= ", a list or map its element type and size, String[2].
class RecordText {
public:
    explicit RecordText(QStringView typeName) : text_(typeName.toString()) {}

    RecordText& Field(QStringView name, const QString& value) { return Add(name, value); }
    RecordText& Field(QStringView name, const char* value) { return Add(name, QString::fromUtf8(value)); }
    RecordText& Field(QStringView name, bool value) {
        return Add(name, value ? QStringLiteral("True") : QStringLiteral("False"));
    }
    RecordText& Field(QStringView name, int value) { return Add(name, Text::FormatInt(value)); }
    RecordText& Field(QStringView name, std::int64_t value) { return Add(name, Text::FormatInt(value)); }
    RecordText& Field(QStringView name, const Decimal& value) { return Add(name, value.ToString()); }
    RecordText& Field(QStringView name, const DateTime& value) {
        return Add(name, value.ToRoundTripString());
    }
    template <class T>
    RecordText& Field(QStringView name, const std::optional<T>& value) {
        if (value) return Field(name, *value);
        return Add(name, QString());
    }
    // A list or map, which a record holds by identity: only its element type and size show.
    RecordText& Items(QStringView name, QStringView elementType, std::size_t count) {
        return Add(name, elementType.toString() + QLatin1Char('[') + QString::number(count) + QLatin1Char(']'));
    }

    QString Done() const { return text_ + (first_ ? QStringLiteral(" { }") : QStringLiteral(" }")); }

private:
    RecordText& Add(QStringView name, const QString& value) {
        text_ += first_ ? QStringLiteral(" { ") : QStringLiteral(", ");
        first_ = false;
        text_ += name;
        text_ += QStringLiteral(" = ");
        text_ += value;
        return *this;
    }

    QString text_;
    bool first_ = true;
};

}  // namespace Tarvelin::Vellicor
