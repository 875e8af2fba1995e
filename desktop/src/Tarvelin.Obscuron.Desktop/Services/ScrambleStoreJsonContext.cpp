/*
 * Maps the saved list to and from JSON. Read parses the bytes with RapidJSON and walks the
 * document by hand, passing down a path such as $.scrambles[0].target so that a fault can name its
 * place. A value of the wrong kind throws Misfit, which Read catches around each entry, so one bad
 * entry is lost and its neighbours stay; invalid JSON or a root of the wrong kind fails the whole
 * read with FormatError. Unknown names are skipped, and of repeated names the last counts. Write
 * emits the names that Read looks for.
 */
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStoreJsonContext.h"

#include "base/Error.h"
#include "base/IndentedJsonWriter.h"
#include "base/Text.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <array>
#include <utility>

namespace Tarvelin::Obscuron::Desktop::Services {
namespace {

using Value = rapidjson::Value;

// A value that does not fit the mapping; caught where the entry that holds it is read.
class Misfit : public std::exception {
public:
    // The type is local to this file, so no caller can catch it by name; a call that may throw it
    // has to sit inside one of the try blocks in Read.
    explicit Misfit(QString message) : message_(std::move(message)) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};

// The wanted text completes the sentence "must be ...". The noreturn mark lets Member end in a
// call to this without returning a value.
[[noreturn]] void Fail(const QString& path, const char* wanted) {
    throw Misfit(QStringLiteral("The JSON value at ") + path + QStringLiteral(" must be ") + QLatin1String(wanted) +
                 QLatin1Char('.'));
}

// Serves string values as well as member names. The stored length is passed so that an embedded
// zero character does not cut the text short.
QString Name(const Value& name) { return QString::fromUtf8(name.GetString(), static_cast<qsizetype>(name.GetStringLength())); }

// Adds one name to a path. Under $.tables, Users gives $.tables.Users, but dbo.Users gives
// $.tables['dbo.Users'], since its dot would otherwise read as one more level.
QString Step(const QString& path, const QString& name) {
    static const QString special = QStringLiteral(".' /\"[]()\t\n\r\f\b\\");
    for (QChar c : name) {
        if (special.contains(c)) return path + QStringLiteral("['") + name + QStringLiteral("']");
    }
    return path + QLatin1Char('.') + name;
}

void ExpectObject(const Value& value, const QString& path) {
    if (!value.IsObject()) Fail(path, "an object");
}

// Null becomes none, while an empty string stays a present, empty text. The writers rely on that
// difference when they test isNull.
std::optional<QString> OptionalText(const Value& value, const QString& path) {
    if (value.IsNull()) return std::nullopt;
    if (!value.IsString()) Fail(path, "a string");
    return Name(value);
}

// Null is refused here, unlike in the optional readers, and so are 1 and "true" in quotes.
bool Flag(const Value& value, const QString& path) {
    if (!value.IsBool()) Fail(path, "true or false");
    return value.GetBool();
}

// Plain integers only: IsInt is false for fractions, exponents and values beyond 32 bits.
std::int32_t Whole(const Value& value, const QString& path) {
    if (!value.IsInt()) Fail(path, "a whole number from -2147483648 to 2147483647");
    return value.GetInt();
}

std::optional<std::int32_t> OptionalWhole(const Value& value, const QString& path) {
    if (value.IsNull()) return std::nullopt;
    return Whole(value, path);
}

// An enumeration by member name in any case, or by member number.
template <typename Enum, typename Members>
Enum Member(const Value& value, const QString& path, const Members& members, QString (*name)(Enum)) {
    // Text is compared with what name returns for each listed member. A number in quotes, such as
    // "1", is therefore taken as a name and not as a member number.
    if (value.IsString()) {
        const QString text = Name(value);
        for (Enum member : members) {
            if (Text::EqualsOrdinalIgnoreCase(text, name(member))) return member;
        }
    } else if (value.IsInt()) {
        // The number is looked up in the list rather than cast, so one that belongs to no listed
        // member fails instead of becoming an enumeration value without a name.
        for (Enum member : members) {
            if (static_cast<int>(member) == value.GetInt()) return member;
        }
    }
    Fail(path, "one of the names the file may hold");
}

// The sign-ins Member can return. One left out of this array could still be written by
// WriteTarget, but its entry would be a misfit at the next load.
const std::array<Sql::SqlSignIn, 3> SignIns = {Sql::SqlSignIn::Entra, Sql::SqlSignIn::Windows, Sql::SqlSignIn::SqlLogin};

// Member deduces its enumeration from the parameter of the function it is given, so it gets a
// wrapper with exactly one signature.
QString SignInName(Sql::SqlSignIn signIn) { return Sql::ToString(signIn); }
QString RuleName(ScrambleRule rule) { return Obscuron::ToString(rule); }

// A null target gives none. A present one may still lack its server or database; that is no misfit
// here, and ScrambleStore::Whole sorts it out later.
std::optional<Sql::SqlTarget> Target(const Value& node, const QString& path) {
    if (node.IsNull()) return std::nullopt;
    ExpectObject(node, path);
    Sql::SqlTarget target;
    for (const auto& m : node.GetObject()) {
        const QString name = Name(m.name);
        const QString at = Step(path, name);
        // Null is stored as a null QString, which WriteTarget leaves out again.
        if (name == u"server") target.Server = OptionalText(m.value, at).value_or(QString());
        else if (name == u"database") target.Database = OptionalText(m.value, at).value_or(QString());
        else if (name == u"signIn") target.SignIn = Member(m.value, at, SignIns, SignInName);
        else if (name == u"trustServerCertificate") target.TrustServerCertificate = Flag(m.value, at);
        else if (name == u"userName") target.UserName = OptionalText(m.value, at);
    }
    return target;
}

// Null is refused here, so Table skips null columns before calling. Members the file leaves out
// keep the values of a new ColumnScramble.
ColumnScramble Column(const Value& node, const QString& path) {
    ExpectObject(node, path);
    ColumnScramble column;
    for (const auto& m : node.GetObject()) {
        const QString name = Name(m.name);
        const QString at = Step(path, name);
        if (name == u"rule") column.Rule = Member(m.value, at, AllScrambleRules(), RuleName);
        else if (name == u"generator") column.Generator = OptionalText(m.value, at);
        else if (name == u"value") column.Value = OptionalText(m.value, at);
        else if (name == u"keep") column.Keep = OptionalWhole(m.value, at);
        else if (name == u"percent") column.Percent = OptionalWhole(m.value, at);
        else if (name == u"days") column.Days = OptionalWhole(m.value, at);
    }
    return column;
}

// Map entries whose value is null are left out; of two names equal but for case the later wins.
TableScramble Table(const Value& node, const QString& path) {
    ExpectObject(node, path);
    TableScramble::ColumnMap columns;
    for (const auto& m : node.GetObject()) {
        if (Name(m.name) != u"columns") continue;
        const QString at = Step(path, QStringLiteral("columns"));
        // A repeated "columns" starts afresh, so the last one counts as a whole and is not merged
        // with the one before it.
        columns.clear();
        if (m.value.IsNull()) continue;
        ExpectObject(m.value, at);
        for (const auto& c : m.value.GetObject()) {
            if (c.value.IsNull()) continue;
            const QString column = Name(c.name);
            // insert_or_assign replaces the value but keeps the key: "Id" followed by "ID" leaves
            // one column, spelled "Id", with the choice made for "ID".
            columns.insert_or_assign(column, Column(c.value, Step(at, column)));
        }
    }
    // The map is set even when the file names no columns, so a table read here has an empty map
    // rather than a null one.
    return TableScramble{std::make_shared<const TableScramble::ColumnMap>(std::move(columns))};
}

std::optional<ScrambleOptions> Options(const Value& node, const QString& path) {
    if (node.IsNull()) return std::nullopt;
    ExpectObject(node, path);
    // Missing members take their empty values, not the record's defaults.
    ScrambleOptions options;
    // ScrambleStore::Entries passes the result through IgnoringCase, so an empty options object
    // ends up with "en" and DefaultBatchSize.
    options.Locale = QString();
    options.BatchSize = 0;
    ScrambleOptions::TableMap tables;
    for (const auto& m : node.GetObject()) {
        const QString name = Name(m.name);
        const QString at = Step(path, name);
        if (name == u"tables") {
            // As with "columns", a later "tables" replaces the earlier one entirely, and null
            // leaves the map empty.
            tables.clear();
            if (m.value.IsNull()) continue;
            ExpectObject(m.value, at);
            for (const auto& t : m.value.GetObject()) {
                if (t.value.IsNull()) continue;
                const QString table = Name(t.name);
                tables.insert_or_assign(table, Table(t.value, Step(at, table)));
            }
        } else if (name == u"seed") {
            options.Seed = OptionalWhole(m.value, at);
        } else if (name == u"locale") {
            options.Locale = OptionalText(m.value, at).value_or(QString());
        } else if (name == u"batchSize") {
            options.BatchSize = Whole(m.value, at);
        } else if (name == u"fireTriggers") {
            options.FireTriggers = Flag(m.value, at);
        }
    }
    // Each read makes a new map. As options compare this map by identity, two reads of the same
    // file give options that are not equal.
    options.Tables = std::make_shared<const ScrambleOptions::TableMap>(std::move(tables));
    return options;
}

// Misfits from any depth pass through here uncaught, so a wrong "percent" in one column costs the
// whole entry, its target included. A null entry is no fault: it gives none and
// ScrambleStore::Entries drops it.
std::optional<ScrambleFileEntry> Entry(const Value& node, const QString& path) {
    if (node.IsNull()) return std::nullopt;
    ExpectObject(node, path);
    ScrambleFileEntry entry;
    for (const auto& m : node.GetObject()) {
        const QString name = Name(m.name);
        if (name == u"target") entry.Target = Target(m.value, Step(path, name));
        else if (name == u"options") entry.Options = Options(m.value, Step(path, name));
    }
    return entry;
}

// Null and an empty object differ: null gives none, which the store turns into its defaults with
// ReadAfter true, while an empty object gives false for both.
std::optional<ScrambleDefaults> Defaults(const Value& node, const QString& path) {
    if (node.IsNull()) return std::nullopt;
    ExpectObject(node, path);
    // Inside a present object a missing member is false.
    ScrambleDefaults defaults{false, false};
    for (const auto& m : node.GetObject()) {
        const QString name = Name(m.name);
        if (name == u"backUp") defaults.BackUp = Flag(m.value, Step(path, name));
        else if (name == u"readAfter") defaults.ReadAfter = Flag(m.value, Step(path, name));
    }
    return defaults;
}

void WriteTarget(IndentedJsonWriter& w, const Sql::SqlTarget& target) {
    w.StartObject();
    // Only a null text is left out; an empty one is not null and is still passed on.
    if (!target.Server.isNull()) w.OptionalString(QStringLiteral("server"), target.Server);
    if (!target.Database.isNull()) w.OptionalString(QStringLiteral("database"), target.Database);
    w.Key(QStringLiteral("signIn"));
    // Written by name, so files stay readable if the enumeration is renumbered. Renaming a member,
    // however, makes entries already saved with it misfits.
    w.String(Sql::ToString(target.SignIn));
    w.Key(QStringLiteral("trustServerCertificate"));
    w.Bool(target.TrustServerCertificate);
    w.OptionalString(QStringLiteral("userName"), target.UserName);
    w.EndObject();
}

void WriteColumn(IndentedJsonWriter& w, const ColumnScramble& column) {
    w.StartObject();
    w.Key(QStringLiteral("rule"));
    w.String(Obscuron::ToString(column.Rule));
    w.OptionalString(QStringLiteral("generator"), column.Generator);
    w.OptionalString(QStringLiteral("value"), column.Value);
    w.OptionalInt(QStringLiteral("keep"), column.Keep);
    w.OptionalInt(QStringLiteral("percent"), column.Percent);
    w.OptionalInt(QStringLiteral("days"), column.Days);
    w.EndObject();
}

void WriteOptions(IndentedJsonWriter& w, const ScrambleOptions& options) {
    w.StartObject();
    // A null map leaves the key out, while an empty one is written as an empty object; Options
    // reads both back as an empty map.
    if (options.Tables) {
        w.Key(QStringLiteral("tables"));
        w.StartObject();
        for (const auto& [table, scramble] : *options.Tables) {
            w.Key(table);
            w.StartObject();
            // A table without a column map still gets its own empty object, so its name survives
            // the round trip.
            if (scramble.Columns) {
                w.Key(QStringLiteral("columns"));
                w.StartObject();
                for (const auto& [column, choice] : *scramble.Columns) {
                    w.Key(column);
                    WriteColumn(w, choice);
                }
                w.EndObject();
            }
            w.EndObject();
        }
        w.EndObject();
    }
    w.OptionalInt(QStringLiteral("seed"), options.Seed);
    // A null locale left out here reads back as null and becomes "en" when the store loads the
    // entry.
    if (!options.Locale.isNull()) w.OptionalString(QStringLiteral("locale"), options.Locale);
    w.Key(QStringLiteral("batchSize"));
    w.Int(options.BatchSize);
    w.Key(QStringLiteral("fireTriggers"));
    w.Bool(options.FireTriggers);
    w.EndObject();
}

}  // namespace

ScrambleFileContent ScrambleStoreJsonContext::Read(const QByteArray& utf8) {
    QByteArray text = utf8;
    // The byte order mark is no part of the JSON text. Once it is removed, the byte offset in the
    // error message counts from the first byte after it.
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    rapidjson::Document document;
    // With the encoding flag, bytes that are not valid UTF-8 are a parse error; without it they
    // could pass the parser and turn into replacement characters in fromUtf8.
    document.Parse<rapidjson::kParseValidateEncodingFlag>(text.constData(), static_cast<std::size_t>(text.size()));
    if (document.HasParseError()) {
        throw FormatError(QStringLiteral("The file is not valid JSON: ") +
                          QString::fromUtf8(rapidjson::GetParseError_En(document.GetParseError())) +
                          QStringLiteral(" (at byte ") + QString::number(document.GetErrorOffset()) +
                          QStringLiteral(")."));
    }
    ScrambleFileContent content;
    // A bare null counts as a file with nothing in it, so the store starts empty without reporting
    // a problem.
    if (document.IsNull()) return content;
    if (!document.IsObject()) throw FormatError(QStringLiteral("The JSON value at $ must be an object."));
    for (const auto& m : document.GetObject()) {
        const QString name = Name(m.name);
        if (name == u"scrambles") {
            // Cleared first, so that an earlier array does not survive when the name is repeated
            // with null or a value of the wrong kind.
            content.Scrambles.reset();
            if (m.value.IsNull()) continue;
            if (!m.value.IsArray()) {
                // Recorded rather than thrown, so the remembered choices under "scramble" can
                // still be read.
                content.Faults << QStringLiteral("The JSON value at $.scrambles must be an array.");
                continue;
            }
            std::vector<std::optional<ScrambleFileEntry>> entries;
            rapidjson::SizeType index = 0;
            for (const Value& item : m.value.GetArray()) {
                // The index advances before the entry is read, so paths match positions in the
                // file: if item 1 is a misfit, the next is still $.scrambles[2], although it lands
                // at position 1 of entries.
                const QString path = QStringLiteral("$.scrambles[") + QString::number(index++) + u']';
                try {
                    entries.push_back(Entry(item, path));
                } catch (const Misfit& misfit) {
                    content.Faults << misfit.Message();
                }
            }
            content.Scrambles = std::move(entries);
        } else if (name == u"scramble") {
            try {
                content.Scramble = Defaults(m.value, QStringLiteral("$.scramble"));
            } catch (const Misfit& misfit) {
                // An earlier "scramble" may already have been read; the later one replaces it even
                // when it is faulty.
                content.Scramble.reset();
                content.Faults << misfit.Message();
            }
        }
    }
    return content;
}

// Entries are written in the order given, so ScrambleStore::Write sorts them before calling.
QString ScrambleStoreJsonContext::Write(const ScrambleList& list) {
    IndentedJsonWriter w;
    w.StartObject();
    w.Key(QStringLiteral("scrambles"));
    w.StartArray();
    for (const SavedScramble& saved : list.Scrambles) {
        w.StartObject();
        w.Key(QStringLiteral("target"));
        WriteTarget(w, saved.Target);
        w.Key(QStringLiteral("options"));
        WriteOptions(w, saved.Options);
        w.EndObject();
    }
    w.EndArray();
    // Without remembered choices the key is left out and reads back as none; writing an empty
    // object instead would read back as false for both.
    if (list.Scramble) {
        w.Key(QStringLiteral("scramble"));
        w.StartObject();
        w.Key(QStringLiteral("backUp"));
        w.Bool(list.Scramble->BackUp);
        w.Key(QStringLiteral("readAfter"));
        w.Bool(list.Scramble->ReadAfter);
        w.EndObject();
    }
    w.EndObject();
    return w.Text();
}

}  // namespace Tarvelin::Obscuron::Desktop::Services
