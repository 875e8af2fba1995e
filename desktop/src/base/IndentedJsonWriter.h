#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace Tarvelin {

// The writer behind the program's exact JSON files: two blanks a level, CR LF line ends, one
// blank after each colon, "{}" and "[]" for empty containers, no line end after the last closing
// bracket. Strings escape only what JSON requires (quote, backslash, control characters); all
// other characters are written as they are. The caller keeps the calls well nested.
class IndentedJsonWriter {
public:
    void StartObject();
    void EndObject();
    void StartArray();
    void EndArray();
    // A member's name inside an object; its value follows with the next value call.
    void Key(const QString& name);

    void String(const QString& value);
    void Int(std::int64_t value);
    void Bool(bool value);
    void Null();

    // A member written only when it has a value.
    void OptionalString(const QString& key, const std::optional<QString>& value);
    void OptionalInt(const QString& key, const std::optional<std::int64_t>& value);
    void OptionalBool(const QString& key, const std::optional<bool>& value);

    const QString& Text() const { return out_; }

private:
    struct Level {
        bool IsArray = false;
        bool Empty = true;
    };

    void Open(QChar bracket, bool isArray);
    void Close(QChar bracket);
    // A value inside an array starts on its own line, after a comma when it is not the first.
    void BeforeValue();
    void NewLine();
    // The text in quotes, escaped.
    void Quote(const QString& value);

    QString out_;
    std::vector<Level> levels_;
};

}  // namespace Tarvelin
