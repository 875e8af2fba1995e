/*
 * Turns a cell value of one kind into the kind, range and precision that a column type takes, and
 * gives values their text forms. Convert picks a path by family: a reader such as Decimal, Date or
 * Text first brings the value to a common form, then Clamp, Round or Cut fits it to the type. The
 * readers know nothing of the column, so they raise plain errors that Convert rewords with the
 * column's name. Key, Display and Text serve comparing, showing and converting; each handles the
 * kinds it treats specially and leaves the rest to InvariantText.
 */
#include "fill-rules/FillValues.h"

#include "base/Error.h"
#include "base/Text.h"
#include "fill-rules/VellicorException.h"

#include <algorithm>
#include <type_traits>

namespace Tarvelin::Vellicor {

// Type names are compared per value converted; a Latin-1 literal knows its length.
using namespace Qt::Literals::StringLiterals;

namespace {

// Raised inside the conversion steps; Convert turns it into the column's sentence.
[[noreturn]] void NotConvertible() { throw FormatError(QStringLiteral("The value can not be converted.")); }

// The engine's decimal arithmetic is bounded at 2^96 - 1 in magnitude (about 7.9E+28); a
// made or typed number beyond it is not a number the engine can use.
const Tarvelin::Decimal& LargestEngineDecimal() {
    // Made once, since the check runs for each converted double, float and number text.
    static const Tarvelin::Decimal largest =
        Tarvelin::Decimal::FromParts(false, (Tarvelin::Decimal::UInt128{1} << 96) - 1, 0);
    return largest;
}

Tarvelin::Decimal WithinEngineRange(const Tarvelin::Decimal& d) {
    const Tarvelin::Decimal& largest = LargestEngineDecimal();
    // Both limits themselves pass.
    if (d > largest || d < -largest) throw OverflowError(QStringLiteral("The number is too large."));
    return d;
}

// Seven fraction digits with the trailing zeros removed; empty for a whole second.
QString Fraction(int fractionTicks) {
    if (fractionTicks == 0) return QString();
    // Padding to seven places keeps the leading zeros that carry the position: 1200 ticks become
    // 0001200 and then .00012. The chopping ends because a count other than zero has a digit other
    // than 0.
    QString digits = QStringLiteral("%1").arg(fractionTicks, 7, 10, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    return QLatin1Char('.') + digits;
}

QString DisplayClock(const Tarvelin::DateTime& d) {
    return d.ToString(u"yyyy-MM-dd HH:mm:ss") + Fraction(d.FractionTicks());
}

// One pass over the source characters, so the ampersand that an escape brings in is not escaped a
// second time.
QString XmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        switch (c.unicode()) {
            case u'&': out += QStringLiteral("&amp;"); break;
            case u'<': out += QStringLiteral("&lt;"); break;
            case u'>': out += QStringLiteral("&gt;"); break;
            case u'"': out += QStringLiteral("&quot;"); break;
            case u'\'': out += QStringLiteral("&apos;"); break;
            default: out += c; break;
        }
    }
    return out;
}

// The step, in ticks of 100 nanoseconds, that a date or time column keeps. The two names come
// first because their Scale is 0, which would otherwise mean whole seconds.
std::int64_t TickUnit(const FillType& type) {
    if (type.Name == "smalldatetime"_L1) return TimeSpan::TicksPerMinute;
    if (type.Name == "datetime"_L1) return TimeSpan::TicksPerMillisecond;
    std::int64_t unit = 1;
    // Scale 3 multiplies four times and gives 10000 ticks, one millisecond; scale 7 gives 1 and
    // scale 0 gives a full second.
    for (int i = std::clamp(type.Scale, 0, 7); i < 7; ++i) unit *= 10;
    return unit;
}

// Culture-invariant text of the kinds that print the same way in keys, displays and conversion.
QString InvariantText(const CellValue& value) {
    // The type tests are exact, so a bool does not land among the integers. A new alternative of
    // CellValue needs its own branch, as there is no final else to catch it. Dates lose their
    // fraction of a second here, which is why Key and Display deal with them before calling.
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return QString();
            else if constexpr (std::is_same_v<T, QString>) return v;
            else if constexpr (std::is_same_v<T, std::uint8_t>) return Text::FormatUInt(v);
            else if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t> ||
                               std::is_same_v<T, std::int64_t>)
                return Text::FormatInt(v);
            else if constexpr (std::is_same_v<T, Tarvelin::Decimal>) return v.ToString();
            else if constexpr (std::is_same_v<T, float>) return Text::FormatFloat(v);
            else if constexpr (std::is_same_v<T, double>) return Text::FormatDouble(v);
            else if constexpr (std::is_same_v<T, bool>) return v ? QStringLiteral("True") : QStringLiteral("False");
            else if constexpr (std::is_same_v<T, QByteArray>) return Text::HexUpper(v);
            else if constexpr (std::is_same_v<T, Tarvelin::DateTime>) return v.ToString(u"MM/dd/yyyy HH:mm:ss");
            else if constexpr (std::is_same_v<T, DateTimeOffset>)
                return v.ClockDateTime().ToString(u"MM/dd/yyyy HH:mm:ss") + QLatin1Char(' ') + v.OffsetText();
            else if constexpr (std::is_same_v<T, TimeSpan>) return v.ToString();
            else if constexpr (std::is_same_v<T, Guid>) return v.ToString();
            else if constexpr (std::is_same_v<T, OtherValue>) return v.Text;
        },
        value);
}

}  // namespace

// Spares a copy for text that already fits: the string is moved out unchanged, just as Cut would
// return it. Everything else goes to the copying overload, so both overloads give the same result.
CellValue FillValues::Convert(CellValue&& value, const FillType& type, const QString& column) {
    if (type.Family == FillFamily::Text || type.Family == FillFamily::Variant) {
        const auto* text = std::get_if<QString>(&value);
        if (text && (!type.Length || text->size() <= *type.Length)) return std::move(value);
    }
    return Convert(static_cast<const CellValue&>(value), type, column);
}

CellValue FillValues::Convert(const CellValue& value, const FillType& type, const QString& column) {
    // Comes before the switch, so a null passes for any family, even one that Convert can not make
    // values for.
    if (IsNull(value)) return std::monostate{};
    try {
        switch (type.Family) {
            case FillFamily::Integer: return Integer(value, type);
            case FillFamily::Decimal: {
                Tarvelin::Decimal d = Decimal(value);
                // A decimal only ever loses places here; one with fewer places than the column
                // keeps its own scale.
                if (d.Scale() > type.Scale) d = d.Round(std::max(type.Scale, 0));
                // Clamping has to follow rounding, which can carry past the bound: for decimal(4,
                // 2), 99.999 rounds to 100.00 and is then brought back to 99.99.
                return Clamp(d, type);
            }
            case FillFamily::Float: {
                // Even a double takes the way through Decimal, so 1E30 is refused here because it
                // lies beyond the engine's range.
                const double d = Decimal(value).ToDouble();
                if (type.Name == "real"_L1) return static_cast<float>(d);
                return d;
            }
            case FillFamily::Bit: return Boolean(value);
            case FillFamily::Text:
            case FillFamily::Variant: return Cut(Text(value), type.Length);
            case FillFamily::Binary: return Bytes(value, type.Length);
            // The time of day is dropped last, after the range check.
            case FillFamily::Date: return ClampDate(Date(value), type).Date();
            // Round cuts downwards, but it can not fall below the lower bound: that bound is a
            // midnight and so lies on a step of every unit.
            case FillFamily::DateTime: return Round(ClampDate(Date(value), type), type);
            case FillFamily::DateTimeOffset: {
                // The clock reading is kept and the offset becomes zero: 10:00 +02:00 turns into
                // 10:00 +00:00, with no shift of the hour.
                const Tarvelin::DateTime clock = Round(ClampDate(Date(value), type), type);
                return DateTimeOffset(clock.WithKind(DateTimeKind::Unspecified), 0);
            }
            case FillFamily::Time: return Time(value, type);
            case FillFamily::Guid: {
                if (const auto* g = std::get_if<Guid>(&value)) return *g;
                const auto parsed = Guid::Parse(Text(value));
                if (!parsed) NotConvertible();
                return *parsed;
            }
            case FillFamily::Xml:
                // Markup in the value ends up as text inside the one element and is not read as
                // XML of its own.
                return QStringLiteral("<value>") + XmlEscape(Text(value)) + QStringLiteral("</value>");
            case FillFamily::RowVersion:
            case FillFamily::Unsupported: break;
        }
    } catch (const VellicorException&) {
        // Already worded for the user, so it passes unchanged. Handlers are tried in order, so
        // this one stands before the general one.
        throw;
    } catch (const Error&) {
        // The inner message is dropped; what the user needs is which column and which type did not
        // match.
        throw VellicorException(QStringLiteral("A value for column ") + column + QStringLiteral(" is not a ") +
                                type.Name + QStringLiteral("."));
    }
    // Reached by the families that break out of the switch. It stands outside the try, so the
    // handlers above do not reword it.
    throw VellicorException(QStringLiteral("Vellicor can not make values for column ") + column + QStringLiteral("."));
}

// Text under which equal values meet. The kind is not part of it: the number 1 and the text 1
// share a key, so keys are comparable among values of one column, after conversion.
QString FillValues::Key(const CellValue& value) {
    // A single NUL character keeps null apart from empty text, whose key is empty.
    if (IsNull(value)) return QString(QChar(u'\0'));
    // Case and trailing spaces are ignored, as a case-insensitive SQL Server collation does: "Anna
    // " and "ANNA" get one key.
    if (const auto* s = std::get_if<QString>(&value)) return Text::ToUpperInvariant(Text::TrimEnd(*s));
    // The round-trip form keeps the fraction, so two times within the same second stay different.
    if (const auto* d = std::get_if<Tarvelin::DateTime>(&value)) return d->ToRoundTripString();
    if (const auto* o = std::get_if<DateTimeOffset>(&value)) return o->ToRoundTripString();
    return InvariantText(value);
}

// Null gives no text at all, which lets the caller tell it from an empty string.
std::optional<QString> FillValues::Display(const CellValue& value) {
    if (IsNull(value)) return std::nullopt;
    // The prefix is the one Bytes looks for, so a displayed binary value can be typed back in.
    if (const auto* b = std::get_if<QByteArray>(&value)) return QStringLiteral("0x") + Text::HexUpper(*b);
    if (const auto* f = std::get_if<bool>(&value)) return *f ? QStringLiteral("1") : QStringLiteral("0");
    if (const auto* d = std::get_if<Tarvelin::DateTime>(&value)) {
        // Decided by the value, not the column type: a datetime that falls on midnight also shows
        // as a bare date.
        if (d->TimeOfDay().Ticks() == 0) return d->ToString(u"yyyy-MM-dd");
        return DisplayClock(*d);
    }
    if (const auto* o = std::get_if<DateTimeOffset>(&value))
        return DisplayClock(o->ClockDateTime()) + QLatin1Char(' ') + o->OffsetText();
    if (const auto* t = std::get_if<TimeSpan>(&value)) return t->ToDisplayString();
    return InvariantText(value);
}

// Must name the same alternative that Convert returns for the type; a change to one needs the same
// change in the other. RowVersion and Unsupported answer Text although Convert makes no value for
// them.
CellKind FillValues::ValueKind(const FillType& type) {
    switch (type.Family) {
        case FillFamily::Integer:
            if (type.Name == "tinyint"_L1) return CellKind::UInt8;
            if (type.Name == "smallint"_L1) return CellKind::Int16;
            if (type.Name == "int"_L1) return CellKind::Int32;
            // bigint is the one integer name left.
            return CellKind::Int64;
        case FillFamily::Decimal: return CellKind::Decimal;
        case FillFamily::Float: return type.Name == "real"_L1 ? CellKind::Float32 : CellKind::Float64;
        case FillFamily::Bit: return CellKind::Boolean;
        case FillFamily::Binary: return CellKind::Bytes;
        case FillFamily::Date:
        case FillFamily::DateTime: return CellKind::DateTime;
        case FillFamily::DateTimeOffset: return CellKind::DateTimeOffset;
        case FillFamily::Time: return CellKind::TimeSpan;
        case FillFamily::Guid: return CellKind::Guid;
        case FillFamily::Text:
        case FillFamily::Xml:
        case FillFamily::Variant:
        case FillFamily::RowVersion:
        case FillFamily::Unsupported: return CellKind::Text;
    }
    return CellKind::Text;
}

// The form a value takes when it becomes text or is parsed as another kind. It differs from
// Display: a bool reads true or false, and a time loses its fraction of a second. As a member it
// hides other meanings of the name Text, except before ::, where functions are ignored.
QString FillValues::Text(const CellValue& value) {
    if (const auto* d = std::get_if<Tarvelin::DateTime>(&value))
        return d->ToString(d->TimeOfDay().Ticks() == 0 ? u"yyyy-MM-dd" : u"yyyy-MM-dd HH:mm:ss");
    if (const auto* b = std::get_if<bool>(&value)) return *b ? QStringLiteral("true") : QStringLiteral("false");
    return InvariantText(value);
}

QString FillValues::Cut(const QString& text, std::optional<std::int32_t> length) {
    // Text that fits keeps its trailing spaces; trimming happens just when something is cut off.
    if (!length || text.size() <= *length) return text;
    // "New York" at length 4 leaves "New " and ends as "New". A negative length counts as 0.
    return Text::TrimEnd(QStringView(text).left(std::max(*length, 0)));
}

CellValue FillValues::Integer(const CellValue& value, const FillType& type) {
    Tarvelin::Decimal d;
    if (const auto* b = std::get_if<bool>(&value)) d = Tarvelin::Decimal(*b ? 1 : 0);
    else d = Decimal(value);
    // Rounded before clamping, so 32767.6 for a smallint becomes 32768 and then 32767.
    if (d.Scale() > 0) d = d.Round(0);
    // Once clamped, the number lies within the column's integer type, so value() finds a result
    // and the casts below lose nothing.
    const std::int64_t whole = Clamp(d, type).ToInt64().value();
    if (type.Name == "tinyint"_L1) return static_cast<std::uint8_t>(whole);
    if (type.Name == "smallint"_L1) return static_cast<std::int16_t>(whole);
    if (type.Name == "int"_L1) return static_cast<std::int32_t>(whole);
    return whole;
}

// The type is written Tarvelin::Decimal here because this member function hides the shorter name.
// Floating-point numbers and parsed text are held to the engine's range; a stored decimal passes
// as it is, and the integer kinds are far too small to reach the limit.
Tarvelin::Decimal FillValues::Decimal(const CellValue& value) {
    if (const auto* d = std::get_if<Tarvelin::Decimal>(&value)) return *d;
    if (const auto* f = std::get_if<double>(&value)) return WithinEngineRange(Tarvelin::Decimal::FromDouble(*f));
    if (const auto* f = std::get_if<float>(&value)) return WithinEngineRange(Tarvelin::Decimal::FromFloat(*f));
    if (const auto* n = std::get_if<std::uint8_t>(&value)) return Tarvelin::Decimal(static_cast<std::int64_t>(*n));
    if (const auto* n = std::get_if<std::int16_t>(&value)) return Tarvelin::Decimal(static_cast<std::int64_t>(*n));
    if (const auto* n = std::get_if<std::int32_t>(&value)) return Tarvelin::Decimal(static_cast<std::int64_t>(*n));
    if (const auto* n = std::get_if<std::int64_t>(&value)) return Tarvelin::Decimal(*n);
    // Taken before the text route, where a bool would read as true or false and not parse as a
    // number.
    if (const auto* b = std::get_if<bool>(&value)) return Tarvelin::Decimal(*b ? 1 : 0);
    const auto parsed = Tarvelin::Decimal::Parse(Text(value));
    if (!parsed) NotConvertible();
    return WithinEngineRange(*parsed);
}

// Out of range means replaced, not refused: for tinyint 300 becomes 255 and -5 becomes 0.
Tarvelin::Decimal FillValues::Clamp(const Tarvelin::Decimal& number, const FillType& type) {
    const Tarvelin::Decimal min = type.MinValue();
    if (number < min) return min;
    const Tarvelin::Decimal max = type.MaxValue();
    if (number > max) return max;
    return number;
}

// Text must be one of the listed words, in any case and with spaces around it, so the text 2 is
// refused while the number 2 is true.
bool FillValues::Boolean(const CellValue& value) {
    if (const auto* b = std::get_if<bool>(&value)) return *b;
    if (const auto* s = std::get_if<QString>(&value)) {
        const QString word = Text::ToLowerInvariant(Text::Trim(*s));
        if (word == u"1" || word == u"y" || word == u"yes" || word == u"true") return true;
        if (word == u"0" || word == u"n" || word == u"no" || word == u"false") return false;
        NotConvertible();
    }
    // Whatever differs from zero is true, 0.5 included.
    return !Decimal(value).IsZero();
}

Tarvelin::DateTime FillValues::Date(const CellValue& value) {
    if (const auto* d = std::get_if<Tarvelin::DateTime>(&value)) return *d;
    // The local clock reading, not the moment in UTC; the offset is left behind.
    if (const auto* o = std::get_if<DateTimeOffset>(&value)) return o->ClockDateTime();
    const auto parsed = Tarvelin::DateTime::Parse(Text(value));
    if (!parsed) NotConvertible();
    return *parsed;
}

// An hour on the last day lies above MaxDate, so it too is set back to that day's midnight.
Tarvelin::DateTime FillValues::ClampDate(const Tarvelin::DateTime& date, const FillType& type) {
    const Tarvelin::DateTime min = type.MinDate();
    if (date < min) return min;
    const Tarvelin::DateTime max = type.MaxDate();
    if (date > max) return max;
    return date;
}

// Cuts down to the unit and never up: at datetime2(3), .1239 seconds are 1239000 ticks, 9000 of
// them over the step, which leaves .123. As nothing is carried upwards, a clamped date stays
// within its range.
Tarvelin::DateTime FillValues::Round(const Tarvelin::DateTime& date, const FillType& type) {
    const std::int64_t unit = TickUnit(type);
    return Tarvelin::DateTime(date.Ticks() - date.Ticks() % unit, date.Kind());
}

TimeSpan FillValues::Time(const CellValue& value, const FillType& type) {
    TimeSpan span;
    // A date and time contributes its time of day; the other kinds are read from their text.
    if (const auto* t = std::get_if<TimeSpan>(&value)) span = *t;
    else if (const auto* d = std::get_if<Tarvelin::DateTime>(&value)) span = d->TimeOfDay();
    else {
        const auto parsed = TimeSpan::Parse(Text(value));
        if (!parsed) NotConvertible();
        span = *parsed;
    }
    const std::int64_t unit = TickUnit(type);
    // Cut before the range test. At time(0), 23:59:59.9999999 becomes 23:59:59 and passes, where
    // rounding up would reach a full day and be refused.
    const TimeSpan cut(span.Ticks() - span.Ticks() % unit);
    // A time column holds a time of day only: "5" (five days) or "25:00:00" would fail on the
    // server in the middle of a scramble, so it is refused here, where the plan can report it.
    if (cut.Ticks() < 0 || cut.Ticks() >= TimeSpan::TicksPerDay) NotConvertible();
    return cut;
}

// Binary values are copied, a Guid gives its bytes, text with a 0x prefix is read as hex, and
// everything else becomes the UTF-8 bytes of its text.
QByteArray FillValues::Bytes(const CellValue& value, std::optional<std::int32_t> length) {
    QByteArray bytes;
    if (const auto* b = std::get_if<QByteArray>(&value)) bytes = *b;
    else if (const auto* g = std::get_if<Guid>(&value)) bytes = g->ToByteArray();
    else if (const auto* s = std::get_if<QString>(&value);
             s && s->size() > 1 && (s->startsWith(u"0x") || s->startsWith(u"0X"))) {
        // The prefix commits the text to hex: a bad digit after it is an error, not a reason to
        // store the characters themselves.
        const auto parsed = Text::ParseHex(QStringView(*s).mid(2));
        if (!parsed) NotConvertible();
        bytes = *parsed;
    } else {
        // Without the prefix 4A6F is plain text and gives four bytes, where 0x4A6F gives two.
        bytes = Text(value).toUtf8();
    }
    // Longer values lose their tail; shorter ones are not padded, not even for binary(n).
    if (length && bytes.size() > *length) bytes.truncate(std::max(*length, 0));
    return bytes;
}

}  // namespace Tarvelin::Vellicor
