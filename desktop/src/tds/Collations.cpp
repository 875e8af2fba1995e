/*
 * Finds the code page a collation implies and converts text to and from bytes in it. A collation
 * yields a code page number, the number a converter name, and the name a Qt converter kept per
 * thread for reuse. Decoding and encoding both take a shortcut past the converter for pure ASCII,
 * but each has its own set of pages where that is allowed. A page without a usable converter ends
 * in NotSupportedError once the converter is needed or checked.
 */
#include "tds/Collations.h"

#include "base/Error.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <unordered_map>

// Collations, their code pages, and text in those code pages.

namespace Tarvelin::Tds {

namespace {

// The order of the tests matters: 51 to 54 lie inside 40 to 61, so they must be tested first, or
// sort id 52 would give 850 and not 1252. Ids in none of the ranges fall back to 1252.
int CodePageOfSortId(uint8_t id) {
    if (id >= 30 && id <= 34) return 437;
    if (id >= 51 && id <= 54) return 1252;
    if (id >= 40 && id <= 61) return 850;
    if (id >= 80 && id <= 96) return 1250;
    if (id >= 104 && id <= 108) return 1251;
    if (id >= 112 && id <= 124) return 1253;
    if (id >= 128 && id <= 130) return 1254;
    if (id >= 136 && id <= 138) return 1255;
    if (id >= 144 && id <= 146) return 1256;
    if (id >= 152 && id <= 160) return 1257;
    if (id == 192 || id == 193 || id == 200) return 932;
    if (id == 194 || id == 195) return 949;
    if (id == 196 || id == 197) return 950;
    if (id == 198 || id == 199) return 936;
    return 1252;
}

// Whole identifiers come first, for languages whose script or character set depends on the region.
// 0x0404 and 0x0804 share the low bits 0x04, yet the first needs 950 and the second 936.
int CodePageOfLcid(uint32_t lcid) {
    switch (lcid) {
        case 0x0404:
        case 0x0C04:
        case 0x1404:
        case 0x7C04: return 950;
        case 0x0804:
        case 0x1004: return 936;
        case 0x0C1A:
        case 0x1C1A:
        case 0x201A:
        case 0x281A:
        case 0x301A: return 1251;  // Cyrillic Serbian, Bosnian
        case 0x042C:
        case 0x0443: return 1254;  // Latin Azeri, Uzbek
        case 0x082C:
        case 0x0843: return 1251;  // Cyrillic Azeri, Uzbek
        default: break;
    }
    // The low ten bits are the primary language, so regional variants share one entry: 0x0419
    // gives 0x19 and so 1251. An exception to that belongs in the switch above.
    switch (lcid & 0x3FF) {
        case 0x05:
        case 0x0E:
        case 0x15:
        case 0x18:
        case 0x1A:
        case 0x1B:
        case 0x1C:
        case 0x24:
        case 0x42:
            return 1250;
        case 0x02:
        case 0x19:
        case 0x22:
        case 0x23:
        case 0x2F:
        case 0x3F:
        case 0x40:
        case 0x44:
        case 0x50:
        case 0x6D:
        case 0x85:
            return 1251;
        case 0x08: return 1253;
        case 0x1F: return 1254;
        case 0x0D: return 1255;
        case 0x01:
        case 0x20:
        case 0x29:
        case 0x63:
        case 0x8C:
        case 0x92: return 1256;
        case 0x25:
        case 0x26:
        case 0x27: return 1257;
        case 0x2A: return 1258;
        case 0x1E: return 874;
        case 0x11: return 932;
        case 0x12: return 949;
        case 0x04: return 936;
        default: return 1252;
    }
}

// Names are in the form the Qt converters look up. Null marks a page with no name here, which the
// converter caches turn into an invalid converter.
const char* EncodingName(int codePage) {
    switch (codePage) {
        case 65001: return "UTF-8";
        case 437: return "IBM437";
        case 850: return "IBM850";
        case 874: return "windows-874";
        case 932: return "Shift_JIS";
        case 936: return "GBK";
        case 949: return "cp949";
        case 950: return "Big5";
        case 1250: return "windows-1250";
        case 1251: return "windows-1251";
        case 1252: return "windows-1252";
        case 1253: return "windows-1253";
        case 1254: return "windows-1254";
        case 1255: return "windows-1255";
        case 1256: return "windows-1256";
        case 1257: return "windows-1257";
        case 1258: return "windows-1258";
        default: return nullptr;
    }
}

}  // namespace

// UTF-8 wins over everything else, then a nonzero sort id, and the locale decides only when
// neither applies.
int Collation::CodePage() const {
    if (IsUtf8()) return 65001;
    if (SortId != 0) return CodePageOfSortId(SortId);
    return CodePageOfLcid(Lcid());
}

// Five bytes on the wire, four of Info and then one of SortId; Write must keep the same order.
Collation Collation::Read(WireReader& r) {
    Collation c;
    c.Info = r.U32();
    c.SortId = r.U8();
    return c;
}

void Collation::Write(ByteWriter& w) const {
    w.U32(Info);
    w.U8(SortId);
}

namespace {
// Code pages whose bytes below 0x80 are ASCII, so that pure-ASCII text needs no converter.
bool IsAsciiCompatible(int codePage) {
    // The double-byte pages 932, 936, 949 and 950 are left out, so their text goes through the
    // converter even when it is pure ASCII.
    return codePage == 65001 || codePage == 437 || codePage == 850 || codePage == 874 ||
           (codePage >= 1250 && codePage <= 1258);
}

bool IsAscii(const QByteArray& bytes) {
    // The cast matters where char is signed: byte 0xE9 would compare as negative and pass for
    // ASCII.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// One converter per code page and thread, made on first use: making one per value costs more
// than the conversion.
QStringEncoder& EncoderFor(int codePage) {
    // Converters carry state from call to call, so threads must not share one; a map per thread
    // also needs no lock. References into the map stay valid when further pages are added.
    thread_local std::unordered_map<int, QStringEncoder> encoders;
    auto found = encoders.find(codePage);
    if (found == encoders.end()) {
        const char* name = EncodingName(codePage);
        // A page without a name is stored as an invalid converter, which the caller detects with
        // isValid.
        found = encoders.emplace(codePage, name ? QStringEncoder(name) : QStringEncoder()).first;
    }
    return found->second;
}

QStringDecoder& DecoderFor(int codePage) {
    thread_local std::unordered_map<int, QStringDecoder> decoders;
    auto found = decoders.find(codePage);
    if (found == decoders.end()) {
        const char* name = EncodingName(codePage);
        found = decoders.emplace(codePage, name ? QStringDecoder(name) : QStringDecoder()).first;
    }
    return found->second;
}
}  // namespace

// Pure ASCII bytes mean the same in Latin-1, so they are widened directly. This comes before the
// converter is looked up, so such text is readable even where the page's converter is missing.
QString DecodeText(const QByteArray& bytes, const Collation& c) {
    const int cp = c.CodePage();
    if (IsAsciiCompatible(cp) && IsAscii(bytes)) return QString::fromLatin1(bytes);
    QStringDecoder& decoder = DecoderFor(cp);
    if (!decoder.isValid())
        throw NotSupportedError(QStringLiteral("Text in code page %1 cannot be read on this machine.").arg(cp));
    // Each value is whole: no partial character of the one before may carry over.
    decoder.resetState();
    return decoder.decode(bytes);
}

// Wider than KeepsAscii: pages 437 and 850 pass here but not there.
bool DecodesAscii(const Collation& c) { return IsAsciiCompatible(c.CodePage()); }

bool IsAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// Governs the shortcut in EncodeText. For 437 and 850 it is false, so ASCII text in those pages is
// still encoded by the converter.
bool KeepsAscii(const Collation& c) {
    const int cp = c.CodePage();
    return cp == 65001 || cp == 874 || (cp >= 1250 && cp <= 1258);
}

QByteArray EncodeText(const QString& text, const Collation& c) {
    const int cp = c.CodePage();
    QStringEncoder& encoder = EncoderFor(cp);
    // Checked before the ASCII shortcut, unlike in DecodeText, so a page without a converter
    // refuses even plain ASCII text.
    if (!encoder.isValid())
        throw NotSupportedError(QStringLiteral("Text in code page %1 cannot be written on this machine.").arg(cp));
    // The Windows code pages and UTF-8 keep ASCII as it is, so pure ASCII needs no converter.
    if (KeepsAscii(c) && IsAscii(text)) return text.toLatin1();
    // Each value is whole: no state of the one before may carry over.
    encoder.resetState();
    return encoder.encode(text);
}

}  // namespace Tarvelin::Tds
