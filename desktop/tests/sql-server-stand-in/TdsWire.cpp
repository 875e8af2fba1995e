/*
 * Turns values into the bytes of a TDS message and back. Writer appends to one growing byte array
 * and can patch numbers already written, while Reader walks a received array with a single
 * position that its reads move forward. Numbers are little-endian unless the method name ends in
 * BE. Reader checks the remaining length before it touches data and throws ProtocolViolation when
 * a field would run past the end. The Windows-1252 functions share one table for bytes 0x80 to
 * 0x9F, so encoding and decoding agree on it.
 */
#include "sql-server-stand-in/TdsWire.h"

#include <array>
#include <bit>

namespace Tarvelin::StandIn {

namespace {

// The low `count` bytes of v, least significant first.
void AppendLittleEndian(QByteArray& data, uint64_t v, int count) {
    // The buffer limits count to 8. Shifting rather than copying memory gives the same order on
    // any machine: 0x1234 with count 2 becomes 34 12.
    char bytes[8];
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    data.append(bytes, count);
}

}  // namespace

void Writer::U16(uint16_t v) { AppendLittleEndian(data_, v, 2); }
void Writer::U16BE(uint16_t v) {
    const char bytes[2] = {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
    data_.append(bytes, 2);
}
void Writer::U32(uint32_t v) { AppendLittleEndian(data_, v, 4); }
void Writer::U32BE(uint32_t v) {
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
                           static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
    data_.append(bytes, 4);
}
void Writer::U64(uint64_t v) { AppendLittleEndian(data_, v, 8); }
void Writer::UIntN(uint64_t v, int count) { AppendLittleEndian(data_, v, count); }
void Writer::Utf16(const QString& s) {
    if constexpr (std::endian::native == std::endian::little) {
        // QString holds UTF-16 code units in the machine's order, which is the wire's here.
        data_.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    } else {
        for (QChar c : s) U16(c.unicode());
    }
}
// Keeps only the low byte of each UTF-16 unit, so text above U+00FF is altered: U+20AC is written
// as AC.
void Writer::Latin1(const QString& s) {
    const qsizetype at = data_.size();
    data_.resize(at + s.size());
    char* out = data_.data() + at;
    for (QChar c : s) *out++ = static_cast<char>(c.unicode());
}
// The prefix counts UTF-16 units, not bytes, and the cut keeps it within one byte: 300 characters
// go out as FF followed by 510 bytes.
void Writer::BVarChar(const QString& s) {
    QString t = s.left(255);
    U8(static_cast<uint8_t>(t.size()));
    Utf16(t);
}
void Writer::UsVarChar(const QString& s) {
    QString t = s.left(65535);
    U16(static_cast<uint16_t>(t.size()));
    Utf16(t);
}
// Overwrites in place and does not grow the array, so both bytes must have been appended before.
void Writer::PatchU16(qsizetype at, uint16_t v) {
    data_[at] = static_cast<char>(v & 0xFF);
    data_[at + 1] = static_cast<char>(v >> 8);
}
void Writer::PatchU32(qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Reader::Need(qsizetype n) const {
    if (n < 0 || pos_ + n > data_.size()) throw ProtocolViolation("message shorter than its fields");
}
// The end itself is a valid position; a read of one byte or more from there throws in Need.
void Reader::Seek(qsizetype pos) {
    if (pos < 0 || pos > data_.size()) throw ProtocolViolation("offset outside the message");
    pos_ = pos;
}
uint8_t Reader::U8() {
    Need(1);
    return static_cast<uint8_t>(data_.constData()[pos_++]);
}
uint8_t Reader::PeekU8() {
    Need(1);
    return static_cast<uint8_t>(data_.constData()[pos_]);
}
uint16_t Reader::U16() { return static_cast<uint16_t>(UIntN(2)); }
uint16_t Reader::U16BE() {
    // Read in a statement of its own because the operands of | have no fixed order, and the high
    // byte comes first.
    uint16_t hi = U8();
    return static_cast<uint16_t>((hi << 8) | U8());
}
uint32_t Reader::U32() { return static_cast<uint32_t>(UIntN(4)); }
uint64_t Reader::U64() { return UIntN(8); }
uint64_t Reader::UIntN(int count) {
    Need(count);
    uint64_t v = 0;
    const char* at = data_.constData() + pos_;
    // The cast to uint8_t stops a byte such as 0xFF from being sign-extended over the higher bits.
    // Count may be at most 8.
    for (int i = 0; i < count; ++i) v |= uint64_t(static_cast<uint8_t>(at[i])) << (8 * i);
    pos_ += count;
    return v;
}
QByteArray Reader::Bytes(qsizetype n) {
    Need(n);
    QByteArray b = data_.mid(pos_, n);
    pos_ += n;
    return b;
}
void Reader::Skip(qsizetype n) {
    Need(n);
    pos_ += n;
}
QString Reader::Cp1252(qsizetype n) {
    Need(n);
    QString s = DecodeCp1252(data_.constData() + pos_, n);
    pos_ += n;
    return s;
}

QString Reader::Utf16(qsizetype chars) {
    // The argument counts UTF-16 units, so 3 units need 6 bytes. The check comes before the string
    // is allocated.
    Need(chars * 2);
    QString s(chars, Qt::Uninitialized);
    const char* at = data_.constData() + pos_;
    char16_t* out = reinterpret_cast<char16_t*>(s.data());
    for (qsizetype i = 0; i < chars; ++i)
        out[i] = static_cast<char16_t>(static_cast<uint8_t>(at[2 * i]) | (static_cast<uint8_t>(at[2 * i + 1]) << 8));
    pos_ += chars * 2;
    return s;
}

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
}  // namespace

// True when every character has the same number in Windows-1252 as in Unicode. The euro sign gives
// false, although EncodeCp1252 has the byte 0x80 for it.
bool Cp1252Keeps(const QString& s) {
    const char16_t* text = reinterpret_cast<const char16_t*>(s.utf16());
    // Mostly plain ASCII: first one pass the compiler can take several characters a step.
    char16_t all = 0;
    for (qsizetype i = 0; i < s.size(); ++i) all |= text[i];
    // The combined bits stay below 0x80 only if every unit does; an empty string also returns
    // here.
    if (all < 0x80) return true;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (text[i] >= 0x80 && (text[i] < 0xA0 || text[i] > 0xFF)) return false;
    return true;
}

QByteArray EncodeCp1252(const QString& s) {
    QByteArray out;
    out.reserve(s.size());
    for (QChar qc : s) {
        char16_t c = qc.unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(static_cast<char>(c));
            continue;
        }
        char mapped = '?';  // what the server stores for a character outside the code page
        // The table index plus 0x80 is the byte: U+2122 sits at index 25 and becomes 0x99. A
        // surrogate pair matches nothing and yields two question marks.
        for (int i = 0; i < 32; ++i)
            if (Cp1252High[i] == c && c != 0) mapped = static_cast<char>(0x80 + i);
        out.append(mapped);
    }
    return out;
}

QString DecodeCp1252(const QByteArray& b) { return DecodeCp1252(b.constData(), b.size()); }

QString DecodeCp1252(const char* data, qsizetype n) {
    QString s(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(s.data());
    for (qsizetype i = 0; i < n; ++i) {
        auto c = static_cast<uint8_t>(data[i]);
        char16_t u = c;
        // An unassigned byte keeps its own number, so 0x81 becomes U+0081, while 0x80 becomes
        // U+20AC.
        if (c >= 0x80 && c <= 0x9F) u = Cp1252High[c - 0x80] ? Cp1252High[c - 0x80] : c;
        out[i] = u;
    }
    return s;
}

}  // namespace Tarvelin::StandIn
