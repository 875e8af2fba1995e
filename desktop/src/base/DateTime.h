#pragma once

#include "TimeSpan.h"

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace Tarvelin {

enum class DateTimeKind { Unspecified = 0,
                          Utc = 1,
                          Local = 2 };

// A date and time of day in 100 ns ticks from 0001-01-01 00:00, up to 9999-12-31 23:59:59.9999999,
// with a kind flag. Equality and ordering compare ticks only (the kind does not count).
class DateTime {
public:
    static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999LL;

    constexpr DateTime() = default;
    // Throws ArgumentOutOfRangeError outside 0..MaxTicks.
    explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
    // Throws ArgumentOutOfRangeError for an invalid date or time.
    static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                              std::int64_t fractionTicks = 0, DateTimeKind kind = DateTimeKind::Unspecified);
    static std::optional<DateTime> TryFromParts(int year, int month, int day, int hour = 0, int minute = 0,
                                                int second = 0, std::int64_t fractionTicks = 0,
                                                DateTimeKind kind = DateTimeKind::Unspecified);
    static DateTime MinValue() { return DateTime(0); }
    static DateTime MaxValue() { return DateTime(MaxTicks); }
    static DateTime UtcNow();
    // Today's date at midnight in local time, kind Local.
    static DateTime Today();
    static DateTime Now();

    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month);

    std::int64_t Ticks() const { return ticks_; }
    DateTimeKind Kind() const { return kind_; }
    DateTime WithKind(DateTimeKind kind) const { return DateTime(ticks_, kind); }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;
    int FractionTicks() const;  // 0..9999999 within the second
    int DayOfWeek() const;      // 0 = Sunday
    int DayOfYear() const;
    DateTime Date() const;  // midnight of the day, same kind
    TimeSpan TimeOfDay() const;
    // The local time zone's offset from UTC, in minutes, with this value read as a local clock time.
    int LocalOffsetMinutes() const;

    // Throw ArgumentOutOfRangeError when the result leaves the range.
    DateTime AddTicks(std::int64_t ticks) const;
    DateTime AddDays(std::int64_t days) const { return AddTicks(days * TimeSpan::TicksPerDay); }
    DateTime Add(TimeSpan span) const { return AddTicks(span.Ticks()); }
    DateTime AddMonths(int months) const;
    DateTime AddYears(int years) const { return AddMonths(years * 12); }
    friend TimeSpan operator-(const DateTime& a, const DateTime& b) { return TimeSpan(a.ticks_ - b.ticks_); }

    // .NET custom format strings, invariant culture: yyyy yy MM M dd d HH H hh h mm m ss s
    // f..fffffff F..FFFFFFF tt zzz K MMM MMMM ddd dddd, with '...' / "..." literals and \ escapes.
    QString ToString(QStringView format) const;
    // Round-trip form yyyy-MM-ddTHH:mm:ss.fffffff with "Z" for UTC, the local offset for Local.
    QString ToRoundTripString() const;

    // Invariant DateTime.Parse with no special styles: ISO 8601 (with T or blank, optional
    // fraction, optional Z or offset), yyyy-MM-dd, yyyy/MM/dd, MM/dd/yyyy, with optional time
    // hh:mm[:ss[.f...]] [AM|PM], and English month names ("1 May 2024", "May 1, 2024").
    // A trailing Z or offset converts to local time, as .NET does.
    static std::optional<DateTime> Parse(QStringView text);

    friend bool operator==(const DateTime& a, const DateTime& b) { return a.ticks_ == b.ticks_; }
    friend std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) { return a.ticks_ <=> b.ticks_; }

private:
    std::int64_t ticks_ = 0;
    DateTimeKind kind_ = DateTimeKind::Unspecified;
};

// A clock date-time (kind Unspecified) plus its offset from UTC in whole minutes (-840..840).
class DateTimeOffset {
public:
    DateTimeOffset() = default;
    // Throws ArgumentOutOfRangeError for an offset outside +-14:00 or a UTC time out of range.
    DateTimeOffset(DateTime clock, int offsetMinutes);
    static DateTimeOffset FromUtc(DateTime utc, int offsetMinutes);

    DateTime ClockDateTime() const { return clock_; }
    DateTime UtcDateTime() const;
    int OffsetMinutes() const { return offsetMinutes_; }
    // "+hh:mm" or "-hh:mm".
    QString OffsetText() const;
    // yyyy-MM-ddTHH:mm:ss.fffffff+hh:mm
    QString ToRoundTripString() const;
    static std::optional<DateTimeOffset> Parse(QStringView text);

    // Equality compares the instant and the offset (an exact value equality).
    friend bool operator==(const DateTimeOffset& a, const DateTimeOffset& b) {
        return a.clock_ == b.clock_ && a.offsetMinutes_ == b.offsetMinutes_;
    }

private:
    DateTime clock_;
    int offsetMinutes_ = 0;
};

}  // namespace Tarvelin
