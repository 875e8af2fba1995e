// Values and row streams that cross many packets in both directions.
#include "Hex.h"
#include "TestPeer.h"

#include "base/Error.h"
#include "tds/BulkCopy.h"
#include "tds/Command.h"
#include "tds/Connection.h"
#include "tds/ValueReading.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>

using namespace Tarvelin;
using namespace Tarvelin::Tds;
using namespace TdsTest;

namespace {

TEST(LargeData, LongValuesAndManyRowsSpanSmallPackets) {
    // 100003 characters are 200006 bytes in UTF-16, so at packets of 512 bytes this one value runs
    // over some 400 packets. The "end" makes a lost or repeated tail visible.
    const QString big = QString(100000, QLatin1Char('x')) + QStringLiteral("end");
    const QByteArray blob(70000, '\x5A');
    // The script uses the texts and blobs of the test by reference. They are declared before the
    // peer, so they are destroyed after it.
    TestPeer peer([&](Channel& c) {
        StandardLogin(c);
        ReadRequest(c);
        const QList<ColumnInfo> cols = {{0, 1, Types::Int(), QStringLiteral("n")},
                                        {0, 1, Types::NVarChar(0), QStringLiteral("text")},
                                        {0, 1, Types::VarBinary(0), QStringLiteral("blob")}};
        ByteWriter w;
        TokenWriter::ColMetadata(w, cols);
        for (int i = 0; i < 1000; ++i)
            TokenWriter::NbcRow(w, cols, {int32_t{i}, i == 500 ? CellValue(big) : CellValue{}, i == 999 ? CellValue(blob) : CellValue{}});
        TokenWriter::Done(w, {TokenType::Done, DoneStatus::Count, 0xC1, 1000});
        // Set after the login and after the request was read, so that just the result is cut this
        // small.
        c.SetPacketSize(512);  // many small packets, values cut at arbitrary places
        SendTokens(c, w.Data());
    });
    auto connection = OpenTo(peer.Port());
    Command command(*connection, QStringLiteral("SELECT n, text, blob FROM t"));
    auto reader = command.ExecuteReader();
    int rows = 0;
    while (reader->Read()) {
        // The row counter doubles as the expected value of the first column, so a row lost or read
        // twice shows at the next comparison.
        EXPECT_EQ(reader->GetValue(0), CellValue(int32_t{rows}));
        if (rows == 500) {
            EXPECT_EQ(reader->GetValue(1), CellValue(big));
        } else {
            EXPECT_TRUE(reader->IsDBNull(1));
        }
        if (rows == 999) {
            EXPECT_EQ(reader->GetValue(2), CellValue(blob));
        }
        ++rows;
    }
    EXPECT_EQ(rows, 1000);
    EXPECT_EQ(peer.Finish(), QString());
}

// Makes its rows on demand from the index alone, so the test can work out what any row must hold
// without keeping a copy. The index starts at -1, so Read must be called before GetValue.
class CountingRows : public BulkRowSource {
public:
    explicit CountingRows(int count) : count_(count) {}
    int FieldCount() const override { return 2; }
    QString GetName(int i) const override { return i == 0 ? QStringLiteral("Id") : QStringLiteral("Name"); }
    CellKind GetFieldType(int i) const override { return i == 0 ? CellKind::Int32 : CellKind::Text; }
    // Steps first and compares after: with a count of 5000 the rows are 0 to 4999, and the call
    // after the last returns false.
    bool Read() override { return ++at_ < count_; }
    CellValue GetValue(int i) const override {
        if (i == 0) return int32_t{at_};
        // The tail of 0 to 49 marks varies the row length, so packet borders fall at different
        // places in the rows. Row 997 gets 997 % 50 = 47 marks.
        return QStringLiteral("name %1 ").arg(at_) + QString(at_ % 50, QLatin1Char('#'));
    }

private:
    int count_;
    int at_ = -1;
};

TEST(LargeData, BulkCopyStreamsThousandsOfRowsInPackets) {
    QList<Token> loaded;
    int packets = 0;
    TestPeer peer([&](Channel& c) {
        AnswerBulkCopySetup(c, Types::Int());
        QByteArray message;
        // Reads packet by packet instead of a whole message, to count the packets and check the
        // type of each one.
        for (;;) {
            const Channel::Packet p = c.ReceivePacket(PeerDeadline(), {});
            if (p.Header.Type != PacketType::BulkLoad) throw Error(QStringLiteral("expected BULK LOAD packets"));
            ++packets;
            message.append(p.Payload);
            if (p.Header.IsEndOfMessage()) break;
        }
        loaded = ParseTokens(message);
        // The message holds metadata, the rows and a DONE, so the row count is the number of
        // tokens less two.
        SendTokens(c, DoneTokens(DoneStatus::Count, static_cast<uint64_t>(loaded.size() - 2), 0xF0));
    });
    auto connection = OpenTo(peer.Port());
    CountingRows rows(5000);
    BulkCopy copy(*connection, BulkCopyOptions::KeepNulls, nullptr);
    copy.DestinationTableName = QStringLiteral("dbo.Target");
    EXPECT_EQ(copy.WriteToServer(rows), 5000);
    // Finish comes before the counts and tokens are looked at, since the script fills them while
    // the client runs.
    EXPECT_EQ(peer.Finish(), QString());
    ASSERT_EQ(loaded.size(), 5002);
    EXPECT_GT(packets, 10);
    // Samples rows 0, 997, 1994, 2991, 3988 and 4985, each with a tail of a different length. The
    // metadata is token 0, so row i is token i + 1.
    for (int i = 0; i < 5000; i += 997) {
        const auto& row = std::get<RowToken>(loaded[i + 1]);
        EXPECT_EQ(row.Values[0], CellValue(int32_t{i}));
        EXPECT_EQ(row.Values[1], CellValue(QStringLiteral("name %1 ").arg(i) + QString(i % 50, QLatin1Char('#'))));
    }
}

// Rows 0 to 255 fit and row 256 does not, by which time the load has begun. The client must then
// end the message with the ignore bit set, so that the server drops what it got, and the script
// sends no answer after it.
TEST(LargeData, BulkValueThatDoesNotFitEndsTheMessageAndThrows) {
    std::atomic<bool> ignoredSeen = false;
    TestPeer peer([&](Channel& c) {
        AnswerBulkCopySetup(c, Types::TinyInt());
        for (;;) {
            const Channel::Packet p = c.ReceivePacket(PeerDeadline(), {});
            if (p.Header.IsEndOfMessage()) {
                ignoredSeen = (p.Header.Status & PacketStatus::Ignore) != 0;
                break;
            }
        }
    });
    auto connection = OpenTo(peer.Port());
    CountingRows rows(2000);  // ids past 255 do not fit tinyint
    BulkCopy copy(*connection, BulkCopyOptions::KeepNulls, nullptr);
    copy.DestinationTableName = QStringLiteral("T");
    EXPECT_THROW(copy.WriteToServer(rows), OverflowError);
    EXPECT_EQ(peer.Finish(), QString());
    EXPECT_TRUE(ignoredSeen);
}

}  // namespace

namespace {

long PeakKilobytes() {
    // ru_maxrss is the highest resident size the process has had, in KiB on Linux. It does not
    // fall when memory is freed, so the test compares two readings.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A long nvarchar(max) value in 8000-byte chunks, made as the reader asks for it, so that the
// only large allocations are the decoder's own.
TEST(LargeData, ALongTextIsDecodedWithoutASecondFullCopy) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back for a while, so the peak counts copies long gone.
    GTEST_SKIP() << "the peak of memory tells nothing under AddressSanitizer";
#endif
    // 128 MiB, given in bytes. In chunks of 8000 that makes 16777 full ones and a last one of
    // 1728, an even number, so each chunk here holds whole characters.
    constexpr qsizetype Bytes = qsizetype(128) << 20;
    constexpr qsizetype Chunk = 8000;
    ByteWriter head;
    // The value opens with its total length in eight bytes. The chunks follow, each with a
    // four-byte length, and a chunk of length 0 ends the value.
    head.U64(static_cast<uint64_t>(Bytes));
    qsizetype sent = 0;
    bool ended = false;
    // Called when the reader has used up its bytes. Each call makes one chunk, so the 128 MiB
    // never exist on the sending side; false says that no more will come.
    WireReader r(head.Data(), [&](QByteArray& piece) {
        if (ended) return false;
        ByteWriter w;
        if (sent < Bytes) {
            const qsizetype n = std::min(Chunk, Bytes - sent);
            w.U32(static_cast<uint32_t>(n));
            QByteArray units(n, '\0');
            for (qsizetype i = 0; i < n; i += 2) units[i] = 'a';  // "a" as little-endian UTF-16
            w.Bytes(units);
            sent += n;
        } else {
            w.U32(0);
            ended = true;
        }
        piece = w.Data();
        return true;
    });
    const long before = PeakKilobytes();
    const CellValue value = ReadValue(r, Types::NVarChar(0));
    // The limit below is 192 MiB. The 128 MiB of the text pass it, while the raw bytes kept beside
    // the text would need 256 MiB.
    const long grown = (PeakKilobytes() - before) * 1024;
    const auto* text = std::get_if<QString>(&value);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->size(), Bytes / 2);
    EXPECT_EQ(text->at(Bytes / 2 - 1), QLatin1Char('a'));
    // The text itself is Bytes; the bytes and a copy as text would be twice that.
    EXPECT_LT(grown, Bytes * 3 / 2) << grown / (1 << 20) << " MiB for a value of " << Bytes / (1 << 20) << " MiB";
}

TEST(LargeData, ALongTextMaySplitACharacterBetweenChunks) {
    ByteWriter w;
    // The cut after three bytes leaves the low byte of the second character in one chunk and its
    // high byte in the next, so the decoder has to carry the odd byte over.
    const QByteArray utf16 = QByteArray::fromHex("41 00 e9 00 3d d8 00 de");  // "Aé😀"
    w.U64(static_cast<uint64_t>(utf16.size()));
    w.U32(3);
    w.Bytes(utf16.left(3));
    w.U32(5);
    w.Bytes(utf16.mid(3));
    w.U32(0);
    WireReader r(w.Data());
    EXPECT_EQ(ReadValue(r, Types::NVarChar(0)), CellValue(QString::fromUtf8("A\xc3\xa9\xf0\x9f\x98\x80")));

    ByteWriter odd;
    // The same three bytes, declared as the whole value. The half character at the end can't be
    // completed, so it counts as a broken stream and is not dropped in silence.
    odd.U64(3);
    odd.U32(3);
    odd.Bytes(utf16.left(3));
    odd.U32(0);
    WireReader o(odd.Data());
    EXPECT_THROW(ReadValue(o, Types::NVarChar(0)), ConnectionError);
}

}  // namespace
