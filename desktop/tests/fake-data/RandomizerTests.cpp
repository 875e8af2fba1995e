/*
 * Pins the random number source to exact outputs, so that a seed keeps giving the same data. Raw
 * 64-bit draws are compared with golden values; doubles, ranged integers and indexes are checked
 * by exact values, bounds or counts. A draw advances the generator's state, so the order of calls
 * matters and the tests build their own generators.
 */
#include "base/Error.h"
#include "fake-data/Randomizer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace Tarvelin::FakeData {
namespace {

// Golden values of SplitMix64, computed independently of this code; seed 0 begins with the
// published 0xE220A8397B1DCDAF.
struct GoldenCase {
    std::int64_t seed;
    std::array<std::uint64_t, 5> outputs;
};

const GoldenCase kGolden[] = {
    {0, {0xe220a8397b1dcdafULL, 0x6e789e6aa1b965f4ULL, 0x06c45d188009454fULL, 0xf88bb8a8724c81ecULL, 0x1b39896a51a8749bULL}},
    {1, {0x910a2dec89025cc1ULL, 0xbeeb8da1658eec67ULL, 0xf893a2eefb32555eULL, 0x71c18690ee42c90bULL, 0x71bb54d8d101b5b9ULL}},
    {42, {0xbdd732262feb6e95ULL, 0x28efe333b266f103ULL, 0x47526757130f9f52ULL, 0x581ce1ff0e4ae394ULL, 0x09bc585a244823f2ULL}},
    {2147483647, {0x61fa36a6261a4be7ULL, 0x097a775b9e76a5c7ULL, 0x6536e03c7465df5eULL, 0xdf32f1e1a119b4beULL, 0xb926fee89718db0aULL}},
    {-1, {0xe4d971771b652c20ULL, 0xe99ff867dbf682c9ULL, 0x382ff84cb27281e9ULL, 0x6d1db36ccba982d2ULL, 0xb4a0472e578069aeULL}},
};

TEST(RandomizerTest, GivesTheGoldenSequences) {
    for (const auto& c : kGolden) {
        Randomizer r(c.seed);
        for (std::size_t i = 0; i < c.outputs.size(); ++i) {
            EXPECT_EQ(r.NextUInt64(), c.outputs[i]) << "seed " << c.seed << ", draw " << i;
        }
    }
}

TEST(RandomizerTest, ThirtyTwoBitSeedsAreTakenByValue) {
    // The 32-bit -1 must be sign-extended. Widened as unsigned it would become 4294967295 and
    // start another sequence.
    Randomizer fromInt32(std::int32_t{-1});
    Randomizer fromInt64(std::int64_t{-1});
    Randomizer fromUnsigned(std::uint64_t{42});
    Randomizer fromSmall(std::int32_t{42});
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fromInt32.NextUInt64(), fromInt64.NextUInt64());
        EXPECT_EQ(fromUnsigned.NextUInt64(), fromSmall.NextUInt64());
    }
}

TEST(RandomizerTest, DoublesAreTheTop53BitsOfADraw) {
    Randomizer r(std::int64_t{42});
    // The first golden output for seed 42, 0xbdd732262feb6e95, shifted right by 11 and divided by
    // 2^53, gives this value.
    EXPECT_DOUBLE_EQ(r.NextDouble(), 0.7415648787718233);
    EXPECT_DOUBLE_EQ(r.NextDouble(), 0.1599103928769201);
    EXPECT_DOUBLE_EQ(r.NextDouble(), 0.27860113025513866);
}

TEST(RandomizerTest, DoublesStayBelowOne) {
    Randomizer r(std::int64_t{3});
    for (int i = 0; i < 100000; ++i) {
        const double d = r.NextDouble();
        ASSERT_GE(d, 0.0);
        // With 53 bits the largest result is 1 - 2^-53, which a double holds exactly. Dividing a
        // full 64-bit draw by 2^64 could round up to 1.0.
        ASSERT_LT(d, 1.0);
    }
}

TEST(RandomizerTest, IntBetweenGivesTheGoldenSequences) {
    struct Case {
        std::int64_t seed, min, max;
        std::vector<std::int64_t> expected;
    };
    // The values fit a draw scaled to the size of the range. Seed 7 starts at about 0.38983: of
    // 100001 values that is 38983, and of the 11 values in -5..5 it is 4.29, cut to 4, so -5 + 4 =
    // -1.
    const Case cases[] = {
        {42, 1, 6, {5, 1, 2, 3, 1, 6, 2, 5, 3, 4, 2, 3}},
        {7, 0, 100000, {38983, 1678, 90076, 58293, 45244, 24943}},
        {7, -5, 5, {-1, -5, 4, 1, -1, -3, 0, -2}},
    };
    for (const auto& c : cases) {
        Randomizer r(c.seed);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(r.IntBetween(c.min, c.max), c.expected[i]) << "seed " << c.seed << ", draw " << i;
        }
    }
}

TEST(RandomizerTest, IntBetweenCoversEveryRangeShape) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t min, max;
    };
    // Includes single values, both ends of the type and the full range, whose size of 2^64 wraps
    // to 0 in 64 bits.
    const Case cases[] = {{5, 5}, {-3, -3}, {0, 1}, {lowest, highest}, {lowest, lowest + 2}, {highest - 2, highest}, {-1, 0}, {0, 863999999999}, {lowest, 0}, {0, highest}};
    for (const auto& c : cases) {
        Randomizer r(std::int64_t{11});
        for (int i = 0; i < 2000; ++i) {
            const std::int64_t v = r.IntBetween(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LE(v, c.max);
        }
    }
}

TEST(RandomizerTest, SmallRangesReachBothEndsEvenly) {
    // 6 faces, 60000 throws: each face within 5 % of 10000. The seed is fixed, so this is exact.
    Randomizer r(std::int64_t{2024});
    std::array<int, 6> counts{};
    for (int i = 0; i < 60000; ++i) ++counts[static_cast<std::size_t>(r.IntBetween(1, 6) - 1)];
    for (int c : counts) {
        EXPECT_GT(c, 9500);
        EXPECT_LT(c, 10500);
    }
}

TEST(RandomizerTest, LargeRangesAreNotBiasedTowardsTheLowEnd) {
    // With a range of 3/4 of 2^64 a plain modulo would put half the draws in the lowest third.
    const std::uint64_t span = (std::uint64_t{3} << 62) - 1;  // max - min
    const auto min = std::numeric_limits<std::int64_t>::min();
    // Added as unsigned because span does not fit a signed 64-bit integer; the result is 2^62 - 1.
    const auto max = static_cast<std::int64_t>(static_cast<std::uint64_t>(min) + span);
    Randomizer r(std::int64_t{5});
    int low = 0;
    const int draws = 30000;
    for (int i = 0; i < draws; ++i) {
        // span / 3 is 2^62 - 1, which does fit, so the signed sum stays in range.
        if (r.IntBetween(min, max) < min + static_cast<std::int64_t>(span / 3)) ++low;
    }
    // An even spread puts about 10000 draws here; the modulo bias would give about 15000.
    EXPECT_GT(low, draws / 3 - 600);
    EXPECT_LT(low, draws / 3 + 600);
}

TEST(RandomizerTest, IndexDrawsBelowTheCount) {
    Randomizer r(std::int64_t{9});
    std::array<bool, 3> seen{};
    for (int i = 0; i < 300; ++i) {
        const std::size_t v = r.Index(3);
        // Must stop the test before v is used as an array index.
        ASSERT_LT(v, 3u);
        seen[v] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    EXPECT_EQ(r.Index(1), 0u);
}

TEST(RandomizerTest, RejectsEmptyRanges) {
    Randomizer r;
    // Equal ends are a valid range of one value; only a maximum below the minimum is refused.
    EXPECT_THROW(r.IntBetween(2, 1), ArgumentOutOfRangeError);
    EXPECT_THROW(r.Index(0), ArgumentOutOfRangeError);
}

TEST(RandomizerTest, CopiesContinueIndependently) {
    Randomizer a(std::int64_t{77});
    // Moves the state on before copying, so a copy that restarted from the seed would give a
    // different next value.
    a.NextUInt64();
    Randomizer b = a;
    EXPECT_EQ(a.NextUInt64(), b.NextUInt64());
    EXPECT_EQ(a.IntBetween(0, 1000), b.IntBetween(0, 1000));
}

}  // namespace
}  // namespace Tarvelin::FakeData
