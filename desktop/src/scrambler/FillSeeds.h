#pragma once

#include <QStringView>

#include <cstdint>

namespace Tarvelin::Obscuron {

// 32-bit FNV-1a hashing that turns a run seed, names, value keys and numbers into the 31-bit seed
// of one value's random generator. The results are part of what a fixed run seed promises, so the
// algorithm never changes: same inputs, same seed, on every machine.
class FillSeeds {
public:
    static constexpr std::uint32_t OffsetBasis = 2166136261u;
    static constexpr std::uint32_t Prime = 16777619u;

    // One step over the four bytes of `value` (two's complement), lowest byte first.
    static std::uint32_t Add(std::uint32_t hash, std::int32_t value);
    // The seed, then `text` lower-cased (invariant) one whole UTF-16 code unit at a time; 0..2^31-1.
    static std::int32_t Mix(std::int32_t seed, QStringView text);
    // The same as Mix(seed, FillValues::Key(text)) for a text value - trailing white space left
    // out, each unit upper-cased and then lower-cased (invariant) - in one pass and without a copy:
    // every scrambled value is seeded so.
    static std::int32_t MixKey(std::int32_t seed, QStringView text);
    // Three numbers in turn; 0..2^31-1.
    static std::int32_t Mix(std::int32_t a, std::int32_t b, std::int32_t c);
};

}  // namespace Tarvelin::Obscuron
