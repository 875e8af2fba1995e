/*
 * Pins the date, time span and GUID value types to exact results, using tables of inputs. Some
 * tests build a value and compare its text, ticks or bytes; the parse tests go the other way and
 * also list texts that must be refused. Ticks link the time types: ten million make a second, so a
 * full fraction has seven digits, and the TimeSpan constants also serve to check dates. The tests
 * share no state and can run in any order.
 */
#include "base/DateTime.h"
#include "base/Error.h"
#include "base/Guid.h"
#include "base/TimeSpan.h"

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Tarvelin;

// Days count from 1 January of year 1 as day 0, and weekdays from Sunday as 0, so the weekday is
// (days + 1) mod 7. For 1970-01-01 that is 719163 mod 7 = 4, a Thursday.
TEST(DateTime, CivilDatesRoundTrip) {
    struct Case {
        int y, m, d;
        std::int64_t days;
        int dow;
    } cases[] = {
        {1, 1, 1, 0, 1},             // a Monday
        {1970, 1, 1, 719162, 4},     // Thursday
        {2000, 2, 29, 730178, 2},    // leap day of a 400-year
        {2024, 5, 1, 739006, 3},     // Wednesday
        {9999, 12, 31, 3652058, 5},  // Friday
        {1900, 3, 1, 693654, 4},
    };
    for (const auto& c : cases) {
        const DateTime dt = DateTime::FromParts(c.y, c.m, c.d);
        // Whole-number division drops the time of day and leaves the day count. Reading year,
        // month and day back then checks the reverse calculation separately.
        EXPECT_EQ(dt.Ticks() / TimeSpan::TicksPerDay, c.days) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(dt.Year(), c.y);
        EXPECT_EQ(dt.Month(), c.m);
        EXPECT_EQ(dt.Day(), c.d);
        EXPECT_EQ(dt.DayOfWeek(), c.dow);
    }
    EXPECT_EQ(DateTime::MaxValue().ToString(u"yyyy-MM-dd HH:mm:ss.fffffff"), "9999-12-31 23:59:59.9999999");
    // 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 in the table above
    // does.
    EXPECT_FALSE(DateTime::TryFromParts(1900, 2, 29));
    EXPECT_FALSE(DateTime::TryFromParts(2023, 13, 1));
    EXPECT_THROW(DateTime::MaxValue().AddTicks(1), ArgumentOutOfRangeError);
    EXPECT_THROW(DateTime::MinValue().AddTicks(-1), ArgumentOutOfRangeError);
    // The largest possible steps must be refused just like a single tick past either end.
    EXPECT_THROW(DateTime::MaxValue().AddTicks(std::numeric_limits<std::int64_t>::min()), ArgumentOutOfRangeError);
    EXPECT_THROW(DateTime::MinValue().AddTicks(std::numeric_limits<std::int64_t>::max()), ArgumentOutOfRangeError);
    EXPECT_EQ(DateTime::MaxValue().AddTicks(-DateTime::MaxTicks), DateTime::MinValue());
    // 31 February does not exist, so the day is pulled back to the last one of the target month,
    // the 29th in a leap year.
    EXPECT_EQ(DateTime::FromParts(2024, 1, 31).AddMonths(1), DateTime::FromParts(2024, 2, 29));
}

TEST(DateTime, FormatStrings) {
    // The last argument is in ticks: 1200000 of 10000000 is 0.12 seconds. Its trailing zeros are
    // what tell the f and F formats apart below.
    const DateTime dt = DateTime::FromParts(2024, 5, 1, 8, 30, 5, 1200000);
    struct Case {
        const char16_t* format;
        const char* text;
    } cases[] = {
        {u"yyyy-MM-dd HH:mm:ss.fff", "2024-05-01 08:30:05.120"},
        {u"yyyy-MM-dd'T'HH:mm:ss.fffffff", "2024-05-01T08:30:05.1200000"},
        {u"yyyyMMdd-HHmmss-fff", "20240501-083005-120"},
        {u"yyyy-MM-dd HH:mm:ss.FFFFFFF", "2024-05-01 08:30:05.12"},
        {u"d MMM yyyy, dddd h:mm tt", "1 May 2024, Wednesday 8:30 AM"},
        {u"\\y 'lit' \"x\"", "y lit x"},
    };
    for (const auto& c : cases) EXPECT_EQ(dt.ToString(c.format), c.text);
    // F drops trailing zeros, and when no digit is left the point before it goes too.
    EXPECT_EQ(DateTime::FromParts(2024, 5, 1).ToString(u"HH:mm:ss.FFF"), "00:00:00");
    EXPECT_EQ(DateTime::FromParts(2024, 5, 1, 8, 30).ToRoundTripString(), "2024-05-01T08:30:00.0000000");
    // Only the kind differs from the line before: Utc adds the Z, while the default kind writes no
    // suffix.
    EXPECT_EQ(DateTime::FromParts(2024, 5, 1, 8, 30, 0, 0, DateTimeKind::Utc).ToRoundTripString(),
              "2024-05-01T08:30:00.0000000Z");
}

TEST(DateTime, ParsesInvariantForms) {
    struct Case {
        const char* in;
        DateTime expected;
    } cases[] = {
        {"2024-05-01", DateTime::FromParts(2024, 5, 1)},
        {" 2024-05-01 10:17:45.678 ", DateTime::FromParts(2024, 5, 1, 10, 17, 45, 6780000)},
        {"2024-05-01T10:17", DateTime::FromParts(2024, 5, 1, 10, 17)},
        {"2024/5/1 1:02:03 PM", DateTime::FromParts(2024, 5, 1, 13, 2, 3)},
        {"05/01/2024", DateTime::FromParts(2024, 5, 1)},
        {"1 May 2024", DateTime::FromParts(2024, 5, 1)},
        {"May 1, 2024", DateTime::FromParts(2024, 5, 1)},
        {"1700-01-01", DateTime::FromParts(1700, 1, 1)},
        {"2024-05-01 12:00 AM", DateTime::FromParts(2024, 5, 1)},
    };
    // A date with slashes and the year last is read month first, and 12 AM is hour 0, so
    // "2024-05-01 12:00 AM" equals the bare date.
    for (const auto& c : cases) {
        auto d = DateTime::Parse(QString::fromLatin1(c.in));
        // ASSERT leaves the test on failure, so the empty result is not dereferenced below.
        ASSERT_TRUE(d) << c.in;
        EXPECT_EQ(*d, c.expected) << c.in;
        EXPECT_EQ(d->Kind(), DateTimeKind::Unspecified);
    }
    // A well-formed text still fails when its numbers name nothing real: 30 February, hour 25, or
    // month 13, which is not retried as a day.
    for (const char* bad : {"", "abc", "2024-02-30", "2024-05-01 25:00", "13/01/2024", "2024-05-01 10:00 XM"})
        EXPECT_FALSE(DateTime::Parse(QString::fromLatin1(bad))) << bad;
    auto utc = DateTime::Parse(u"2024-05-01T10:00:00Z");
    ASSERT_TRUE(utc);
    // Text with a zone comes back as Local even when the zone is Z. Only the kind is compared
    // here, not the clock reading.
    EXPECT_EQ(utc->Kind(), DateTimeKind::Local);
}

TEST(DateTime, ParsesTheEdgesOfEachForm) {
    struct Case {
        const char16_t* in;
        // An empty value means the text must be refused as a whole; a valid beginning is not
        // enough.
        std::optional<DateTime> expected;
    } cases[] = {
        {u"2024.12.31T\t23:59:59.123456789", DateTime::FromParts(2024, 12, 31, 23, 59, 59, 1234567)},  // digits past 7 dropped
        {u"2024-05-01TT 10:00", DateTime::FromParts(2024, 5, 1, 10, 0)},
        {u"2024-05-01\n10:00", DateTime::FromParts(2024, 5, 1, 10, 0)},
        {u"2024-05-01T", DateTime::FromParts(2024, 5, 1)},
        {u"2024-5/1", DateTime::FromParts(2024, 5, 1)},
        {u"\u30002024-05-01 10:00\u00A0", DateTime::FromParts(2024, 5, 1, 10, 0)},
        {u"2024-05-01 1:2:3.5 am", DateTime::FromParts(2024, 5, 1, 1, 2, 3, 5000000)},
        {u"2024-05-01 12:30 P", DateTime::FromParts(2024, 5, 1, 12, 30)},
        {u"2024-05-01 11:30PM", DateTime::FromParts(2024, 5, 1, 23, 30)},
        {u"Sep. 3, 2021 4:05", DateTime::FromParts(2021, 9, 3, 4, 5)},
        {u"3 sept 2021", std::nullopt},  // neither a full name nor three letters
        {u"3 SEP., 2021", DateTime::FromParts(2021, 9, 3)},
        {u"12/31/9999 11:59:59 PM", DateTime::FromParts(9999, 12, 31, 23, 59, 59)},
        {u"20245-05-01", std::nullopt},
        {u"2024-005-01", std::nullopt},
        {u"2024-05-011", std::nullopt},
        {u"2024-05-01 10:00\nx", std::nullopt},  // the rest of a date stops at a line feed
        {u"2024-05-01 10:00:", std::nullopt},
        {u"2024-05-01 10:00:00.", std::nullopt},
        {u"2024-05-01 10:00.5", std::nullopt},
        {u"2024-05-01 100:00", std::nullopt},
        {u"2024-05-01 10:00 Am", std::nullopt},
        {u"2024-05-01 13:00 PM", std::nullopt},
        {u"2024-05-01 10:00 +15", std::nullopt},
        {u"2024-05-01 10:00 +05:3", std::nullopt},
        {u"2024-05-01 10:00 z", std::nullopt},
        {u"1/2/24", std::nullopt},
        {u"May 1 2024x", std::nullopt},
        {u"\uFF12024-05-01", std::nullopt},  // only ASCII digits
    };
    // Comparing the optionals checks both outcomes at once, a wrong value as well as a wrongly
    // accepted text. With a PM mark, hour 12 stays 12 and 11 becomes 23, but 13 is refused.
    for (const auto& c : cases) {
        const QString in = QString::fromUtf16(c.in);
        EXPECT_EQ(DateTime::Parse(in), c.expected) << in.toStdString();
    }
    // An offset: one or two hour digits, minutes with or without a colon.
    struct Zone {
        // Without a colon the last two digits are the minutes when there are three or four: "+530"
        // is 5 * 60 + 30 = 330 and "+123" is 60 + 23 = 83. The sign covers both parts, so "-5:30"
        // is -330.
        const char16_t* in;
        int minutes;
    } zones[] = {{u"+02:00", 120}, {u"+0530", 330}, {u"+530", 330}, {u"-5:30", -330}, {u"-1", -60}, {u"+123", 83}, {u"Z", 0}};
    for (const auto& z : zones) {
        const QString in = QStringLiteral("2024-05-01 10:00 ") + QString::fromUtf16(z.in);
        const auto p = DateTimeOffset::Parse(in);
        ASSERT_TRUE(p) << in.toStdString();
        EXPECT_EQ(p->OffsetMinutes(), z.minutes) << in.toStdString();
        // The offset is stored beside the clock reading and does not shift it, so each zone gives
        // the same 10:00.
        EXPECT_EQ(p->ClockDateTime(), DateTime::FromParts(2024, 5, 1, 10, 0)) << in.toStdString();
    }
    // A time alone is today's (the day read on either side of the parse, should midnight pass).
    const DateTime before = DateTime::Today();
    const auto alone = DateTime::Parse(u"7:08 PM");
    const DateTime after = DateTime::Today();
    ASSERT_TRUE(alone);
    // 7 PM is hour 7 + 12 = 19.
    const std::int64_t clock = TimeSpan::TicksPerHour * 19 + TimeSpan::TicksPerMinute * 8;
    EXPECT_TRUE(*alone == before.AddTicks(clock) || *alone == after.AddTicks(clock));
}

TEST(DateTimeOffset, KeepsClockAndOffset) {
    const DateTimeOffset o(DateTime::FromParts(2024, 5, 1, 10, 0), 120);
    EXPECT_EQ(o.ToRoundTripString(), "2024-05-01T10:00:00.0000000+02:00");
    // UTC is the clock reading minus the offset: 10:00 less 120 minutes is 08:00.
    EXPECT_EQ(o.UtcDateTime(), DateTime::FromParts(2024, 5, 1, 8, 0));
    // Hours and minutes are split from the size of the offset and the sign is put in front: 330 is
    // 5 hours and 30 minutes.
    EXPECT_EQ(DateTimeOffset(DateTime::FromParts(2024, 5, 1), -330).OffsetText(), "-05:30");
    auto p = DateTimeOffset::Parse(u"2024-05-01 10:00:00 +02:00");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, o);
    // 900 minutes is 15 hours, which is out of range; the parser refuses "+15" as well.
    EXPECT_THROW(DateTimeOffset(DateTime::FromParts(2024, 5, 1), 900), ArgumentOutOfRangeError);
    // The offset alone is valid, but the UTC time would fall an hour before the earliest date.
    EXPECT_THROW(DateTimeOffset(DateTime::MinValue(), 60), ArgumentOutOfRangeError);
}

TEST(TimeSpan, TextForms) {
    struct Case {
        TimeSpan span;
        // Keeps the sign and the days, and writes all seven fraction digits unless the fraction is
        // zero.
        const char* key;
        // Shows only the time of day: sign and days are dropped and the fraction loses its
        // trailing zeros. 25 hours reads "01:00:00", so this text cannot be parsed back to the
        // same span.
        const char* display;
    } cases[] = {
        {TimeSpan::FromHms(8, 30, 0), "08:30:00", "08:30:00"},
        {TimeSpan::FromHms(8, 30, 0, 1200000), "08:30:00.1200000", "08:30:00.12"},
        {TimeSpan(TimeSpan::TicksPerDay + TimeSpan::TicksPerHour), "1.01:00:00", "01:00:00"},
        {TimeSpan(-TimeSpan::TicksPerMinute), "-00:01:00", "00:01:00"},
        {TimeSpan(1), "00:00:00.0000001", "00:00:00.0000001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.span.ToString(), c.key);
        EXPECT_EQ(c.span.ToDisplayString(), c.display);
    }
}

// A number alone means days, and a number before a point means days followed by a clock time,
// which is why "5" is valid and "1.5" is not.
TEST(TimeSpan, ParsesInvariantForms) {
    struct Case {
        const char* in;
        std::int64_t ticks;
    } cases[] = {
        {"08:30", TimeSpan::FromHms(8, 30, 0).Ticks()},
        {" 08:30:15.5 ", TimeSpan::FromHms(8, 30, 15, 5000000).Ticks()},
        {"1.02:03:04", TimeSpan::TicksPerDay + TimeSpan::FromHms(2, 3, 4).Ticks()},
        {"5", 5 * TimeSpan::TicksPerDay},
        {"-00:00:01", -TimeSpan::TicksPerSecond},
        {"23:59:59.9999999", TimeSpan::TicksPerDay - 1},
        {"10675199.02:48:05.4775807", std::numeric_limits<std::int64_t>::max()},
        {"-10675199.02:48:05.4775808", std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        auto t = TimeSpan::Parse(QString::fromLatin1(c.in));
        ASSERT_TRUE(t) << c.in;
        EXPECT_EQ(t->Ticks(), c.ticks) << c.in;
    }
    // The range is not symmetric: a fraction ending in 4775808 fits only with a minus sign, and
    // one tick more fails there too. Unlike in a date, an eighth fraction digit is refused, not
    // dropped.
    for (const char* bad : {"", "abc", "25:00:00", "10:60", "1:2:3:4", "1.5", "00:00:00.12345678",
                            "10675199.02:48:05.4775808", "-10675199.02:48:05.4775809", "10675199.23:59:59.9999999",
                            "-10675199.23:59:59"})
        EXPECT_FALSE(TimeSpan::Parse(QString::fromLatin1(bad))) << bad;
}

TEST(Guid, StorageOrderAndText) {
    const auto g = Guid::Parse(u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ToString(), "00112233-4455-6677-8899-aabbccddeeff");
    // The first three groups are stored with their lowest byte first, so 00112233 becomes 33 22 11
    // 00. The last eight bytes keep the order of the text.
    EXPECT_EQ(g->ToByteArray().toHex(), "33221100554477668899aabbccddeeff");
    EXPECT_EQ(*Guid::Parse(u"00112233445566778899aabbccddeeff"), *g);
    EXPECT_EQ(*Guid::Parse(u"(00112233-4455-6677-8899-aabbccddeeff)"), *g);
    EXPECT_EQ(*Guid::FromBytes(g->ToByteArray()), *g);
    // The last text has 32 valid digits but misplaced hyphens, so counting digits alone would let
    // it through.
    for (const char16_t* bad : {u"", u"0011", u"00112233-4455-6677-8899-aabbccddeefg", u"0011223344-55-6677-8899-aabbccddeeff"})
        EXPECT_FALSE(Guid::Parse(bad));
    const Guid a = Guid::NewGuid(), b = Guid::NewGuid();
    EXPECT_NE(a, b);
    // Index 14 is the first digit of the third group (8 + 1 + 4 + 1 characters precede it), which
    // holds the version; 4 marks a random GUID.
    EXPECT_EQ(a.ToString()[14], u'4');
}
