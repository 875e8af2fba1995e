/*
 * Keeps a date and time as one count of 100-nanosecond ticks from midnight on 1 January of year 1,
 * and converts between that count, calendar parts and text. DaysFromCivil and CivilFromDays are
 * the two directions of the calendar arithmetic, on which the parts, month steps and formatting
 * rest. Parsing runs from ParseAny through the date and time readers to TryFromParts, which checks
 * the ranges. DateTime::Parse then moves a text with a zone to local time, while DateTimeOffset
 * keeps the clock and its offset side by side.
 */
#include "DateTime.h"

#include "Error.h"
#include "Text.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <array>
#include <ctime>
#include <cstdlib>

namespace Tarvelin {

namespace {

// Indexed by month from 1, so entry 0 is only filler; the counts are those of a common year, and
// callers add the leap day.
constexpr std::array<int, 13> kDaysBeforeMonth = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
const char* const kMonthNames[12] = {"January", "February", "March", "April", "May", "June",
                                     "July", "August", "September", "October", "November", "December"};
// Sunday comes first to agree with the numbers DayOfWeek returns.
const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Day 0 is 1 January of year 1. The whole years before y give 365 days each plus their leap days:
// for 1 January 1970, 1969 * 365 + 492 - 19 + 4 = 719162. The month must be 1 to 12, as it indexes
// the table.
std::int64_t DaysFromCivil(int y, int m, int d) {
    const std::int64_t yy = y - 1;
    std::int64_t days = yy * 365 + yy / 4 - yy / 100 + yy / 400 + kDaysBeforeMonth[m] + d - 1;
    if (m > 2 && DateTime::IsLeapYear(y)) ++days;
    return days;
}

// The inverse of DaysFromCivil, for day numbers from 0 up: it peels off cycles of 400, 100, 4 and
// 1 years, then finds the month.
void CivilFromDays(std::int64_t days, int& y, int& m, int& d) {
    // 400-year cycles of 146097 days, as the Gregorian calendar repeats.
    std::int64_t n400 = days / 146097;
    days %= 146097;
    std::int64_t n100 = days / 36524;
    // The last day of a 400-year cycle, day 146096, divides to 4 centuries although it still
    // belongs to the fourth; without the cap it would fall into the next year.
    if (n100 == 4) n100 = 3;
    days -= n100 * 36524;
    std::int64_t n4 = days / 1461;
    days -= n4 * 1461;
    std::int64_t n1 = days / 365;
    // Likewise the last day of a leap year: day 1460 divides to 4, but is 31 December of year 4.
    if (n1 == 4) n1 = 3;
    days -= n1 * 365;
    y = static_cast<int>(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
    const bool leap = DateTime::IsLeapYear(y);
    m = 1;
    while (m < 12) {
        // The first day of the next month, counted from 0 within the year. In a leap year day 59
        // is below 60, so it stays in February and becomes the 29th.
        int next = kDaysBeforeMonth[m + 1] + ((leap && m + 1 > 2) ? 1 : 0);
        if (days < next) break;
        ++m;
    }
    d = static_cast<int>(days - kDaysBeforeMonth[m] - ((leap && m > 2) ? 1 : 0)) + 1;
}

[[noreturn]] void ThrowRange() {
    throw ArgumentOutOfRangeError(QStringLiteral("The date and time lies outside the supported range."));
}

// Pads but never cuts: 2024 at width 3 stays "2024".
QString Pad(std::int64_t v, int width) { return QString::number(v).rightJustified(width, u'0'); }

// The sign comes from the whole offset, not from the hours, so -30 gives "-00:30".
QString OffsetText(int minutes) {
    const QChar sign = minutes < 0 ? u'-' : u'+';
    const int a = std::abs(minutes);
    return sign + Pad(a / 60, 2) + u':' + Pad(a % 60, 2);
}

}  // namespace

bool DateTime::IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12; TryFromParts tests it before calling.
int DateTime::DaysInMonth(int year, int month) {
    static constexpr int days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month];
}

// Both ends of the range are allowed. Calendar conversion relies on the count not being negative.
DateTime::DateTime(std::int64_t ticks, DateTimeKind kind) : ticks_(ticks), kind_(kind) {
    if (ticks < 0 || ticks > MaxTicks) ThrowRange();
}

// Gives none for parts that form no real time, such as 29 February 2023 or second 60. The month
// test must stand before the DaysInMonth call, which indexes by month.
std::optional<DateTime> DateTime::TryFromParts(int year, int month, int day, int hour, int minute, int second,
                                               std::int64_t fractionTicks, DateTimeKind kind) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || fractionTicks < 0 ||
        fractionTicks >= TimeSpan::TicksPerSecond)
        return std::nullopt;
    const std::int64_t ticks = DaysFromCivil(year, month, day) * TimeSpan::TicksPerDay + hour * TimeSpan::TicksPerHour +
                               minute * TimeSpan::TicksPerMinute + second * TimeSpan::TicksPerSecond + fractionTicks;
    return DateTime(ticks, kind);
}

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second, std::int64_t fractionTicks,
                             DateTimeKind kind) {
    auto d = TryFromParts(year, month, day, hour, minute, second, fractionTicks, kind);
    if (!d) throw ArgumentOutOfRangeError(QStringLiteral("The year, month, day, hour, minute or second is out of range."));
    return *d;
}

namespace {
// Qt's clock gives milliseconds, each 10000 ticks, so the lower four digits of the fraction are
// zero.
DateTime FromQDateTime(const QDateTime& q, DateTimeKind kind) {
    const QDate d = q.date();
    const QTime t = q.time();
    return DateTime::FromParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                               static_cast<std::int64_t>(t.msec()) * 10000, kind);
}
}  // namespace

DateTime DateTime::UtcNow() { return FromQDateTime(QDateTime::currentDateTimeUtc(), DateTimeKind::Utc); }
DateTime DateTime::Now() { return FromQDateTime(QDateTime::currentDateTime(), DateTimeKind::Local); }
// Midnight of the local day, still marked as local.
DateTime DateTime::Today() { return Now().Date(); }

// Year, Month and Day each repeat the whole conversion; code that needs several parts calls
// CivilFromDays once, as ToString does.
int DateTime::Year() const {
    int y, m, d;
    CivilFromDays(ticks_ / TimeSpan::TicksPerDay, y, m, d);
    return y;
}
int DateTime::Month() const {
    int y, m, d;
    CivilFromDays(ticks_ / TimeSpan::TicksPerDay, y, m, d);
    return m;
}
int DateTime::Day() const {
    int y, m, d;
    CivilFromDays(ticks_ / TimeSpan::TicksPerDay, y, m, d);
    return d;
}
int DateTime::Hour() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerHour) % 24); }
int DateTime::Minute() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerMinute) % 60); }
int DateTime::Second() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerSecond) % 60); }
int DateTime::Millisecond() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerMillisecond) % 1000); }
int DateTime::FractionTicks() const { return static_cast<int>(ticks_ % TimeSpan::TicksPerSecond); }
// Day 0 was a Monday, hence the added 1 with Sunday as 0. Day 719162 gives 719163 % 7 = 4, a
// Thursday.
int DateTime::DayOfWeek() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerDay + 1) % 7); }
int DateTime::DayOfYear() const {
    int y, m, d;
    CivilFromDays(ticks_ / TimeSpan::TicksPerDay, y, m, d);
    // 1 January has a difference of 0, so 1 is added.
    return static_cast<int>(ticks_ / TimeSpan::TicksPerDay - DaysFromCivil(y, 1, 1)) + 1;
}
DateTime DateTime::Date() const { return DateTime(ticks_ - ticks_ % TimeSpan::TicksPerDay, kind_); }
TimeSpan DateTime::TimeOfDay() const { return TimeSpan(ticks_ % TimeSpan::TicksPerDay); }

// The C library's conversion rather than QDateTime's, which costs several times as much: the
// value transforms ask once per date they shift.
int DateTime::LocalOffsetMinutes() const {
    // The seconds from day 0 to 1970: 719162 days of 86400 seconds.
    constexpr std::int64_t unixEpochSeconds = 62135596800LL;
    // Offsets are in seconds, positive east of UTC; a time the C library cannot convert counts as
    // offset 0.
    auto offsetAt = [](std::int64_t utcSeconds) {
        const auto t = static_cast<std::time_t>(utcSeconds);
        std::tm parts{};
        if (localtime_r(&t, &parts) == nullptr) return 0L;
        return static_cast<long>(parts.tm_gmtoff);
    };
    // Reads the ticks as a local clock whatever the kind says; the result is negative before 1970.
    const std::int64_t seconds = ticks_ / TimeSpan::TicksPerSecond - unixEpochSeconds;
    // The clock read as UTC gives a first guess of the offset; the instant it points to, the offset.
    const long guess = offsetAt(seconds);
    // At 12:00 in a zone two hours ahead, the guess of 7200 seconds leads back to 10:00 UTC, and
    // the offset in force then is returned. This second look matters near a clock change.
    return static_cast<int>(offsetAt(seconds - guess) / 60);
}

DateTime DateTime::AddTicks(std::int64_t ticks) const {
    // Tested before the addition, as the sum itself could overflow. The lower bound negates the
    // stored count, which is never negative, rather than the argument, whose smallest value has no
    // positive counterpart.
    if ((ticks > 0 && ticks_ > MaxTicks - ticks) || (ticks < 0 && ticks < -ticks_)) ThrowRange();
    return DateTime(ticks_ + ticks, kind_);
}

// A day beyond the end of the new month is pulled back to its last day, and the time of day is
// kept. For 31 January 2023 plus 1, the total 24277 gives year 2023 and remainder 1, so February,
// and the 31st becomes the 28th.
DateTime DateTime::AddMonths(int months) const {
    int y, m, d;
    CivilFromDays(ticks_ / TimeSpan::TicksPerDay, y, m, d);
    std::int64_t total = static_cast<std::int64_t>(y) * 12 + (m - 1) + months;
    const std::int64_t ny = total / 12;
    const int nm = static_cast<int>(total % 12) + 1;
    // Must come before DaysInMonth: a negative total can leave a month number below 1, which would
    // index outside its table.
    if (ny < 1 || ny > 9999) ThrowRange();
    const int nd = std::min(d, DaysInMonth(static_cast<int>(ny), nm));
    return DateTime(DaysFromCivil(static_cast<int>(ny), nm, nd) * TimeSpan::TicksPerDay + ticks_ % TimeSpan::TicksPerDay,
                    kind_);
}

// Walks the pattern once, where a run of one letter forms one field; a character without a meaning
// is copied. Names are English whatever the system's language. The letters are case-sensitive: "M"
// is the month, "m" the minute.
QString DateTime::ToString(QStringView format) const {
    int y, mo, d;
    CivilFromDays(ticks_ / TimeSpan::TicksPerDay, y, mo, d);
    QString out;
    qsizetype i = 0;
    const qsizetype n = format.size();
    // Counts the run of the letter at i and moves i past it, so each field letter must call it
    // exactly once or the loop would not advance.
    auto repeat = [&](QChar c) {
        qsizetype k = i;
        while (k < n && format[k] == c) ++k;
        const int count = static_cast<int>(k - i);
        i = k;
        return count;
    };
    while (i < n) {
        const QChar c = format[i];
        switch (c.unicode()) {
            case u'y': {
                const int k = repeat(c);
                // For 2005, "y" gives "5", "yy" gives "05" and "yyyy" gives "2005".
                if (k <= 2) out += Pad(y % 100, k);
                else out += Pad(y, k);
                break;
            }
            case u'M': {
                const int k = repeat(c);
                if (k <= 2) out += Pad(mo, k);
                else if (k == 3) out += QString::fromLatin1(kMonthNames[mo - 1]).left(3);
                else out += QString::fromLatin1(kMonthNames[mo - 1]);
                break;
            }
            case u'd': {
                const int k = repeat(c);
                if (k <= 2) out += Pad(d, k);
                else if (k == 3) out += QString::fromLatin1(kDayNames[DayOfWeek()]).left(3);
                else out += QString::fromLatin1(kDayNames[DayOfWeek()]);
                break;
            }
            // A longer run is still taken whole but prints two digits at most.
            case u'H': out += Pad(Hour(), std::min(repeat(c), 2)); break;
            case u'h': {
                int h = Hour() % 12;
                // Midnight and noon both leave remainder 0 and are shown as 12.
                out += Pad(h == 0 ? 12 : h, std::min(repeat(c), 2));
                break;
            }
            case u'm': out += Pad(Minute(), std::min(repeat(c), 2)); break;
            case u's': out += Pad(Second(), std::min(repeat(c), 2)); break;
            case u'f':
            case u'F': {
                // The fraction is cut, not rounded. 500000 ticks pad to "0500000", so "fff" gives
                // "050" and "FFF" gives "05".
                const int k = std::min(repeat(c), 7);
                QString f = Pad(FractionTicks(), 7).left(k);
                if (c == u'F') {
                    while (f.endsWith(u'0')) f.chop(1);
                    // An all-zero F fraction also drops a "." written right before it.
                    if (f.isEmpty() && out.endsWith(u'.')) out.chop(1);
                }
                out += f;
                break;
            }
            case u't': {
                const int k = repeat(c);
                const QString ampm = Hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
                out += k == 1 ? ampm.left(1) : ampm;
                break;
            }
            case u'z': {
                const int k = repeat(c);
                // An unspecified kind is treated as local here, unlike under "K", which prints
                // nothing for it.
                const int off = kind_ == DateTimeKind::Utc ? 0 : LocalOffsetMinutes();
                const int a = std::abs(off);
                const QChar sign = off < 0 ? u'-' : u'+';
                // One or two letters show whole hours only, so +05:30 becomes "+5" or "+05"; three
                // or more add the minutes.
                if (k == 1) out += sign + QString::number(a / 60);
                else if (k == 2) out += sign + Pad(a / 60, 2);
                else out += OffsetText(off);
                break;
            }
            case u'K':
                ++i;
                if (kind_ == DateTimeKind::Utc) out += u'Z';
                else if (kind_ == DateTimeKind::Local) out += OffsetText(LocalOffsetMinutes());
                break;
            case u'\'':
            case u'"': {
                ++i;
                // Quoted text is copied literally, with a backslash guarding the next character.
                // An unclosed quote runs to the end; the step past it then leaves i beyond n,
                // which the outer test allows for.
                while (i < n && format[i] != c) {
                    if (format[i] == u'\\' && i + 1 < n) ++i;
                    out += format[i++];
                }
                ++i;
                break;
            }
            case u'\\':
                ++i;
                if (i < n) out += format[i++];
                break;
            // The sign itself prints nothing; the letter after it is handled as usual.
            case u'%':
                ++i;
                break;
            default:
                out += c;
                ++i;
        }
    }
    return out;
}

// Seven fraction digits keep every tick, and "K" keeps the kind: "Z" for UTC, an offset for local,
// nothing for unspecified.
QString DateTime::ToRoundTripString() const { return ToString(u"yyyy-MM-dd'T'HH:mm:ss.fffffffK"); }

namespace {

// The text forms below are read by hand, not with regular expressions: a bulk load parses a
// date from text for every row, and a pattern match with its captured copies cost more than the
// rest of the row. They read exactly what these patterns read (\d and \s being ASCII):
//   date:  (\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[T\s]+(.*))?
//          (\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(.*))?
//          (\d{1,2})\s+([A-Za-z]+)\.?,?\s+(\d{4})(?:\s+(.*))?
//          ([A-Za-z]+)\.?\s+(\d{1,2}),?\s+(\d{4})(?:\s+(.*))?
//   time:  (\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,7})\d*)?)?\s*(AM|PM|am|pm|A|P)?\s*
//          (Z|[+-]\d{1,2}(?::?\d{2})?)?
// where (.*) takes the rest of the text up to a line feed.

bool IsDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
// The range covers tab, line feed, vertical tab, form feed and carriage return.
bool IsPatternSpace(QChar c) { return c.unicode() == u' ' || (c.unicode() >= 0x09 && c.unicode() <= 0x0D); }
bool IsAsciiLetter(QChar c) {
    // Setting this bit turns an ASCII capital into its small letter; higher bits remain, so
    // letters outside ASCII stay out of range.
    const char16_t u = c.unicode() | 0x20;
    return u >= u'a' && u <= u'z';
}

// A cursor over one text: each read moves past what it took, or leaves the cursor and fails.
class Scan {
public:
    explicit Scan(QStringView text) : text_(text) {}

    bool AtEnd() const { return at_ == text_.size(); }
    qsizetype At() const { return at_; }
    // Past the end this gives the null character, which no test for a digit, sign or letter
    // accepts, so callers need no end check.
    QChar Peek(qsizetype ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : QChar(); }
    bool Take(char16_t c) {
        if (AtEnd() || text_[at_].unicode() != c) return false;
        ++at_;
        return true;
    }
    // At least `least` and at most `most` ASCII digits, greedily; their count, or 0 below `least`.
    int Digits(int least, int most, int& value) {
        // On failure neither the cursor nor the value changes. Callers ask for at most 9 digits,
        // which keeps the sum within an int.
        int n = 0;
        int v = 0;
        while (n < most && at_ + n < text_.size() && IsDigit(text_[at_ + n])) v = v * 10 + (text_[at_ + n++].unicode() - u'0');
        if (n < least) return 0;
        at_ += n;
        value = v;
        return n;
    }
    // Exactly `count` digits, not followed by another (a greedy \d{count} before a non-digit).
    bool Fixed(int count, int& value) { return Digits(count, count, value) == count && !IsDigit(Peek()); }
    // One to two digits not followed by a third: a greedy \d{1,2} that must stop there.
    bool OneOrTwo(int& value) { return Digits(1, 2, value) > 0 && !IsDigit(Peek()); }
    int Spaces() {
        int n = 0;
        while (!AtEnd() && IsPatternSpace(text_[at_])) ++at_, ++n;
        return n;
    }
    QStringView Letters() {
        const qsizetype from = at_;
        while (!AtEnd() && IsAsciiLetter(text_[at_])) ++at_;
        return text_.mid(from, at_ - from);
    }
    // The optional tail "(?:sep+(.*))?" at the end of a date: nothing, or separators and the rest
    // of the text, which may not hold a line feed.
    bool Tail(bool orT, QStringView& rest) {
        // Leaves the cursor where it is and returns the remainder through rest. The letter T
        // separates only where orT is set.
        if (AtEnd()) {
            rest = {};
            return true;
        }
        qsizetype n = 0;
        while (at_ + n < text_.size() && (IsPatternSpace(text_[at_ + n]) || (orT && text_[at_ + n] == u'T'))) ++n;
        if (n == 0) return false;
        rest = text_.mid(at_ + n);
        return !rest.contains(u'\n');
    }

private:
    QStringView text_;
    qsizetype at_ = 0;
};

// Takes the full English name or its first three letters, in any case; "Sept" is neither and gives
// 0.
int MonthFromName(QStringView word) {
    for (int i = 0; i < 12; ++i) {
        const QString full = QString::fromLatin1(kMonthNames[i]);
        if (Text::EqualsOrdinalIgnoreCase(word, full) || Text::EqualsOrdinalIgnoreCase(word, QStringView(full).left(3)))
            return i + 1;
    }
    return 0;
}

// The fraction is in ticks. The offset counts only when hasOffset is set, so that a written +00:00
// differs from no zone at all.
struct ParsedTime {
    int hour = 0, minute = 0, second = 0;
    std::int64_t fraction = 0;
    bool hasOffset = false;
    bool utc = false;
    int offsetMinutes = 0;
};

// "Z" or an offset "+h", "+hh", "+hmm", "+hhmm", "+h:mm" or "+hh:mm" up to the end of the text;
// a digit too many fails.
bool ParseZone(Scan& s, ParsedTime& t) {
    if (s.Take(u'Z')) {
        t.hasOffset = t.utc = true;
        return s.AtEnd();
    }
    const bool minus = s.Peek() == u'-';
    // No zone is fine, but only at the end of the text; leftover characters fail the whole parse
    // here.
    if (!s.Take(u'+') && !s.Take(u'-')) return s.AtEnd();
    // Each attempt below starts from this copy, which is how a failed reading is undone.
    Scan start = s;
    int h = 0;
    int mi = 0;
    bool read = false;
    // Two hour digits are tried before one. "+530" first reads 53 and lacks two minute digits,
    // then reads 5 and 30, giving +05:30.
    for (int hourDigits = 2; hourDigits >= 1 && !read; --hourDigits) {
        Scan z = start;
        if (z.Digits(hourDigits, hourDigits, h) != hourDigits) continue;
        if (z.AtEnd()) {
            mi = 0;
            read = true;
            break;
        }
        z.Take(u':');
        read = z.Digits(2, 2, mi) == 2 && z.AtEnd();
    }
    if (!read || h > 14 || mi > 59) return false;
    t.hasOffset = true;
    // The sign applies to hours and minutes together: "-03:30" is -210.
    t.offsetMinutes = (minus ? -1 : 1) * (h * 60 + mi);
    return true;
}

// Parses "HH:mm[:ss[.f...]] [AM|PM][Z|+hh:mm|+hhmm]" (the part after the date).
bool ParseTimePart(QStringView text, ParsedTime& t) {
    Scan s(text);
    // The readers check digit counts, not ranges; hour 25 passes here and is refused later by
    // TryFromParts.
    if (!s.OneOrTwo(t.hour) || !s.Take(u':') || !s.OneOrTwo(t.minute)) return false;
    if (s.Take(u':')) {
        if (!s.OneOrTwo(t.second)) return false;
        if (s.Take(u'.')) {
            int first = 0;
            const int n = s.Digits(1, 7, first);
            if (n == 0) return false;
            t.fraction = first;
            // Scales the digits to seven places: ".5" becomes 5000000 ticks and ".123" becomes
            // 1230000.
            for (int i = n; i < 7; ++i) t.fraction *= 10;
            int ignored = 0;
            // Digits after the seventh are read in blocks and dropped without rounding.
            while (s.Digits(1, 9, ignored) > 0) {
            }
        }
    }
    s.Spaces();
    char ampm = 0;
    const QChar a = s.Peek(), b = s.Peek(1);
    // Both letters must share a case. A single letter is accepted only as a capital, in the branch
    // further down.
    if ((a == u'A' || a == u'P') && b == u'M') ampm = static_cast<char>(a.unicode());
    else if ((a == u'a' || a == u'p') && b == u'm') ampm = static_cast<char>(a.unicode() - 32);
    if (ampm) {
        s.Take(a.unicode());
        s.Take(b.unicode());
    } else if (a == u'A' || a == u'P') {
        ampm = static_cast<char>(a.unicode());
        s.Take(a.unicode());
    }
    if (ampm) {
        // With a marker the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes
        // 13, while "13:00 PM" fails.
        if (t.hour < 1 || t.hour > 12) return false;
        if (ampm == 'P' && t.hour != 12) t.hour += 12;
        if (ampm == 'A' && t.hour == 12) t.hour = 0;
    }
    s.Spaces();
    return ParseZone(s, t);
}

// The date part and the rest of the text; false when no date form matches.
bool ParseDatePart(QStringView text, int& y, int& m, int& d, QStringView& rest) {
    auto isSeparator = [](QChar c) { return c == u'-' || c == u'/' || c == u'.'; };
    // Each form starts with its own cursor, so a failed one leaves no position behind. It may
    // leave numbers in y, m and d, which the next form or ParseAny overwrites. The two separators
    // need not be the same.
    if (Scan s(text); s.Fixed(4, y) && isSeparator(s.Peek()) && s.Take(s.Peek().unicode()) && s.OneOrTwo(m) &&
                      isSeparator(s.Peek()) && s.Take(s.Peek().unicode()) && s.OneOrTwo(d) && s.Tail(true, rest))
        return true;
    // With slashes and the year last, the month comes first: 03/04/2024 is 4 March.
    if (Scan s(text); s.OneOrTwo(m) && s.Take(u'/') && s.OneOrTwo(d) && s.Take(u'/') && s.Fixed(4, y) && s.Tail(false, rest))
        return true;
    // A leading digit now leaves only the form "5 March 2024". A time such as "14:30" fails for
    // lack of a space after the day, and ParseAny then tries it as a time.
    if (IsDigit(text.isEmpty() ? QChar() : text[0])) {
        Scan s(text);
        if (!s.OneOrTwo(d) || s.Spaces() == 0) return false;
        const QStringView month = s.Letters();
        if (month.isEmpty()) return false;
        s.Take(u'.');
        s.Take(u',');
        if (s.Spaces() == 0 || !s.Fixed(4, y) || !s.Tail(false, rest)) return false;
        m = MonthFromName(month);
        return m != 0;
    }
    // What remains is the form "March 5, 2024", with an optional point after the month.
    Scan s(text);
    const QStringView month = s.Letters();
    if (month.isEmpty()) return false;
    s.Take(u'.');
    if (s.Spaces() == 0 || !s.OneOrTwo(d)) return false;
    s.Take(u',');
    if (s.Spaces() == 0 || !s.Fixed(4, y) || !s.Tail(false, rest)) return false;
    m = MonthFromName(month);
    return m != 0;
}

// `text` without Unicode white space at either end, as a view.
QStringView Trimmed(QStringView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && Text::IsWhiteSpace(text[b])) ++b;
    while (e > b && Text::IsWhiteSpace(text[e - 1])) --e;
    return text.mid(b, e - b);
}

// The clock is as written; the zone in the time part has not been applied to it.
struct ParsedDateTime {
    DateTime clock;
    ParsedTime time;
};

// Tries a date with an optional time, then a time alone. White space around the text is ignored,
// and any unread remainder means none.
std::optional<ParsedDateTime> ParseAny(QStringView text) {
    const QStringView t = Trimmed(text);
    if (t.isEmpty()) return std::nullopt;
    int y = 0, m = 0, d = 0;
    QStringView rest;
    ParsedTime time;
    if (ParseDatePart(t, y, m, d, rest)) {
        rest = Trimmed(rest);
        // A date alone keeps the zero time, so it means midnight.
        if (!rest.isEmpty() && !ParseTimePart(rest, time)) return std::nullopt;
    } else if (ParseTimePart(t, time)) {
        // A time alone is placed on today's local date. The clock is read once, so the three parts
        // cannot come from different days.
        const DateTime today = DateTime::Today();
        y = today.Year();
        m = today.Month();
        d = today.Day();
    } else {
        return std::nullopt;
    }
    // Ranges are settled here, so a well-formed text such as "2024-04-31" still gives none.
    auto clock = DateTime::TryFromParts(y, m, d, time.hour, time.minute, time.second, time.fraction);
    if (!clock) return std::nullopt;
    return ParsedDateTime{*clock, time};
}

}  // namespace

std::optional<DateTime> DateTime::Parse(QStringView text) {
    auto p = ParseAny(text);
    if (!p) return std::nullopt;
    if (!p->time.hasOffset) return p->clock;
    // A zone in the text means an instant: .NET turns it into local time.
    const std::int64_t utcTicks = p->clock.Ticks() - p->time.offsetMinutes * TimeSpan::TicksPerMinute;
    if (utcTicks < 0 || utcTicks > MaxTicks) return std::nullopt;
    const std::int64_t ms = (utcTicks - DaysFromCivil(1970, 1, 1) * TimeSpan::TicksPerDay) / 10000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
    // Qt supplies only the offset, from a time cut to milliseconds; adding it to the original
    // count keeps the finer ticks.
    const std::int64_t localTicks = utcTicks + static_cast<std::int64_t>(local.offsetFromUtc()) * TimeSpan::TicksPerSecond;
    if (localTicks < 0 || localTicks > MaxTicks) return std::nullopt;
    return DateTime(localTicks, DateTimeKind::Local);
}

DateTimeOffset::DateTimeOffset(DateTime clock, int offsetMinutes)
    : clock_(clock.WithKind(DateTimeKind::Unspecified)), offsetMinutes_(offsetMinutes) {
    // The limit of 840 minutes is 14 hours either way.
    if (offsetMinutes < -840 || offsetMinutes > 840)
        throw ArgumentOutOfRangeError(QStringLiteral("The offset must lie within 14 hours of UTC."));
    // The instant must be in range as well as the clock, which lets UtcDateTime subtract the
    // offset later without throwing.
    const std::int64_t utc = clock.Ticks() - offsetMinutes * TimeSpan::TicksPerMinute;
    if (utc < 0 || utc > DateTime::MaxTicks) ThrowRange();
}

DateTimeOffset DateTimeOffset::FromUtc(DateTime utc, int offsetMinutes) {
    // The clock runs ahead of UTC by the offset: 12:00 UTC at 120 minutes is stored as 14:00.
    // AddTicks throws when the shifted clock leaves the range.
    return DateTimeOffset(utc.AddTicks(offsetMinutes * TimeSpan::TicksPerMinute), offsetMinutes);
}

DateTime DateTimeOffset::UtcDateTime() const {
    return DateTime(clock_.Ticks() - offsetMinutes_ * TimeSpan::TicksPerMinute, DateTimeKind::Utc);
}

// The namespace must be named, as the bare name would find this member and not the helper.
QString DateTimeOffset::OffsetText() const { return Tarvelin::OffsetText(offsetMinutes_); }

QString DateTimeOffset::ToRoundTripString() const {
    // The pattern has no "K" because the stored clock is unspecified; the offset follows instead,
    // "+00:00" included.
    return clock_.ToString(u"yyyy-MM-dd'T'HH:mm:ss.fffffff") + OffsetText();
}

std::optional<DateTimeOffset> DateTimeOffset::Parse(QStringView text) {
    auto p = ParseAny(text);
    if (!p) return std::nullopt;
    int offset = 0;
    if (p->time.hasOffset) offset = p->time.offsetMinutes;
    else offset = p->clock.LocalOffsetMinutes();
    const std::int64_t utc = p->clock.Ticks() - offset * TimeSpan::TicksPerMinute;
    // An instant outside the range gives none here, where the constructor would throw.
    if (utc < 0 || utc > DateTime::MaxTicks) return std::nullopt;
    return DateTimeOffset(p->clock, offset);
}

}  // namespace Tarvelin
