/*
 * Reads project-file JSON into an ObscuronProjectFile and writes one back as indented text.
 * Reading takes two passes: RapidJSON sends its events to TreeHandler, which builds a tree of
 * Nodes with byte offsets, and Mapper then walks that tree and fills the project shapes. Syntax
 * errors come out of the first pass and values of the wrong type out of the second, both as
 * ObscuronProjectJsonError with a line and byte. The offsets hold only for the bytes that were
 * parsed, so both passes work on the same text. Writing needs no tree and goes straight from the
 * shape to an IndentedJsonWriter.
 */
#include "scrambler/ObscuronProjectJsonContext.h"

#include "base/IndentedJsonWriter.h"
#include "base/Text.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <limits>
#include <utility>
#include <vector>

namespace Tarvelin::Obscuron {
namespace {

// The document as read, each value with the byte offset where it starts, so that a value of the
// wrong type can be reported at its own line and column.
struct Node {
    enum class Kind { Null,
                      Bool,
                      Number,
                      String,
                      Object,
                      Array };
    // Tells which field below holds the value: Flag for Bool, Number for Number, Text for String,
    // Members for Object, Items for Array. TreeHandler fills a Node with designated initializers,
    // so the struct has to stay an aggregate with its fields in this order.
    Kind K = Kind::Null;
    bool Flag = false;
    QByteArray Number;  // the integer or fraction as written
    QString Text;
    struct Member;  // a pair of an incomplete type is not allowed in a vector (clang's library checks)
    // Kept in document order, with a repeated name kept twice; Mapper decides what a repeat means.
    std::vector<Member> Members;
    std::vector<Node> Items;
    std::size_t Offset = 0;
};

struct Node::Member {
    QString first;
    Node second;
};

// The step a member adds to a JSON path: ".name", or "['name']" when the name holds characters
// that would make the plain form ambiguous.
QString PathStep(const QString& name) {
    static const QString special = QStringLiteral(".' /\"[]()\t\n\r\f\b\\\u0085\u2028\u2029");
    for (QChar c : name) {
        // One such character anywhere is enough: seed gives .seed, but dbo.Person gives
        // ['dbo.Person'], since its dot would otherwise look like a further step.
        if (special.contains(c)) return QStringLiteral("['") + name + QStringLiteral("']");
    }
    return QLatin1Char('.') + name;
}

// Builds the node tree from the reader's events and keeps enough of the open containers to name
// the path of a syntax error.
class TreeHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeHandler> {
public:
    // Keeps no copies: text must be the buffer the stream reads, and stream the very object handed
    // to the reader, because offsets are taken from its position during an event.
    TreeHandler(const char* text, const rapidjson::MemoryStream& stream) : text_(text), stream_(stream) {}

    // Every event returns true, since false would make RapidJSON stop with a termination error.
    // The literals pass their own length so that Scalar can work out where they start.
    bool Null() { return Scalar(Node{.K = Node::Kind::Null}, 4); }
    bool Bool(bool b) { return Scalar(Node{.K = Node::Kind::Bool, .Flag = b}, b ? 4 : 5); }
    // Numbers arrive here only because Read sets kParseNumbersAsStringsFlag. Without it they would
    // go to the base handler's Int, Uint or Double, which do nothing, and the value would be lost.
    // The text is copied because str points into the reader's own buffer.
    bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
        return Scalar(Node{.K = Node::Kind::Number, .Number = QByteArray(str, static_cast<int>(length))}, length);
    }
    bool String(const char* str, rapidjson::SizeType length, bool) {
        Node node{.K = Node::Kind::String, .Text = QString::fromUtf8(str, static_cast<int>(length))};
        // Escapes are already decoded in str, so its length can differ from that in the source and
        // cannot give the start as it does for numbers and literals.
        node.Offset = StringStart();
        return Add(std::move(node));
    }
    bool StartObject() { return Start(Node::Kind::Object); }
    bool Key(const char* str, rapidjson::SizeType length, bool) {
        // The value comes as a later event, so the name waits here until Add takes it. While that
        // value is itself an open object or array the name stays in place, which lets Path name
        // the containers on the way down.
        open_.back().PendingKey = QString::fromUtf8(str, static_cast<int>(length));
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return End(); }
    bool StartArray() { return Start(Node::Kind::Array); }
    bool EndArray(rapidjson::SizeType) { return End(); }

    // Moves the tree out, so it serves one call, after the parse.
    std::optional<Node> Root() { return std::move(root_); }

    // Where the reader stands, as far as the open containers tell; none before the first value.
    std::optional<QString> Path() const {
        // With no container open, either nothing has been read yet or the root is complete and the
        // error lies behind it, such as a stray character after the closing brace. The second case
        // is reported as $.
        if (open_.empty()) return root_ ? std::optional<QString>(QStringLiteral("$")) : std::nullopt;
        QString path = QStringLiteral("$");
        for (const Open& o : open_) {
            if (o.Value.K == Node::Kind::Array) {
                // The count of finished items is the index of the next one: with two items stored
                // the step is [2].
                path += QLatin1Char('[') + QString::number(o.Value.Items.size()) + QLatin1Char(']');
            } else if (o.PendingKey) {
                path += PathStep(*o.PendingKey);
            }
        }
        return path;
    }

private:
    struct Open {
        Node Value;
        // Set from Key until the member's value has been added; it stays empty for arrays.
        std::optional<QString> PendingKey;
    };

    bool Scalar(Node node, std::size_t length) {
        // The reader has just passed the value, so going back by its length finds the first byte.
        // In {"seed": true} the stream stands at 13 after the literal, and 13 - 4 = 9 is the
        // offset of the t.
        node.Offset = stream_.Tell() - length;
        return Add(std::move(node));
    }

    // The reader has just taken a string's closing quote: walk back to its opening quote, the
    // first quotation mark not escaped by an odd run of backslashes.
    std::size_t StringStart() const {
        // Tell is one past the closing quote. For the source "a\"b" it is 6, so the walk starts
        // from 5: the quote at 3 has one backslash before it and is skipped, the one at 0 has none
        // and is returned.
        std::size_t i = stream_.Tell() - 1;
        while (i > 0) {
            --i;
            if (text_[i] != '"') continue;
            std::size_t slashes = 0;
            while (i > slashes && text_[i - 1 - slashes] == '\\') ++slashes;
            if (slashes % 2 == 0) return i;
        }
        return 0;
    }

    bool Start(Node::Kind kind) {
        Node node{.K = kind};
        node.Offset = stream_.Tell() - 1;
        open_.push_back({std::move(node), std::nullopt});
        return true;
    }

    bool End() {
        // The container has to leave the stack before Add runs, because Add attaches to the top of
        // the stack, which must by then be the parent.
        Node done = std::move(open_.back().Value);
        open_.pop_back();
        return Add(std::move(done));
    }

    bool Add(Node node) {
        if (open_.empty()) {
            root_ = std::move(node);
            return true;
        }
        Open& parent = open_.back();
        if (parent.Value.K == Node::Kind::Array) {
            parent.Value.Items.push_back(std::move(node));
        } else {
            parent.Value.Members.push_back({parent.PendingKey.value_or(QString()), std::move(node)});
            // Cleared so that an error before the next key is not blamed on the member just
            // finished.
            parent.PendingKey.reset();
        }
        return true;
    }

    const char* text_;
    const rapidjson::MemoryStream& stream_;
    std::vector<Open> open_;
    std::optional<Node> root_;
};

// Turns the node tree into the shapes; a value of the wrong type fails at its own position.
class Mapper {
public:
    // Keeps a reference to the source, which Fail needs to turn an offset into a line, so the text
    // has to outlive the Mapper.
    explicit Mapper(const QByteArray& text) : text_(text) {}

    std::optional<ObscuronProjectFile> File(const Node& node) const {
        // A root of null gives no file. The readers below treat null alike, so a seed written as
        // null ends up like one left out.
        if (node.K == Node::Kind::Null) return std::nullopt;
        const QString path = QStringLiteral("$");
        Expect(node, Node::Kind::Object, path, "an object");
        ObscuronProjectFile file;
        // Members apply in document order, so a repeat replaces what came before, even when it
        // differs in case: "seed": 1 followed by "Seed": 2 gives 2, and a further "SEED": null
        // empties it again. A replaced value must still have the right type.
        for (const auto& [name, value] : node.Members) {
            const QString at = path + PathStep(name);
            if (Is(name, u"target")) file.Target = Database(value, at);
            else if (Is(name, u"seed")) file.Seed = Integer(value, at);
            else if (Is(name, u"locale")) file.Locale = Text(value, at);
            else if (Is(name, u"batchSize")) file.BatchSize = Integer(value, at);
            else if (Is(name, u"fireTriggers")) file.FireTriggers = Flag(value, at);
            else if (Is(name, u"tables")) file.Tables = Tables(value, at);
        }
        return file;
    }

private:
    static bool Is(const QString& name, QStringView member) {
        // Text:: means the one from base/Text.h although Mapper has a method Text, because lookup
        // of a name before :: passes over functions.
        return Text::EqualsOrdinalIgnoreCase(name, member);
    }

    [[noreturn]] void Fail(const Node& node, const QString& path, const char* wanted) const {
        std::size_t line = 0;
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < node.Offset && i < static_cast<std::size_t>(text_.size()); ++i) {
            if (text_[static_cast<qsizetype>(i)] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        throw ObscuronProjectJsonError(QStringLiteral("The JSON value at ") + path + QStringLiteral(" must be ") +
                                           QLatin1String(wanted) + QLatin1Char('.'),
                                       path, line, node.Offset - lineStart);
    }

    void Expect(const Node& node, Node::Kind kind, const QString& path, const char* wanted) const {
        if (node.K != kind) Fail(node, path, wanted);
    }

    std::optional<QString> Text(const Node& node, const QString& path) const {
        if (node.K == Node::Kind::Null) return std::nullopt;
        Expect(node, Node::Kind::String, path, "a string");
        return node.Text;
    }

    std::optional<bool> Flag(const Node& node, const QString& path) const {
        if (node.K == Node::Kind::Null) return std::nullopt;
        Expect(node, Node::Kind::Bool, path, "true or false");
        return node.Flag;
    }

    // Only a plain JSON integer in the 32-bit range: no fraction, no exponent.
    std::optional<std::int32_t> Integer(const Node& node, const QString& path) const {
        if (node.K == Node::Kind::Null) return std::nullopt;
        Expect(node, Node::Kind::Number, path, "a whole number");
        const QByteArray& digits = node.Number;
        // The minus sign is set aside so that the loop can insist on digits alone. 1e3 and 10.0
        // fail this test although their values are whole.
        int start = digits.startsWith('-') ? 1 : 0;
        bool plain = digits.size() > start;
        for (int i = start; i < digits.size(); ++i) plain = plain && digits[i] >= '0' && digits[i] <= '9';
        if (!plain) Fail(node, path, "a whole number");
        bool ok = false;
        // Parsed in 64 bits so that the range can be tested before narrowing. 3000000000 fits
        // there but fails the comparison, and a number of 20 digits does not fit and leaves ok
        // false; both get the range message.
        const qlonglong value = digits.toLongLong(&ok);
        if (!ok || value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
            Fail(node, path, "a whole number from -2147483648 to 2147483647");
        }
        return static_cast<std::int32_t>(value);
    }

    std::optional<ObscuronProjectDatabase> Database(const Node& node, const QString& path) const {
        if (node.K == Node::Kind::Null) return std::nullopt;
        Expect(node, Node::Kind::Object, path, "an object");
        // Starts empty, so a second target in the document replaces the first as a whole instead
        // of adding to it.
        ObscuronProjectDatabase database;
        for (const auto& [name, value] : node.Members) {
            const QString at = path + PathStep(name);
            if (Is(name, u"server")) database.Server = Text(value, at);
            else if (Is(name, u"database")) database.Database = Text(value, at);
            else if (Is(name, u"signIn")) database.SignIn = Text(value, at);
            else if (Is(name, u"user")) database.User = Text(value, at);
            else if (Is(name, u"trustServerCertificate")) database.TrustServerCertificate = Flag(value, at);
        }
        return database;
    }

    std::optional<ObscuronProjectFile::TableList> Tables(const Node& node, const QString& path) const {
        if (node.K == Node::Kind::Null) return std::nullopt;
        Expect(node, Node::Kind::Object, path, "an object");
        ObscuronProjectFile::TableList tables;
        // Table names are data, so they are kept as written, in document order and without a test
        // for repeats. A table given as null keeps its entry, with no table in it.
        for (const auto& [name, value] : node.Members) tables.emplace_back(name, Table(value, path + PathStep(name)));
        return tables;
    }

    std::optional<ObscuronProjectTable> Table(const Node& node, const QString& path) const {
        if (node.K == Node::Kind::Null) return std::nullopt;
        Expect(node, Node::Kind::Object, path, "an object");
        ObscuronProjectTable table;
        for (const auto& [name, value] : node.Members) {
            if (!Is(name, u"columns")) continue;
            const QString at = path + PathStep(name);
            if (value.K == Node::Kind::Null) {
                // A later null takes back what an earlier repeat of this member had set, so the
                // last one counts here too.
                table.Columns.reset();
                continue;
            }
            Expect(value, Node::Kind::Object, at, "an object");
            ObscuronProjectTable::ColumnList columns;
            for (const auto& [column, choice] : value.Members) columns.emplace_back(column, Column(choice, at + PathStep(column)));
            table.Columns = std::move(columns);
        }
        return table;
    }

    std::optional<ObscuronProjectColumn> Column(const Node& node, const QString& path) const {
        if (node.K == Node::Kind::Null) return std::nullopt;
        Expect(node, Node::Kind::Object, path, "an object");
        // Only JSON types are checked at this stage: an unknown rule name or a percent of 500 is
        // stored as it stands.
        ObscuronProjectColumn column;
        for (const auto& [name, value] : node.Members) {
            const QString at = path + PathStep(name);
            if (Is(name, u"rule")) column.Rule = Text(value, at);
            else if (Is(name, u"generator")) column.Generator = Text(value, at);
            else if (Is(name, u"value")) column.Value = Text(value, at);
            else if (Is(name, u"keep")) column.Keep = Integer(value, at);
            else if (Is(name, u"percent")) column.Percent = Integer(value, at);
            else if (Is(name, u"days")) column.Days = Integer(value, at);
        }
        return column;
    }

    const QByteArray& text_;
};

}  // namespace

std::optional<ObscuronProjectFile> ObscuronProjectJsonContext::Read(const QByteArray& utf8) {
    // Numbers kept as strings let Integer tell 5 from 5.0. Encoding validation turns malformed
    // UTF-8 in a string into a parse error; otherwise QString::fromUtf8 would quietly put
    // replacement characters in its place.
    constexpr unsigned flags = rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag |
                               rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
    rapidjson::MemoryStream stream(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    TreeHandler handler(utf8.constData(), stream);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
    if (result.IsError()) {
        const std::size_t offset = result.Offset();
        std::size_t line = 0;
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < offset && i < static_cast<std::size_t>(utf8.size()); ++i) {
            if (utf8[static_cast<qsizetype>(i)] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        throw ObscuronProjectJsonError(QString::fromUtf8(rapidjson::GetParseError_En(result.Code())), handler.Path(),
                                       line, offset - lineStart);
    }
    std::optional<Node> root = handler.Root();
    if (!root) return std::nullopt;
    return Mapper(utf8).File(*root);
}

QString ObscuronProjectJsonContext::Write(const ObscuronProjectFile& file) {
    IndentedJsonWriter w;
    w.StartObject();
    // Members go out in this fixed order and spelling, whatever order and case they were read in.
    if (file.Target) {
        const ObscuronProjectDatabase& t = *file.Target;
        w.Key(QStringLiteral("target"));
        w.StartObject();
        w.OptionalString(QStringLiteral("server"), t.Server);
        w.OptionalString(QStringLiteral("database"), t.Database);
        w.OptionalString(QStringLiteral("signIn"), t.SignIn);
        w.OptionalString(QStringLiteral("user"), t.User);
        w.OptionalBool(QStringLiteral("trustServerCertificate"), t.TrustServerCertificate);
        w.EndObject();
    }
    w.OptionalInt(QStringLiteral("seed"), file.Seed);
    w.OptionalString(QStringLiteral("locale"), file.Locale);
    w.OptionalInt(QStringLiteral("batchSize"), file.BatchSize);
    w.OptionalBool(QStringLiteral("fireTriggers"), file.FireTriggers);
    if (file.Tables) {
        w.Key(QStringLiteral("tables"));
        w.StartObject();
        for (const auto& [name, table] : *file.Tables) {
            // An entry read from null is dropped, so it does not survive being read and written
            // again. A table without columns still gets its name and an empty object.
            if (!table) continue;
            w.Key(name);
            w.StartObject();
            // An empty list is written as an empty columns object and a missing one not at all, so
            // the two stay distinct when the text is read back.
            if (table->Columns) {
                w.Key(QStringLiteral("columns"));
                w.StartObject();
                for (const auto& [columnName, column] : *table->Columns) {
                    if (!column) continue;
                    w.Key(columnName);
                    w.StartObject();
                    w.OptionalString(QStringLiteral("rule"), column->Rule);
                    w.OptionalString(QStringLiteral("generator"), column->Generator);
                    w.OptionalString(QStringLiteral("value"), column->Value);
                    w.OptionalInt(QStringLiteral("keep"), column->Keep);
                    w.OptionalInt(QStringLiteral("percent"), column->Percent);
                    w.OptionalInt(QStringLiteral("days"), column->Days);
                    w.EndObject();
                }
                w.EndObject();
            }
            w.EndObject();
        }
        w.EndObject();
    }
    w.EndObject();
    return w.Text();
}

}  // namespace Tarvelin::Obscuron
