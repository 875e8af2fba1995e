/*
 * Reads a SQL Server type text into a FillType and works out, from the stored fields, the bounds
 * for values of the column. Parse splits the text into a lower-case name and its arguments, looks
 * the name up for the family, and lets the family decide which arguments count and what replaces a
 * missing one. The bounds and the yes-or-no questions store nothing: they compare Name or Family
 * on each call, so a FillType filled in by hand needs its name in lower case to be recognised.
 */
#include "fill-rules/FillType.h"

#include "base/Error.h"
#include "base/RecordText.h"
#include "base/Text.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <map>

namespace Tarvelin::Vellicor {

// Type names are compared per value clamped; a Latin-1 literal knows its length.
using namespace Qt::Literals::StringLiterals;

namespace {

using NameMap = std::map<QString, FillFamily, Text::OrdinalIgnoreCaseLess>;

// Built on first use and shared from then on. Initialisation of a local static is thread-safe, and
// the map is read-only afterwards.
const NameMap& Names() {
    static const NameMap names = [] {
        NameMap m;
        auto add = [&m](std::initializer_list<const char16_t*> keys, FillFamily family) {
            for (const char16_t* key : keys) m.emplace(QString::fromUtf16(key), family);
        };
        add({u"tinyint", u"smallint", u"int", u"bigint"}, FillFamily::Integer);
        add({u"decimal", u"numeric", u"money", u"smallmoney"}, FillFamily::Decimal);
        add({u"float", u"real"}, FillFamily::Float);
        add({u"bit"}, FillFamily::Bit);
        add({u"char", u"varchar", u"nchar", u"nvarchar", u"text", u"ntext"}, FillFamily::Text);
        add({u"binary", u"varbinary", u"image"}, FillFamily::Binary);
        add({u"date"}, FillFamily::Date);
        add({u"datetime", u"datetime2", u"smalldatetime"}, FillFamily::DateTime);
        add({u"datetimeoffset"}, FillFamily::DateTimeOffset);
        add({u"time"}, FillFamily::Time);
        add({u"uniqueidentifier"}, FillFamily::Guid);
        add({u"xml"}, FillFamily::Xml);
        add({u"sql_variant"}, FillFamily::Variant);
        add({u"rowversion", u"timestamp"}, FillFamily::RowVersion);
        return m;
    }();
    return names;
}

}  // namespace

FillType FillType::Parse(const QString& text) {
    if (text.isNull()) throw ArgumentNullError(QStringLiteral("A column type is required."));

    // nvarchar(50) splits at the bracket into nvarchar and 50; without a bracket the whole text is
    // the name and the arguments stay empty.
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const QString name = Text::ToLowerInvariant(Text::Trim(open < 0 ? QStringView(text) : QStringView(text).left(open)));

    QStringList arguments;
    if (open >= 0) {
        QStringView rest = QStringView(text).mid(open + 1);
        while (!rest.isEmpty() && (rest.back() == QLatin1Char(')') || rest.back() == QLatin1Char(' '))) rest.chop(1);
        // Trimming each piece lets decimal(10, 2) read like decimal(10,2).
        for (QStringView piece : rest.split(QLatin1Char(','))) arguments.append(Text::Trim(piece));
    }

    const auto found = Names().find(name);
    const FillFamily family = found == Names().end() ? FillFamily::Unsupported : found->second;

    FillType type{name, family, std::nullopt, 0, 0};
    switch (family) {
        case FillFamily::Decimal:
            if (name == u"money") {
                type.Precision = 19;
                type.Scale = 4;
            } else if (name == u"smallmoney") {
                type.Precision = 10;
                type.Scale = 4;
            } else {
                // A bare decimal means decimal(18, 0), the server's own default; decimal(10) gives
                // precision 10 and scale 0.
                type.Precision = Number(arguments, 0).value_or(18);
                type.Scale = Number(arguments, 1).value_or(0);
            }
            break;
        case FillFamily::Text:
        case FillFamily::Binary: {
            const bool lob = name == u"text" || name == u"ntext" || name == u"image";
            const bool max = !arguments.isEmpty() && Text::EqualsOrdinalIgnoreCase(arguments[0], u"max");
            // A bare varchar has length 1, as in a SQL Server column definition. For max and the
            // LOB types Length stays empty, which Cut and Bytes in FillValues read as no limit.
            if (!lob && !max) type.Length = Number(arguments, 0).value_or(1);
            break;
        }
        default:
            // Without an argument these types get seven fraction digits. datetime and
            // smalldatetime leave Scale at 0 and are recognised by name where their step is
            // needed.
            if (name == u"datetime2" || name == u"time" || name == u"datetimeoffset")
                type.Scale = Number(arguments, 0).value_or(7);
            break;
    }
    return type;
}

std::optional<std::int32_t> FillType::Number(const QStringList& arguments, int index) {
    // A missing argument and an unreadable one both come back empty, so one value_or in Parse
    // covers the two cases.
    if (arguments.size() <= index) return std::nullopt;
    return Text::ParseDigitsInt32(arguments[index]);
}

bool FillType::IsUnicode() const { return Name == "nchar"_L1 || Name == "nvarchar"_L1 || Name == "ntext"_L1; }

bool FillType::IsNumber() const {
    return Family == FillFamily::Integer || Family == FillFamily::Decimal || Family == FillFamily::Float;
}

bool FillType::IsDate() const {
    return Family == FillFamily::Date || Family == FillFamily::DateTime || Family == FillFamily::DateTimeOffset;
}

bool FillType::IsText() const {
    return Family == FillFamily::Text || Family == FillFamily::Xml || Family == FillFamily::Variant;
}

// Written out apart from MaxValue because the signed integer and money types reach one step
// further below zero than above it.
Decimal FillType::MinValue() const {
    if (Name == "tinyint"_L1) return Decimal(0);
    if (Name == "smallint"_L1) return Decimal(-32768);
    if (Name == "int"_L1) return Decimal(std::int64_t{-2147483648LL});
    if (Name == "bigint"_L1) return Decimal(std::numeric_limits<std::int64_t>::min());
    // A 64-bit count of ten-thousandths, placed at scale 4: -922337203685477.5808.
    if (Name == "money"_L1) return Decimal::FromParts(true, 9223372036854775808ULL, 4);
    if (Name == "smallmoney"_L1) return Decimal::FromParts(true, 2147483648ULL, 4);
    if (Name == "real"_L1 || Name == "float"_L1) return -Pow10(12);
    return -MaxValue();
}

Decimal FillType::MaxValue() const {
    if (Name == "tinyint"_L1) return Decimal(255);
    if (Name == "smallint"_L1) return Decimal(32767);
    if (Name == "int"_L1) return Decimal(std::int64_t{2147483647});
    if (Name == "bigint"_L1) return Decimal(std::numeric_limits<std::int64_t>::max());
    if (Name == "money"_L1) return Decimal::FromParts(false, 9223372036854775807ULL, 4);
    if (Name == "smallmoney"_L1) return Decimal::FromParts(false, 2147483647ULL, 4);
    if (Name == "real"_L1 || Name == "float"_L1) return Pow10(12);
    return DecimalMax(Precision, Scale);
}

// 10^a - 10^-f with at most 27 digits in all: the bound stays inside what every decimal
// calculation of the engine can hold, even for decimal(38, s).
Decimal FillType::DecimalMax(int precision, int scale) {
    // decimal(10, 2) gives 8 and 2 digits, hence 9999999999 at scale 2, or 99999999.99.
    // decimal(38, 20) keeps its 18 whole digits and 9 of the fraction digits: whole digits are
    // served first, as losing one would lower the bound tenfold.
    const int integerDigits = std::clamp(precision - scale, 0, 27);
    const int fractionDigits = std::max(0, std::min(27 - integerDigits, scale));
    // The a + f digits 9 at scale f, made directly: the bound is taken for every value clamped.
    return Decimal::FromParts(false, Decimal::Pow10(integerDigits + fractionDigits) - 1, fractionDigits);
}

Decimal FillType::Pow10(int exponent) { return Decimal::FromParts(false, Decimal::Pow10(exponent), 0); }

DateTime FillType::MinDate() const {
    // The server refuses earlier dates for these two types, so ClampDate raises them to this
    // bound.
    if (Name == "datetime"_L1) return DateTime::FromParts(1753, 1, 1);
    if (Name == "smalldatetime"_L1) return DateTime::FromParts(1900, 1, 1);
    return DateTime::FromParts(1, 1, 1);
}

DateTime FillType::MaxDate() const {
    // A later hour on this day is above the bound, so ClampDate turns 2079-06-06 12:00 into
    // midnight.
    if (Name == "smalldatetime"_L1) return DateTime::FromParts(2079, 6, 6);
    return DateTime::FromParts(9999, 12, 31);
}

QString FillType::ToString() const {
    // Vellicor:: is spelled out below because the member ToString hides the free function of that
    // name.
    return RecordText(u"FillType")
        .Field(u"Name", Name)
        .Field(u"Family", Vellicor::ToString(Family))
        .Field(u"Length", Length)
        .Field(u"Precision", Precision)
        .Field(u"Scale", Scale)
        .Field(u"IsUnicode", IsUnicode())
        .Field(u"IsNumber", IsNumber())
        .Field(u"IsDate", IsDate())
        .Field(u"IsText", IsText())
        .Field(u"MinValue", MinValue())
        .Field(u"MaxValue", MaxValue())
        .Field(u"MinDate", MinDate())
        .Field(u"MaxDate", MaxDate())
        .Done();
}

}  // namespace Tarvelin::Vellicor
