#pragma once

#include "base/DateTime.h"
#include "base/Decimal.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Tarvelin {

// Builds the text form of a record: "TypeName { Field = value, ... }", or "TypeName { }" with no
// fields. An absent optional prints as nothing after the "= ", a list or map its element type and
// size, String[2].
class RecordText {
public:
    explicit RecordText(QStringView typeName) : text_(typeName.toString()) {}

    RecordText& Field(QStringView name, const QString& value) { return Add(name, value); }
    RecordText& Field(QStringView name, const char* value) { return Add(name, QString::fromUtf8(value)); }
    RecordText& Field(QStringView name, bool value);
    RecordText& Field(QStringView name, int value) { return Field(name, static_cast<std::int64_t>(value)); }
    RecordText& Field(QStringView name, std::int64_t value);
    RecordText& Field(QStringView name, const Decimal& value) { return Add(name, value.ToString()); }
    RecordText& Field(QStringView name, const DateTime& value) { return Add(name, value.ToRoundTripString()); }
    template <class T>
    RecordText& Field(QStringView name, const std::optional<T>& value) {
        if (value) return Field(name, *value);
        return Add(name, QString());
    }
    // A list or map, which a record holds by identity: only its element type and size show.
    RecordText& Items(QStringView name, QStringView elementType, std::size_t count);

    QString Done() const;

private:
    RecordText& Add(QStringView name, const QString& value);

    QString text_;
    bool first_ = true;
};

}  // namespace Tarvelin
