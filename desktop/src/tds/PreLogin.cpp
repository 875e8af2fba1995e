/*
 * Writes and reads the PRELOGIN message, a table of options followed by their data. A table entry
 * takes 5 bytes: a token, then the offset and length of its data, both big-endian, with the offset
 * counted from the start of the message. EncodePreLogin gathers the options first, because the
 * offsets depend on how many there are. DecodePreLogin follows each entry to its data and checks
 * the bounds before reading it.
 */
#include "tds/PreLogin.h"

#include "tds/Wire.h"

#include <QList>

namespace Tarvelin::Tds {

namespace {
enum : uint8_t { OptVersion = 0,
                 OptEncryption = 1,
                 OptInstance = 2,
                 OptThreadId = 3,
                 OptMars = 4,
                 OptTraceId = 5,
                 OptFedAuthRequired = 6,
                 OptNonce = 7,
                 OptTerminator = 0xFF };
}

QByteArray EncodePreLogin(const PreLogin& p) {
    QList<std::pair<uint8_t, QByteArray>> options;
    ByteWriter v;
    v.U32BE(p.Version);
    v.U16BE(p.SubBuild);
    options.append({OptVersion, v.Data()});
    options.append({OptEncryption, QByteArray(1, static_cast<char>(p.Encryption))});
    options.append({OptInstance, p.Instance + QByteArray(1, '\0')});
    if (p.ThreadId) {
        ByteWriter t;
        t.U32(*p.ThreadId);
        options.append({OptThreadId, t.Data()});
    }
    if (p.Mars) options.append({OptMars, QByteArray(1, static_cast<char>(*p.Mars))});
    if (p.TraceId) options.append({OptTraceId, *p.TraceId});
    if (p.FedAuthRequired) options.append({OptFedAuthRequired, QByteArray(1, static_cast<char>(*p.FedAuthRequired))});
    if (p.Nonce) options.append({OptNonce, *p.Nonce});

    ByteWriter w;
    // Data starts after the table and its one-byte terminator. A default PreLogin has four
    // options, so offsets start at 4 * 5 + 1 = 21 and run 21, 27, 28 and 29 for data of 6, 1, 1
    // and 1 bytes.
    uint16_t offset = static_cast<uint16_t>(options.size() * 5 + 1);
    for (const auto& [token, data] : options) {
        w.U8(token);
        w.U16BE(offset);
        w.U16BE(static_cast<uint16_t>(data.size()));
        offset = static_cast<uint16_t>(offset + data.size());
    }
    w.U8(OptTerminator);
    // The data must follow in the same order as the table, since the offsets were summed in that
    // order.
    for (const auto& option : options) w.Bytes(option.second);
    return w.Data();
}

PreLogin DecodePreLogin(const QByteArray& payload) {
    PreLogin p;
    // The field starts as 0 for sending; clearing it lets a message without the option be told
    // from one that says 0.
    p.Mars.reset();
    bool haveVersion = false;
    WireReader r(payload);
    for (int guard = 0;; ++guard) {
        if (guard > 64) ThrowProtocolError(QStringLiteral("too many PRELOGIN options"));
        const uint8_t token = r.U8();
        if (token == OptTerminator) break;
        const uint16_t offset = r.U16BE();
        const uint16_t length = r.U16BE();
        // The first test keeps the subtraction from going negative. In a 30-byte message, offset
        // 29 with length 1 passes and with length 2 is refused; offset 30 passes only with length
        // 0.
        if (offset > payload.size() || length > payload.size() - offset)
            ThrowProtocolError(QStringLiteral("a PRELOGIN option outside the message"));
        const QByteArray data = payload.mid(offset, length);
        // A minimum, not an exact length: extra bytes are ignored.
        auto needLength = [&](int n) {
            if (length < n) ThrowProtocolError(QStringLiteral("a PRELOGIN option %1 of %2 bytes").arg(token).arg(length));
        };
        switch (token) {
            case OptVersion: {
                needLength(6);
                WireReader d(data);
                p.Version = d.U32BE();
                p.SubBuild = d.U16BE();
                haveVersion = true;
                break;
            }
            case OptEncryption:
                needLength(1);
                // Checked before the cast so that Encryption holds only named values.
                if (static_cast<uint8_t>(data[0]) > 3) ThrowProtocolError(QStringLiteral("an unknown encryption option"));
                p.Encryption = static_cast<EncryptionOption>(data[0]);
                break;
            case OptInstance: {
                const qsizetype zero = data.indexOf('\0');
                p.Instance = zero < 0 ? data : data.left(zero);
                break;
            }
            case OptThreadId:
                // An empty or short thread id is passed over, not refused, and leaves the field as
                // it was.
                if (length >= 4) {
                    WireReader d(data);
                    p.ThreadId = d.U32();
                }
                break;
            case OptMars:
                needLength(1);
                p.Mars = static_cast<uint8_t>(data[0]);
                break;
            case OptTraceId: p.TraceId = data; break;
            case OptFedAuthRequired:
                needLength(1);
                p.FedAuthRequired = static_cast<uint8_t>(data[0]);
                break;
            case OptNonce:
                needLength(32);
                p.Nonce = data.left(32);
                break;
            default: break;  // options added after TDS 7.4 are not ours to read
        }
    }
    // Version 0 is also the field's default, so a flag is needed to tell that the option came.
    if (!haveVersion) ThrowProtocolError(QStringLiteral("a PRELOGIN message without a version"));
    return p;
}

}  // namespace Tarvelin::Tds
