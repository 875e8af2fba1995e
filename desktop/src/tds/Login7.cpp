/*
 * Builds and reads the LOGIN7 record, and encodes the data for federated authentication. The
 * record is a fixed part, mostly offset and length pairs, followed by the bytes they point to.
 * EncodeLogin7 fills the two parts in separate buffers and joins them at the end, while
 * DecodeLogin7 reads the fixed part in order and follows each pair. Both must therefore list the
 * fields in exactly the same order.
 */
#include "tds/Login7.h"

#include "tds/Wire.h"

namespace Tarvelin::Tds {

namespace {
// Adds up as 36 bytes of numbers and flags, 12 pairs of 4 bytes, 6 for ClientId and 4 for the long
// SSPI length. Offsets count from the start of the message, so the first data byte is at 94.
constexpr int FixedLength = 94;

QByteArray Utf16(const QString& s) {
    ByteWriter w;
    w.Utf16(s);
    return w.Data();
}

QString FromUtf16(const QByteArray& bytes) {
    WireReader r(bytes);
    return r.Utf16(bytes.size() / 2);
}
}  // namespace

// Swaps the two halves of each UTF-16 byte, then XORs it: 'a' is 61 00, which becomes B3 A5 (61
// swapped is 16, and 16 ^ A5 is B3).
QByteArray ScramblePassword(const QString& password) {
    QByteArray b = Utf16(password);
    for (auto& c : b) {
        const auto v = static_cast<uint8_t>(c);
        c = static_cast<char>((((v << 4) | (v >> 4)) & 0xFF) ^ 0xA5);
    }
    return b;
}

// Undoes the steps in reverse, so the XOR comes first: B3 ^ A5 is 16, swapped back to 61.
QString UnscramblePassword(const QByteArray& bytes) {
    QByteArray b = bytes;
    for (auto& c : b) {
        const auto v = static_cast<uint8_t>(static_cast<uint8_t>(c) ^ 0xA5);
        c = static_cast<char>(((v << 4) | (v >> 4)) & 0xFF);
    }
    return FromUtf16(b);
}

QByteArray EncodeLogin7(const Login7& l) {
    ByteWriter w;
    w.U32(0);  // total length, patched below
    w.U32(l.TdsVersion);
    w.U32(l.PacketSize);
    w.U32(l.ClientProgramVersion);
    w.U32(l.ClientPid);
    w.U32(l.ConnectionId);
    w.U8(l.OptionFlags1);
    w.U8(l.OptionFlags2);
    w.U8(l.TypeFlags);
    // The extension bit follows from Features, so a caller need not set it.
    w.U8(static_cast<uint8_t>(l.Features.isEmpty() ? l.OptionFlags3 : (l.OptionFlags3 | LoginFlags::Extension)));
    w.I32(l.ClientTimeZone);
    w.U32(l.ClientLcid);

    ByteWriter data;
    uint16_t offset = FixedLength;
    // Writes the pair into the fixed part and the bytes into the data. The length counts units (2
    // for text, 1 for raw bytes), but the offset moves in bytes: a first field "PC" is written as
    // offset 94, length 2, and the next one starts at 98.
    auto field = [&](const QByteArray& bytes, int unit) {
        w.U16(offset);
        w.U16(static_cast<uint16_t>(bytes.size() / unit));
        data.Bytes(bytes);
        offset = static_cast<uint16_t>(offset + bytes.size());
    };
    field(Utf16(l.HostName), 2);
    field(Utf16(l.UserName), 2);
    field(ScramblePassword(l.Password), 2);
    field(Utf16(l.AppName), 2);
    field(Utf16(l.ServerName), 2);
    // The extension field holds the offset of the feature block, which follows all other data.
    qsizetype extensionPointerAt = -1;
    if (l.Features.isEmpty()) {
        field({}, 1);
    } else {
        w.U16(offset);
        w.U16(4);
        // Remembers where the placeholder stands, as the feature block's offset is known only once
        // the remaining fields are laid out.
        extensionPointerAt = data.Size();
        data.U32(0);
        offset = static_cast<uint16_t>(offset + 4);
    }
    field(Utf16(l.ClientInterfaceName), 2);
    field(Utf16(l.Language), 2);
    field(Utf16(l.Database), 2);
    // Stands in the fixed part itself, without an offset or length.
    for (uint8_t b : l.ClientId) w.U8(b);
    // A short length of 0xFFFF tells the reader to use the long length at the end of the fixed
    // part, so a token of exactly 65535 bytes must take that way too.
    const bool longSspi = l.Sspi.size() >= 0xFFFF;
    w.U16(offset);
    w.U16(static_cast<uint16_t>(longSspi ? 0xFFFF : l.Sspi.size()));
    data.Bytes(l.Sspi);
    offset = static_cast<uint16_t>(offset + l.Sspi.size());
    field(Utf16(l.AttachDbFile), 2);
    field(ScramblePassword(l.ChangePassword), 2);
    w.U32(longSspi ? static_cast<uint32_t>(l.Sspi.size()) : 0);

    if (!l.Features.isEmpty()) {
        // Patched before any feature is appended, while the data's end is still the block's start:
        // with 40 bytes of data the offset is 134.
        data.PatchU32(extensionPointerAt, static_cast<uint32_t>(FixedLength + data.Size()));
        for (const FeatureExt& f : l.Features) {
            data.U8(f.Id);
            data.U32(static_cast<uint32_t>(f.Data.size()));
            data.Bytes(f.Data);
        }
        data.U8(static_cast<uint8_t>(FeatureId::Terminator));
    }
    w.Bytes(data.Data());
    // The total includes its own four bytes, so it can be set only after the data is joined on.
    w.PatchU32(0, static_cast<uint32_t>(w.Size()));
    return w.Data();
}

Login7 DecodeLogin7(const QByteArray& payload) {
    if (payload.size() < FixedLength) ThrowProtocolError(QStringLiteral("a LOGIN7 message shorter than its header"));
    WireReader r(payload);
    Login7 l;
    // The stated total length is skipped; the bounds checks use the real payload size.
    r.U32();
    l.TdsVersion = r.U32();
    l.PacketSize = r.U32();
    l.ClientProgramVersion = r.U32();
    l.ClientPid = r.U32();
    l.ConnectionId = r.U32();
    l.OptionFlags1 = r.U8();
    l.OptionFlags2 = r.U8();
    l.TypeFlags = r.U8();
    l.OptionFlags3 = r.U8();
    l.ClientTimeZone = r.I32();
    l.ClientLcid = r.U32();
    // Each call consumes the next pair of the fixed part, so the calls below must keep the
    // record's order.
    auto slice = [&](int unit) {
        const uint16_t off = r.U16();
        const uint32_t len = static_cast<uint32_t>(r.U16()) * static_cast<uint32_t>(unit);
        // The offset is tested first so that the subtraction cannot go below zero. The length is
        // held in 32 bits because 65535 characters take 131070 bytes.
        if (off > payload.size() || len > static_cast<uint32_t>(payload.size() - off))
            ThrowProtocolError(QStringLiteral("a LOGIN7 field outside the message"));
        return payload.mid(off, len);
    };
    auto text = [&]() { return FromUtf16(slice(2)); };
    l.HostName = text();
    l.UserName = text();
    l.Password = UnscramblePassword(slice(2));
    l.AppName = text();
    l.ServerName = text();
    const QByteArray extension = slice(1);
    l.ClientInterfaceName = text();
    l.Language = text();
    l.Database = text();
    for (auto& b : l.ClientId) b = r.U8();
    // Cannot go through slice(): the long length that may replace the short one comes two fields
    // later.
    const uint16_t sspiOffset = r.U16();
    const uint16_t sspiShort = r.U16();
    l.AttachDbFile = text();
    l.ChangePassword = UnscramblePassword(slice(2));
    const uint32_t sspiLong = r.U32();
    const uint32_t sspiLen = sspiShort == 0xFFFF ? sspiLong : sspiShort;
    if (sspiOffset > payload.size() || sspiLen > static_cast<uint32_t>(payload.size() - sspiOffset))
        ThrowProtocolError(QStringLiteral("a LOGIN7 SSPI field outside the message"));
    l.Sspi = payload.mid(sspiOffset, sspiLen);
    if ((l.OptionFlags3 & LoginFlags::Extension) && extension.size() == 4) {
        WireReader e(extension);
        const uint32_t at = e.U32();
        // An offset equal to the size is refused as well, as the block needs at least its
        // terminator byte.
        if (at >= static_cast<uint32_t>(payload.size())) ThrowProtocolError(QStringLiteral("a feature block outside LOGIN7"));
        WireReader f(payload.mid(at));
        for (;;) {
            const uint8_t id = f.U8();
            if (id == static_cast<uint8_t>(FeatureId::Terminator)) break;
            const uint32_t len = f.U32();
            l.Features.append({id, f.Bytes(static_cast<qsizetype>(len))});
        }
        // Cleared because EncodeLogin7 derives the bit from Features again.
        l.OptionFlags3 = static_cast<uint8_t>(l.OptionFlags3 & ~LoginFlags::Extension);
    }
    return l;
}

// The lowest bit of the first byte carries the echo flag, giving 0x05 with it and 0x04 without;
// the workflow byte follows.
QByteArray FedAuthFeatureData(bool echo, uint8_t workflow) {
    QByteArray d;
    d.append(static_cast<char>((0x02 << 1) | (echo ? 1 : 0)));
    d.append(static_cast<char>(workflow));
    return d;
}

// The first length counts all that follows it, including the second length. A 3-character token
// with a 32-byte nonce gives 4 + 6 + 32 = 42, then 6. The nonce has no length of its own; it is
// what remains after the token.
QByteArray EncodeFedAuthToken(const QString& accessToken, const QByteArray& nonce) {
    ByteWriter token;
    token.Utf16(accessToken);
    ByteWriter w;
    w.U32(static_cast<uint32_t>(4 + token.Size() + nonce.size()));
    w.U32(static_cast<uint32_t>(token.Size()));
    w.Bytes(token.Data());
    w.Bytes(nonce);
    return w.Data();
}

}  // namespace Tarvelin::Tds
