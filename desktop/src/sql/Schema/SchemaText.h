#pragma once

#include "base/DateTime.h"
#include "base/RecordText.h"
#include "sql/Schema/SharedList.h"

#include <QString>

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

#define TARVELIN_SCHEMA_TYPE_NAME(Type)             \
    template <>                                     \
    struct SchemaTypeName<Type> {                   \
        static constexpr const char* Value = #Type; \
    };

// Builds a schema record's text form on the shared record text builder, one member at a time in
// the order added. Base values show as RecordText shows them; schema values as below.
class TextForm {
public:
    explicit TextForm(const char* typeName) : text_(QString::fromLatin1(typeName)) {}

    template <class T>
    TextForm& Add(const char* name, const T& value) {
        Put(QString::fromLatin1(name), value);
        return *this;
    }

    QString Text() const { return text_.Done(); }

private:
    void Put(const QString& name, const QString& value) { text_.Field(name, value); }
    void Put(const QString& name, bool value) { text_.Field(name, value); }
    void Put(const QString& name, std::uint8_t value) { text_.Field(name, int{value}); }
    void Put(const QString& name, std::int32_t value) { text_.Field(name, value); }
    void Put(const QString& name, std::int64_t value) { text_.Field(name, value); }
    void Put(const QString& name, const DateTime& value) { text_.Field(name, value); }

    // Nested records show their own text form.
    template <class T>
    requires requires(const T& v) {
        { v.ToString() } -> std::convertible_to<QString>;
    }
    void Put(const QString& name, const T& value) {
        text_.Field(name, value.ToString());
    }

    // Enumerations show their member name through a free ToString found beside them.
    template <class T>
    requires std::is_enum_v<T>
    void Put(const QString& name, T value) {
        text_.Field(name, ToString(value));
    }

    // An absent value shows as nothing.
    template <class T>
    void Put(const QString& name, const std::optional<T>& value) {
        if (value) Put(name, *value);
        else text_.Field(name, QString());
    }

    // Lists are not expanded: the element type and the count.
    template <class T>
    void Put(const QString& name, const SharedList<T>& list) {
        text_.Items(name, QString::fromLatin1(SchemaTypeName<T>::Value), list.size());
    }

    // A list made by a derived member shows the same way.
    template <class T>
    void Put(const QString& name, const std::vector<T>& list) {
        text_.Items(name, QString::fromLatin1(SchemaTypeName<T>::Value), list.size());
    }

    RecordText text_;
};

}  // namespace Tarvelin::Sql::Schema
