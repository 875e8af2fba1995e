/*
 * Turns SQL type names into SqlType values, converts cell values to a column's type with SQL
 * Server's error numbers, compares cells, and writes and reads types and values in the TDS wire
 * form. ConvertTo is the hub: WriteValue and CompareValues call it, and it picks its branch by
 * StoredKind, so after a conversion the variant holds the alternative that belongs to the type.
 * WriteTypeInfo and WriteValue must get the same type and nullable flag, since the first announces
 * the layout that the second fills. On the way in, ReadTypeInfo builds the WireType that ReadValue
 * needs to know how many bytes to take. Dates are counted in ticks of 100 ns from 0001-01-01
 * throughout, and moved to the 1900 base just for datetime and smalldatetime.
 */
#include "sql-server-stand-in/SqlType.h"

#include "base/Error.h"
#include "base/Text.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <optional>
#include <limits>

namespace Tarvelin::StandIn {

namespace {

constexpr std::int64_t TicksPerDay = TimeSpan::TicksPerDay;
// 693595 is the number of days from 0001-01-01 to 1900-01-01. The wire counts datetime and
// smalldatetime days from here, so this is subtracted when writing and added when reading.
constexpr std::int64_t Ticks1900 = 693595LL * TicksPerDay;  // 1900-01-01, the base of datetime

// One pair of SQL name and kind. The table is searched both ways: KindName goes from kind to name,
// SqlType::Parse from name to kind.
struct TypeName {
    const char* Name;
    SqlTypeKind Kind;
};
// Names must be in lower case, because SqlType::Parse lowers its input before it compares. A kind
// left out here can't be parsed and shows up in messages as sql_variant.
constexpr TypeName TypeNames[] = {
    {"tinyint", SqlTypeKind::TinyInt},
    {"smallint", SqlTypeKind::SmallInt},
    {"int", SqlTypeKind::Int},
    {"bigint", SqlTypeKind::BigInt},
    {"bit", SqlTypeKind::Bit},
    {"decimal", SqlTypeKind::Decimal},
    {"numeric", SqlTypeKind::Numeric},
    {"money", SqlTypeKind::Money},
    {"smallmoney", SqlTypeKind::SmallMoney},
    {"real", SqlTypeKind::Real},
    {"float", SqlTypeKind::Float},
    {"char", SqlTypeKind::Char},
    {"varchar", SqlTypeKind::VarChar},
    {"nchar", SqlTypeKind::NChar},
    {"nvarchar", SqlTypeKind::NVarChar},
    {"text", SqlTypeKind::Text},
    {"ntext", SqlTypeKind::NText},
    {"xml", SqlTypeKind::Xml},
    {"binary", SqlTypeKind::Binary},
    {"varbinary", SqlTypeKind::VarBinary},
    {"image", SqlTypeKind::Image},
    {"date", SqlTypeKind::Date},
    {"time", SqlTypeKind::Time},
    {"datetime", SqlTypeKind::DateTime},
    {"smalldatetime", SqlTypeKind::SmallDateTime},
    {"datetime2", SqlTypeKind::DateTime2},
    {"datetimeoffset", SqlTypeKind::DateTimeOffset},
    {"uniqueidentifier", SqlTypeKind::UniqueIdentifier},
};

QString KindName(SqlTypeKind kind) {
    for (const auto& t : TypeNames)
        if (t.Kind == kind) return QString::fromLatin1(t.Name);
    return QStringLiteral("sql_variant");
}

// The SQL type name of a stored value, for conversion messages.
QString ValueTypeName(const CellValue& v) {
    switch (KindOf(v)) {
        case CellKind::Text: return QStringLiteral("nvarchar");
        case CellKind::UInt8: return QStringLiteral("tinyint");
        case CellKind::Int16: return QStringLiteral("smallint");
        case CellKind::Int32: return QStringLiteral("int");
        case CellKind::Int64: return QStringLiteral("bigint");
        case CellKind::Decimal: return QStringLiteral("numeric");
        case CellKind::Float32: return QStringLiteral("real");
        case CellKind::Float64: return QStringLiteral("float");
        case CellKind::Boolean: return QStringLiteral("bit");
        case CellKind::Bytes: return QStringLiteral("varbinary");
        case CellKind::DateTime: return QStringLiteral("datetime2");
        case CellKind::DateTimeOffset: return QStringLiteral("datetimeoffset");
        case CellKind::TimeSpan: return QStringLiteral("time");
        case CellKind::Guid: return QStringLiteral("uniqueidentifier");
        default: return QStringLiteral("sql_variant");
    }
}

// Throws error 8115. For decimal and numeric targets the message says "numeric" in both cases and
// fromNumeric chooses how the source is named; for other targets the flag has no effect on the
// text.
[[noreturn]] void Overflow(const SqlType& type, bool fromNumeric) {
    if (type.Kind == SqlTypeKind::Decimal || type.Kind == SqlTypeKind::Numeric)
        throw ServerError(8115, 16, 8,
                          QStringLiteral("Arithmetic overflow error converting %1 to data type numeric.")
                              .arg(fromNumeric ? QStringLiteral("numeric") : QStringLiteral("expression")));
    throw ServerError(8115, 16, 2,
                      QStringLiteral("Arithmetic overflow error converting expression to data type %1.")
                          .arg(KindName(type.Kind)));
}

// Throws error 529 for a pair of types with no conversion. Being noreturn, it can end a function
// or a case that must otherwise return a value.
[[noreturn]] void NotAllowed(const CellValue& v, const SqlType& type) {
    throw ServerError(529, 16, 2,
                      QStringLiteral("Explicit conversion from data type %1 to %2 is not allowed.")
                          .arg(ValueTypeName(v), KindName(type.Kind)));
}

// Widens the integer kinds and bit to 64 bits, with true as 1 and false as 0. Other kinds give
// nullopt, which callers use as the test for "not an integer".
std::optional<std::int64_t> AsInt64(const CellValue& v) {
    switch (KindOf(v)) {
        case CellKind::UInt8: return std::get<std::uint8_t>(v);
        case CellKind::Int16: return std::get<std::int16_t>(v);
        case CellKind::Int32: return std::get<std::int32_t>(v);
        case CellKind::Int64: return std::get<std::int64_t>(v);
        case CellKind::Boolean: return std::get<bool>(v) ? 1 : 0;
        default: return std::nullopt;
    }
}

// Bit counts as a number here, because AsInt64 accepts it. This is the precondition of AsDouble
// and AsDecimal.
bool IsNumber(const CellValue& v) {
    auto k = KindOf(v);
    return AsInt64(v) || k == CellKind::Decimal || k == CellKind::Float32 || k == CellKind::Float64;
}

// Call it only when IsNumber holds: the last line takes a double out of the variant and throws
// bad_variant_access for anything else. A 64-bit integer beyond 2^53 may lose its low digits here,
// which is why CompareValues compares integers without it.
double AsDouble(const CellValue& v) {
    if (auto i = AsInt64(v)) return static_cast<double>(*i);
    if (auto* d = std::get_if<Decimal>(&v)) return d->ToDouble();
    if (auto* f = std::get_if<float>(&v)) return *f;
    return std::get<double>(v);
}

// Has the same precondition as AsDouble. ConvertTo guards the call and turns an Error from it into
// an arithmetic overflow.
Decimal AsDecimal(const CellValue& v) {
    if (auto i = AsInt64(v)) return Decimal(*i);
    if (auto* d = std::get_if<Decimal>(&v)) return *d;
    if (auto* f = std::get_if<float>(&v)) return Decimal::FromFloat(*f);
    return Decimal::FromDouble(std::get<double>(v));
}

// Gives the whole number in a value as 64 bits; the caller still has to check the narrower range
// of its target. Fractions are cut, not rounded, so a float of 2.9 gives 2 and -2.9 gives -2. The
// type is needed just for the error messages.
std::int64_t IntegerOf(const CellValue& v, const SqlType& type) {
    if (auto i = AsInt64(v)) return *i;
    if (auto* d = std::get_if<Decimal>(&v)) {
        auto whole = d->Truncate(0).ToInt64();
        if (!whole) Overflow(type, true);
        return *whole;
    }
    if (KindOf(v) == CellKind::Float32 || KindOf(v) == CellKind::Float64) {
        double x = std::trunc(AsDouble(v));
        // The upper bound is 2^63 as a double and is itself excluded, since the largest int64 is
        // one less. Writing the test as a negated range also catches NaN, for which both
        // comparisons are false. Without the check the cast below would be undefined for such
        // values.
        if (!(x >= -9.2233720368547758e18 && x < 9.2233720368547758e18)) Overflow(type, false);
        return static_cast<std::int64_t>(x);
    }
    if (auto* s = std::get_if<QString>(&v)) {
        auto parsed = Text::ParseInt64(*s);
        if (!parsed)
            throw ServerError(245, 16, 1,
                              QStringLiteral("Conversion failed when converting the nvarchar value '%1' to data type %2.")
                                  .arg(*s, KindName(type.Kind)));
        return *parsed;
    }
    NotAllowed(v, type);
}

// Gives the date and clock time of a value, without its offset: a DateTimeOffset at 10:00 +02:00
// gives 10:00, not 08:00. Text that is no date throws error 241, and kinds that can't be dates
// throw error 529.
DateTime DateTimeOf(const CellValue& v, const SqlType& type) {
    if (auto* d = std::get_if<DateTime>(&v)) return *d;
    if (auto* o = std::get_if<DateTimeOffset>(&v)) return o->ClockDateTime();
    if (auto* s = std::get_if<QString>(&v)) {
        // The plain form is tried first. Text that just the offset form can read still gives its
        // clock reading, and the offset is dropped.
        if (auto parsed = DateTime::Parse(Text::Trim(*s))) return parsed->WithKind(DateTimeKind::Unspecified);
        if (auto parsedOffset = DateTimeOffset::Parse(Text::Trim(*s))) return parsedOffset->ClockDateTime();
        throw ServerError(241, 16, 1,
                          QStringLiteral("Conversion failed when converting date and/or time from character string."));
    }
    NotAllowed(v, type);
}

// Rounds half up to a multiple of unit, for ticks of zero or more. With a unit of 10,000, 14,999
// becomes 10,000 and 15,000 becomes 20,000. The result can reach the next day, so callers wrap or
// cap it.
std::int64_t RoundTicks(std::int64_t ticks, std::int64_t unit) {
    return (ticks + unit / 2) / unit * unit;
}

// Ticks in one step of a fractional-second scale: scale 7 gives 1, scale 3 gives 10,000 and scale
// 0 gives 10,000,000.
std::int64_t ScaleUnit(int scale) {
    std::int64_t unit = 1;
    for (int i = scale; i < 7; ++i) unit *= 10;
    return unit;
}

QString HexText(const QByteArray& b) { return QStringLiteral("0x") + Text::HexUpper(b); }

// Plain text of a value, used both for messages and for conversion to the text types. Dates are
// written with seven fraction digits whatever the scale of their column, and GUIDs in upper case.
QString TextOf(const CellValue& v) {
    switch (KindOf(v)) {
        case CellKind::Text: return std::get<QString>(v);
        case CellKind::Decimal: return std::get<Decimal>(v).ToString();
        case CellKind::Float32: return Text::FormatFloat(std::get<float>(v));
        case CellKind::Float64: return Text::FormatDouble(std::get<double>(v));
        case CellKind::Bytes: return HexText(std::get<QByteArray>(v));
        case CellKind::DateTime: return std::get<DateTime>(v).ToString(u"yyyy-MM-dd HH:mm:ss.fffffff");
        case CellKind::DateTimeOffset: {
            const auto& o = std::get<DateTimeOffset>(v);
            return o.ClockDateTime().ToString(u"yyyy-MM-dd HH:mm:ss.fffffff") + QLatin1Char(' ') + o.OffsetText();
        }
        case CellKind::TimeSpan: return std::get<TimeSpan>(v).ToString();
        case CellKind::Guid: return std::get<Guid>(v).ToString().toUpper();
        case CellKind::Other: return std::get<OtherValue>(v).Text;
        default:
            // Integers and bit arrive here, so true becomes "1". What AsInt64 doesn't take, such
            // as a null, gives a null string.
            if (auto i = AsInt64(v)) return QString::number(*i);
            return {};
    }
}

// Bytes for the magnitude of a decimal of this precision, without its sign byte. The steps follow
// what fits: nine digits stay below 2^32, 19 below 2^64, 28 below 2^96 and 38 below 2^128.
int PrecisionBytes(int precision) {
    if (precision <= 9) return 4;
    if (precision <= 19) return 8;
    if (precision <= 28) return 12;
    return 16;
}

// Bytes for a time of day counted in units of the scale. Scale 2 has 8,640,000 units a day, which
// fits three bytes; scale 4 has 864,000,000, which fits four; scale 7 has 864,000,000,000, which
// needs five. ReadValue uses the same function, so both directions agree.
int TimeBytes(int scale) {
    if (scale <= 2) return 3;
    if (scale <= 4) return 4;
    return 5;
}

// Days since 0001-01-01 and the time of day in units of 10^-scale seconds.
void WriteDatePart(Writer& w, std::int64_t ticks) { w.UIntN(static_cast<uint64_t>(ticks / TicksPerDay), 3); }
// The division cuts off whatever is finer than the scale. At scale 3, 01:00:00 is 36,000,000,000
// ticks and goes out as 3,600,000 in four bytes.
void WriteTimePart(Writer& w, std::int64_t ticksOfDay, int scale) {
    w.UIntN(static_cast<uint64_t>(ticksOfDay / ScaleUnit(scale)), TimeBytes(scale));
}

// Bytes of the types whose size doesn't depend on length, precision or scale; 0 for the rest.
// WriteTypeInfo announces these sizes and WriteValue repeats them before integer values.
int FixedLength(const SqlType& t) {
    switch (t.Kind) {
        case SqlTypeKind::TinyInt: return 1;
        case SqlTypeKind::SmallInt: return 2;
        case SqlTypeKind::Int: return 4;
        case SqlTypeKind::BigInt: return 8;
        case SqlTypeKind::Bit: return 1;
        case SqlTypeKind::Money: return 8;
        case SqlTypeKind::SmallMoney: return 4;
        case SqlTypeKind::Real: return 4;
        case SqlTypeKind::Float: return 8;
        case SqlTypeKind::DateTime: return 8;
        case SqlTypeKind::SmallDateTime: return 4;
        default: return 0;
    }
}

// Writes a long value as its total length in eight bytes, one chunk with a four-byte length, and a
// zero length as the end. Three bytes of data thus take 8 + 4 + 3 + 4 = 19 bytes.
void WritePlp(Writer& w, const QByteArray& bytes) {
    w.U64(static_cast<uint64_t>(bytes.size()));
    // An empty value gets no chunk. A chunk length of zero already means the end, so writing one
    // here and another below would leave four stray bytes in the stream.
    if (!bytes.isEmpty()) {
        w.U32(static_cast<uint32_t>(bytes.size()));
        w.Bytes(bytes);
    }
    w.U32(0);
}

QByteArray Utf16Bytes(const QString& s) {
    Writer w;
    w.Utf16(s);
    return w.Data();
}

// The halved size counts UTF-16 units, so an odd last byte is left out.
QString FromUtf16Bytes(const QByteArray& b) {
    Reader r(b);
    return r.Utf16(b.size() / 2);
}

}  // namespace

// Builds a type from the numbers given and fixes those that the kind itself decides: money gets
// precision 19 and smallmoney 10, both with scale 4.
SqlType SqlType::Of(SqlTypeKind kind, int length, int precision, int scale) {
    SqlType t;
    t.Kind = kind;
    t.Length = length;
    t.Precision = precision;
    t.Scale = scale;
    switch (kind) {
        case SqlTypeKind::Money: t.Precision = 19, t.Scale = 4; break;
        case SqlTypeKind::SmallMoney: t.Precision = 10, t.Scale = 4; break;
        case SqlTypeKind::Time:
        case SqlTypeKind::DateTime2:
        case SqlTypeKind::DateTimeOffset:
            // Length 0, precision 18 and scale 0 together count as "no scale given" and become 7.
            // A real scale of 0 looks just the same, so code that means time(0) must set Scale
            // after this call, as Parse and ReadTypeInfo do.
            if (precision == 18 && scale == 0 && length == 0) t.Scale = 7;
            break;
        default: break;
    }
    return t;
}

// Reads a type as written in SQL, such as "[nvarchar](max)" or "decimal(10, 2)", in any letter
// case. Returns nullopt for an unknown name or for arguments the type can't have; it doesn't throw
// for them.
std::optional<SqlType> SqlType::Parse(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*\[?([A-Za-z0-9_]+)\]?\s*(?:\(\s*(max|\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    auto m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    QString name = m.captured(1).toLower();
    // sysname is SQL Server's built-in alias of nvarchar(128).
    if (name == QLatin1String("sysname")) return m.captured(2).isEmpty() ? std::optional(Of(SqlTypeKind::NVarChar, 128)) : std::nullopt;
    std::optional<SqlTypeKind> kind;
    for (const auto& t : TypeNames)
        if (name == QLatin1String(t.Name)) kind = t.Kind;
    if (!kind) return std::nullopt;
    QString first = m.captured(2).toLower();
    QString second = m.captured(3);
    SqlType t = Of(*kind);
    switch (*kind) {
        case SqlTypeKind::Char:
        case SqlTypeKind::VarChar:
        case SqlTypeKind::NChar:
        case SqlTypeKind::NVarChar:
        case SqlTypeKind::Binary:
        case SqlTypeKind::VarBinary:
            if (first == QLatin1String("max")) {
                // The fixed-width types have no max form.
                if (*kind == SqlTypeKind::Char || *kind == SqlTypeKind::NChar || *kind == SqlTypeKind::Binary)
                    return std::nullopt;
                // A length of -1 marks max; ToString prints "max" for a negative length.
                t.Length = -1;
            } else {
                // A missing length means 1, so a bare "varchar" is varchar(1). A number too large
                // for int becomes 0 in toInt and fails the range test below.
                t.Length = first.isEmpty() ? 1 : first.toInt();
                // Both limits stand for 8000 bytes, since the Unicode types take two bytes per
                // unit.
                int limit = (*kind == SqlTypeKind::NChar || *kind == SqlTypeKind::NVarChar) ? 4000 : 8000;
                if (t.Length < 1 || t.Length > limit) return std::nullopt;
            }
            return t;
        case SqlTypeKind::Decimal:
        case SqlTypeKind::Numeric:
            // A bare "decimal" is decimal(18,0). The word max turns into 0 here and is refused by
            // the lower limit.
            t.Precision = first.isEmpty() ? 18 : first.toInt();
            t.Scale = second.isEmpty() ? 0 : second.toInt();
            if (t.Precision < 1 || t.Precision > 38 || t.Scale > t.Precision) return std::nullopt;
            return t;
        case SqlTypeKind::Float:
            // A float of up to 24 bits of precision is stored as real, so "float(24)" gives Real
            // while "float" and "float(53)" stay eight bytes wide.
            if (!first.isEmpty() && first.toInt() <= 24) return Of(SqlTypeKind::Real);
            return t;
        case SqlTypeKind::Time:
        case SqlTypeKind::DateTime2:
        case SqlTypeKind::DateTimeOffset:
            // The scale is set here directly and not through Of, so that datetime2(0) keeps its 0.
            // Without parentheses the scale is 7, and a second number is refused.
            t.Scale = first.isEmpty() ? 7 : first.toInt();
            if (t.Scale > 7 || !second.isEmpty()) return std::nullopt;
            return t;
        default:
            // The remaining types take no arguments, so "int(4)" isn't a type.
            if (!first.isEmpty()) return std::nullopt;
            return t;
    }
}

// Spells the type out with its defaults, in a form that Parse accepts again: a type parsed from
// "decimal" prints as "decimal(18,0)".
QString SqlType::ToString() const {
    QString name = KindName(Kind);
    switch (Kind) {
        case SqlTypeKind::Char:
        case SqlTypeKind::VarChar:
        case SqlTypeKind::NChar:
        case SqlTypeKind::NVarChar:
        case SqlTypeKind::Binary:
        case SqlTypeKind::VarBinary:
            return name + QLatin1Char('(') + (Length < 0 ? QStringLiteral("max") : QString::number(Length)) + QLatin1Char(')');
        case SqlTypeKind::Decimal:
        case SqlTypeKind::Numeric: return QStringLiteral("%1(%2,%3)").arg(name).arg(Precision).arg(Scale);
        case SqlTypeKind::Time:
        case SqlTypeKind::DateTime2:
        case SqlTypeKind::DateTimeOffset: return QStringLiteral("%1(%2)").arg(name).arg(Scale);
        default: return name;
    }
}

// Includes the long types and xml. WriteValue relies on this, together with IsBinary, to choose
// between the two-byte and the one-byte mark for null.
bool SqlType::IsText() const {
    switch (Kind) {
        case SqlTypeKind::Char:
        case SqlTypeKind::VarChar:
        case SqlTypeKind::NChar:
        case SqlTypeKind::NVarChar:
        case SqlTypeKind::Text:
        case SqlTypeKind::NText:
        case SqlTypeKind::Xml: return true;
        default: return false;
    }
}

// Whether text of this type travels as UTF-16, which includes xml. The other text types go through
// code page 1252.
bool SqlType::IsUnicode() const {
    return Kind == SqlTypeKind::NChar || Kind == SqlTypeKind::NVarChar || Kind == SqlTypeKind::NText ||
           Kind == SqlTypeKind::Xml;
}

bool SqlType::IsBinary() const {
    return Kind == SqlTypeKind::Binary || Kind == SqlTypeKind::VarBinary || Kind == SqlTypeKind::Image;
}

// The variant alternative that holds values of a type in memory. Several types share one: money is
// a Decimal, and date, smalldatetime, datetime and datetime2 are a DateTime. ConvertTo must return
// exactly this kind, as WriteValue takes the value out with std::get.
CellKind StoredKind(const SqlType& type) {
    switch (type.Kind) {
        case SqlTypeKind::TinyInt: return CellKind::UInt8;
        case SqlTypeKind::SmallInt: return CellKind::Int16;
        case SqlTypeKind::Int: return CellKind::Int32;
        case SqlTypeKind::BigInt: return CellKind::Int64;
        case SqlTypeKind::Bit: return CellKind::Boolean;
        case SqlTypeKind::Decimal:
        case SqlTypeKind::Numeric:
        case SqlTypeKind::Money:
        case SqlTypeKind::SmallMoney: return CellKind::Decimal;
        case SqlTypeKind::Real: return CellKind::Float32;
        case SqlTypeKind::Float: return CellKind::Float64;
        case SqlTypeKind::Binary:
        case SqlTypeKind::VarBinary:
        case SqlTypeKind::Image: return CellKind::Bytes;
        case SqlTypeKind::Date:
        case SqlTypeKind::DateTime:
        case SqlTypeKind::SmallDateTime:
        case SqlTypeKind::DateTime2: return CellKind::DateTime;
        case SqlTypeKind::Time: return CellKind::TimeSpan;
        case SqlTypeKind::DateTimeOffset: return CellKind::DateTimeOffset;
        case SqlTypeKind::UniqueIdentifier: return CellKind::Guid;
        default: return CellKind::Text;
    }
}

// Overload for a value the caller gives up. It moves the text out when nothing has to change, and
// otherwise hands over to the const overload, which leaves v as it was.
CellValue ConvertTo(CellValue&& v, const SqlType& type) {
    // A text already of the column's kind and code page is taken as it is, not copied.
    if (auto* s = std::get_if<QString>(&v);
        s && StoredKind(type) == CellKind::Text && (type.IsUnicode() || Cp1252Keeps(*s)))
        return std::move(v);
    return ConvertTo(static_cast<const CellValue&>(v), type);
}

// Converts a value to the stored kind of the type and throws a ServerError when the value doesn't
// fit or the pair has no conversion. A null comes back unchanged for each type. The declared
// length of text and binary types is not looked at here; see ValueLength.
CellValue ConvertTo(const CellValue& v, const SqlType& type) {
    if (IsNull(v)) return v;
    switch (StoredKind(type)) {
        case CellKind::UInt8: {
            auto i = IntegerOf(v, type);
            // IntegerOf just guarantees 64 bits, so the type's own range is tested before the cast
            // could wrap. tinyint is unsigned: 256 and -1 both overflow.
            if (i < 0 || i > 255) Overflow(type, KindOf(v) == CellKind::Decimal);
            return static_cast<std::uint8_t>(i);
        }
        case CellKind::Int16: {
            auto i = IntegerOf(v, type);
            if (i < -32768 || i > 32767) Overflow(type, KindOf(v) == CellKind::Decimal);
            return static_cast<std::int16_t>(i);
        }
        case CellKind::Int32: {
            auto i = IntegerOf(v, type);
            if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
                Overflow(type, KindOf(v) == CellKind::Decimal);
            return static_cast<std::int32_t>(i);
        }
        case CellKind::Int64: return IntegerOf(v, type);
        // Accepts the words true and false in any letter case. Other text must be a whole number,
        // so "5" gives true and "yes" ends in error 245.
        case CellKind::Boolean: {
            if (auto* s = std::get_if<QString>(&v)) {
                QString t = Text::Trim(*s);
                if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
                if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
            }
            // Numbers are compared with zero before anything is cut off. Through IntegerOf a value
            // of 0.5 would become 0 and thus false.
            if (IsNumber(v)) return AsDouble(v) != 0;
            return IntegerOf(v, type) != 0;
        }
        case CellKind::Decimal: {
            Decimal d;
            if (auto* s = std::get_if<QString>(&v)) {
                auto parsed = Decimal::Parse(*s);
                if (!parsed)
                    throw ServerError(8114, 16, 5,
                                      QStringLiteral("Error converting data type nvarchar to %1.").arg(KindName(type.Kind)));
                d = *parsed;
            } else if (IsNumber(v)) {
                // A real or float may lie outside what Decimal can hold; that is reported as the
                // SQL overflow error and not as the library's own Error.
                try {
                    d = AsDecimal(v);
                } catch (const Error&) {
                    Overflow(type, false);
                }
            } else {
                NotAllowed(v, type);
            }
            // Rounding comes before the digit check because it can add a whole digit: 99.996 for
            // decimal(4,2) rounds to 100.00, whose three whole digits exceed the two allowed. Zero
            // is let through whatever its digit count, so it also fits decimal(2,2), which has no
            // whole digits.
            Decimal r = d.Round(type.Scale);
            if (r.Precision() - r.Scale() > type.Precision - type.Scale && !r.IsZero())
                Overflow(type, KindOf(v) == CellKind::Decimal);
            return r;
        }
        case CellKind::Float32:
        case CellKind::Float64: {
            double x;
            if (auto* s = std::get_if<QString>(&v)) {
                auto parsed = Text::ParseDouble(*s);
                if (!parsed)
                    throw ServerError(8114, 16, 5,
                                      QStringLiteral("Error converting data type nvarchar to %1.").arg(KindName(type.Kind)));
                x = *parsed;
            } else if (IsNumber(v)) {
                x = AsDouble(v);
            } else {
                NotAllowed(v, type);
            }
            if (StoredKind(type) == CellKind::Float32) return static_cast<float>(x);
            return x;
        }
        // Text becomes its UTF-16 bytes, so "AB" gives 41 00 42 00. Numbers and dates are refused
        // with error 529.
        case CellKind::Bytes: {
            if (auto* b = std::get_if<QByteArray>(&v)) return *b;
            if (auto* g = std::get_if<Guid>(&v)) return g->ToByteArray();
            if (auto* s = std::get_if<QString>(&v)) return Utf16Bytes(*s);
            NotAllowed(v, type);
        }
        case CellKind::DateTime: {
            DateTime d = DateTimeOf(v, type);
            std::int64_t ticks = d.Ticks();
            // Each type keeps its own precision: date cuts to midnight, smalldatetime rounds to
            // the minute (12:30:30 becomes 12:31), and the default branch rounds datetime2 to its
            // scale.
            switch (type.Kind) {
                case SqlTypeKind::Date: ticks = ticks / TicksPerDay * TicksPerDay; break;
                case SqlTypeKind::SmallDateTime: ticks = RoundTicks(ticks, TimeSpan::TicksPerMinute); break;
                case SqlTypeKind::DateTime: {
                    // 53,690 days before 1900-01-01 is 1753-01-01, the first day datetime can
                    // hold.
                    if (ticks < Ticks1900 - 53690LL * TicksPerDay) Overflow(type, false);
                    // datetime keeps 1/300 s
                    std::int64_t day = ticks / TicksPerDay * TicksPerDay;
                    // Counts the time of day in 1/300 s, rounded to the nearest. For 0.007 s,
                    // 70,000 ticks give (21,000,000 + 5,000,000) / 10,000,000 = 2 parts.
                    std::int64_t parts = ((ticks - day) * 300 + TimeSpan::TicksPerSecond / 2) / TimeSpan::TicksPerSecond;
                    // Turns the parts back into ticks: 2 parts give 20,000,150 / 300 = 66,667
                    // ticks. ReadValue uses the same formula, so a stored value equals the same
                    // value read from the wire. A time of 23:59:59.999 rounds to 300 parts in its
                    // last second and moves to the next midnight.
                    ticks = day + (parts * TimeSpan::TicksPerSecond + 150) / 300;
                    break;
                }
                default: ticks = RoundTicks(ticks, ScaleUnit(type.Scale)); break;
            }
            // Rounding up the last moment of year 9999 would leave the calendar, so the result is
            // capped at the greatest tick.
            return DateTime(std::min(ticks, DateTime::MaxTicks));
        }
        case CellKind::TimeSpan: {
            // The remainder wraps a time that rounds up to 24:00 back to 00:00, as with
            // 23:59:59.9999999 at scale 0.
            if (auto* t = std::get_if<TimeSpan>(&v)) return TimeSpan(RoundTicks(t->Ticks(), ScaleUnit(type.Scale)) % TicksPerDay);
            if (auto* s = std::get_if<QString>(&v)) {
                auto parsed = TimeSpan::Parse(Text::Trim(*s));
                if (!parsed)
                    throw ServerError(241, 16, 1,
                                      QStringLiteral("Conversion failed when converting date and/or time from character string."));
                return *parsed;
            }
            // From a date value just the time of day is kept. Kinds that are no dates end in error
            // 529 inside DateTimeOf.
            DateTime d = DateTimeOf(v, type);
            return TimeSpan(RoundTicks(d.Ticks() % TicksPerDay, ScaleUnit(type.Scale)) % TicksPerDay);
        }
        case CellKind::DateTimeOffset: {
            if (auto* o = std::get_if<DateTimeOffset>(&v)) return *o;
            if (auto* s = std::get_if<QString>(&v)) {
                if (auto parsed = DateTimeOffset::Parse(Text::Trim(*s))) return *parsed;
            }
            // Reached by plain dates and by text that has no offset of its own; both are taken to
            // be at offset 0. Text that is no date at all throws error 241 in DateTimeOf.
            return DateTimeOffset(DateTimeOf(v, type).WithKind(DateTimeKind::Unspecified), 0);
        }
        case CellKind::Guid: {
            if (auto* g = std::get_if<Guid>(&v)) return *g;
            if (auto* s = std::get_if<QString>(&v)) {
                if (auto parsed = Guid::Parse(Text::Trim(*s))) return *parsed;
                throw ServerError(8169, 16, 2,
                                  QStringLiteral("Conversion failed when converting from a character string to uniqueidentifier."));
            }
            if (auto* b = std::get_if<QByteArray>(&v)) {
                // Bytes are cut or filled with zeros on the right to exactly 16, so four bytes
                // become the first four of the GUID and the other twelve are zero.
                if (auto parsed = Guid::FromBytes(b->left(16).leftJustified(16, '\0'))) return *parsed;
            }
            NotAllowed(v, type);
        }
        default: {
            if (auto* b = std::get_if<QByteArray>(&v)) {
                // Bytes are taken as text already encoded for the target: UTF-16 units for the
                // Unicode types, code page 1252 for the others.
                if (type.IsUnicode()) return FromUtf16Bytes(*b);
                return DecodeCp1252(*b);
            }
            QString s = TextOf(v);
            // The trip through code page 1252 puts the replacement characters in now, so the value
            // held in memory is the one a reader of the column will get.
            if (!type.IsUnicode() && !Cp1252Keeps(s)) s = DecodeCp1252(EncodeCp1252(s));
            return s;
        }
    }
}

// Length in the units of a column's declaration: characters for text, bytes for binary. Other
// kinds, null among them, give 0. The type itself isn't used.
int ValueLength(const CellValue& value, const SqlType&) {
    // Code page 1252 stores each UTF-16 unit as one byte ('?' for those it lacks), so a text
    // has as many bytes in a varchar as characters in an nvarchar.
    if (auto* s = std::get_if<QString>(&value)) return static_cast<int>(s->size());
    if (auto* b = std::get_if<QByteArray>(&value)) return static_cast<int>(b->size());
    return 0;
}

// Orders two cells and returns exactly -1, 0 or 1. Two nulls are equal here and a null comes
// before other values, so a caller that needs SQL's "unknown" for nulls must test for them first.
// Comparing text with another kind may throw, because the text is converted.
int CompareValues(const CellValue& a, const CellValue& b) {
    bool an = IsNull(a), bn = IsNull(b);
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    if (IsNumber(a) && IsNumber(b)) {
        // Two integers are compared as they are. As doubles, 9007199254740993 and 9007199254740992
        // would look equal.
        auto ia = AsInt64(a), ib = AsInt64(b);
        if (ia && ib) return *ia < *ib ? -1 : (*ia > *ib ? 1 : 0);
        auto ka = KindOf(a), kb = KindOf(b);
        // One approximate operand makes the whole comparison approximate. Otherwise both sides go
        // through Decimal, which is exact and safe from the range errors a double could cause.
        if (ka == CellKind::Float32 || ka == CellKind::Float64 || kb == CellKind::Float32 || kb == CellKind::Float64) {
            double x = AsDouble(a), y = AsDouble(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return Decimal::Compare(AsDecimal(a), AsDecimal(b));
    }
    if (auto* sa = std::get_if<QString>(&a)) {
        if (auto* sb = std::get_if<QString>(&b)) {
            // Trailing blanks do not count and case does not matter under the default collation.
            QStringView x(*sa), y(*sb);
            while (!x.isEmpty() && x.back() == QLatin1Char(' ')) x.chop(1);
            while (!y.isEmpty() && y.back() == QLatin1Char(' ')) y.chop(1);
            int c = x.compare(y, Qt::CaseInsensitive);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
    }
    if (auto* ba = std::get_if<QByteArray>(&a)) {
        if (auto* bb = std::get_if<QByteArray>(&b)) {
            // Compares the shared length first. If that is equal, the shorter value is the smaller
            // one, so 0x01 comes before 0x0100.
            int c = std::memcmp(ba->constData(), bb->constData(), static_cast<size_t>(std::min(ba->size(), bb->size())));
            if (c != 0) return c < 0 ? -1 : 1;
            return ba->size() < bb->size() ? -1 : (ba->size() > bb->size() ? 1 : 0);
        }
    }
    if (auto* ga = std::get_if<Guid>(&a)) {
        if (auto* gb = std::get_if<Guid>(&b)) {
            // uniqueidentifier sorts by its last six bytes first, then backwards by group
            static constexpr int order[16] = {10, 11, 12, 13, 14, 15, 8, 9, 6, 7, 4, 5, 0, 1, 2, 3};
            for (int i : order) {
                if (ga->Bytes()[i] != gb->Bytes()[i]) return ga->Bytes()[i] < gb->Bytes()[i] ? -1 : 1;
            }
            return 0;
        }
    }
    // Brings both date kinds to one time line. A plain DateTime counts as offset 0, so 08:00
    // equals 10:00 +02:00.
    auto utcTicks = [](const CellValue& v) -> std::optional<std::int64_t> {
        if (auto* d = std::get_if<DateTime>(&v)) return d->Ticks();
        if (auto* o = std::get_if<DateTimeOffset>(&v))
            return o->ClockDateTime().Ticks() - std::int64_t(o->OffsetMinutes()) * TimeSpan::TicksPerMinute;
        return std::nullopt;
    };
    // If just one side is a date, control goes on to the text rule below, which may convert the
    // other side.
    if (auto ta = utcTicks(a)) {
        if (auto tb = utcTicks(b)) return *ta < *tb ? -1 : (*ta > *tb ? 1 : 0);
    }
    if (auto* ta = std::get_if<TimeSpan>(&a)) {
        if (auto* tb = std::get_if<TimeSpan>(&b)) return *ta < *tb ? -1 : (*ta > *tb ? 1 : 0);
    }
    if (KindOf(a) == CellKind::Text || KindOf(b) == CellKind::Text) {
        // A text against another kind compares in the other kind, as SQL Server's type precedence does.
        if (KindOf(a) == CellKind::Text) return -CompareValues(b, a);
        // Here a is not text and b is, since two texts were handled above and a text on the left
        // was swapped to the right. The swap can use a minus sign because results are limited to
        // -1, 0 and 1.
        SqlType t;
        switch (KindOf(a)) {
            case CellKind::Guid: t = SqlType::Of(SqlTypeKind::UniqueIdentifier); break;
            case CellKind::DateTime: t = SqlType::Of(SqlTypeKind::DateTime2); break;
            case CellKind::DateTimeOffset: t = SqlType::Of(SqlTypeKind::DateTimeOffset); break;
            case CellKind::TimeSpan: t = SqlType::Of(SqlTypeKind::Time); break;
            case CellKind::Float32:
            case CellKind::Float64: t = SqlType::Of(SqlTypeKind::Float); break;
            // The text is rounded to the scale of the decimal it meets: '1.004' against 1.00
            // becomes 1.00 and compares equal. Precision 38 leaves as much room as there is for
            // whole digits.
            case CellKind::Decimal: t = SqlType::Of(SqlTypeKind::Decimal, 0, 38, std::get<Decimal>(a).Scale()); break;
            default: t = SqlType::Of(SqlTypeKind::BigInt); break;
        }
        // ConvertTo throws if the text can't be read as that kind, so comparing an int with 'abc'
        // ends in error 245. After the conversion neither side is text, and the recursion stops
        // there.
        return CompareValues(a, ConvertTo(b, t));
    }
    // Kinds with no common ground get a fixed order by their enumerators instead of an error.
    return KindOf(a) < KindOf(b) ? -1 : (KindOf(a) > KindOf(b) ? 1 : 0);
}

QString MessageText(const CellValue& value) {
    if (IsNull(value)) return QStringLiteral("<NULL>");
    if (auto* b = std::get_if<bool>(&value)) return *b ? QStringLiteral("1") : QStringLiteral("0");
    return TextOf(value);
}

// Five bytes, the size ReadTypeInfo expects for a collation after the length of a character type.
QByteArray DefaultCollation() { return QByteArray::fromHex("0904d00034"); }

namespace {
// Codes for the form without a length byte, used by columns that can't be null. nullopt means that
// the type has no such form and uses the same layout whether nullable or not. Each code has its
// counterpart in ReadTypeInfo.
std::optional<uint8_t> FixedCode(const SqlType& t) {
    switch (t.Kind) {
        case SqlTypeKind::TinyInt: return 0x30;
        case SqlTypeKind::Bit: return 0x32;
        case SqlTypeKind::SmallInt: return 0x34;
        case SqlTypeKind::Int: return 0x38;
        case SqlTypeKind::BigInt: return 0x7F;
        case SqlTypeKind::Real: return 0x3B;
        case SqlTypeKind::Float: return 0x3E;
        case SqlTypeKind::Money: return 0x3C;
        case SqlTypeKind::SmallMoney: return 0x7A;
        case SqlTypeKind::DateTime: return 0x3D;
        case SqlTypeKind::SmallDateTime: return 0x3A;
        default: return std::nullopt;
    }
}
}  // namespace

// Announces a column's type. A non-nullable type without a fixed code falls through to the general
// form, and WriteValue makes the same choice; if the two were called with different flags, the
// reader would lose its place in the stream.
void WriteTypeInfo(Writer& w, const SqlType& t, bool nullable) {
    if (!nullable) {
        if (auto code = FixedCode(t)) {
            w.U8(*code);
            return;
        }
    }
    switch (t.Kind) {
        case SqlTypeKind::TinyInt:
        case SqlTypeKind::SmallInt:
        case SqlTypeKind::Int:
        case SqlTypeKind::BigInt:
            w.U8(0x26);
            // The integer types share one code, so this length alone tells the reader which of
            // them it is.
            w.U8(static_cast<uint8_t>(FixedLength(t)));
            return;
        case SqlTypeKind::Bit:
            w.U8(0x68);
            w.U8(1);
            return;
        case SqlTypeKind::Decimal:
        case SqlTypeKind::Numeric:
            w.U8(t.Kind == SqlTypeKind::Decimal ? 0x6A : 0x6C);
            // The extra byte is the sign. decimal(18,2) is announced as length 9, precision 18 and
            // scale 2.
            w.U8(static_cast<uint8_t>(1 + PrecisionBytes(t.Precision)));
            w.U8(static_cast<uint8_t>(t.Precision));
            w.U8(static_cast<uint8_t>(t.Scale));
            return;
        case SqlTypeKind::Money:
        case SqlTypeKind::SmallMoney:
            w.U8(0x6E);
            w.U8(static_cast<uint8_t>(FixedLength(t)));
            return;
        case SqlTypeKind::Real:
        case SqlTypeKind::Float:
            w.U8(0x6D);
            w.U8(static_cast<uint8_t>(FixedLength(t)));
            return;
        case SqlTypeKind::DateTime:
        case SqlTypeKind::SmallDateTime:
            w.U8(0x6F);
            w.U8(static_cast<uint8_t>(FixedLength(t)));
            return;
        case SqlTypeKind::Date: w.U8(0x28); return;
        case SqlTypeKind::Time:
        case SqlTypeKind::DateTime2:
        case SqlTypeKind::DateTimeOffset:
            w.U8(t.Kind == SqlTypeKind::Time ? 0x29 : (t.Kind == SqlTypeKind::DateTime2 ? 0x2A : 0x2B));
            w.U8(static_cast<uint8_t>(t.Scale));
            return;
        case SqlTypeKind::UniqueIdentifier:
            w.U8(0x24);
            w.U8(16);
            return;
        case SqlTypeKind::Binary:
        case SqlTypeKind::VarBinary:
        case SqlTypeKind::Image:
            w.U8(t.Kind == SqlTypeKind::Binary ? 0xAD : 0xA5);
            // 0xFFFF in place of a length means that values come in chunks. image has no code of
            // its own here and goes out as varbinary(max).
            w.U16(t.Kind == SqlTypeKind::Image || t.IsMax() ? 0xFFFF : static_cast<uint16_t>(t.Length));
            return;
        case SqlTypeKind::Xml:
            w.U8(0xF1);
            w.U8(0);  // no schema
            return;
        // The character types are left. text and ntext are sent as varchar(max) and nvarchar(max).
        default: {
            bool unicode = t.IsUnicode();
            bool fixed = t.Kind == SqlTypeKind::Char || t.Kind == SqlTypeKind::NChar;
            bool max = t.IsMax() || t.Kind == SqlTypeKind::Text || t.Kind == SqlTypeKind::NText;
            w.U8(unicode ? (fixed ? 0xEF : 0xE7) : (fixed ? 0xAF : 0xA7));
            // The wire counts bytes, so nvarchar(50) is announced as 100. ReadTypeInfo halves the
            // number again.
            w.U16(max ? 0xFFFF : static_cast<uint16_t>(unicode ? t.Length * 2 : t.Length));
            w.Bytes(DefaultCollation());
            return;
        }
    }
}

namespace {

// Text of an nvarchar or varchar (not max) column that its type holds as it is, written straight
// into the message without a copy of its bytes; false, having written nothing, for anything else.
bool WritePlainText(Writer& w, const SqlType& t, const CellValue& v) {
    if (t.Kind != SqlTypeKind::NVarChar && t.Kind != SqlTypeKind::VarChar) return false;
    auto* text = std::get_if<QString>(&v);
    if (!text) return false;
    if (t.IsUnicode()) {
        w.U16(static_cast<uint16_t>(text->size() * 2));
        w.Utf16(*text);
        return true;
    }
    // This test must come before the first write, because on false the caller goes on to write the
    // value in another way.
    if (!Cp1252Keeps(*text)) return false;
    w.U16(static_cast<uint16_t>(text->size()));
    w.Latin1(*text);
    return true;
}

}  // namespace

// Writes one value in the layout that WriteTypeInfo announced for the same type and flag. It
// converts the value itself, so raw may be of another kind, and a failed conversion throws before
// the value's first byte is written.
void WriteValue(Writer& w, const SqlType& t, const CellValue& raw, bool nullable) {
    if (!nullable && FixedCode(t)) {
        // The fixed form has no length byte and so no way to mark a null.
        if (IsNull(raw)) throw ServerError(515, 16, 2, QStringLiteral("A NOT NULL column holds a null."));
        // The writer may already hold earlier columns, so the position is noted before the value
        // is written in its nullable form. For an int of 5 that form is 04 05 00 00 00, and
        // dropping the byte at this position leaves 05 00 00 00.
        const qsizetype at = w.Size();
        WriteValue(w, t, raw, true);
        w.Data().remove(at, 1);  // the fixed form has no length byte
        return;
    }
    // Must be true for just the types whose reader expects chunks: the max forms and the long
    // types announced with 0xFFFF, and xml, which is chunked without announcing a length.
    bool plp = (t.IsMax() && (t.IsText() || t.IsBinary())) || t.Kind == SqlTypeKind::Xml ||
               t.Kind == SqlTypeKind::Text || t.Kind == SqlTypeKind::NText || t.Kind == SqlTypeKind::Image;
    // Null has three marks: eight bytes of ones for chunked values, 0xFFFF in place of a two-byte
    // length, and a length of zero for the rest. An empty string is different: it has length 0 in
    // the two-byte form.
    if (IsNull(raw)) {
        if (plp) w.U64(0xFFFFFFFFFFFFFFFFULL);
        else if (t.IsText() || t.IsBinary()) w.U16(0xFFFF);
        else w.U8(0);
        return;
    }
    // The common case, text the type holds as it is, goes without a copy of the value.
    if (!plp && WritePlainText(w, t, raw)) return;
    // From here on v holds the stored kind of t, which the std::get calls below depend on.
    CellValue v = ConvertTo(raw, t);
    switch (t.Kind) {
        case SqlTypeKind::TinyInt:
        case SqlTypeKind::SmallInt:
        case SqlTypeKind::Int:
        case SqlTypeKind::BigInt:
            w.U8(static_cast<uint8_t>(FixedLength(t)));
            // The value is widened with its sign and the low bytes are kept, so -2 as a smallint
            // goes out as 0xFFFE.
            w.UIntN(static_cast<uint64_t>(*AsInt64(v)), FixedLength(t));
            return;
        case SqlTypeKind::Bit:
            w.U8(1);
            w.U8(std::get<bool>(v) ? 1 : 0);
            return;
        case SqlTypeKind::Decimal:
        case SqlTypeKind::Numeric: {
            const auto& d = std::get<Decimal>(v);
            // The size follows the declared precision, not the value, since the reader was told
            // that size. 12.34 in decimal(5,2) has magnitude 1234 and is written as 05 01 D2 04 00
            // 00.
            int n = PrecisionBytes(t.Precision);
            w.U8(static_cast<uint8_t>(1 + n));
            // The sign byte is 1 for positive and 0 for negative.
            w.U8(d.IsNegative() ? 0 : 1);
            Decimal::UInt128 m = d.Magnitude();
            for (int i = 0; i < n; ++i) {
                w.U8(static_cast<uint8_t>(m & 0xFF));
                m >>= 8;
            }
            return;
        }
        case SqlTypeKind::Money:
        case SqlTypeKind::SmallMoney: {
            const auto& d = std::get<Decimal>(v);
            // Two's complement of the magnitude in 1/10000 units; money's minimum has no positive twin.
            auto magnitude = static_cast<std::uint64_t>(d.Magnitude());
            auto units = static_cast<std::int64_t>(d.IsNegative() ? ~magnitude + 1 : magnitude);
            if (t.Kind == SqlTypeKind::SmallMoney) {
                w.U8(4);
                w.I32(static_cast<int32_t>(units));
            } else {
                w.U8(8);
                // The high half of money goes before the low half. 1.2345 is 12345 units, sent as
                // 0 and then 12345, and ReadValue takes the halves in the same order.
                w.U32(static_cast<uint32_t>(static_cast<uint64_t>(units) >> 32));
                w.U32(static_cast<uint32_t>(static_cast<uint64_t>(units) & 0xFFFFFFFF));
            }
            return;
        }
        case SqlTypeKind::Real: {
            w.U8(4);
            float f = std::get<float>(v);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            w.U32(bits);
            return;
        }
        case SqlTypeKind::Float: {
            w.U8(8);
            double d = std::get<double>(v);
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            w.U64(bits);
            return;
        }
        case SqlTypeKind::DateTime:
        case SqlTypeKind::SmallDateTime: {
            std::int64_t ticks = std::get<DateTime>(v).Ticks() - Ticks1900;
            // Rounds down for dates before 1900, so the time of day never gets negative. One hour
            // before 1900 gives day -1 and 23 hours, where plain division would give day 0 and
            // minus one hour.
            std::int64_t days = ticks >= 0 ? ticks / TicksPerDay : -((-ticks + TicksPerDay - 1) / TicksPerDay);
            std::int64_t ofDay = ticks - days * TicksPerDay;
            if (t.Kind == SqlTypeKind::SmallDateTime) {
                w.U8(4);
                w.U16(static_cast<uint16_t>(days));
                w.U16(static_cast<uint16_t>(ofDay / TimeSpan::TicksPerMinute));
            } else {
                w.U8(8);
                w.I32(static_cast<int32_t>(days));
                // ConvertTo has already set the time to a 1/300 s step, and the rounding finds
                // that step again: 66,667 ticks give 2 parts.
                w.U32(static_cast<uint32_t>((ofDay * 300 + TimeSpan::TicksPerSecond / 2) / TimeSpan::TicksPerSecond));
            }
            return;
        }
        case SqlTypeKind::Date:
            w.U8(3);
            WriteDatePart(w, std::get<DateTime>(v).Ticks());
            return;
        case SqlTypeKind::Time:
            w.U8(static_cast<uint8_t>(TimeBytes(t.Scale)));
            WriteTimePart(w, std::get<TimeSpan>(v).Ticks(), t.Scale);
            return;
        case SqlTypeKind::DateTime2: {
            std::int64_t ticks = std::get<DateTime>(v).Ticks();
            // The three extra bytes are the date. The time goes first, and ReadValue depends on
            // that order.
            w.U8(static_cast<uint8_t>(TimeBytes(t.Scale) + 3));
            WriteTimePart(w, ticks % TicksPerDay, t.Scale);
            WriteDatePart(w, ticks);
            return;
        }
        case SqlTypeKind::DateTimeOffset: {
            const auto& o = std::get<DateTimeOffset>(v);
            // The wire holds the moment in UTC with the offset behind it, so the offset is taken
            // off the clock time here and added again in ReadValue.
            std::int64_t utc = o.ClockDateTime().Ticks() - std::int64_t(o.OffsetMinutes()) * TimeSpan::TicksPerMinute;
            // Three bytes of date and two of offset follow the time.
            w.U8(static_cast<uint8_t>(TimeBytes(t.Scale) + 5));
            WriteTimePart(w, utc % TicksPerDay, t.Scale);
            WriteDatePart(w, utc);
            w.U16(static_cast<uint16_t>(static_cast<int16_t>(o.OffsetMinutes())));
            return;
        }
        case SqlTypeKind::UniqueIdentifier:
            w.U8(16);
            w.Bytes(std::get<Guid>(v).ToByteArray());
            return;
        default: break;
    }
    // A second try, now on the converted value. It serves numbers or dates sent to a varchar or
    // nvarchar column, and varchar text whose characters had to be replaced first.
    if (!plp && WritePlainText(w, t, v)) return;
    QByteArray bytes;
    if (auto* b = std::get_if<QByteArray>(&v)) bytes = *b;
    else if (t.IsUnicode()) bytes = Utf16Bytes(std::get<QString>(v));
    else bytes = EncodeCp1252(std::get<QString>(v));
    // The fixed-width types are filled up to their declared size: char(5) holding "ab" goes out as
    // 61 62 20 20 20. Binary is filled with zero bytes, and nchar with blanks of two bytes each,
    // so its width in bytes is twice its length.
    if (t.Kind == SqlTypeKind::Char || t.Kind == SqlTypeKind::NChar || t.Kind == SqlTypeKind::Binary) {
        int width = t.Kind == SqlTypeKind::NChar ? t.Length * 2 : t.Length;
        char pad = t.Kind == SqlTypeKind::Binary ? '\0' : ' ';
        if (t.Kind == SqlTypeKind::NChar) {
            while (bytes.size() < width) bytes.append(' ').append('\0');
        } else if (bytes.size() < width) {
            bytes.append(QByteArray(width - bytes.size(), pad));
        }
    }
    if (plp) {
        WritePlp(w, bytes);
    } else {
        w.U16(static_cast<uint16_t>(bytes.size()));
        w.Bytes(bytes);
    }
}

// Reads a type description and keeps what ReadValue needs later: the code, the length, and the
// scale or precision. It also takes codes that WriteTypeInfo doesn't produce, such as 0x1F and the
// long types. A length or scale outside the allowed values throws a protocol violation.
WireType ReadTypeInfo(Reader& r) {
    WireType wt;
    wt.Code = r.U8();
    auto set = [&](SqlTypeKind k, int length = 0, int precision = 18, int scale = 0) {
        wt.Type = SqlType::Of(k, length, precision, scale);
    };
    switch (wt.Code) {
        case 0x30:
            set(SqlTypeKind::TinyInt);
            wt.MaxLength = 1;
            break;
        case 0x32:
            set(SqlTypeKind::Bit);
            wt.MaxLength = 1;
            break;
        case 0x34:
            set(SqlTypeKind::SmallInt);
            wt.MaxLength = 2;
            break;
        case 0x38:
            set(SqlTypeKind::Int);
            wt.MaxLength = 4;
            break;
        case 0x7F:
            set(SqlTypeKind::BigInt);
            wt.MaxLength = 8;
            break;
        case 0x3B:
            set(SqlTypeKind::Real);
            wt.MaxLength = 4;
            break;
        case 0x3E:
            set(SqlTypeKind::Float);
            wt.MaxLength = 8;
            break;
        case 0x3C:
            set(SqlTypeKind::Money);
            wt.MaxLength = 8;
            break;
        case 0x7A:
            set(SqlTypeKind::SmallMoney);
            wt.MaxLength = 4;
            break;
        case 0x3D:
            set(SqlTypeKind::DateTime);
            wt.MaxLength = 8;
            break;
        case 0x3A:
            set(SqlTypeKind::SmallDateTime);
            wt.MaxLength = 4;
            break;
        // A type without value bytes: ReadValue returns null for it and reads nothing. Int just
        // fills the Type field.
        case 0x1F:
            set(SqlTypeKind::Int);
            wt.MaxLength = 0;
            break;
        case 0x26:
            wt.MaxLength = r.U8();
            if (wt.MaxLength == 1) set(SqlTypeKind::TinyInt);
            else if (wt.MaxLength == 2) set(SqlTypeKind::SmallInt);
            else if (wt.MaxLength == 4) set(SqlTypeKind::Int);
            else if (wt.MaxLength == 8) set(SqlTypeKind::BigInt);
            else throw ProtocolViolation("integer length");
            break;
        case 0x68:
            wt.MaxLength = r.U8();
            set(SqlTypeKind::Bit);
            break;
        case 0x6D:
            wt.MaxLength = r.U8();
            if (wt.MaxLength != 4 && wt.MaxLength != 8) throw ProtocolViolation("float length");
            set(wt.MaxLength == 4 ? SqlTypeKind::Real : SqlTypeKind::Float);
            break;
        case 0x6E:
            wt.MaxLength = r.U8();
            if (wt.MaxLength != 4 && wt.MaxLength != 8) throw ProtocolViolation("money length");
            set(wt.MaxLength == 4 ? SqlTypeKind::SmallMoney : SqlTypeKind::Money);
            break;
        case 0x6F:
            wt.MaxLength = r.U8();
            if (wt.MaxLength != 4 && wt.MaxLength != 8) throw ProtocolViolation("datetime length");
            set(wt.MaxLength == 4 ? SqlTypeKind::SmallDateTime : SqlTypeKind::DateTime);
            break;
        case 0x6A:
        case 0x6C:
        case 0x37:
        case 0x3F:
            wt.MaxLength = r.U8();
            wt.Precision = r.U8();
            wt.Scale = r.U8();
            // 17 bytes are the sign and a 16-byte magnitude, the most that ReadValue can hold.
            if (wt.Precision < 1 || wt.Precision > 38 || wt.Scale > wt.Precision || wt.MaxLength > 17)
                throw ProtocolViolation("decimal precision");
            set(wt.Code == 0x6C || wt.Code == 0x3F ? SqlTypeKind::Numeric : SqlTypeKind::Decimal, 0, wt.Precision, wt.Scale);
            break;
        case 0x28: set(SqlTypeKind::Date); break;
        case 0x29:
        case 0x2A:
        case 0x2B:
            wt.Scale = r.U8();
            if (wt.Scale > 7) throw ProtocolViolation("time scale");
            set(wt.Code == 0x29 ? SqlTypeKind::Time : (wt.Code == 0x2A ? SqlTypeKind::DateTime2 : SqlTypeKind::DateTimeOffset), 0,
                18, wt.Scale);
            // Of turns a scale of 0 into 7 for these types, so the scale from the wire is put back
            // here. Otherwise datetime2(0) would be taken for datetime2(7).
            wt.Type.Scale = wt.Scale;
            break;
        case 0x24:
            wt.MaxLength = r.U8();
            set(SqlTypeKind::UniqueIdentifier);
            break;
        case 0xA5:
        case 0xAD:
            wt.MaxLength = r.U16();
            set(wt.Code == 0xAD ? SqlTypeKind::Binary : SqlTypeKind::VarBinary, wt.MaxLength == 0xFFFF ? -1 : wt.MaxLength);
            break;
        case 0xA7:
        case 0xAF:
            wt.MaxLength = r.U16();
            wt.Collation = r.Bytes(5);
            set(wt.Code == 0xAF ? SqlTypeKind::Char : SqlTypeKind::VarChar, wt.MaxLength == 0xFFFF ? -1 : wt.MaxLength);
            break;
        case 0xE7:
        case 0xEF:
            // MaxLength keeps the wire's count of bytes, while the type's length counts
            // characters. 0xFFFF becomes -1 in the type but stays as it is in MaxLength, where
            // ReadValue looks for it.
            wt.MaxLength = r.U16();
            wt.Collation = r.Bytes(5);
            set(wt.Code == 0xEF ? SqlTypeKind::NChar : SqlTypeKind::NVarChar, wt.MaxLength == 0xFFFF ? -1 : wt.MaxLength / 2);
            break;
        case 0x23:
        case 0x63:
        case 0x22: {
            // The long types carry a four-byte length, and image has no collation after it. Their
            // values have a form of their own in ReadValue.
            wt.MaxLength = static_cast<int>(r.U32());
            if (wt.Code != 0x22) wt.Collation = r.Bytes(5);
            set(wt.Code == 0x23 ? SqlTypeKind::Text : (wt.Code == 0x63 ? SqlTypeKind::NText : SqlTypeKind::Image), -1);
            break;
        }
        case 0xF1: {
            uint8_t schema = r.U8();
            // A schema is described by three names that are skipped: two with a one-byte count and
            // one with a two-byte count. The counts are in UTF-16 units, hence the doubling.
            if (schema) {
                r.Skip(r.U8() * 2);
                r.Skip(r.U8() * 2);
                r.Skip(r.U16() * 2);
            }
            // No length is sent for xml, so this is set by hand to make ReadValue take the value
            // in chunks.
            wt.MaxLength = 0xFFFF;
            set(SqlTypeKind::Xml, -1);
            break;
        }
        default: throw ProtocolViolation("unsupported data type");
    }
    return wt;
}

// Reads one value in the layout of wt and leaves the reader behind it. A null gives an empty
// CellValue. Numbers that come from the wire are checked against their range before a date, time
// or decimal is built from them.
CellValue ReadValue(Reader& r, const WireType& wt) {
    // Takes a value with a one-byte length, where zero means null, as a Reader over just its own
    // bytes. The outer reader has then passed the whole value, even if the code below doesn't use
    // each byte of it.
    auto readVarLen = [&](uint8_t len) -> std::optional<Reader> {
        if (len == 0) return std::nullopt;
        return Reader(r.Bytes(len));
    };
    switch (wt.Code) {
        case 0x1F: return {};
        case 0x30: return static_cast<std::uint8_t>(r.U8());
        case 0x32: return r.U8() != 0;
        case 0x34: return static_cast<std::int16_t>(r.U16());
        case 0x38: return static_cast<std::int32_t>(r.U32());
        case 0x7F: return static_cast<std::int64_t>(r.U64());
        case 0x26:
        case 0x68: {
            uint8_t len = r.U8();
            if (len == 0) return {};
            // The value has its own length, which may differ from the one in the type, and it is
            // this length that decides the integer kind.
            if (len != 1 && len != 2 && len != 4 && len != 8) throw ProtocolViolation("integer length");
            uint64_t x = r.UIntN(len);
            if (wt.Code == 0x68) return x != 0;
            switch (len) {
                case 1: return static_cast<std::uint8_t>(x);
                case 2: return static_cast<std::int16_t>(x);
                case 4: return static_cast<std::int32_t>(x);
                default: return static_cast<std::int64_t>(x);
            }
        }
        case 0x3B:
        case 0x3E:
        case 0x6D: {
            // The two fixed codes imply their size; only 0x6D puts a length byte in front of the
            // value. Money and datetime below follow the same pattern.
            uint8_t len = wt.Code == 0x6D ? r.U8() : (wt.Code == 0x3B ? 4 : 8);
            if (len == 0) return {};
            if (len == 4) {
                uint32_t bits = r.U32();
                float f;
                std::memcpy(&f, &bits, 4);
                return f;
            }
            if (len != 8) throw ProtocolViolation("float length");
            uint64_t bits = r.U64();
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        case 0x3C:
        case 0x7A:
        case 0x6E: {
            uint8_t len = wt.Code == 0x6E ? r.U8() : (wt.Code == 0x7A ? 4 : 8);
            if (len == 0) return {};
            std::int64_t units;
            if (len == 4) units = static_cast<int32_t>(r.U32());
            else if (len == 8) {
                uint64_t hi = r.U32();
                uint64_t lo = r.U32();
                units = static_cast<std::int64_t>((hi << 32) | lo);
            } else throw ProtocolViolation("money length");
            bool negative = units < 0;
            // The negation is done in 128 bits because the smallest int64 has no positive
            // counterpart in 64.
            auto magnitude = static_cast<Decimal::UInt128>(negative ? -static_cast<__int128>(units) : units);
            return Decimal::FromParts(negative, magnitude, 4);
        }
        case 0x3D:
        case 0x3A:
        case 0x6F: {
            uint8_t len = wt.Code == 0x6F ? r.U8() : (wt.Code == 0x3A ? 4 : 8);
            if (len == 0) return {};
            if (len == 4) {
                // smalldatetime counts unsigned days and minutes from 1900, so it can't lie before
                // that year.
                std::int64_t days = r.U16();
                std::int64_t minutes = r.U16();
                return DateTime(Ticks1900 + days * TicksPerDay + minutes * TimeSpan::TicksPerMinute);
            }
            if (len != 8) throw ProtocolViolation("datetime length");
            // The day count is signed here, as datetime reaches back before 1900.
            std::int64_t days = static_cast<int32_t>(r.U32());
            std::int64_t parts = r.U32();
            std::int64_t ticks = Ticks1900 + days * TicksPerDay + (parts * TimeSpan::TicksPerSecond + 150) / 300;
            // The four-byte day count can go far beyond the calendar in both directions, so the
            // sum is tested before a DateTime is made of it.
            if (ticks < 0 || ticks > DateTime::MaxTicks) throw ProtocolViolation("datetime out of range");
            return DateTime(ticks);
        }
        case 0x6A:
        case 0x6C:
        case 0x37:
        case 0x3F: {
            auto body = readVarLen(r.U8());
            if (!body) return {};
            bool positive = body->U8() == 1;
            Decimal::UInt128 m = 0;
            // What remains after the sign byte is the magnitude. More than 16 bytes would push the
            // first digits out of the 128-bit number.
            qsizetype n = body->Remaining();
            if (n > 16) throw ProtocolViolation("decimal length");
            QByteArray bytes = body->Bytes(n);
            // The low byte comes first on the wire, so the loop runs from the last byte: D2 04 00
            // 00 gives 0x04D2, which is 1234.
            for (qsizetype i = n - 1; i >= 0; --i) m = (m << 8) | static_cast<uint8_t>(bytes[i]);
            try {
                return Decimal::FromParts(!positive, m, wt.Scale);
            } catch (const Error&) {
                throw ProtocolViolation("decimal out of range");
            }
        }
        case 0x28:
        case 0x29:
        case 0x2A:
        case 0x2B: {
            auto body = readVarLen(r.U8());
            if (!body) return {};
            std::int64_t timeTicks = 0;
            if (wt.Code != 0x28) {
                // The scale decides how many bytes belong to the time, so the date that follows
                // starts in the right place.
                int tb = TimeBytes(wt.Scale);
                timeTicks = static_cast<std::int64_t>(body->UIntN(tb)) * ScaleUnit(wt.Scale);
                // The bytes can hold more than a day has: three bytes at scale 0 reach 16,777,215
                // seconds, while a day ends at 86,400.
                if (timeTicks >= TicksPerDay) throw ProtocolViolation("time out of range");
            }
            if (wt.Code == 0x29) return TimeSpan(timeTicks);
            std::int64_t days = static_cast<std::int64_t>(body->UIntN(3));
            std::int64_t ticks = days * TicksPerDay + timeTicks;
            if (ticks > DateTime::MaxTicks) throw ProtocolViolation("date out of range");
            if (wt.Code != 0x2B) return DateTime(ticks);
            int offset = static_cast<int16_t>(body->U16());
            // 840 minutes are 14 hours, the greatest offset allowed in either direction.
            if (offset < -840 || offset > 840) throw ProtocolViolation("offset out of range");
            // The wire gives UTC and DateTimeOffset wants the clock time, so the offset is added.
            // Near either end of the calendar the sum can leave it, hence a second range check.
            std::int64_t clock = ticks + std::int64_t(offset) * TimeSpan::TicksPerMinute;
            if (clock < 0 || clock > DateTime::MaxTicks) throw ProtocolViolation("date out of range");
            return DateTimeOffset(DateTime(clock), offset);
        }
        case 0x24: {
            auto body = readVarLen(r.U8());
            if (!body) return {};
            auto g = Guid::FromBytes(body->Bytes(body->Remaining()));
            if (!g) throw ProtocolViolation("guid length");
            return *g;
        }
        case 0x23:
        case 0x63:
        case 0x22: {
            // RPC form of the long types: a four-byte length, then the bytes
            uint32_t len = r.U32();
            // A length of all ones marks null, so an empty value with length 0 stays distinct from
            // it.
            if (len == 0xFFFFFFFF) return {};
            QByteArray bytes = r.Bytes(len);
            if (wt.Code == 0x22) return bytes;
            return wt.Code == 0x63 ? FromUtf16Bytes(bytes) : DecodeCp1252(bytes);
        }
        default: break;
    }
    QByteArray bytes;
    if (wt.MaxLength == 0xFFFF) {
        // The total is used just to recognise null. How much is read depends on the chunks, which
        // run until a length of zero.
        uint64_t total = r.U64();
        if (total == 0xFFFFFFFFFFFFFFFFULL) return {};
        for (;;) {
            uint32_t chunk = r.U32();
            if (chunk == 0) break;
            // Chunks are joined as raw bytes and decoded at the end, since a chunk may stop in the
            // middle of a two-byte character.
            bytes.append(r.Bytes(chunk));
        }
    } else {
        uint16_t len = r.U16();
        if (len == 0xFFFF) return {};
        if (wt.Code == 0xE7 || wt.Code == 0xEF || wt.Code == 0xF1) {
            // Read in place; an odd last byte is no character.
            QString text = r.Utf16(len / 2);
            r.Skip(len % 2);
            return text;
        }
        // Text in code page 1252 is decoded straight from the message; binary data goes on to the
        // switch below.
        if (wt.Code != 0xA5 && wt.Code != 0xAD) return r.Cp1252(len);
        bytes = r.Bytes(len);
    }
    // Reached by chunked values of each code and by short binary ones, as short text has already
    // returned.
    switch (wt.Code) {
        case 0xA5:
        case 0xAD: return bytes;
        case 0xE7:
        case 0xEF:
        case 0xF1: return FromUtf16Bytes(bytes);
        default: return DecodeCp1252(bytes);
    }
}

}  // namespace Tarvelin::StandIn
