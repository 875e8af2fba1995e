/*
 * Splits a signed tick count into days, hours, minutes, seconds and a fraction, and converts it to
 * and from text. The tick count is the only state; each part is worked out from it on request by
 * division. Both text forms are put together from these parts, and Parse goes the other way,
 * checking every part's range before adding them up into ticks.
 */
#include "TimeSpan.h"

#include "Text.h"

#include <cstdlib>
#include <limits>

namespace Tarvelin {

TimeSpan TimeSpan::FromHms(int hours, int minutes, int seconds, std::int64_t fractionTicks) {
    // The tick constants are 64-bit, so each product is computed in 64 bits although the arguments
    // are int. Parts are not range-checked: 90 minutes simply carry into the hours.
    return TimeSpan(hours * TicksPerHour + minutes * TicksPerMinute + seconds * TicksPerSecond + fractionTicks);
}

// Division truncates toward zero, so the parts of a negative span are zero or negative: minus an
// hour and a half gives Hours() -1 and Minutes() -30. Only FractionTicks drops the sign.
int TimeSpan::Hours() const { return static_cast<int>((ticks_ / TicksPerHour) % 24); }
int TimeSpan::Minutes() const { return static_cast<int>((ticks_ / TicksPerMinute) % 60); }
int TimeSpan::Seconds() const { return static_cast<int>((ticks_ / TicksPerSecond) % 60); }
int TimeSpan::FractionTicks() const { return static_cast<int>(std::llabs(ticks_ % TicksPerSecond)); }

namespace {

// Drops the sign of a part, so that a caller writes it at most once, in front.
QString Two(int v) { return QString::number(std::abs(v)).rightJustified(2, u'0'); }

}  // namespace

QString TimeSpan::ToString() const {
    QString s;
    if (ticks_ < 0) s += u'-';
    // The magnitude is taken part by part and never of ticks_ itself, since the smallest tick
    // count has no positive counterpart.
    const std::int64_t days = std::llabs(Days());
    if (days != 0) s += QString::number(days) + u'.';
    s += Two(Hours()) + u':' + Two(Minutes()) + u':' + Two(Seconds());
    if (FractionTicks() != 0) s += u'.' + QString::number(FractionTicks()).rightJustified(7, u'0');
    return s;
}

QString TimeSpan::ToDisplayString() const {
    // Days and sign are not shown: a span of 25 hours reads "01:00:00".
    QString s = Two(Hours()) + u':' + Two(Minutes()) + u':' + Two(Seconds());
    if (FractionTicks() != 0) {
        QString f = QString::number(FractionTicks()).rightJustified(7, u'0');
        while (f.endsWith(u'0')) f.chop(1);
        if (!f.isEmpty()) s += u'.' + f;
    }
    return s;
}

std::optional<TimeSpan> TimeSpan::Parse(QStringView text) {
    const QString t = Text::Trim(text);
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool negative = false;
    if (i < n && t[i] == u'-') {
        negative = true;
        ++i;
    }
    // Reads digits at i and moves past them. Returns how many were read, 0 when there is none and
    // -1 when there are more than maxDigits, so callers treat anything not above zero as a
    // failure. Leading zeros count toward the limit.
    auto number = [&](std::int64_t& out, int maxDigits) -> int {
        int digits = 0;
        out = 0;
        while (i < n && t[i] >= u'0' && t[i] <= u'9') {
            if (digits >= maxDigits) return -1;
            out = out * 10 + (t[i].unicode() - u'0');
            ++digits;
            ++i;
        }
        return digits;
    };
    std::int64_t first = 0;
    if (number(first, 8) <= 0) return std::nullopt;
    std::int64_t days = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;
    if (i == n) {
        days = first;  // a lone number is a count of days
    } else {
        // The character after the first number decides what that number was: "1.02:03" is one day
        // and two hours, "02:03" is two hours.
        if (t[i] == u'.') {
            days = first;
            ++i;
            if (number(hours, 2) <= 0) return std::nullopt;
        } else {
            hours = first;
        }
        if (i >= n || t[i] != u':') return std::nullopt;
        ++i;
        if (number(minutes, 2) <= 0) return std::nullopt;
        if (i < n && t[i] == u':') {
            ++i;
            if (number(seconds, 2) <= 0) return std::nullopt;
            if (i < n && t[i] == u'.') {
                ++i;
                const qsizetype start = i;
                std::int64_t f = 0;
                const int digits = number(f, 7);
                if (digits <= 0) return std::nullopt;
                // Scales by the number of digits written, not by the value, so leading zeros
                // count: ".5" becomes 5000000 ticks and ".05" becomes 500000.
                for (qsizetype k = i - start; k < 7; ++k) f *= 10;
                fraction = f;
            }
        }
        if (i != n) return std::nullopt;
        // Hours don't carry into days, so "24:00" is refused while "1.00:00" is accepted.
        if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    }
    // The largest whole number of days whose ticks fit in 64 signed bits; checked first, because
    // the multiplication below is signed.
    if (days > 10675199) return std::nullopt;
    // Summed unsigned: the last day can run past the largest span, and a negative span reaches one tick further.
    const std::uint64_t ticks = static_cast<std::uint64_t>(days * TicksPerDay) +
                                static_cast<std::uint64_t>(hours * TicksPerHour + minutes * TicksPerMinute +
                                                           seconds * TicksPerSecond + fraction);
    const auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (ticks > (negative ? largest + 1 : largest)) return std::nullopt;
    // For the longest negative span, ticks is 2^63 and 0 - ticks converts to the smallest signed
    // value.
    return TimeSpan(static_cast<std::int64_t>(negative ? 0 - ticks : ticks));
}

}  // namespace Tarvelin
