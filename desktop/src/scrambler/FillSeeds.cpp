#include "scrambler/FillSeeds.h"

#include "base/Text.h"

namespace Tarvelin::Obscuron {

std::uint32_t FillSeeds::Add(std::uint32_t hash, std::int32_t value) {
    auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        hash = (hash ^ (bits & 0xFFu)) * Prime;
        bits >>= 8;
    }
    return hash;
}

std::int32_t FillSeeds::Mix(std::int32_t seed, QStringView text) {
    std::uint32_t hash = Add(OffsetBasis, seed);
    for (QChar c : text) hash = (hash ^ Text::ToLowerInvariant(c).unicode()) * Prime;
    return static_cast<std::int32_t>(hash & 0x7FFFFFFFu);
}

std::int32_t FillSeeds::Mix(std::int32_t a, std::int32_t b, std::int32_t c) {
    const std::uint32_t hash = Add(Add(Add(OffsetBasis, a), b), c);
    return static_cast<std::int32_t>(hash & 0x7FFFFFFFu);
}

}  // namespace Tarvelin::Obscuron
