#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarvelin::FakeData {

// The one source of every random choice the fake-data generators make.
//
// Algorithm: SplitMix64 (Steele, Lea and Flood, "Fast splittable pseudorandom number generators",
// 2014). The state is one 64-bit word, initialised with the seed as an unsigned number. Each step:
//   state += 0x9E3779B97F4A7C15
//   z = state
//   z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9
//   z = (z ^ (z >> 27)) * 0x94D049BB133111EB
//   output z ^ (z >> 31)
// all modulo 2^64. Seeding is a plain assignment, so a new generator per value costs nothing, and
// the output mixing makes neighbouring seeds give unrelated sequences.
//
// Derived draws, all built only on NextUInt64 so that every platform gives the same values:
//   NextDouble: the top 53 bits of one output times 2^-53, in [0, 1).
//   IntBetween: Lemire's multiply-and-reject method on the 128-bit product of one output and the
//   range size; exact and unbiased for every range of 64-bit integers.
class Randomizer {
public:
    // A 32-bit seed is taken by value: Randomizer(5) and Randomizer(std::uint64_t{5}) agree, a
    // negative one is sign-extended first.
    explicit Randomizer(std::uint64_t seed = 0) : state_(seed) {}
    explicit Randomizer(std::int64_t seed) : state_(static_cast<std::uint64_t>(seed)) {}
    explicit Randomizer(std::int32_t seed) : state_(static_cast<std::uint64_t>(static_cast<std::int64_t>(seed))) {}

    // Inline: a fake value makes from one to a few dozen draws, each a handful of instructions.
    std::uint64_t NextUInt64() {
        state_ += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double NextDouble() { return static_cast<double>(NextUInt64() >> 11) * 0x1.0p-53; }
    // Uniform over min..max, both included. Throws ArgumentOutOfRangeError when min > max.
    std::int64_t IntBetween(std::int64_t min, std::int64_t max) {
        if (min > max) ThrowReversedRange();
        const std::uint64_t range = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min) + 1;
        const std::uint64_t offset = range == 0 ? NextUInt64() : Below(range);
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(min) + offset);
    }
    // Uniform over 0..count-1. Throws ArgumentOutOfRangeError when count is 0.
    std::size_t Index(std::size_t count) {
        if (count == 0) ThrowNothingToChoose();
        return static_cast<std::size_t>(Below(count));
    }

private:
    // A uniform draw from 0..range-1 (range > 0), without the bias of a plain modulo.
    std::uint64_t Below(std::uint64_t range) {
        using U128 = unsigned __int128;
        U128 product = static_cast<U128>(NextUInt64()) * range;
        auto low = static_cast<std::uint64_t>(product);
        if (low < range) {
            const std::uint64_t threshold = (0 - range) % range;
            while (low < threshold) {
                product = static_cast<U128>(NextUInt64()) * range;
                low = static_cast<std::uint64_t>(product);
            }
        }
        return static_cast<std::uint64_t>(product >> 64);
    }
    [[noreturn]] static void ThrowReversedRange();
    [[noreturn]] static void ThrowNothingToChoose();

    std::uint64_t state_;
};

}  // namespace Tarvelin::FakeData
