#pragma once

#include "base/DateTime.h"
#include "sql/Schema/SharedList.h"

#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

namespace Tarvelin::Sql::Schema {

// The name a schema type shows in text forms, also for the element type of a list. Each record
// header names its types with TARVELIN_SCHEMA_TYPE_NAME.
template <class T>
struct SchemaTypeName;

template <>
struct SchemaTypeName<QString> {
    static constexpr const char* Value = "String";
};

#define TARVELIN_SCHEMA_TYPE_NAME(Type)              \
    template <>                                      \
    struct SchemaTypeName<Type> {                    \
        static constexpr const char* Value = #Type; \
    };

namespace SchemaText {

QString Of(const QString& value);
QString Of(bool value);
QString Of(std::uint8_t value);
QString Of(std::int32_t value);
QString Of(std::int64_t value);
QString Of(const DateTime& value);

// Nested records show their own text form.
template <class T>
    requires requires(const T& v) {
        { v.ToString() } -> std::convertible_to<QString>;
    }
QString Of(const T& value) {
    return value.ToString();
}

// Enumerations show their member name through a free ToString found beside them.
template <class T>
    requires std::is_enum_v<T>
QString Of(T value) {
    return ToString(value);
}

// An absent value shows as nothing.
template <class T>
QString Of(const std::optional<T>& value) {
    return value ? Of(*value) : QString();
}

// Lists are not expanded: the element type and the count.
template <class T>
QString Of(const SharedList<T>& list) {
    return QString::fromLatin1(SchemaTypeName<T>::Value) + u'[' + QString::number(list.size()) + u']';
}

// A list made by a derived member shows the same way.
template <class T>
QString Of(const std::vector<T>& list) {
    return QString::fromLatin1(SchemaTypeName<T>::Value) + u'[' + QString::number(list.size()) + u']';
}

}  // namespace SchemaText

// Builds "TypeName { Field = value, Field = value }" one member at a time, in the order added.
class TextForm {
public:
    explicit TextForm(const char* typeName) : typeName_(QString::fromLatin1(typeName)) {}

    template <class T>
    TextForm& Add(const char* name, const T& value) {
        members_.append(QString::fromLatin1(name) + QStringLiteral(" = ") + SchemaText::Of(value));
        return *this;
    }

    QString Text() const;

private:
    QString typeName_;
    QStringList members_;
};

}  // namespace Tarvelin::Sql::Schema
