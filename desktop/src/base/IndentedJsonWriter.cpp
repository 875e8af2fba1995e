/*
 * Appends JSON to one string while a stack of open containers decides where commas, line breaks
 * and indentation go. Inside an array each value places its own separator through BeforeValue;
 * inside an object Key does so, and the value then follows on the same line. Nesting is not
 * checked, so Key and the End calls need an open container.
 */
#include "base/IndentedJsonWriter.h"

namespace Tarvelin {

void IndentedJsonWriter::StartObject() { Open(u'{', false); }
void IndentedJsonWriter::EndObject() { Close(u'}'); }
void IndentedJsonWriter::StartArray() { Open(u'[', true); }
void IndentedJsonWriter::EndArray() { Close(u']'); }

// The separator comes before the push, so that the comma and indentation are those of the parent.
void IndentedJsonWriter::Open(QChar bracket, bool isArray) {
    BeforeValue();
    out_ += bracket;
    levels_.push_back(Level{isArray, true});
}

// The level is popped before NewLine so the bracket lines up with the parent's content: closing a
// container at depth two indents by two blanks. An empty one closes on the same line.
void IndentedJsonWriter::Close(QChar bracket) {
    const bool empty = levels_.back().Empty;
    levels_.pop_back();
    if (!empty) NewLine();
    out_ += bracket;
}

void IndentedJsonWriter::NewLine() {
    out_ += QStringLiteral("\r\n");
    out_ += QString(static_cast<qsizetype>(levels_.size() * 2), u' ');
}

// A top-level value needs no separator, and for an object member Key has already written it.
void IndentedJsonWriter::BeforeValue() {
    if (levels_.empty() || !levels_.back().IsArray) return;
    if (!levels_.back().Empty) out_ += u',';
    levels_.back().Empty = false;
    NewLine();
}

void IndentedJsonWriter::Key(const QString& name) {
    if (!levels_.back().Empty) out_ += u',';
    levels_.back().Empty = false;
    NewLine();
    Quote(name);
    out_ += QStringLiteral(": ");
}

void IndentedJsonWriter::String(const QString& value) {
    BeforeValue();
    Quote(value);
}

void IndentedJsonWriter::Quote(const QString& value) {
    out_ += u'"';
    for (QChar c : value) {
        const char16_t u = c.unicode();
        switch (u) {
            case u'"': out_ += QStringLiteral("\\\""); break;
            case u'\\': out_ += QStringLiteral("\\\\"); break;
            case u'\n': out_ += QStringLiteral("\\n"); break;
            case u'\r': out_ += QStringLiteral("\\r"); break;
            case u'\t': out_ += QStringLiteral("\\t"); break;
            case u'\b': out_ += QStringLiteral("\\b"); break;
            case u'\f': out_ += QStringLiteral("\\f"); break;
            default:
                if (u < 0x20) {
                    out_ += QStringLiteral("\\u") + QString::number(u, 16).toUpper().rightJustified(4, u'0');
                } else {
                    out_ += c;
                }
        }
    }
    out_ += u'"';
}

void IndentedJsonWriter::Int(std::int64_t value) {
    BeforeValue();
    out_ += QString::number(value);
}

void IndentedJsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? QStringLiteral("true") : QStringLiteral("false");
}

void IndentedJsonWriter::Null() {
    BeforeValue();
    out_ += QStringLiteral("null");
}

// The check precedes Key, since a name without a value would break the JSON. A present but empty
// string is still written, as "".
void IndentedJsonWriter::OptionalString(const QString& key, const std::optional<QString>& value) {
    if (!value) return;
    Key(key);
    String(*value);
}

void IndentedJsonWriter::OptionalInt(const QString& key, const std::optional<std::int64_t>& value) {
    if (!value) return;
    Key(key);
    Int(*value);
}

void IndentedJsonWriter::OptionalBool(const QString& key, const std::optional<bool>& value) {
    if (!value) return;
    Key(key);
    Bool(*value);
}

}  // namespace Tarvelin
