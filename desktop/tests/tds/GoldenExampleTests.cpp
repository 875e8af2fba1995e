// The byte examples of the protocol documentation, encoded and decoded by our codecs.
#include "Hex.h"

#include "tds/Login7.h"
#include "tds/Packet.h"
#include "tds/PreLogin.h"
#include "tds/Requests.h"
#include "tds/TokenReader.h"
#include "tds/TokenWriter.h"

#include <gtest/gtest.h>

using namespace Tarvelin;
using namespace Tarvelin::Tds;

namespace {

// Cuts the 8-byte packet header off, which leaves the message as the token and login decoders
// expect it. It serves the single-packet examples here; a message in two packets would keep the
// second header in its middle.
QByteArray Payload(const QByteArray& packet) { return packet.mid(PacketHeaderSize); }

// After the header comes a table of five 5-byte entries and an FF, 26 bytes in all, so the first
// value lies at offset 0x1A. Offsets count from the payload, not from the packet: 26 bytes of
// table and 13 of values, plus the header, make the 0x2F of the length field.
const char* const PreLoginRequest =
    "12 01 00 2F 00 00 01 00 00 00 1A 00 06 01 00 20 00 01 02 00 21 00 01 03 00 22 00 04 04 00 26 00"
    "01 FF 09 00 00 00 00 00 01 00 B8 0D 00 00 01";

// The packet length 00 90 is big-endian and counts the header; the message's own length 88 00 00
// 00 is little-endian and does not, so 144 = 8 + 136. Name offsets count bytes from the payload
// and lengths count characters: the host name sits at 0x5E with 8 characters, so the user name
// starts at 0x5E + 16 = 0x6E.
const char* const LoginRequest =
    "10 01 00 90 00 00 01 00 88 00 00 00 02 00 09 72 00 10 00 00 00 00 00 07 00 01 00 00 00 00 00 00 E0 03 00 00 00 "
    "00 00 00 09 04 00 00 5E 00 08 00 6E 00 02 00 72 00 00 00 72 00 07 00 80 00 00 00 80 00 00 00 80 00 04 00 88 00 "
    "00 00 88 00 00 00 00 50 8B E2 B7 8F 88 00 00 00 88 00 00 00 88 00 00 00 00 00 00 00 73 00 6B 00 6F 00 73 00 74 "
    "00 6F 00 76 00 31 00 73 00 61 00 4F 00 53 00 51 00 4C 00 2D 00 33 00 32 00 4F 00 44 00 42 00 43 00";

const char* const LoginResponse =
    "04 01 01 61 00 00 01 00 E3 1B 00 01 06 6D 00 61 00 73 00 74 00 65 00 72 00 06 6D 00 61 00 73 00 74 00 65 00 72 "
    "00 AB 58 00 45 16 00 00 02 00 25 00 43 00 68 00 61 00 6E 00 67 00 65 00 64 00 20 00 64 00 61 00 74 00 61 00 62 "
    "00 61 00 73 00 65 00 20 00 63 00 6F 00 6E 00 74 00 65 00 78 00 74 00 20 00 74 00 6F 00 20 00 27 00 6D 00 61 00 "
    "73 00 74 00 65 00 72 00 27 00 2E 00 00 00 00 00 00 00 E3 08 00 07 05 09 04 D0 00 34 00 E3 17 00 02 0A 75 00 73 "
    "00 5F 00 65 00 6E 00 67 00 6C 00 69 00 73 00 68 00 00 E3 13 00 04 04 34 00 30 00 39 00 36 00 04 34 00 30 00 39 "
    "00 36 00 AB 5C 00 47 16 00 00 01 00 27 00 43 00 68 00 61 00 6E 00 67 00 65 00 64 00 20 00 6C 00 61 00 6E 00 67 "
    "00 75 00 61 00 67 00 65 00 20 00 73 00 65 00 74 00 74 00 69 00 6E 00 67 00 20 00 74 00 6F 00 20 00 75 00 73 00 "
    "5F 00 65 00 6E 00 67 00 6C 00 69 00 73 00 68 00 2E 00 00 00 00 00 00 00 AD 36 00 01 72 09 00 02 16 4D 00 69 00 "
    "63 00 72 00 6F 00 73 00 6F 00 66 00 74 00 20 00 53 00 51 00 4C 00 20 00 53 00 65 00 72 00 76 00 65 00 72 00 00 "
    "00 00 00 00 00 00 00 FD 00 00 00 00 00 00 00 00 00 00 00 00";

const char* const SqlBatchRequest =
    "01 01 00 5C 00 00 01 00 16 00 00 00 12 00 00 00 02 00 00 00 00 00 00 00 00 00 01 00 00 00 0A 00 73 00 65 00 6C "
    "00 65 00 63 00 74 00 20 00 27 00 66 00 6F 00 6F 00 27 00 20 00 61 00 73 00 20 00 27 00 62 00 61 00 72 00 27 00 "
    "0A 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00";

// Metadata for one column, one row and a DONE. The packet length 0x33 is 51, which leaves 43 bytes
// of tokens for the round trip below.
const char* const SqlBatchResponse =
    "04 01 00 33 00 00 01 00 81 01 00 00 00 00 00 20 00 A7 03 00 09 04 D0 00 34 03 62 00 61 00 72 00 D1 03 00 66 6F "
    "6F FD 10 00 C1 00 01 00 00 00 00 00 00 00";

const char* const RpcResponse =
    "04 01 00 27 00 00 01 00 FF 11 00 C1 00 01 00 00 00 00 00 00 00 79 00 00 00 00 FE 00 00 E0 00 00 00 00 00 00 00 "
    "00 00";

const char* const BulkLoad =
    "07 01 00 26 00 00 01 00 81 01 00 00 00 00 00 05 00 32 02 63 00 31 00 D1 00 FD 00 00 00 00 00 00 00 00 00 00 00 00";

TEST(GoldenExamples, PreLoginRequestEncodesByteForByte) {
    PreLogin p;
    // The version goes out high byte first, as 09 00 00 00, while the thread id below goes out low
    // byte first, as B8 0D 00 00. Mixing up the two orders shows at once in the byte comparison.
    p.Version = 0x09000000;
    p.SubBuild = 0;
    p.Encryption = EncryptionOption::On;
    p.ThreadId = 0x0DB8;
    p.Mars = 1;
    const QByteArray expected = Hex(PreLoginRequest);
    const QList<QByteArray> packets = SplitMessage(PacketType::PreLogin, EncodePreLogin(p), 4096);
    // An assertion that stops the test, because the next line indexes the first packet. The limit
    // of 4096 is far above the 47 bytes, so a second packet would mean a wrong split.
    ASSERT_EQ(packets.size(), 1);
    EXPECT_EQ(ToHex(packets[0]), ToHex(expected));
    // Compares whole structs, so the fields this test leaves unset must also decode to their
    // defaults, not just the ones assigned above.
    EXPECT_EQ(DecodePreLogin(Payload(expected)), p);
}

TEST(GoldenExamples, Login7EncodesByteForByte) {
    Login7 l;
    // On the wire this is 02 00 09 72, low byte first. The server's acknowledgement carries the
    // same number high byte first, so the two codecs must not share a byte order.
    l.TdsVersion = 0x72090002;
    l.PacketSize = 4096;
    l.ClientProgramVersion = 0x07000000;
    l.ClientPid = 0x0100;
    l.OptionFlags1 = 0xE0;
    l.OptionFlags2 = 0x03;
    l.ClientLcid = 0x0409;
    l.HostName = QStringLiteral("skostov1");
    l.UserName = QStringLiteral("sa");
    l.AppName = QStringLiteral("OSQL-32");
    l.ClientInterfaceName = QStringLiteral("ODBC");
    // Six raw bytes that go out in the order given, with no swapping as for the numbers above.
    l.ClientId = {0x00, 0x50, 0x8B, 0xE2, 0xB7, 0x8F};
    const QByteArray expected = Hex(LoginRequest);
    const QList<QByteArray> packets = SplitMessage(PacketType::Login7, EncodeLogin7(l), 4096);
    ASSERT_EQ(packets.size(), 1);
    EXPECT_EQ(ToHex(packets[0]), ToHex(expected));
    EXPECT_EQ(DecodeLogin7(Payload(expected)), l);
}

// Checks the tokens by position, so their order counts as well as their content. std::get throws
// when a token is of another kind, which fails the test without a separate check of the kind.
TEST(GoldenExamples, LoginResponseTokens) {
    const QList<Token> tokens = ParseTokens(Payload(Hex(LoginResponse)));
    ASSERT_EQ(tokens.size(), 8);
    const auto& db = std::get<EnvChangeToken>(tokens[0]);
    EXPECT_EQ(db.Type, EnvChangeType::Database);
    EXPECT_EQ(db.NewText, QStringLiteral("master"));
    EXPECT_EQ(db.OldText, QStringLiteral("master"));
    const auto& info = std::get<MessageToken>(tokens[1]);
    EXPECT_FALSE(info.IsError);
    // The bytes 45 16 read low byte first give 0x1645, which is 5701.
    EXPECT_EQ(info.Info.Number, 5701);
    EXPECT_EQ(info.Info.State, 2);
    EXPECT_EQ(info.Info.Class, 0);
    EXPECT_EQ(info.Info.Message, QStringLiteral("Changed database context to 'master'."));
    const auto& collation = std::get<EnvChangeToken>(tokens[2]);
    EXPECT_EQ(collation.Type, EnvChangeType::SqlCollation);
    // A collation is five raw bytes and not text, so it is looked up in NewBytes where the other
    // changes use NewText.
    EXPECT_EQ(ToHex(collation.NewBytes), QStringLiteral("09 04 D0 00 34"));
    EXPECT_EQ(std::get<EnvChangeToken>(tokens[3]).NewText, QStringLiteral("us_english"));
    const auto& packetSize = std::get<EnvChangeToken>(tokens[4]);
    EXPECT_EQ(packetSize.Type, EnvChangeType::PacketSize);
    EXPECT_EQ(packetSize.NewText, QStringLiteral("4096"));
    EXPECT_EQ(std::get<MessageToken>(tokens[5]).Info.Number, 5703);
    const auto& ack = std::get<LoginAckToken>(tokens[6]);
    // The bytes 72 09 00 02 are read high byte first here, unlike the version in the login
    // request.
    EXPECT_EQ(ack.TdsVersion, 0x72090002u);
    // The example pads the name with two NULs inside its length.
    EXPECT_EQ(ack.ProgramName, QStringLiteral("Microsoft SQL Server") + QChar(0) + QChar(0));
    const auto& done = std::get<DoneToken>(tokens[7]);
    // DONE, DONEPROC and DONEINPROC share one struct, so the variant alone does not tell them
    // apart and Kind has to be checked.
    EXPECT_EQ(done.Kind, TokenType::Done);
    EXPECT_EQ(done.Status, 0);
}

TEST(GoldenExamples, SqlBatchRequestEncodesByteForByte) {
    const QString text = QStringLiteral("\nselect 'foo' as 'bar'\n        ");
    // The 0 is the transaction descriptor, which means no transaction. It fills eight zero bytes
    // of the 22-byte header block before the text: 8 + 22 + 31 characters of 2 bytes = 92 = 0x5C.
    const QList<QByteArray> packets = SplitMessage(PacketType::SqlBatch, EncodeSqlBatch(text, 0), 4096);
    ASSERT_EQ(packets.size(), 1);
    EXPECT_EQ(ToHex(packets[0]), ToHex(Hex(SqlBatchRequest)));
}

TEST(GoldenExamples, SqlBatchResponseDecodesAndReencodes) {
    const QByteArray payload = Payload(Hex(SqlBatchResponse));
    const QList<Token> tokens = ParseTokens(payload);
    ASSERT_EQ(tokens.size(), 3);
    const auto& meta = std::get<ColMetadataToken>(tokens[0]);
    ASSERT_EQ(meta.Columns.size(), 1);
    EXPECT_EQ(meta.Columns[0].Name, QStringLiteral("bar"));
    EXPECT_EQ(meta.Columns[0].Type.Type, TdsType::BigVarChar);
    // The length counts bytes of the single-byte text, so "foo" takes 3 and not 6 as it would in
    // UTF-16.
    EXPECT_EQ(meta.Columns[0].Type.Length, 3u);
    EXPECT_EQ(meta.Columns[0].Type.Coll.CodePage(), 1252);
    EXPECT_EQ(std::get<RowToken>(tokens[1]).Values, QList<CellValue>{QStringLiteral("foo")});
    const auto& done = std::get<DoneToken>(tokens[2]);
    EXPECT_TRUE(done.HasCount());
    EXPECT_EQ(done.CurrentCommand, 0xC1);
    EXPECT_EQ(done.RowCount, 1u);

    // Writes the parsed tokens back and compares them with the payload they came from. That
    // catches whatever the parser dropped, such as the column flags, which no expectation above
    // looks at.
    ByteWriter w;
    TokenWriter::ColMetadata(w, meta.Columns);
    TokenWriter::Row(w, meta.Columns, std::get<RowToken>(tokens[1]).Values);
    TokenWriter::Done(w, done);
    EXPECT_EQ(ToHex(w.Data()), ToHex(payload));
}

TEST(GoldenExamples, RpcResponseTokens) {
    const QList<Token> tokens = ParseTokens(Payload(Hex(RpcResponse)));
    ASSERT_EQ(tokens.size(), 3);
    // The first and last tokens are both a DoneToken; their Kind tells the end of a statement
    // inside the procedure from the end of the procedure itself.
    EXPECT_EQ(std::get<DoneToken>(tokens[0]).Kind, TokenType::DoneInProc);
    EXPECT_EQ(std::get<DoneToken>(tokens[0]).RowCount, 1u);
    EXPECT_EQ(std::get<ReturnStatusToken>(tokens[1]).Value, 0);
    EXPECT_EQ(std::get<DoneToken>(tokens[2]).Kind, TokenType::DoneProc);
}

TEST(GoldenExamples, AttentionIsAnEmptyPacket) {
    // With nothing to send there must still be one packet, since the header itself is the signal.
    // Its length field is 8, the header alone.
    const QList<QByteArray> packets = SplitMessage(PacketType::Attention, {}, 4096);
    ASSERT_EQ(packets.size(), 1);
    EXPECT_EQ(ToHex(packets[0]), QStringLiteral("06 01 00 08 00 00 01 00"));
}

TEST(GoldenExamples, BulkLoadEncodesByteForByte) {
    // User type 0, then flags 5, which appear as 05 00 in the expected bytes. A plain bit has no
    // length in its metadata or its row, so the row is just D1 00.
    ColumnInfo c1{0, 0x0005, TypeInfo{TdsType::Bit, 1}, QStringLiteral("c1")};
    ByteWriter w;
    TokenWriter::ColMetadata(w, {c1});
    TokenWriter::Row(w, {c1}, {false});
    // A default DoneToken must come out as FD and twelve zero bytes: status, command and an
    // eight-byte row count.
    TokenWriter::Done(w, DoneToken{});
    const QList<QByteArray> packets = SplitMessage(PacketType::BulkLoad, w.Data(), 4096);
    ASSERT_EQ(packets.size(), 1);
    EXPECT_EQ(ToHex(packets[0]), ToHex(Hex(BulkLoad)));
}

TEST(GoldenExamples, RpcRequestWithOutputParameter) {
    // The documented RPC request calls "foo3" with one null smallint parameter with status 2.
    const QByteArray expected = Hex(
        "03 01 00 2F 00 00 01 00 16 00 00 00 12 00 00 00 02 00 00 00 00 00 00 00 00 01 00 00 00"
        " 04 00 66 00 6F 00 6F 00 33 00 00 00 00 02 26 02 00");
    // An unnamed parameter with a null value. It ends the message as 26 02 00: a type byte, the
    // declared width of 2 and an actual length of 0, which stands for null.
    RpcParameter p{QString(), Types::SmallInt(), CellValue{}, RpcStatus::DefaultValue};
    const QList<QByteArray> packets = SplitMessage(PacketType::Rpc, EncodeRpc(QStringLiteral("foo3"), {p}, 0), 4096);
    ASSERT_EQ(packets.size(), 1);
    // The printed example's ALL_HEADERS is one byte short of its declared 22; compare what follows it.
    EXPECT_EQ(ToHex(packets[0].mid(PacketHeaderSize + 22)), ToHex(expected.mid(PacketHeaderSize + 21)));
}

}  // namespace
