#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace Tarvelin {

// A signed length of time in 100 ns ticks; a time of day is a span below one day.
class TimeSpan {
public:
    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerMinute = 60 * TicksPerSecond;
    static constexpr std::int64_t TicksPerHour = 60 * TicksPerMinute;
    static constexpr std::int64_t TicksPerDay = 24 * TicksPerHour;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(std::int64_t ticks) : ticks_(ticks) {}
    static TimeSpan FromHms(int hours, int minutes, int seconds, std::int64_t fractionTicks = 0);
    static TimeSpan FromDays(std::int64_t days) { return TimeSpan(days * TicksPerDay); }

    constexpr std::int64_t Ticks() const { return ticks_; }
    std::int64_t Days() const { return ticks_ / TicksPerDay; }
    int Hours() const;
    int Minutes() const;
    int Seconds() const;
    // The fraction of the second in ticks, 0..9999999 (sign dropped).
    int FractionTicks() const;

    // Invariant "c" form: [-][d.]hh:mm:ss[.fffffff].
    QString ToString() const;
    // "hh:mm:ss" plus "." and the fraction with trailing zeros removed when it is not zero.
    QString ToDisplayString() const;
    // Invariant TimeSpan.Parse: [ws][-]{ d | [d.]hh:mm[:ss[.fffffff]] }[ws].
    static std::optional<TimeSpan> Parse(QStringView text);

    friend constexpr auto operator<=>(const TimeSpan&, const TimeSpan&) = default;
    friend constexpr bool operator==(const TimeSpan&, const TimeSpan&) = default;
    TimeSpan operator-() const { return TimeSpan(-ticks_); }
    friend TimeSpan operator+(TimeSpan a, TimeSpan b) { return TimeSpan(a.ticks_ + b.ticks_); }
    friend TimeSpan operator-(TimeSpan a, TimeSpan b) { return TimeSpan(a.ticks_ - b.ticks_); }

private:
    std::int64_t ticks_ = 0;
};

}  // namespace Tarvelin
