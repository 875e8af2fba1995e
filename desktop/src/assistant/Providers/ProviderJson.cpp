/*
 * Parses JSON text into one vector of nodes linked by index, with their text in a shared pool, and
 * reads values back out of it. Parse first rewrites lone surrogate escapes into a marked form the
 * parser accepts, then TreeBuilder appends nodes as the reader reports events. Root hands out a
 * ProviderJsonValue, a node pointer plus shared ownership of the tree; lookups yield further such
 * values, and the typed readers convert them or throw ProviderJsonError. The node pointers stay
 * valid because no nodes are added once Parse has returned.
 */
#include "assistant/Providers/ProviderJson.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <limits>

namespace Tarvelin::Assistant::Providers {

namespace {

using Kind = ProviderJson::Kind;

// Builds the flat tree from the reader's events: an explicit stack of open containers instead of
// recursion.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
public:
    explicit TreeBuilder(ProviderJson::Data& data) : data_(data) {}

    bool Null() { return Add(Kind::Null); }
    bool Bool(bool value) { return Add(value ? Kind::True : Kind::False); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return Add(Kind::Number, text, length); }
    bool String(const char* text, rapidjson::SizeType length, bool) { return Add(Kind::String, text, length); }
    // The name waits here until its value arrives and Add copies the position into the node. One
    // pair of fields serves any depth: a container takes its own key when it opens, before an
    // inner key overwrites them.
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        keyStart_ = Store(text, length);
        keyLength_ = length;
        return true;
    }
    bool StartObject() { return Open(Kind::Object); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(Kind::Array); }
    bool EndArray(rapidjson::SizeType) { return Close(); }
    // Only RawNumber is called with numbers kept as text.
    bool Default() { return false; }

private:
    // An open container's node and the child added to it last, -1 while it has none. Knowing that
    // child lets Add link the next one without walking the list.
    struct Open_ {
        std::int32_t index;
        std::int32_t lastChild;
    };

    // Returns an offset rather than a pointer, since the pool may move as it grows.
    std::uint32_t Store(const char* text, std::size_t length) {
        const auto start = static_cast<std::uint32_t>(data_.pool.size());
        data_.pool.append(text, length);
        return start;
    }

    bool Add(Kind kind, const char* text = nullptr, std::size_t length = 0) {
        ProviderJson::Node node;
        node.kind = kind;
        if (text) {
            node.textStart = Store(text, length);
            node.textLength = static_cast<std::uint32_t>(length);
        }
        // The key fields may still hold a name read earlier, so they are taken only when the
        // innermost open container is an object; array elements and the root get no key.
        if (!open_.empty() && data_.nodes[static_cast<std::size_t>(open_.back().index)].kind == Kind::Object) {
            node.keyStart = keyStart_;
            node.keyLength = keyLength_;
        }
        const auto index = static_cast<std::int32_t>(data_.nodes.size());
        data_.nodes.push_back(node);
        // Links go by index because push_back may move the nodes. For [1,2] the array is node 0
        // with firstChild 1, and node 1 gets next 2.
        if (!open_.empty()) {
            Open_& parent = open_.back();
            if (parent.lastChild < 0) data_.nodes[static_cast<std::size_t>(parent.index)].firstChild = index;
            else data_.nodes[static_cast<std::size_t>(parent.lastChild)].next = index;
            parent.lastChild = index;
        }
        last_ = index;
        return true;
    }

    // Add must run before the push: it links the container to its parent, which is still on top of
    // the stack, and leaves the new index in last_.
    bool Open(Kind kind) {
        Add(kind);
        open_.push_back({last_, -1});
        return true;
    }

    bool Close() {
        open_.pop_back();
        return true;
    }

    ProviderJson::Data& data_;
    std::vector<Open_> open_;
    std::uint32_t keyStart_ = 0;
    std::uint32_t keyLength_ = 0;
    std::int32_t last_ = -1;
};

[[noreturn]] void ThrowUnreadable(std::string_view what, const char* problem) {
    // Both values go into one arg call, so a "%2" inside the member name is not taken for a
    // placeholder.
    throw ProviderJsonError(QStringLiteral("The provider's answer could not be read: \"%1\" %2.")
                                .arg(QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size())),
                                     QString::fromLatin1(problem)));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a \uXXXX escape at `at`, or -1.
int EscapedUnit(QByteArrayView text, qsizetype at) {
    // The length check comes first, so a caller may ask about a position at or past the end; the
    // -1 it gets is neither a high nor a low surrogate.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int unit = 0;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool IsHigh(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A noncharacter that occurs nowhere in the text, raw or escaped; 0 when all of them do.
char16_t FreeMark(QByteArrayView text) {
    for (char16_t mark = 0xFDD0; mark <= 0xFDEF; ++mark) {
        const QByteArray raw = QString(QChar(mark)).toUtf8();
        const QByteArray escaped = "\\u" + QByteArray::number(mark, 16);
        // The escape is sought in a lowercased copy because its hex digits may be written in
        // either case, while QByteArray::number gives lowercase ones.
        if (text.indexOf(raw) < 0 && QByteArrayView(text).toByteArray().toLower().indexOf(escaped) < 0) return mark;
    }
    return 0;
}

// The text with each lone surrogate escape written as the mark's escape and the unit's four hex
// digits, which the parser accepts; none when the text holds no lone surrogate.
std::optional<QByteArray> MarkLoneSurrogates(QByteArrayView text, char16_t& mark) {
    QByteArray out;
    bool any = false;
    qsizetype copied = 0;
    for (qsizetype at = 0; at + 1 < text.size(); ++at) {
        if (text[at] != '\\') continue;
        const int unit = EscapedUnit(text, at);
        if (unit < 0) {
            ++at;  // an escaped character, such as \\ itself
            continue;
        }
        // A proper pair is left for the parser to join. Its 12 characters are passed by this 11
        // and the loop's own step.
        if (IsHigh(unit) && IsLow(EscapedUnit(text, at + 6))) {
            at += 11;
            continue;
        }
        if (IsHigh(unit) || IsLow(unit)) {
            if (!any) {
                mark = FreeMark(text);
                // Without a free mark nothing is rewritten and the mark stays 0, so the parser
                // gets the text as it came.
                if (mark == 0) return std::nullopt;
                any = true;
            }
            out += text.sliced(copied, at - copied).toByteArray();
            out += "\\u" + QByteArray::number(mark, 16) + text.sliced(at + 2, 4).toByteArray();
            copied = at + 6;
        }
        at += 5;
    }
    if (!any) return std::nullopt;
    out += text.sliced(copied).toByteArray();
    return out;
}

// Writes one value and everything inside it, with an explicit stack instead of recursion.
void WriteValue(const ProviderJson::Data& data, const ProviderJson::Node& root, rapidjson::Writer<rapidjson::StringBuffer>& w) {
    // A container being written and the index of its next child to write, -1 when none is left.
    struct Open {
        const ProviderJson::Node* node;
        std::int32_t child;
    };
    const auto text = [&](std::uint32_t start) { return data.pool.data() + start; };
    std::vector<Open> open;
    const ProviderJson::Node* next = &root;
    for (;;) {
        if (next) {
            const ProviderJson::Node& node = *next;
            // The value asked for is written without its own name, since no container is open yet:
            // the value of "a" in {"a":[1]} gives [1].
            if (!open.empty() && open.back().node->kind == Kind::Object)
                w.Key(text(node.keyStart), node.keyLength, true);
            switch (node.kind) {
                case Kind::Missing:
                case Kind::Null: w.Null(); break;
                case Kind::False: w.Bool(false); break;
                case Kind::True: w.Bool(true); break;
                case Kind::Number: w.RawValue(text(node.textStart), node.textLength, rapidjson::kNumberType); break;
                case Kind::String: w.String(text(node.textStart), node.textLength, true); break;
                case Kind::Array:
                    w.StartArray();
                    open.push_back({&node, node.firstChild});
                    break;
                case Kind::Object:
                    w.StartObject();
                    open.push_back({&node, node.firstChild});
                    break;
            }
        }
        if (open.empty()) return;
        Open& top = open.back();
        if (top.child >= 0) {
            next = &data.nodes[static_cast<std::size_t>(top.child)];
            // Moved on before the child is written, because a child that is a container goes on
            // top of this entry until it is closed.
            top.child = next->next;
            continue;
        }
        if (top.node->kind == Kind::Object) w.EndObject();
        else w.EndArray();
        open.pop_back();
        if (open.empty()) return;
        // Nothing new to write after a close; the next round goes straight to the parent's
        // remaining children.
        next = nullptr;
    }
}

}  // namespace

ProviderJson ProviderJson::Parse(QByteArrayView utf8) {
    auto data = std::make_shared<Data>();
    const std::optional<QByteArray> marked = MarkLoneSurrogates(utf8, data->loneMark);
    // The view now points into `marked`, which has to live until the reader is done. The tree
    // itself copies its text into the pool and needs neither buffer afterwards.
    if (marked) utf8 = *marked;
    TreeBuilder builder(*data);
    rapidjson::MemoryStream stream(utf8.data(), static_cast<std::size_t>(utf8.size()));
    rapidjson::Reader reader;
    constexpr unsigned flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, builder);
    if (result.IsError())
        throw ProviderJsonError(QStringLiteral("The provider's answer could not be read at byte %1: %2")
                                    .arg(result.Offset())
                                    .arg(QString::fromUtf8(rapidjson::GetParseError_En(result.Code()))));
    return ProviderJson(std::move(data));
}

std::optional<ProviderJson> ProviderJson::TryParse(QByteArrayView utf8) {
    try {
        return Parse(utf8);
    } catch (const ProviderJsonError&) {
        // Only unreadable JSON becomes none; other exceptions, such as a failed allocation, pass
        // through.
        return std::nullopt;
    }
}

ProviderJsonValue ProviderJson::Root() const {
    // The root is the first node because a container is added when it opens, before its children.
    return ProviderJsonValue(data_, data_->nodes.empty() ? nullptr : &data_->nodes.front());
}

ProviderJsonValue ProviderJsonValue::operator[](std::string_view name) const {
    if (!IsObject()) return ProviderJsonValue(data_, nullptr);
    const ProviderJson::Node* found = nullptr;
    for (std::int32_t child = node_->firstChild; child >= 0;) {
        const ProviderJson::Node& node = data_->nodes[static_cast<std::size_t>(child)];
        // The search goes on after a match, so the last of several equal names wins. Names are
        // compared as UTF-8 bytes.
        if (std::string_view(data_->pool).substr(node.keyStart, node.keyLength) == name) found = &node;
        child = node.next;
    }
    // A missing result can be indexed again and stays Missing, so a path of lookups needs no check
    // at each step.
    return ProviderJsonValue(data_, found);
}

std::vector<ProviderJsonValue> ProviderJsonValue::Elements() const {
    std::vector<ProviderJsonValue> result;
    if (!IsArray()) return result;
    for (std::int32_t child = node_->firstChild; child >= 0;) {
        const ProviderJson::Node& node = data_->nodes[static_cast<std::size_t>(child)];
        result.push_back(ProviderJsonValue(data_, &node));
        child = node.next;
    }
    return result;
}

// Needs a node, so callers check the kind first. The view points into the pool and is valid only
// while the tree lives.
std::string_view ProviderJsonValue::Text() const {
    return std::string_view(data_->pool).substr(node_->textStart, node_->textLength);
}

QString ProviderJsonValue::String() const {
    if (!IsString()) return {};
    const std::string_view text = Text();
    QString result = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const char16_t mark = data_->loneMark;
    if (mark == 0) return result;
    // The mark was chosen for not occurring in the source, so one found here was put in by
    // MarkLoneSurrogates. It and its four digits shrink to a single code unit, and the search
    // resumes just after that.
    for (qsizetype at = result.indexOf(QChar(mark)); at >= 0 && at + 5 <= result.size();
         at = result.indexOf(QChar(mark), at + 1)) {
        bool ok = false;
        const ushort unit = QStringView(result).sliced(at + 1, 4).toUShort(&ok, 16);
        if (ok) result.replace(at, 5, QChar(unit));
    }
    return result;
}

QByteArray ProviderJsonValue::Json() const {
    if (IsMissing()) return {};
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    WriteValue(*data_, *node_, writer);
    return QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
}

QByteArray ProviderJsonValue::NumberText() const {
    if (!IsNumber()) return {};
    const std::string_view text = Text();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::int64_t> ProviderJsonValue::WholeNumber() const {
    if (!IsNumber()) return std::nullopt;
    // A fraction or an exponent makes no whole number, even when its value is one.
    const std::string_view text = Text();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must use up the whole text: "1.0" stops at the point and "1e3" at the e, so both
    // give none, as does 9223372036854775808, one past the largest 64-bit value.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::int64_t ProviderJsonValue::Int64(std::string_view what) const {
    if (IsMissing()) ThrowUnreadable(what, "is missing");
    const auto value = WholeNumber();
    if (!value) ThrowUnreadable(what, "is not a whole number");
    return *value;
}

std::int32_t ProviderJsonValue::Int32(std::string_view what) const {
    const std::int64_t value = Int64(what);
    // The value is read at 64 bits first, so 3000000000 parses and is then turned down here
    // instead of wrapping.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        ThrowUnreadable(what, "is not a whole number");
    return static_cast<std::int32_t>(value);
}

QString ProviderJsonValue::RequiredString(std::string_view what) const {
    if (IsMissing()) ThrowUnreadable(what, "is missing");
    const auto text = OptionalString(what);
    // Missing has already thrown, so none can only mean null here, which becomes the empty text.
    return text ? *text : QString();
}

std::optional<QString> ProviderJsonValue::OptionalString(std::string_view what) const {
    if (IsMissing() || IsNull()) return std::nullopt;
    if (!IsString()) ThrowUnreadable(what, "is not a text");
    // An empty string in the JSON gives an empty text, not none, so callers can tell it from null.
    return String();
}

}  // namespace Tarvelin::Assistant::Providers
