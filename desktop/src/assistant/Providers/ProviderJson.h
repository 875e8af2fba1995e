#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Tarvelin::Assistant::Providers {

// A provider's JSON could not be read: not JSON, or a member that must be a whole number is not.
class ProviderJsonError : public FormatError {
public:
    using FormatError::FormatError;
    QString TypeName() const override { return QStringLiteral("ProviderJsonError"); }
};

class ProviderJsonValue;

// A parsed JSON text from a provider. Parsing is iterative and the tree is flat, so no depth of
// nesting can exhaust the stack; numbers keep the text they were written with.
class ProviderJson {
public:
    // Throws ProviderJsonError with the parser's reason and byte offset when the text is not one
    // JSON value in valid UTF-8. A surrogate escaped alone (\ud83d) is kept as that code unit: a
    // stream may split a pair across two events, and joining them makes the character again.
    static ProviderJson Parse(QByteArrayView utf8);
    // None instead of a failure.
    static std::optional<ProviderJson> TryParse(QByteArrayView utf8);

    ProviderJsonValue Root() const;

    enum class Kind : std::uint8_t { Missing,
                                     Null,
                                     False,
                                     True,
                                     Number,
                                     String,
                                     Array,
                                     Object };
    struct Node {
        Kind kind = Kind::Null;
        std::uint32_t textStart = 0;  // string value or number text, in the pool
        std::uint32_t textLength = 0;
        std::uint32_t keyStart = 0;  // member name, when the parent is an object
        std::uint32_t keyLength = 0;
        std::int32_t firstChild = -1;
        std::int32_t next = -1;
    };
    struct Data {
        std::vector<Node> nodes;
        std::string pool;
        // A character absent from the text that stands, followed by four hex digits, for a lone
        // surrogate; 0 when the text held none.
        char16_t loneMark = 0;
    };

private:
    explicit ProviderJson(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
    std::shared_ptr<const Data> data_;
};

// One value of a ProviderJson, or Missing when a lookup found nothing. Copies are cheap; it keeps
// its tree alive.
class ProviderJsonValue {
public:
    using Kind = ProviderJson::Kind;

    Kind GetKind() const { return node_ ? node_->kind : Kind::Missing; }
    bool IsMissing() const { return GetKind() == Kind::Missing; }
    bool IsNull() const { return GetKind() == Kind::Null; }
    bool IsString() const { return GetKind() == Kind::String; }
    bool IsNumber() const { return GetKind() == Kind::Number; }
    bool IsArray() const { return GetKind() == Kind::Array; }
    bool IsObject() const { return GetKind() == Kind::Object; }

    // The member of that name (the last one when a name repeats); Missing when this is no object
    // or has no such member.
    ProviderJsonValue operator[](std::string_view name) const;
    // The elements of an array, in order; empty for anything else.
    std::vector<ProviderJsonValue> Elements() const;

    // The text of a string value; the empty text for anything else.
    QString String() const;
    // The value as compact JSON, numbers as written; empty for a missing value.
    QByteArray Json() const;
    // The number exactly as written; empty for anything else.
    QByteArray NumberText() const;
    // A number written as a whole number that fits; throws ProviderJsonError naming the member
    // for any other value, a missing one included.
    std::int32_t Int32(std::string_view what) const;
    std::int64_t Int64(std::string_view what) const;
    // A member that must be there: its text, the empty text for null; throws ProviderJsonError
    // naming the member when it is missing or holds anything else.
    QString RequiredString(std::string_view what) const;
    // A member that may be left out: none when missing or null, else as RequiredString.
    std::optional<QString> OptionalString(std::string_view what) const;

private:
    friend class ProviderJson;
    ProviderJsonValue(std::shared_ptr<const ProviderJson::Data> data, const ProviderJson::Node* node)
        : data_(std::move(data)), node_(node) {}

    std::string_view Text() const;
    std::optional<std::int64_t> WholeNumber() const;

    std::shared_ptr<const ProviderJson::Data> data_;
    const ProviderJson::Node* node_ = nullptr;
};

}  // namespace Tarvelin::Assistant::Providers
