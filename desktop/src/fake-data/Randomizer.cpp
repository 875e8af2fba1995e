#include "fake-data/Randomizer.h"

#include "base/Error.h"

namespace Tarvelin::FakeData {

std::uint64_t Randomizer::NextUInt64() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double Randomizer::NextDouble() {
    return static_cast<double>(NextUInt64() >> 11) * 0x1.0p-53;
}

namespace {

// A uniform draw from 0..range-1 (range > 0), without the bias of a plain modulo.
template <typename Next>
std::uint64_t Below(std::uint64_t range, Next&& next) {
    using U128 = unsigned __int128;
    U128 product = static_cast<U128>(next()) * range;
    auto low = static_cast<std::uint64_t>(product);
    if (low < range) {
        const std::uint64_t threshold = (0 - range) % range;
        while (low < threshold) {
            product = static_cast<U128>(next()) * range;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::uint64_t>(product >> 64);
}

}  // namespace

std::int64_t Randomizer::IntBetween(std::int64_t min, std::int64_t max) {
    if (min > max) {
        throw ArgumentOutOfRangeError(
            QStringLiteral("The lowest number of a random draw can not be above the highest."));
    }
    const std::uint64_t range = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min) + 1;
    const std::uint64_t offset = range == 0 ? NextUInt64() : Below(range, [this] { return NextUInt64(); });
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(min) + offset);
}

std::size_t Randomizer::Index(std::size_t count) {
    if (count == 0) {
        throw ArgumentOutOfRangeError(QStringLiteral("There is nothing to choose from."));
    }
    return static_cast<std::size_t>(Below(count, [this] { return NextUInt64(); }));
}

}  // namespace Tarvelin::FakeData
