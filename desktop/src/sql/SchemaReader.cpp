/*
 * Reads a database schema over one connection: a short batch about the server, then one batch with
 * the 24 catalog result sets. Typed getters turn the cells of a row into a record, a Catalog
 * gathers the records by id, and its Build makes the final DatabaseSchema once the last set is
 * read. RowReaders pairs result sets with row functions by position alone, and column numbers
 * repeat the order of the select lists, so this code and the SQL must change together. SQL and
 * shape errors in the server batch leave the server information empty, while errors in the catalog
 * batch go to the caller.
 */
#include "sql/SchemaReader.h"

#include "base/Text.h"
#include "sql/Schema/SqlTypeNames.h"
#include "tds/Command.h"
#include "tds/TdsErrors.h"

#include <array>
#include <cmath>
#include <memory>

namespace Tarvelin::Sql::Schema::SchemaReader {

namespace {

// Five minutes, set on both the server command and the catalog command.
constexpr int CommandTimeoutSeconds = 300;
// Fixes the size of RowReaders. Too many entries there fail to compile, but too few leave null
// function pointers at the end, so this number and the list must change together.
constexpr int ResultSetCount = 24;

// The schema passed to Format for built-in types, together with false for user-defined.
const QString Sys = QStringLiteral("sys");

// The kinds the catalog's columns are read as; a value of another kind is a fault of the query.
const char* KindName(CellKind kind) {
    switch (kind) {
        case CellKind::Null: return "NULL";
        case CellKind::Text: return "text";
        case CellKind::UInt8: return "tinyint";
        case CellKind::Int16: return "smallint";
        case CellKind::Int32: return "int";
        case CellKind::Int64: return "bigint";
        case CellKind::Decimal: return "decimal";
        case CellKind::Float32: return "real";
        case CellKind::Float64: return "float";
        case CellKind::Boolean: return "bit";
        case CellKind::Bytes: return "binary";
        case CellKind::DateTime: return "datetime";
        case CellKind::DateTimeOffset: return "datetimeoffset";
        case CellKind::TimeSpan: return "time";
        case CellKind::Guid: return "uniqueidentifier";
        case CellKind::Other: return "other";
    }
    // Reached only by a value outside the enumeration, so that the function still returns a name
    // for the error message.
    return "other";
}

// The column number in the message counts from 0: column 2 is the third in the select list.
[[noreturn]] void ThrowNull(int ordinal) {
    throw SqlNullValueError(
        QStringLiteral("Data is Null. This method or property cannot be called on Null values (column %1).").arg(ordinal));
}

// Gets a cell as exactly T, without conversion: a bigint cell asked for as a 32-bit integer
// throws, even if its value would fit. NULL and a wrong kind raise different exceptions. The kind
// argument serves only the error message and is not checked against T, so each getter has to pass
// the pair that belongs together.
template <class T>
const T& Required(const Tds::Reader& reader, int ordinal, CellKind kind) {
    const CellValue& value = reader.GetValue(ordinal);
    if (IsNull(value)) ThrowNull(ordinal);
    const T* typed = std::get_if<T>(&value);
    if (!typed) {
        throw InvalidOperationError(QStringLiteral("Column %1 of the catalog query holds %2 where %3 was expected.")
                                        .arg(ordinal)
                                        .arg(QString::fromLatin1(KindName(KindOf(value))),
                                             QString::fromLatin1(KindName(kind))));
    }
    return *typed;
}

template <class T>
std::optional<T> Optional(const Tds::Reader& reader, int ordinal, CellKind kind) {
    // Only NULL becomes none; a value of the wrong kind still throws.
    if (reader.IsDBNull(ordinal)) return std::nullopt;
    return Required<T>(reader, ordinal, kind);
}

// This function does not get in the way of Text::Trim further down, because a name before :: is
// looked up only among namespaces, types and templates.
QString Text(const Tds::Reader& r, int i) { return Required<QString>(r, i, CellKind::Text); }
std::optional<QString> TextOrNull(const Tds::Reader& r, int i) { return Optional<QString>(r, i, CellKind::Text); }
std::int32_t Int(const Tds::Reader& r, int i) { return Required<std::int32_t>(r, i, CellKind::Int32); }
std::optional<std::int32_t> IntOrNull(const Tds::Reader& r, int i) { return Optional<std::int32_t>(r, i, CellKind::Int32); }
// The catalog's max_length is smallint, and precision and scale are tinyint, so reading them with
// Int would throw.
std::int16_t Short(const Tds::Reader& r, int i) { return Required<std::int16_t>(r, i, CellKind::Int16); }
std::uint8_t Byte(const Tds::Reader& r, int i) { return Required<std::uint8_t>(r, i, CellKind::UInt8); }
bool Bit(const Tds::Reader& r, int i) { return Required<bool>(r, i, CellKind::Boolean); }
DateTime Date(const Tds::Reader& r, int i) { return Required<DateTime>(r, i, CellKind::DateTime); }
std::int64_t BigInt(const Tds::Reader& r, int i) { return Required<std::int64_t>(r, i, CellKind::Int64); }

// Works on its own copy. NULL stays none, which matters because a missing definition is what marks
// a module as encrypted.
std::optional<QString> Trimmed(std::optional<QString> text) {
    if (text) *text = Text::Trim(*text);
    return text;
}

// Any number as a 64-bit integer; NULL is 0. Sums come back as bigint or decimal by server version.
std::int64_t Count(const Tds::Reader& reader, int ordinal) {
    const CellValue& value = reader.GetValue(ordinal);
    if (IsNull(value)) return 0;
    if (const auto* v = std::get_if<std::int64_t>(&value)) return *v;
    if (const auto* v = std::get_if<std::int32_t>(&value)) return *v;
    if (const auto* v = std::get_if<std::int16_t>(&value)) return *v;
    if (const auto* v = std::get_if<std::uint8_t>(&value)) return *v;
    if (const auto* v = std::get_if<Decimal>(&value)) {
        // Takes the part before the decimal point, so 1250.00 gives 1250. If that part does not
        // parse as a 64-bit integer, none of the later tests match a decimal and the FormatError
        // below is thrown.
        const std::optional<std::int64_t> whole = Text::ParseInt64(v->ToString().section(u'.', 0, 0));
        if (whole) return *whole;
    }
    // llround rounds halves away from zero: 2.5 gives 3.
    if (const auto* v = std::get_if<double>(&value)) return static_cast<std::int64_t>(std::llround(*v));
    if (const auto* v = std::get_if<QString>(&value)) {
        if (const std::optional<std::int64_t> parsed = Text::ParseInt64(Text::Trim(*v))) return *parsed;
    }
    throw FormatError(QStringLiteral("Column %1 of the catalog query is not a whole number.").arg(ordinal));
}

// A number or text as the invariant text of an option; NULL is no option at all.
std::optional<QString> InvariantText(const CellValue& value) {
    if (IsNull(value)) return std::nullopt;
    // Text passes through unchanged, and the integer kinds use QString::number, which ignores the
    // user's locale and adds no group separators.
    if (const auto* text = std::get_if<QString>(&value)) return *text;
    if (const auto* v = std::get_if<std::uint8_t>(&value)) return QString::number(*v);
    if (const auto* v = std::get_if<std::int16_t>(&value)) return QString::number(*v);
    if (const auto* v = std::get_if<std::int32_t>(&value)) return QString::number(*v);
    if (const auto* v = std::get_if<std::int64_t>(&value)) return QString::number(*v);
    if (const auto* v = std::get_if<bool>(&value)) return *v ? QStringLiteral("True") : QStringLiteral("False");
    return DebugText(value);
}

// The type text of columns 3 to 8 of result sets 5, 13 and 14.
QString TypeOf(const Tds::Reader& r) {
    // The length is passed on as the catalog has it, in bytes: nvarchar(50) arrives as 100, and a
    // max type as -1, which is why the signed Short is used.
    return SqlTypeNames::Format(Text(r, 3), Text(r, 4), Bit(r, 5), Short(r, 6), Byte(r, 7), Byte(r, 8));
}

// One database option: the label to show, its column in result set 1, and whether that column is a
// bit to show as ON or OFF. With IsFlag false, the value's own text is shown.
struct OptionColumn {
    const char16_t* Label;
    int Ordinal;
    bool IsFlag;
};

// Covers columns 7 to 33, which makes 27 entries; ReadDatabase reads columns 0 to 6 itself. The
// order here is the order of the options in the result. Marking a text or number column as a flag
// would make ReadOptions throw, since it asks for a bit.
constexpr std::array<OptionColumn, 27> OptionTable = {{
    {u"Auto close", 7, true},
    {u"Auto shrink", 8, true},
    {u"Auto create statistics", 9, true},
    {u"Auto update statistics", 10, true},
    {u"Auto update statistics asynchronously", 11, true},
    {u"Read committed snapshot", 12, true},
    {u"Snapshot isolation", 13, false},
    {u"Page verify", 14, false},
    {u"ANSI NULLS enabled", 15, true},
    {u"ANSI padding enabled", 16, true},
    {u"ANSI warnings enabled", 17, true},
    {u"Arithmetic abort enabled", 18, true},
    {u"Quoted identifiers enabled", 19, true},
    {u"Concatenate null yields null", 20, true},
    {u"Numeric round-abort", 21, true},
    {u"Recursive triggers", 22, true},
    {u"Forced parameterization", 23, true},
    {u"Read only", 24, true},
    {u"User access", 25, false},
    {u"Containment", 26, false},
    {u"Delayed durability", 27, false},
    {u"Query Store", 28, true},
    {u"Encryption (TDE)", 29, true},
    {u"Target recovery time (seconds)", 30, false},
    {u"Trustworthy", 31, true},
    {u"Cross-database ownership chaining", 32, true},
    {u"Service Broker", 33, true},
}};

DatabaseRow ReadDatabase(const Tds::Reader& r) {
    return DatabaseRow{
        .Name = Text(r, 0),
        // Left open by some servers; the records allow none rather than failing the whole read.
        .Collation = TextOrNull(r, 1),
        .CompatibilityLevel = Byte(r, 2),
        .RecoveryModel = Text(r, 3),
        .Created = Date(r, 4),
        .Edition = TextOrNull(r, 5),
        .ServiceObjective = TextOrNull(r, 6),
        .Options = SharedList<DatabaseOption>(ReadOptions(r)),
    };
}

// Sizes arrive in pages of 8 KB, so 128 pages make 1 MB, and the division drops any remainder:
// 1000 pages give 7. Growth needs its flag first, because a percentage must not be converted: 10
// percent stays 10, while 8192 pages become 64 MB.
DatabaseFile ReadFile(const Tds::Reader& r) {
    const std::int64_t growth = BigInt(r, 5);
    const bool percent = Bit(r, 6);
    return DatabaseFile{
        .Name = Text(r, 0),
        .Type = Text(r, 1),
        .FileGroup = TextOrNull(r, 2),
        .SizeMb = BigInt(r, 3) / 128,
        .MaxSizeMb = ToMaxSize(BigInt(r, 4)),
        .Growth = percent ? growth : growth / 128,
        .GrowthIsPercent = percent,
    };
}

// Result set 13 matches set 5 up to column 10, but its collation is in column 11 instead of 17, so
// ReadColumn cannot be used here. The fields not set keep their defaults.
ColumnRow ReadModuleColumn(const Tds::Reader& r) {
    ColumnRow row;
    row.Name = Text(r, 2);
    row.Type = TypeOf(r);
    row.Nullable = Bit(r, 9);
    row.IsIdentity = Bit(r, 10);
    row.Collation = TextOrNull(r, 11);
    return row;
}

// The server query's settings, read into `settings`.
void ReadSettings(Tds::Reader& reader, std::vector<ServerSetting>& settings, const std::stop_token& stop) {
    // Moves on to the second result set, so the first row must have been copied out before. A
    // setting with a NULL value is kept with empty text.
    ReadNextAsync(
        reader,
        [&] { settings.push_back(ServerSetting{Text(reader, 0), TextOrNull(reader, 1).value_or(QString())}); },
        stop);
}

}  // namespace

// A negative size, as the server gives for unlimited files, becomes none. 25600 pages give 200 MB,
// and 0 stays 0, distinct from none.
std::optional<std::int64_t> ToMaxSize(std::int64_t pages) {
    if (pages < 0) return std::nullopt;
    return pages / 128;
}

// Returns after the last row of the current result set has been handled. The callback gets no
// arguments: it reads the current row through a reader it has captured, and must copy what it
// wants to keep.
void ReadRowsAsync(Tds::Reader& reader, const std::function<void()>& row, const std::stop_token& stop) {
    while (reader.Read(stop)) row();
}

// Moves on before reading, so it must not be used for the first result set. A set without rows is
// fine; a missing set throws, which is why the SQL sends empty sets where a server lacks a
// feature.
void ReadNextAsync(Tds::Reader& reader, const std::function<void()>& row, const std::stop_token& stop) {
    if (!reader.NextResult(stop)) {
        throw InvalidOperationError(QStringLiteral("The catalog query returned fewer result sets than expected."));
    }
    ReadRowsAsync(reader, row, stop);
}

std::vector<DatabaseOption> ReadOptions(const Tds::Reader& reader) {
    std::vector<DatabaseOption> options;
    options.reserve(OptionTable.size());
    for (const OptionColumn& option : OptionTable) {
        const CellValue& value = reader.GetValue(option.Ordinal);
        // An option without a value is left out, so the list may be shorter than the table and
        // must not be indexed by table position.
        if (IsNull(value)) continue;
        QString text;
        if (option.IsFlag) {
            text = Required<bool>(reader, option.Ordinal, CellKind::Boolean) ? QStringLiteral("ON")
                                                                             : QStringLiteral("OFF");
        } else {
            text = InvariantText(value).value_or(QString());
        }
        // fromUtf16 gets no length here and reads up to the terminating zero, which the string
        // literals in the table provide.
        options.push_back(DatabaseOption{QString::fromUtf16(option.Label), text});
    }
    return options;
}

TableRow ReadTable(const Tds::Reader& r) {
    // The order of the tests decides: a table marked both as node and as external becomes Node,
    // since the first set bit ends the chain.
    TableKind kind = TableKind::Table;
    if (Bit(r, 9)) kind = TableKind::Node;
    else if (Bit(r, 10)) kind = TableKind::Edge;
    else if (Bit(r, 11)) kind = TableKind::External;
    else if (Bit(r, 12)) kind = TableKind::FileTable;
    std::optional<ExternalTableInfo> external;
    // The outer joins leave this column NULL for ordinary tables. It decides alone whether
    // External is filled, because DataSource is required there; the table's Kind comes from a
    // separate column.
    if (!r.IsDBNull(13)) {
        external = ExternalTableInfo{
            .DataSource = Text(r, 13),
            .Location = TextOrNull(r, 14),
            .FileFormat = TextOrNull(r, 15),
            .RemoteSchema = TextOrNull(r, 16),
            .RemoteObject = TextOrNull(r, 17),
        };
    }
    return TableRow{
        .Schema = Text(r, 1),
        .Name = Text(r, 2),
        .Kind = kind,
        .Created = Date(r, 3),
        .Modified = Date(r, 4),
        .FileGroup = TextOrNull(r, 5),
        .IsMemoryOptimized = Bit(r, 6),
        // Servers before temporal tables have no value here; the records allow none.
        .TemporalType = TextOrNull(r, 7),
        .HistoryTable = TextOrNull(r, 8),
        .External = std::move(external),
    };
}

ColumnRow ReadColumn(const Tds::Reader& r) {
    ColumnRow row;
    row.Type = TypeOf(r);
    row.Name = Text(r, 2);
    row.Nullable = Bit(r, 9);
    row.IsIdentity = Bit(r, 10);
    // Seed and increment stay text, converted by the query to nvarchar(40). That has room for a
    // sign and 38 digits, so large decimal identities fit, which a 64-bit integer could not hold.
    row.IdentitySeed = TextOrNull(r, 11);
    row.IdentityIncrement = TextOrNull(r, 12);
    row.Computed = TextOrNull(r, 13);
    row.IsPersisted = Bit(r, 14);
    row.DefaultName = TextOrNull(r, 15);
    row.Default = TextOrNull(r, 16);
    row.Collation = TextOrNull(r, 17);
    row.IsRowGuid = Bit(r, 18);
    row.IsSparse = Bit(r, 19);
    row.MaskingFunction = TextOrNull(r, 20);
    row.EncryptionType = TextOrNull(r, 21);
    row.EncryptionAlgorithm = TextOrNull(r, 22);
    row.EncryptionKey = TextOrNull(r, 23);
    // Column 24 has a value only for alias types. The base type is then formatted with the
    // column's own length, precision and scale: a dbo.Phone column over nvarchar with a length of
    // 40 bytes has Type dbo.Phone and BaseType nvarchar(20). Passing false makes Format treat the
    // name as a built-in type.
    if (const std::optional<QString> baseType = TextOrNull(r, 24)) {
        row.BaseType = SqlTypeNames::Format(*baseType, Sys, false, Short(r, 6), Byte(r, 7), Byte(r, 8));
    } else {
        // Built-in and CLR types are their own base type. Type must already be set at this point.
        row.BaseType = row.Type;
    }
    row.GeneratedAlways = TextOrNull(r, 25);
    return row;
}

// Server information is an extra: when it cannot be read, the result is none and the schema read
// goes on. The reader and the command are local and are gone when this returns, before ReadAsync
// starts its own command on the same connection.
std::optional<ServerInfo> ReadServerAsync(Tds::Connection& connection, const std::stop_token& stop) {
    try {
        Tds::Command command(connection, ServerQuery);
        command.TimeoutSeconds = CommandTimeoutSeconds;
        const std::unique_ptr<Tds::Reader> reader = command.ExecuteReader(stop);
        Tds::Reader& r = *reader;
        // No row at all gives none, and the settings are not read.
        if (!r.Read(stop)) return std::nullopt;
        // Copies the row's values before ReadSettings leaves this result set. A missing server
        // name falls back to the data source of the connection, and a missing engine edition
        // becomes 0.
        ServerInfo info{
            .Name = TextOrNull(r, 0).value_or(connection.Settings().DataSource),
            .ProductVersion = TextOrNull(r, 1).value_or(QString()),
            .ProductLevel = TextOrNull(r, 2),
            .UpdateLevel = TextOrNull(r, 3),
            .Edition = TextOrNull(r, 4),
            .EngineEdition = IntOrNull(r, 5).value_or(0),
            .Collation = TextOrNull(r, 6),
        };
        std::vector<ServerSetting> settings;
        ReadSettings(r, settings, stop);
        info.Settings = SharedList<ServerSetting>(std::move(settings));
        return info;
    } catch (const Tds::SqlError&) {
        // Properties already read are dropped too, so callers never get a half-filled ServerInfo.
        // Exceptions of other types than the two caught here go through to the caller.
        return std::nullopt;
    } catch (const InvalidOperationError&) {
        // Raised by ReadNextAsync when the settings set is missing, or by Required when a cell has
        // an unexpected kind.
        return std::nullopt;
    }
}

namespace {

// Database; a further row would replace the first.
void AddDatabase(const Tds::Reader& r, Catalog& catalog) {
    catalog.Database = ReadDatabase(r);
}

// Files.
void AddFile(const Tds::Reader& r, Catalog& catalog) {
    catalog.Files.push_back(ReadFile(r));
}

// Schemas.
void AddSchema(const Tds::Reader& r, Catalog& catalog) {
    // The values are the schema's id, its name and the name of the principal that owns it.
    catalog.Schemas.push_back(SchemaRow{Int(r, 0), Text(r, 1), Text(r, 2)});
}

// Tables.
void AddTable(const Tds::Reader& r, Catalog& catalog) {
    // Tables finds a record by id, while TableOrder keeps the query's order by schema and name.
    // The query has to give each table once: a second row would replace the record but add its id
    // to the order again.
    const std::int32_t id = Int(r, 0);
    catalog.Tables.insert_or_assign(id, ReadTable(r));
    catalog.TableOrder.push_back(id);
}

// Table columns.
void AddTableColumn(const Tds::Reader& r, Catalog& catalog) {
    catalog.AddColumn(Int(r, 0), Int(r, 1), ReadColumn(r));
}

// Indexes.
void AddIndex(const Tds::Reader& r, Catalog& catalog) {
    // An index id is unique only within its table, so both ids are passed. The name is required,
    // which works because the query leaves out heaps.
    catalog.AddIndex(Int(r, 0), Int(r, 1),
                     IndexRow{Text(r, 2), Text(r, 3), Bit(r, 4), Bit(r, 5), Bit(r, 6), Bit(r, 7), TextOrNull(r, 8)});
}

// Index columns.
void AddIndexColumn(const Tds::Reader& r, Catalog& catalog) {
    // Rows arrive with key columns in key order and included columns last. The columns of graph
    // tables come under their pseudo names, such as $node_id or $from_id, instead of their
    // internal names.
    catalog.AddIndexColumn(Int(r, 0), Int(r, 1), IndexColumn{Text(r, 2), Bit(r, 3), Bit(r, 4)});
}

// Foreign keys.
void AddForeignKey(const Tds::Reader& r, Catalog& catalog) {
    // The constraint's own id comes first and the table's id second. The next result set refers to
    // the constraint id alone.
    catalog.AddForeignKey(Int(r, 0), Int(r, 1),
                          ForeignKeyRow{Text(r, 2), Text(r, 3), Text(r, 4), Text(r, 5), Text(r, 6), Bit(r, 7),
                                        Bit(r, 8)});
}

// Foreign key columns.
void AddForeignKeyColumn(const Tds::Reader& r, Catalog& catalog) {
    // The pair is the referencing column, then the referenced one. This query does not filter out
    // shipped tables, so it may bring constraint ids that AddForeignKey was not given.
    catalog.AddForeignKeyColumn(Int(r, 0), Text(r, 1), Text(r, 2));
}

// Check constraints.
void AddCheckConstraint(const Tds::Reader& r, Catalog& catalog) {
    // The column name is none for a constraint declared on the table, since its parent column id
    // is 0 and COL_NAME finds no name for that.
    Catalog::Rows(catalog.CheckConstraints, Int(r, 0))
        .push_back(CheckConstraintInfo{Text(r, 1), TextOrNull(r, 2), Text(r, 3), Bit(r, 4)});
}

// Edge constraints, one row per clause.
void AddEdgeConstraint(const Tds::Reader& r, Catalog& catalog) {
    // Here the table's id comes first and the constraint's second, the reverse of AddForeignKey. A
    // constraint with two clauses arrives as two rows with the same ids, name, action and state,
    // which differ in the from and to tables.
    catalog.AddEdgeConnection(Int(r, 0), Int(r, 1), EdgeConstraintRow{Text(r, 2), Text(r, 3), Bit(r, 4)},
                              EdgeConnection{Text(r, 5), Text(r, 6), Text(r, 7), Text(r, 8)});
}

// Modules.
void AddModule(const Tds::Reader& r, Catalog& catalog) {
    const std::int32_t id = Int(r, 0);
    // CLR modules have no row in sys.sql_modules, so their definition is none and the query turns
    // their three flags into 0. As with tables, the map serves lookups by id and ModuleOrder keeps
    // the order by schema and name.
    catalog.Modules.insert_or_assign(
        id, ModuleRow{Text(r, 1), Text(r, 2), Text(r, 3), Date(r, 4), Date(r, 5), Trimmed(TextOrNull(r, 6)),
                      Bit(r, 7), Bit(r, 8), Bit(r, 9), TextOrNull(r, 10)});
    catalog.ModuleOrder.push_back(id);
}

// Module columns.
void AddModuleColumn(const Tds::Reader& r, Catalog& catalog) {
    // The object id may also belong to a table type, whose columns come in the same result set as
    // those of views and functions.
    catalog.AddModuleColumn(Int(r, 0), Int(r, 1), ReadModuleColumn(r));
}

// Parameters.
void AddParameter(const Tds::Reader& r, Catalog& catalog) {
    // Parameter number 0 is a function's return value, so it passes through here like any other
    // parameter.
    catalog.AddParameter(Int(r, 0), Int(r, 1), ParameterRow{Text(r, 2), TypeOf(r), Bit(r, 9), Bit(r, 10)});
}

// Triggers.
void AddTrigger(const Tds::Reader& r, Catalog& catalog) {
    // The schema and the parent are none for a database trigger. The events arrive as one text,
    // joined with commas in alphabetical order, such as DELETE,INSERT.
    catalog.Triggers.emplace_back(
        Int(r, 0), TriggerRow{TextOrNull(r, 1), Text(r, 2), TextOrNull(r, 3), Bit(r, 4), Bit(r, 5), Date(r, 6),
                              Date(r, 7), Trimmed(TextOrNull(r, 8)), TextOrNull(r, 9)});
}

// User types; the base type columns are read only for alias types.
void AddUserType(const Tds::Reader& r, Catalog& catalog) {
    const bool isTable = Bit(r, 3);
    std::optional<QString> baseType;
    // Length, precision and scale are in columns 5 to 7 here, one lower than TypeOf expects, so
    // Format is called directly.
    if (!isTable) baseType = SqlTypeNames::Format(Text(r, 4), Sys, false, Short(r, 5), Byte(r, 6), Byte(r, 7));
    // Column 9 is the object id behind a table type, under which AddModuleColumn receives its
    // columns; it is none for an alias type.
    catalog.UserTypes.emplace_back(
        Int(r, 0), UserTypeRow{Text(r, 1), Text(r, 2), isTable, std::move(baseType), Bit(r, 8), IntOrNull(r, 9)});
}

// Sequences.
void AddSequence(const Tds::Reader& r, Catalog& catalog) {
    // Three outcomes: not cached gives NO CACHE, cached with a size of 50 gives 50, and cached
    // without a stated size gives none. The last two must stay apart from the first, because none
    // does not mean that caching is off.
    std::optional<QString> cache = QStringLiteral("NO CACHE");
    if (Bit(r, 9)) {
        const std::optional<std::int32_t> size = IntOrNull(r, 10);
        cache = size ? std::optional<QString>(QString::number(*size)) : std::nullopt;
    }
    catalog.Sequences.emplace_back(Int(r, 0), SequenceRow{Text(r, 1), Text(r, 2), Text(r, 3), Text(r, 4),
                                                          Text(r, 5), Text(r, 6), Text(r, 7), Bit(r, 8), cache});
}

// Synonyms.
void AddSynonym(const Tds::Reader& r, Catalog& catalog) {
    catalog.Synonyms.emplace_back(Int(r, 0), SynonymRow{Text(r, 1), Text(r, 2), Text(r, 3)});
}

// Principals.
void AddPrincipal(const Tds::Reader& r, Catalog& catalog) {
    // The last value is the login name, which is none on Azure SQL Database, where the query sends
    // NULL in its place.
    catalog.Principals.emplace_back(Int(r, 0), PrincipalRow{Text(r, 1), Text(r, 2), TextOrNull(r, 3),
                                                            TextOrNull(r, 4), Date(r, 5), TextOrNull(r, 6)});
}

// Role members.
void AddRoleMember(const Tds::Reader& r, Catalog& catalog) {
    // The role comes first and its member second, both by name.
    catalog.RoleMembers.emplace_back(Text(r, 0), Text(r, 1));
}

// Permissions.
void AddPermission(const Tds::Reader& r, Catalog& catalog) {
    // The target is none for a permission on the database itself, and the column is none unless
    // the permission was given on a single column.
    catalog.Permissions.push_back(
        PermissionInfo{Text(r, 0), Text(r, 1), Text(r, 2), Text(r, 3), TextOrNull(r, 4), TextOrNull(r, 5)});
}

// Dependencies.
void AddDependency(const Tds::Reader& r, Catalog& catalog) {
    // A referenced object that is not found in this database keeps its name, but its type is none.
    catalog.Dependencies.push_back(DependencyInfo{Text(r, 0), TextOrNull(r, 1), TextOrNull(r, 2),
                                                  TextOrNull(r, 3), Text(r, 4), TextOrNull(r, 5)});
}

// Extended properties.
void AddExtendedProperty(const Tds::Reader& r, Catalog& catalog) {
    // Class, major id and minor id together say what the property belongs to. The class is a
    // tinyint, hence Byte. A NULL value is kept as empty text, so the property itself is not lost.
    catalog.AddExtendedProperty(Byte(r, 0), Int(r, 1), Int(r, 2), Text(r, 3),
                                TextOrNull(r, 4).value_or(QString()));
}

// Space.
void AddSpace(const Tds::Reader& r, Catalog& catalog) {
    // Pages of 8 KB become kilobytes, so 13 pages give 104; the row count is not scaled. The order
    // is rows, reserved, used, data, as TableSpace declares its fields.
    catalog.Space.insert_or_assign(
        Int(r, 0), TableSpace{Count(r, 1), Count(r, 2) * 8, Count(r, 3) * 8, Count(r, 4) * 8});
}

// The catalog batch's result sets in order, each row added to the catalog by its reader.
using RowReader = void (*)(const Tds::Reader&, Catalog&);
// Entry 0 belongs to the set numbered 1 in the SQL. The functions share one signature, so swapping
// two entries still compiles and shows only when a cell has the wrong kind or, worse, when the
// kinds happen to fit.
constexpr std::array<RowReader, ResultSetCount> RowReaders = {
    &AddDatabase,
    &AddFile,
    &AddSchema,
    &AddTable,
    &AddTableColumn,
    &AddIndex,
    &AddIndexColumn,
    &AddForeignKey,
    &AddForeignKeyColumn,
    &AddCheckConstraint,
    &AddEdgeConstraint,
    &AddModule,
    &AddModuleColumn,
    &AddParameter,
    &AddTrigger,
    &AddUserType,
    &AddSequence,
    &AddSynonym,
    &AddPrincipal,
    &AddRoleMember,
    &AddPermission,
    &AddDependency,
    &AddExtendedProperty,
    &AddSpace,
};

}  // namespace

DatabaseSchema ReadAsync(Tds::Connection& connection, const std::stop_token& stop) {
    // Runs to its end first, so that the two commands do not overlap on the connection.
    const std::optional<ServerInfo> server = ReadServerAsync(connection, stop);

    Tds::Command command(connection, CatalogQuery);
    command.TimeoutSeconds = CommandTimeoutSeconds;
    // Declared after the command so that it is closed first, on every path.
    const std::unique_ptr<Tds::Reader> reader = command.ExecuteReader(stop);
    Tds::Reader& r = *reader;
    Catalog catalog;
    for (std::size_t i = 0; i < RowReaders.size(); ++i) {
        // The function pointer is captured by value, the reader and the catalog by reference; the
        // callback is used up within the same pass of the loop.
        const auto add = [&, read = RowReaders[i]] { read(r, catalog); };
        // The reader already stands on the first result set after ExecuteReader, so moving on here
        // would skip the database row and shift the sets that follow.
        if (i == 0) ReadRowsAsync(r, add, stop);
        else ReadNextAsync(r, add, stop);
    }

    // Build has to wait for the last set, because rows belong together by id across sets: a table
    // comes in set 4, its extended properties in set 23 and its space in set 24.
    DatabaseSchema schema = catalog.Build(connection.Settings().DataSource);
    schema.ServerInfo = server;
    return schema;
}

}  // namespace Tarvelin::Sql::Schema::SchemaReader
