#pragma once

// Collations as the wire carries them, the code page each one stores single-byte text in, and
// that text to and from QString.

#include "tds/Wire.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace Tarvelin::Tds {

// The 5-byte collation: LCID and comparison flags in the first four bytes, a SQL sort id in the fifth.
struct Collation {
    uint32_t Info = 0;
    uint8_t SortId = 0;

    uint32_t Lcid() const { return Info & 0xFFFFF; }
    bool IsUtf8() const { return (Info & (1u << 26)) != 0; }
    // The Windows code page that single-byte text of this collation uses (65001 for UTF-8).
    int CodePage() const;
    bool IsEmpty() const { return Info == 0 && SortId == 0; }

    static Collation Read(WireReader& r);
    void Write(ByteWriter& w) const;
    bool operator==(const Collation&) const = default;
};

// Latin1_General_CI_AS, the collation of text we send when the server told us none.
constexpr Collation DefaultCollation{0x00D00409, 0};

// Text of a code-page collation to and from its bytes. Throws NotSupportedError for a code
// page this machine cannot convert. Both keep one converter per code page and thread, and pure
// ASCII in an ASCII-compatible code page needs none.
QString DecodeText(const QByteArray& bytes, const Collation& collation);
QByteArray EncodeText(const QString& text, const Collation& collation);
// Whether DecodeText gives ASCII bytes in this collation as they are, one character a byte.
bool DecodesAscii(const Collation& collation);
// Whether EncodeText gives ASCII text in this collation as it is, one byte a character.
bool KeepsAscii(const Collation& collation);
// Whether every unit of the text is below 0x80.
bool IsAscii(const QString& text);

}  // namespace Tarvelin::Tds
