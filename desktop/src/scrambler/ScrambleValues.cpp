#include "scrambler/ScrambleValues.h"

#include "base/Error.h"
#include "base/Text.h"
#include "fake-data/Randomizer.h"
#include "fill-rules/FillValues.h"
#include "fill-rules/Generators.h"
#include "scrambler/FillSeeds.h"
#include "scrambler/ObscuronException.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace Tarvelin::Obscuron {

using FakeData::Randomizer;
using Vellicor::FillType;
using Vellicor::FillValues;

namespace {

constexpr QStringView kCodeCharacters = u"abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::int64_t kLargestWholeNumber = 100000;
constexpr std::int64_t kDaysInCalendar = 3652059;  // 0001-01-01 to 9999-12-31

bool IsLetter(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
            return true;
        default:
            return false;
    }
}

// The whole part of a bound, toward zero; the bounds of the number types all fit 64 bits.
std::int64_t WholePart(const Decimal& d) { return d.Truncate(0).ToInt64().value_or(0); }

// The number an old value stands for, read the invariant way; a text that is no number fails.
Decimal NumberOf(const CellValue& value, const QString& column) {
    if (const auto* d = std::get_if<Decimal>(&value)) return *d;
    if (const auto* f = std::get_if<double>(&value)) return Decimal::FromDouble(*f);
    if (const auto* f = std::get_if<float>(&value)) return Decimal::FromFloat(*f);
    if (const auto* n = std::get_if<std::uint8_t>(&value)) return Decimal(static_cast<std::int64_t>(*n));
    if (const auto* n = std::get_if<std::int16_t>(&value)) return Decimal(static_cast<std::int64_t>(*n));
    if (const auto* n = std::get_if<std::int32_t>(&value)) return Decimal(static_cast<std::int64_t>(*n));
    if (const auto* n = std::get_if<std::int64_t>(&value)) return Decimal(*n);
    if (const auto* b = std::get_if<bool>(&value)) return Decimal(*b ? 1 : 0);
    if (const auto text = FillValues::Display(value)) {
        if (const auto parsed = Decimal::Parse(*text)) return *parsed;
    }
    throw FormatError(QStringLiteral("A value for column ") + column + QStringLiteral(" is not a number."));
}

// An old value read as a clock time and, when it carries one, its offset.
std::pair<DateTime, std::optional<int>> ClockOf(const CellValue& value, const QString& column) {
    if (const auto* o = std::get_if<DateTimeOffset>(&value)) return {o->ClockDateTime(), o->OffsetMinutes()};
    if (const auto* d = std::get_if<DateTime>(&value)) return {*d, std::nullopt};
    if (const auto text = FillValues::Display(value)) {
        if (const auto parsed = DateTime::Parse(*text)) return {*parsed, std::nullopt};
    }
    throw FormatError(QStringLiteral("A value for column ") + column + QStringLiteral(" is not a date."));
}

// The clock moved by whole days, with its offset; none when the clock or its instant would leave
// the calendar. A value without an offset of its own takes the local one, or UTC's where the local
// one would push the instant out of range: its offset is dropped again when it is written.
std::optional<DateTimeOffset> Moved(const DateTime& clock, std::optional<int> offset, std::int64_t days) {
    if (days > kDaysInCalendar || days < -kDaysInCalendar) return std::nullopt;
    const std::int64_t ticks = clock.Ticks() + days * TimeSpan::TicksPerDay;
    if (ticks < 0 || ticks > DateTime::MaxTicks) return std::nullopt;
    const DateTime moved(ticks);
    auto fits = [ticks](int minutes) {
        const std::int64_t utc = ticks - minutes * TimeSpan::TicksPerMinute;
        return utc >= 0 && utc <= DateTime::MaxTicks;
    };
    if (offset) {
        if (!fits(*offset)) return std::nullopt;
        return DateTimeOffset(moved, *offset);
    }
    int minutes = clock.Kind() == DateTimeKind::Utc ? 0 : moved.LocalOffsetMinutes();
    if (!fits(minutes)) minutes = 0;
    return DateTimeOffset(moved, minutes);
}

// What Make draws for a generator key; looked up when the key changes, not compared key by key.
enum class Kind {
    None,
    FirstName,
    LastName,
    FullName,
    Email,
    UserName,
    Phone,
    Gender,
    BirthDate,
    JobTitle,
    Company,
    Department,
    Product,
    Amount,
    CurrencyCode,
    AccountNumber,
    Iban,
    Street,
    Street2,
    City,
    State,
    Postcode,
    Country,
    CountryCode,
    Latitude,
    Longitude,
    Url,
    Domain,
    IpAddress,
    Password,
    Word,
    Words,
    Sentence,
    Paragraph,
    Colour,
    Code,
    Integer,
    Decimal,
    Boolean,
    Date,
    Time,
    Guid,
    Bytes,
};

Kind KindOf(const QString& key) {
    static const QHash<QString, Kind> kinds = {
        {QStringLiteral("first-name"), Kind::FirstName},
        {QStringLiteral("last-name"), Kind::LastName},
        {QStringLiteral("full-name"), Kind::FullName},
        {QStringLiteral("email"), Kind::Email},
        {QStringLiteral("user-name"), Kind::UserName},
        {QStringLiteral("phone"), Kind::Phone},
        {QStringLiteral("gender"), Kind::Gender},
        {QStringLiteral("birth-date"), Kind::BirthDate},
        {QStringLiteral("job-title"), Kind::JobTitle},
        {QStringLiteral("company"), Kind::Company},
        {QStringLiteral("department"), Kind::Department},
        {QStringLiteral("product"), Kind::Product},
        {QStringLiteral("amount"), Kind::Amount},
        {QStringLiteral("currency-code"), Kind::CurrencyCode},
        {QStringLiteral("account-number"), Kind::AccountNumber},
        {QStringLiteral("iban"), Kind::Iban},
        {QStringLiteral("street"), Kind::Street},
        {QStringLiteral("street-2"), Kind::Street2},
        {QStringLiteral("city"), Kind::City},
        {QStringLiteral("state"), Kind::State},
        {QStringLiteral("postcode"), Kind::Postcode},
        {QStringLiteral("country"), Kind::Country},
        {QStringLiteral("country-code"), Kind::CountryCode},
        {QStringLiteral("latitude"), Kind::Latitude},
        {QStringLiteral("longitude"), Kind::Longitude},
        {QStringLiteral("url"), Kind::Url},
        {QStringLiteral("domain"), Kind::Domain},
        {QStringLiteral("ip-address"), Kind::IpAddress},
        {QStringLiteral("password"), Kind::Password},
        {QStringLiteral("word"), Kind::Word},
        {QStringLiteral("words"), Kind::Words},
        {QStringLiteral("sentence"), Kind::Sentence},
        {QStringLiteral("paragraph"), Kind::Paragraph},
        {QStringLiteral("text"), Kind::Paragraph},
        {QStringLiteral("colour"), Kind::Colour},
        {QStringLiteral("code"), Kind::Code},
        {QStringLiteral("integer"), Kind::Integer},
        {QStringLiteral("decimal"), Kind::Decimal},
        {QStringLiteral("boolean"), Kind::Boolean},
        {QStringLiteral("date"), Kind::Date},
        {QStringLiteral("date-time"), Kind::Date},
        {QStringLiteral("time"), Kind::Time},
        {QStringLiteral("guid"), Kind::Guid},
        {QStringLiteral("bytes"), Kind::Bytes},
    };
    return kinds.value(key, Kind::None);
}

}  // namespace

ScrambleValues::ScrambleValues(FakeData::Faker fakeData, std::int32_t runSeed, DateTime today)
    : fakeData_(std::move(fakeData)), runSeed_(runSeed), today_(today) {}

CellValue ScrambleValues::Scramble(const ColumnPlan& column, const CellValue& value, std::int32_t attempt) {
    attempt_ = attempt;
    if (column.Rule == ScrambleRule::Fixed) return column.Value.value_or(CellValue{});
    if (IsNull(value)) return std::monostate{};
    switch (column.Rule) {
        case ScrambleRule::Null:
            return std::monostate{};
        case ScrambleRule::Fake:
            return Fake(column, value);
        case ScrambleRule::Mask:
            return FillValues::Convert(Mask(column, value), column.Type, column.Name());
        case ScrambleRule::Noise:
            return FillValues::Convert(Noise(column, value), column.Type, column.Name());
        case ScrambleRule::DateShift:
            return FillValues::Convert(Shift(column, value), column.Type, column.Name());
        case ScrambleRule::Keep:
        case ScrambleRule::Shuffle:
        case ScrambleRule::Fixed:
            break;
    }
    return value;
}

void ScrambleValues::Shuffle(std::vector<CellValue>& values, const QString& table, const QString& column,
                             std::int32_t page) const {
    const std::int32_t named = FillSeeds::Mix(runSeed_, QString(table + QLatin1Char('.') + column));
    Randomizer random(FillSeeds::Mix(named, page, 0));
    for (std::size_t i = values.size(); i-- > 1;) {
        const auto j = static_cast<std::size_t>(random.IntBetween(0, static_cast<std::int64_t>(i)));
        std::swap(values[i], values[j]);
    }
}

CellValue ScrambleValues::Fake(const ColumnPlan& column, const CellValue& value) {
    static const QString kText = QStringLiteral("text");
    const QString& key = column.Generator ? *column.Generator : kText;
    fakeData_.SetRandomizer(Randomizer(Seed(key, value)));
    CellValue made = Make(key, column.Type);
    if (!column.Unique) return FillValues::Convert(std::move(made), column.Type, column.Name());
    CellValue result = FillValues::Convert(made, column.Type, column.Name());
    if (column.Unique && std::holds_alternative<QString>(result)) {
        // The code goes onto the whole made text, which WithCode fits to the column itself: cut
        // first, a long e-mail address would lose its "@" and domain and come back as no address.
        CellValue whole = result;
        if (column.Type.Length) {
            FillType unbounded = column.Type;
            unbounded.Length.reset();
            whole = FillValues::Convert(made, unbounded, column.Name());
        }
        return WithCode(std::get<QString>(whole), Code(value), column.Type.Length);
    }
    return result;
}

CellValue ScrambleValues::Make(const QString& key, const FillType& type) {
    FakeData::Faker& f = fakeData_;
    Randomizer& random = f.Random();

    if (lastKind_ < 0 || key != lastKey_) {
        lastKey_ = key;
        lastKind_ = static_cast<int>(KindOf(key));
    }
    switch (static_cast<Kind>(lastKind_)) {
        // Person
        case Kind::FirstName: return f.FirstName();
        case Kind::LastName: return f.LastName();
        case Kind::FullName: return f.FullName();
        case Kind::Email: return f.Email();
        case Kind::UserName: return f.UserName();
        case Kind::Phone: return f.PhoneNumber();
        case Kind::Gender: return f.Gender();
        case Kind::BirthDate:
            return DateTime(f.DateBetween(today_.AddYears(-90).Ticks(), today_.AddYears(-18).Ticks()), today_.Kind());
        case Kind::JobTitle: return f.JobTitle();

        // Business
        case Kind::Company: return f.CompanyName();
        case Kind::Department: return f.Department();
        case Kind::Product: return f.ProductName();
        case Kind::Amount: return Decimal::Parse(f.Amount(1, 1000, 2)).value();
        case Kind::CurrencyCode: return f.CurrencyCode();
        case Kind::AccountNumber: return f.AccountNumber(8);
        case Kind::Iban: return f.Iban();

        // Address
        case Kind::Street: return f.StreetAddress();
        case Kind::Street2: return f.SecondaryAddress();
        case Kind::City: return f.City();
        case Kind::State: return f.State();
        case Kind::Postcode: return f.ZipCode();
        case Kind::Country: return f.Country();
        case Kind::CountryCode: return f.CountryCode(type.Length == 3);
        case Kind::Latitude: return Decimal::FromDouble(f.Latitude());
        case Kind::Longitude: return Decimal::FromDouble(f.Longitude());

        // Internet
        case Kind::Url: return f.Url();
        case Kind::Domain: return f.DomainName();
        case Kind::IpAddress: return f.IPv4();
        case Kind::Password: return f.Password(type.Length ? std::clamp(*type.Length, 4, 16) : 12);

        // Text
        case Kind::Word: return f.Word();
        case Kind::Words: return f.Words(static_cast<int>(random.IntBetween(2, 4)));
        case Kind::Sentence: return f.Sentence();
        case Kind::Paragraph: return f.Paragraph(static_cast<int>(random.IntBetween(3, 6)));
        case Kind::Colour: return f.Color();
        case Kind::Code: return Text::ToUpperInvariant(f.ReplaceSymbols(
            u"??"
            u"?-#####"));

        // Number. The bounds of a type only bind a number column: a text column takes any number.
        case Kind::Integer: {
            std::int64_t lo = 1;
            std::int64_t hi = kLargestWholeNumber;
            if (type.IsNumber()) {
                lo = std::max<std::int64_t>(WholePart(type.MinValue()), 1);
                hi = std::min(WholePart(type.MaxValue()), kLargestWholeNumber);
                if (lo > hi) {
                    // No whole number from 1 fits (decimal(3,3)): draw from the whole numbers it holds.
                    lo = std::max(WholePart(type.MinValue()), -kLargestWholeNumber);
                    hi = std::min(WholePart(type.MaxValue()), kLargestWholeNumber);
                }
            }
            return random.IntBetween(lo, hi);
        }
        case Kind::Decimal: {
            const Decimal largest(1000);
            const Decimal hi = type.IsNumber() ? std::min(type.MaxValue(), largest) : largest;
            return Decimal::FromDouble(random.NextDouble() * hi.ToDouble());
        }
        case Kind::Boolean: return random.IntBetween(0, 1) == 0;

        // Date and time
        case Kind::Date: return DateTime(f.DateBetween(today_.AddYears(-5).Ticks(), today_.Ticks()), today_.Kind());
        case Kind::Time: return TimeSpan(random.IntBetween(0, TimeSpan::TicksPerDay - 1));

        // Other
        case Kind::Guid: return Guid::FromBytes(f.Bytes(16)).value();
        case Kind::Bytes: return f.Bytes(type.Length ? std::clamp(*type.Length, 1, 64) : 16);

        case Kind::None: break;
    }

    const Vellicor::GeneratorInfo* info = Vellicor::Generators::Find(key);
    throw ObscuronException(QStringLiteral("Obscuron can not fake values with ") + (info ? info->Label : key) +
                            QStringLiteral("."));
}

QString ScrambleValues::Mask(const ColumnPlan& column, const CellValue& value) const {
    // A text value is masked where it lies; any other through its display text.
    const auto* own = std::get_if<QString>(&value);
    const QString shown = own != nullptr ? QString() : FillValues::Display(value).value_or(QString());
    const QString& text = own != nullptr ? *own : shown;
    // Trailing white space, such as a char column's padding, is neither masked nor counted among
    // the kept characters: "0301234567" and its padded form keep the same digits and get the same
    // result, as their keys are equal.
    qsizetype body = text.size();
    while (body > 0 && Text::IsWhiteSpace(text[body - 1])) --body;
    const qsizetype keep = std::clamp<qsizetype>(column.Keep, 0, body / 2);
    qsizetype end = body - keep;
    // A character outside the basic plane is two code units; it is masked or kept whole.
    if (end > 0 && end < body && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate()) --end;

    Randomizer random(Seed(u"mask", value));
    // Every unit masked or kept becomes at most one unit, so the result is written in place into
    // the text's own length and cut to what was written.
    QString out(text.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    const char16_t* from = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text[i];
        char32_t code = c.unicode();
        qsizetype units = 1;
        if (c.isHighSurrogate() && i + 1 < end && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[i + 1]);
            units = 2;
        }
        if (code >= u'A' && code <= u'Z') {
            *to++ = static_cast<char16_t>(u'A' + random.IntBetween(0, 25));
        } else if (code >= u'a' && code <= u'z') {
            *to++ = static_cast<char16_t>(u'a' + random.IntBetween(0, 25));
        } else if (code < 0x80 ? (code >= u'0' && code <= u'9') : QChar::category(code) == QChar::Number_DecimalDigit) {
            // Every script's digits, not only 0-9: Arabic-Indic or full-width figures are as readable.
            *to++ = static_cast<char16_t>(u'0' + random.IntBetween(0, 9));
        } else if (code >= 0x80 && IsLetter(code)) {  // every ASCII letter is handled above
            *to++ = static_cast<char16_t>(u'x' + random.IntBetween(0, 2));
        } else {
            for (qsizetype u = 0; u < units; ++u) *to++ = from[i + u];
        }
        i += units - 1;
    }
    for (qsizetype i = end; i < text.size(); ++i) *to++ = from[i];
    out.truncate(to - reinterpret_cast<const char16_t*>(out.constData()));
    return out;
}

Decimal ScrambleValues::Noise(const ColumnPlan& column, const CellValue& value) const {
    const Decimal v = NumberOf(value, column.Name());
    Randomizer random(Seed(u"noise", value));
    const double x = random.NextDouble();
    Decimal f = Decimal::FromDouble(2 * x - 1) * Decimal(column.Percent);
    f = Decimal::Divide(f, Decimal(100), std::min(f.Scale() + 2, Decimal::MaxScale));
    return v + v * f;
}

DateTimeOffset ScrambleValues::Shift(const ColumnPlan& column, const CellValue& value) const {
    Randomizer random(Seed(u"shift", value));
    const std::int64_t n = random.IntBetween(1, std::max(column.Days, 1));
    const bool forward = random.IntBetween(0, 1) == 1;
    const std::int64_t days = forward ? n : -n;
    const auto [clock, offset] = ClockOf(value, column.Name());
    // A date at the edge of the calendar (9999-12-31 as "no end") goes the other way rather than
    // failing the table; the choice still depends only on the value.
    if (auto moved = Moved(clock, offset, days)) return *moved;
    if (auto moved = Moved(clock, offset, -days)) return *moved;
    throw ArgumentOutOfRangeError(QStringLiteral("A value for column ") + column.Name() +
                                  QStringLiteral(" moved by the days of Date shift leaves the years 1 to 9999."));
}

std::int32_t ScrambleValues::Seed(QStringView name, const CellValue& value) const {
    // A page is made a column at a time: the name's part of the hash repeats value after value.
    if (!nameHashed_ || name != hashedName_) {
        hashedName_.resize(0);  // keeps its room
        hashedName_.append(name);
        nameHash_ = FillSeeds::Mix(runSeed_, name);
        nameHashed_ = true;
    }
    std::int32_t h = nameHash_;
    if (const auto* text = std::get_if<QString>(&value)) h = FillSeeds::MixKey(h, *text);
    else h = FillSeeds::Mix(h, FillValues::Key(value));
    if (attempt_ != 0) h = FillSeeds::Mix(h, attempt_, 0);
    return h;
}

QString ScrambleValues::Code(const CellValue& value) const {
    Randomizer random(Seed(u"code", value));
    QString code;
    code.reserve(6);
    for (int i = 0; i < 6; ++i) code += kCodeCharacters[random.IntBetween(0, 35)];
    return code;
}

QString ScrambleValues::WithCode(const QString& text, const QString& code, std::optional<std::int32_t> length) {
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    QString local = text;
    QString rest;
    QString separator = QStringLiteral(" ");
    if (at > 0) {
        local = text.left(at);
        rest = text.mid(at);
        separator = QStringLiteral(".");
    }
    if (length) {
        const qsizetype room = *length - rest.size() - separator.size() - code.size();
        if (room <= 0) return code.left(std::max(*length, 0));
        local.truncate(room);
    }
    return local + separator + code + rest;
}

}  // namespace Tarvelin::Obscuron
