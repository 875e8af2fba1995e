// Values and row streams that cross many packets in both directions.
#include "Hex.h"
#include "TestPeer.h"

#include "base/Error.h"
#include "tds/BulkCopy.h"
#include "tds/Command.h"
#include "tds/Connection.h"

#include <gtest/gtest.h>

using namespace Tarvelin;
using namespace Tarvelin::Tds;
using namespace TdsTest;

namespace {

std::unique_ptr<Connection> Open(uint16_t port) {
    ConnectionString cs;
    cs.DataSource = QStringLiteral("127.0.0.1,%1").arg(port);
    cs.TrustServerCertificate = true;
    cs.ConnectTimeoutSeconds = 10;
    auto c = std::make_unique<Connection>(cs);
    c->SetCredential(SqlCredential{QStringLiteral("u"), QStringLiteral("p")});
    c->Open();
    return c;
}

TEST(LargeData, LongValuesAndManyRowsSpanSmallPackets) {
    const QString big = QString(100000, QLatin1Char('x')) + QStringLiteral("end");
    const QByteArray blob(70000, '\x5A');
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
        c.SetPacketSize(512);  // many small packets, values cut at arbitrary places
        SendTokens(c, w.Data());
    });
    auto connection = Open(peer.Port());
    Command command(*connection, QStringLiteral("SELECT n, text, blob FROM t"));
    auto reader = command.ExecuteReader();
    int rows = 0;
    while (reader->Read()) {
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

class CountingRows : public BulkRowSource {
public:
    explicit CountingRows(int count) : count_(count) {}
    int FieldCount() const override { return 2; }
    QString GetName(int i) const override { return i == 0 ? QStringLiteral("Id") : QStringLiteral("Name"); }
    CellKind GetFieldType(int i) const override { return i == 0 ? CellKind::Int32 : CellKind::Text; }
    bool Read() override { return ++at_ < count_; }
    CellValue GetValue(int i) const override {
        if (i == 0) return int32_t{at_};
        return QStringLiteral("name %1 ").arg(at_) + QString(at_ % 50, QLatin1Char('#'));
    }

private:
    int count_;
    int at_ = -1;
};

// The server's side of a bulk copy up to the rows: the login, the destination's Id and Name
// columns for the metadata query, then DONE for INSERT BULK.
void AnswerBulkCopySetup(Channel& c, const TypeInfo& idType) {
    StandardLogin(c);
    ReadRequest(c);
    ByteWriter meta;
    TokenWriter::ColMetadata(meta, {{0, 0, idType, QStringLiteral("Id")}, {0, 1, Types::NVarChar(200), QStringLiteral("Name")}});
    TokenWriter::Done(meta, {});
    SendTokens(c, meta.Data());
    ReadRequest(c);
    SendTokens(c, DoneTokens());
}

TEST(LargeData, BulkCopyStreamsThousandsOfRowsInPackets) {
    QList<Token> loaded;
    int packets = 0;
    TestPeer peer([&](Channel& c) {
        AnswerBulkCopySetup(c, Types::Int());
        QByteArray message;
        for (;;) {
            const Channel::Packet p = c.ReceivePacket(PeerDeadline(), {});
            if (p.Header.Type != PacketType::BulkLoad) throw Error(QStringLiteral("expected BULK LOAD packets"));
            ++packets;
            message.append(p.Payload);
            if (p.Header.IsEndOfMessage()) break;
        }
        loaded = ParseTokens(message);
        SendTokens(c, DoneTokens(DoneStatus::Count, static_cast<uint64_t>(loaded.size() - 2), 0xF0));
    });
    auto connection = Open(peer.Port());
    CountingRows rows(5000);
    BulkCopy copy(*connection, BulkCopyOptions::KeepNulls, nullptr);
    copy.DestinationTableName = QStringLiteral("dbo.Target");
    EXPECT_EQ(copy.WriteToServer(rows), 5000);
    EXPECT_EQ(peer.Finish(), QString());
    ASSERT_EQ(loaded.size(), 5002);
    EXPECT_GT(packets, 10);
    for (int i = 0; i < 5000; i += 997) {
        const auto& row = std::get<RowToken>(loaded[i + 1]);
        EXPECT_EQ(row.Values[0], CellValue(int32_t{i}));
        EXPECT_EQ(row.Values[1], CellValue(QStringLiteral("name %1 ").arg(i) + QString(i % 50, QLatin1Char('#'))));
    }
}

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
    auto connection = Open(peer.Port());
    CountingRows rows(2000);  // ids past 255 do not fit tinyint
    BulkCopy copy(*connection, BulkCopyOptions::KeepNulls, nullptr);
    copy.DestinationTableName = QStringLiteral("T");
    EXPECT_THROW(copy.WriteToServer(rows), OverflowError);
    EXPECT_EQ(peer.Finish(), QString());
    EXPECT_TRUE(ignoredSeen);
}

}  // namespace
