/*
 * Pins the TDS client messages to exact bytes by encoding values, then decoding them again or
 * comparing hex dumps. The packet tests take SplitMessage as the reference and require
 * PacketCutter to give the same stream when the payload arrives in pieces. The spill test likewise
 * compares a ByteWriter that passes its bytes on with one that keeps them. Malformed replies must
 * end in ConnectionError, while bad caller input such as a table or parameter name must end in
 * ArgumentError.
 */
#include "Hex.h"

#include "base/Error.h"
#include "tds/BulkCopy.h"
#include "tds/Login7.h"
#include "tds/Packet.h"
#include "tds/PreLogin.h"
#include "tds/Requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace Tarvelin;
using namespace Tarvelin::Tds;

namespace {

// Skips the ALL_HEADERS block at the front of a request: 4 bytes of total length, then one header
// of 4 (length) + 2 (type) + 8 (transaction) + 4 (request count), 22 in all. A second header in
// that block would shift what the callers compare.
QByteArray AfterAllHeaders(const QByteArray& payload) { return payload.mid(22); }

TEST(Packets, MessagesSplitAtThePacketSizeWithEndOfMessageOnTheLast) {
    const QByteArray payload(1200, 'x');
    // With 504 payload bytes per packet, 1200 bytes split into 504, 504 and 192, so the last
    // packet is 200 bytes long with its header.
    const QList<QByteArray> packets = SplitMessage(PacketType::SqlBatch, payload, 512, 255);
    ASSERT_EQ(packets.size(), 3);
    QByteArray joined;
    for (int i = 0; i < packets.size(); ++i) {
        const auto h = DecodePacketHeader(packets[i].constData());
        ASSERT_TRUE(h);
        EXPECT_EQ(h->Length, packets[i].size());
        EXPECT_LE(h->Length, 512);
        EXPECT_EQ(h->IsEndOfMessage(), i == 2);
        EXPECT_EQ(h->PacketId, static_cast<uint8_t>(255 + i));  // wraps after 255
        joined.append(packets[i].mid(PacketHeaderSize));
    }
    EXPECT_EQ(joined, payload);
    // The length field is 7 here, less than the 8-byte header it has to include, so decoding must
    // give no header.
    EXPECT_FALSE(DecodePacketHeader(Hex("04 01 00 07 00 00 01 00").constData()));
    // An empty payload still needs one packet, since an attention signal is nothing but its
    // header.
    EXPECT_EQ(SplitMessage(PacketType::Attention, {}, 4096).size(), 1);
}

// Bytes that tell where in the payload each came from.
QByteArray Numbered(qsizetype size) {
    // The modulus 251 doesn't divide 504, so neighbouring packets begin with different values (0,
    // then 504 % 251 = 2) and a swapped or repeated packet shows up in the comparison.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

TEST(Packets, AMessageCutAsItComesGoesOutAsTheWholeMessageSplitAtOnceInBoundedBatches) {
    // Packets of 512 bytes hold 504 of the payload; 300 of them wrap the packet id.
    struct Case {
        qsizetype Size;
        qsizetype Piece;
    };
    // Sizes sit on both sides of a packet boundary. With 504 * 300 the payload ends exactly on
    // one, and the last full packet must still carry the end-of-message mark rather than be
    // followed by an empty packet. Size 0 makes no Put call, so End alone has to produce the
    // packet.
    const Case cases[] = {{0, 1}, {1, 1}, {503, 7}, {504, 504}, {505, 1000}, {1008, 100}, {504 * 300, 504 * 300}, {504 * 300 + 17, 4096}};
    constexpr qsizetype Batch = 2000;
    for (const auto& [size, piece] : cases) {
        const QByteArray payload = Numbered(size);
        QByteArray whole;
        for (const QByteArray& p : SplitMessage(PacketType::Rpc, payload, 512, 1, PacketStatus::ResetConnection)) whole += p;
        QByteArray sent;
        qsizetype largest = 0;
        PacketCutter cutter(
            PacketType::Rpc, 512, Batch,
            [&](const QByteArray& packets) {
                sent += packets;
                largest = std::max(largest, packets.size());
            },
            PacketStatus::ResetConnection);
        // The last piece is cut to what remains: 503 bytes in sevens end with a piece of 6.
        for (qsizetype at = 0; at < size; at += piece) cutter.Put(payload.constData() + at, std::min(piece, size - at));
        cutter.End();
        EXPECT_TRUE(sent == whole) << size << " bytes in pieces of " << piece;
        // A batch may run past its limit by less than one packet, so the bound here is 2512 bytes.
        EXPECT_LT(largest, Batch + 512) << size << " bytes in pieces of " << piece;
    }
}

TEST(ByteWriterSpill, AWriterThatHandsItsBytesOnGivesThemAllInOrderAndHoldsNoMoreThanItMay) {
    constexpr qsizetype Hold = 64;
    QByteArray spilled;
    ByteWriter streaming([&](const char* p, qsizetype n) { spilled.append(p, n); }, Hold);
    ByteWriter whole;
    qsizetype mostHeld = 0;
    const QString longText(100, QLatin1Char('t'));
    const QByteArray longBytes = Numbered(200);
    // Both writers get the same calls, so any difference in the result comes from spilling. The
    // 200-byte text and byte runs are larger than Hold and can't fit in the buffer whole.
    for (ByteWriter* w : {&streaming, &whole}) {
        for (int i = 0; i < 20; ++i) {
            w->U8(static_cast<uint8_t>(i));
            w->U32(0xA0B0C0D0u + i);
            w->Utf16(i % 3 == 0 ? longText : QStringLiteral("ab"));
            w->Zeros(16);
            w->Bytes(i % 4 == 0 ? longBytes : longBytes.left(i));
            // Extend hands out room that the caller fills, so the bytes are written before the
            // next call on the writer can spill or move them.
            std::memset(w->Extend(5), 'e', 5);
            w->U64(i);
            if (w == &streaming) mostHeld = std::max(mostHeld, streaming.Size());
        }
    }
    // Up to Hold bytes can still be waiting in the writer, so the comparison is valid only after
    // this flush.
    streaming.Flush();
    EXPECT_EQ(streaming.Size(), 0);
    EXPECT_TRUE(spilled == whole.Data());
    EXPECT_LE(mostHeld, Hold);
}

TEST(PreLoginMessage, AllOptionsRoundTrip) {
    PreLogin p;
    p.Version = 0x10000FA0;
    p.SubBuild = 7;
    p.Encryption = EncryptionOption::Required;
    p.Instance = "SQLEXPRESS";
    p.ThreadId = 42;
    p.Mars = 0;
    // The two byte runs have different fills and lengths, so an exchange of the trace id and the
    // nonce would break the equality.
    p.TraceId = QByteArray(36, '\x11');
    p.FedAuthRequired = 1;
    p.Nonce = QByteArray(32, '\x22');
    EXPECT_EQ(DecodePreLogin(EncodePreLogin(p)), p);
}

TEST(PreLoginMessage, MalformedRepliesAreConnectionErrors) {
    // Each option entry is a type byte, a big-endian offset and a big-endian length, and FF ends
    // the list. In the second case the version claims 6 bytes at offset 16 of a 6-byte message. In
    // the fourth the offsets are right (11 and 17), so only the encryption value is at fault.
    const char* const bad[] = {
        "",                                                       // nothing
        "00 00 10 00 06 FF",                                      // version outside the message
        "01 00 06 00 01 FF 00",                                   // no version
        "00 00 0B 00 06 01 00 11 00 01 FF 00 00 00 00 00 00 07",  // encryption value 7
        "00",                                                     // cut inside the option list
    };
    for (const char* hex : bad) EXPECT_THROW(DecodePreLogin(Hex(hex)), ConnectionError) << hex;
}

TEST(Login7Message, FeaturesSspiAndPasswordRoundTrip) {
    Login7 l;
    l.HostName = QStringLiteral("ws01");
    l.UserName = QStringLiteral("scrambler");
    l.Password = QStringLiteral("pä$$wörd");
    l.AppName = QStringLiteral("Tarvelin");
    l.ServerName = QStringLiteral("db01\\SQLEXPRESS");
    l.Database = QStringLiteral("Sales");
    l.Sspi = QByteArray("\x60\x01\x02", 3);
    l.Features = {{static_cast<uint8_t>(FeatureId::FedAuth), FedAuthFeatureData(true)}};
    const QByteArray bytes = EncodeLogin7(l);
    EXPECT_EQ(DecodeLogin7(bytes), l);
    // The password is never in the message as plain UTF-16.
    ByteWriter plain;
    plain.Utf16(l.Password);
    EXPECT_FALSE(bytes.contains(plain.Data()));
    EXPECT_EQ(UnscramblePassword(ScramblePassword(l.Password)), l.Password);
    // Scrambling swaps the two halves of each byte and then XORs with A5: 'a' is 61 00 in UTF-16,
    // which becomes 16 00 and then B3 A5.
    EXPECT_EQ(ToHex(ScramblePassword(QStringLiteral("a"))), QStringLiteral("B3 A5"));
    // Fifty bytes end inside the fixed part of the login record, before its table of offsets is
    // complete.
    EXPECT_THROW(DecodeLogin7(bytes.left(50)), ConnectionError);
}

TEST(FedAuthMessage, TokenIsUtf16WithItsLengthAndTheNonce) {
    const QByteArray m = EncodeFedAuthToken(QStringLiteral("ab"), QByteArray(32, '\x01'));
    // The first length leaves itself out: 0x28 is 40, made of the 4-byte token length, 4 token
    // bytes and the 32-byte nonce. The token length counts bytes, not characters, so "ab" gives 4.
    EXPECT_EQ(ToHex(m.left(12)), QStringLiteral("28 00 00 00 04 00 00 00 61 00 62 00"));
    EXPECT_EQ(m.size(), 4 + 4 + 4 + 32);
    EXPECT_EQ(ToHex(FedAuthFeatureData(false)), QStringLiteral("04 01"));
}

TEST(Requests, TransactionManagerRequests) {
    // The request type comes first as two little-endian bytes, and two zero bytes follow it in all
    // three requests.
    EXPECT_EQ(ToHex(AfterAllHeaders(EncodeTransactionRequest(TransactionRequestType::Begin, 0))), QStringLiteral("05 00 00 00"));
    EXPECT_EQ(ToHex(AfterAllHeaders(EncodeTransactionRequest(TransactionRequestType::Commit, 9))), QStringLiteral("07 00 00 00"));
    EXPECT_EQ(ToHex(AfterAllHeaders(EncodeTransactionRequest(TransactionRequestType::Rollback, 9))), QStringLiteral("08 00 00 00"));
    // The total 0x16 (22) includes its own four bytes, while the header length 0x12 (18) covers
    // the rest. The transaction number appears in reverse because it is little-endian.
    EXPECT_EQ(ToHex(EncodeAllHeaders(0x0102030405060708ULL)),
              QStringLiteral("16 00 00 00 12 00 00 00 02 00 08 07 06 05 04 03 02 01 01 00 00 00"));
}

TEST(Requests, ExecuteSqlDeclaresEveryParameter) {
    const QList<RpcParameter> params = {{QStringLiteral("@rows"), Types::Int(), int32_t{5000}, 0},
                                        {QStringLiteral("@k0"), Types::NVarChar(4000), QStringLiteral("x"), 0}};
    EXPECT_EQ(DeclareParameters(params), QStringLiteral("@rows int, @k0 nvarchar(4000)"));
    // The name lacks its leading @, and encoding must refuse it instead of sending a declaration
    // the server can't parse.
    EXPECT_THROW(EncodeExecuteSql(QStringLiteral("SELECT 1"), {{QStringLiteral("rows"), Types::Int(), int32_t{1}, 0}}, 0),
                 ArgumentError);
    const QByteArray bytes = EncodeExecuteSql(QStringLiteral("SELECT @rows"), params, 0);
    // FF FF in place of a name length says that a procedure number follows; 10 is sp_executesql,
    // and the last two bytes are the option flags, all clear.
    EXPECT_EQ(ToHex(bytes.mid(22, 6)), QStringLiteral("FF FF 0A 00 00 00"));
}

TEST(BulkCopyNames, TableNamesAreQuotedPartByPart) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Brackets already in the name are kept, with ]] inside them standing for one ]. In an
    // unquoted part a ] is doubled, so the text after it stays within the identifier and can't run
    // as a statement. A dot separates parts only outside brackets.
    const Case cases[] = {{"#scramble", "[#scramble]"}, {"dbo.Person", "[dbo].[Person]"}, {"[dbo].[Per son]", "[dbo].[Per son]"}, {"[a]]b].c", "[a]]b].[c]"}, {"x]; DROP TABLE y", "[x]]; DROP TABLE y]"}, {"db.dbo.T", "[db].[dbo].[T]"}};
    for (const Case& c : cases) EXPECT_EQ(BulkCopy::QuoteTableName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // These are an empty name, an empty last part, a bracket that isn't closed, and five parts
    // where SQL Server names have at most four.
    for (const char* bad : {"", "dbo.", "[open", "a.b.c.d.e"})
        EXPECT_THROW(BulkCopy::QuoteTableName(QString::fromUtf8(bad)), ArgumentError) << bad;
}

}  // namespace
