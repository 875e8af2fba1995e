#include "scrambler/FillSeeds.h"

#include "base/Text.h"

namespace Tarvelin::Obscuron {

namespace {

// Most texts are ASCII; only the rest goes to the Unicode tables.
inline char16_t LowerUnit(char16_t u) {
    if (u < 0x80) return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + 32) : u;
    return Text::ToLowerInvariant(QChar(u)).unicode();
}

// Lower of upper, not lower alone: a few letters (long s, dotless i, final sigma...) upper-case
// to a letter whose lower case is another.
inline char16_t KeyUnit(char16_t u) {
    if (u < 0x80) return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + 32) : u;
    return Text::ToLowerInvariant(Text::ToUpperInvariant(QChar(u))).unicode();
}

}  // namespace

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
    for (QChar c : text) hash = (hash ^ LowerUnit(c.unicode())) * Prime;
    return static_cast<std::int32_t>(hash & 0x7FFFFFFFu);
}

std::int32_t FillSeeds::MixKey(std::int32_t seed, QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && Text::IsWhiteSpace(text[end - 1])) --end;
    std::uint32_t hash = Add(OffsetBasis, seed);
    const char16_t* units = text.utf16();
    for (qsizetype i = 0; i < end; ++i) hash = (hash ^ KeyUnit(units[i])) * Prime;
    return static_cast<std::int32_t>(hash & 0x7FFFFFFFu);
}

std::int32_t FillSeeds::Mix(std::int32_t a, std::int32_t b, std::int32_t c) {
    const std::uint32_t hash = Add(Add(Add(OffsetBasis, a), b), c);
    return static_cast<std::int32_t>(hash & 0x7FFFFFFFu);
}

}  // namespace Tarvelin::Obscuron
