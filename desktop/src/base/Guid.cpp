/*
 * Converts GUIDs between 16 storage bytes and text, and creates random ones. ToString and Parse
 * share kTextOrder, which gives the storage index for each byte position in the text, so one
 * undoes the other. Malformed input to Parse or FromBytes yields nullopt.
 */
#include "Guid.h"

#include "Text.h"

#include <QRandomGenerator>

namespace Tarvelin {

std::optional<Guid> Guid::FromBytes(const QByteArray& bytes) {
    if (bytes.size() != 16) return std::nullopt;
    std::array<std::uint8_t, 16> b{};
    for (int i = 0; i < 16; ++i) b[i] = static_cast<std::uint8_t>(bytes[i]);
    return Guid(b);
}

QByteArray Guid::ToByteArray() const { return QByteArray(reinterpret_cast<const char*>(bytes_.data()), 16); }

bool Guid::IsEmpty() const {
    for (auto b : bytes_)
        if (b) return false;
    return true;
}

namespace {
// Text order of the storage bytes: the first three groups are little-endian.
constexpr int kTextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
}  // namespace

// Storage bytes 33 22 11 00 at the front come out as "00112233"; from the fourth group on, both
// orders agree.
QString Guid::ToString() const {
    static const char* hex = "0123456789abcdef";
    QString s;
    s.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += u'-';
        const std::uint8_t b = bytes_[kTextOrder[i]];
        s += QChar(hex[b >> 4]);
        s += QChar(hex[b & 15]);
    }
    return s;
}

std::optional<Guid> Guid::Parse(QStringView text) {
    QString t = Text::Trim(text);
    // Only the hyphenated form may be bracketed: 36 characters plus two. Bracketed plain digits
    // are 34 long and are refused below.
    if (t.size() == 38 && ((t.front() == u'{' && t.back() == u'}') || (t.front() == u'(' && t.back() == u')')))
        t = t.mid(1, 36);
    QString digits;
    if (t.size() == 36) {
        if (t[8] != u'-' || t[13] != u'-' || t[18] != u'-' || t[23] != u'-') return std::nullopt;
        digits = t;
        digits.remove(u'-');
        // The four required hyphens are gone by now, so a shorter result means there was another
        // one among the digits.
        if (digits.size() != 32) return std::nullopt;
    } else if (t.size() == 32) {
        digits = t;
    } else {
        return std::nullopt;
    }
    auto raw = Text::ParseHex(digits);
    if (!raw) return std::nullopt;
    std::array<std::uint8_t, 16> b{};
    for (int i = 0; i < 16; ++i) b[kTextOrder[i]] = static_cast<std::uint8_t>((*raw)[i]);
    return Guid(b);
}

Guid Guid::NewGuid() {
    std::array<std::uint8_t, 16> b{};
    QRandomGenerator* rng = QRandomGenerator::system();
    for (auto& x : b) x = static_cast<std::uint8_t>(rng->bounded(256));
    // The mask keeps the low four random bits: 0xA7 becomes 0x47, and the third text group starts
    // with 4. Below, 0xFF becomes 0xBF.
    b[7] = static_cast<std::uint8_t>((b[7] & 0x0F) | 0x40);  // version 4 (byte 7 is the high byte of group 3)
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1
    return Guid(b);
}

}  // namespace Tarvelin
