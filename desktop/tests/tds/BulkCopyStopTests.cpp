// How a bulk load cut between rows ends: the ignore packet, the server's answer to it, and a
// server that takes or answers nothing more, against scripted servers on 127.0.0.1.
#include "TestPeer.h"

#include "base/Error.h"
#include "tds/BulkCopy.h"
#include "tds/Command.h"
#include "tds/Connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Tarvelin;
using namespace Tarvelin::Tds;
using namespace TdsTest;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Small rows with a tinyint-sized id; asks `stop` to stop as row `stopAt` is read, so the stop
// comes between rows, while nothing waits on the server.
class Rows : public BulkRowSource {
public:
    Rows(int count, int stopAt, std::stop_source* stop) : count_(count), stopAt_(stopAt), stop_(stop) {}
    int FieldCount() const override { return 2; }
    QString GetName(int i) const override { return i == 0 ? QStringLiteral("Id") : QStringLiteral("Name"); }
    CellKind GetFieldType(int i) const override { return i == 0 ? CellKind::Int32 : CellKind::Text; }
    bool Read() override {
        if (++at_ == stopAt_ && stop_) {
            stoppedAt = Clock::now();
            stop_->request_stop();
        }
        return at_ < count_;
    }
    CellValue GetValue(int i) const override {
        return i == 0 ? CellValue(std::int32_t{at_}) : CellValue(QStringLiteral("name %1").arg(at_));
    }
    Clock::time_point stoppedAt = Clock::time_point::max();

private:
    int count_;
    int stopAt_;
    std::stop_source* stop_;
    int at_ = -1;
};

// Reads the rows' message to its end; whether the client cut it with the ignore bit.
bool ReadLoad(Channel& c) {
    for (;;) {
        const Channel::Packet p = c.ReceivePacket(PeerDeadline(), {});
        if (p.Header.IsEndOfMessage()) return (p.Header.Status & PacketStatus::Ignore) != 0;
    }
}

// Takes nothing more from the client until `done` or 20 seconds.
void StopReading(const std::atomic<bool>& done) {
    const auto until = Clock::now() + seconds(20);
    while (!done && Clock::now() < until) std::this_thread::sleep_for(milliseconds(20));
}

TEST(BulkCopyStop, AStopBetweenRowsCutsTheLoadAndTheNextCommandGetsItsOwnAnswer) {
    std::atomic<bool> ignored{false};
    TestPeer peer([&](Channel& c) {
        AnswerBulkCopySetup(c, Types::Int());
        ignored = ReadLoad(c);
        // SQL Server answers an ignored message with one DONE that says so.
        SendTokens(c, DoneTokens(DoneStatus::Error));
        ReadRequest(c);
        SendTokens(c, DoneTokens(DoneStatus::Count, 7));
    });
    auto connection = OpenTo(peer.Port());
    std::stop_source stop;
    Rows rows(2000, 300, &stop);
    BulkCopy copy(*connection, BulkCopyOptions::KeepNulls, nullptr);
    copy.DestinationTableName = QStringLiteral("T");
    EXPECT_THROW(copy.WriteToServer(rows, stop.get_token()), OperationCancelledError);
    EXPECT_TRUE(connection->IsOpen());
    Command next(*connection, QStringLiteral("UPDATE t SET a = 1"));
    EXPECT_EQ(next.ExecuteNonQuery(), 7);
    EXPECT_EQ(peer.Finish(), QString());
    EXPECT_TRUE(ignored);
}

// The rows all fit the sockets, so the stop is seen between rows and the ignore packet goes, but
// the server reads neither it nor anything after: the client must not wait on its answer.
TEST(BulkCopyStop, AStopBetweenRowsToAServerThatStoppedReadingEndsWithinASecond) {
    std::atomic<bool> done{false};
    TestPeer peer([&](Channel& c) {
        AnswerBulkCopySetup(c, Types::Int());
        c.ReceivePacket(PeerDeadline(), {});
        StopReading(done);
    });
    auto connection = OpenTo(peer.Port());
    std::stop_source stop;
    Rows rows(2000, 1000, &stop);
    BulkCopy copy(*connection, BulkCopyOptions::KeepNulls, nullptr);
    copy.DestinationTableName = QStringLiteral("T");
    EXPECT_THROW(copy.WriteToServer(rows, stop.get_token()), OperationCancelledError);
    const auto took = Clock::now() - rows.stoppedAt;
    done = true;
    EXPECT_LT(took, seconds(1)) << SecondsOf(took) << " s after the stop";
    // Reset: the server drops the cut message, and with it the connection's transaction.
    EXPECT_FALSE(connection->IsOpen());
    peer.Finish();
}

// A value that does not fit cuts the load; the server takes the ignore packet and answers
// nothing, and the Stop comes while the client waits on that answer.
TEST(BulkCopyStop, AStopWhileACutLoadWaitsOnItsAnswerEndsItAtOnce) {
    std::atomic<bool> ignored{false};
    std::atomic<bool> done{false};
    TestPeer peer([&](Channel& c) {
        AnswerBulkCopySetup(c, Types::TinyInt());
        ignored = ReadLoad(c);
        StopReading(done);
    });
    auto connection = OpenTo(peer.Port());
    std::stop_source stop;
    std::atomic<Clock::rep> stoppedAt{Clock::time_point::max().time_since_epoch().count()};
    std::thread stopper([&] {
        const auto until = Clock::now() + seconds(20);
        while (!ignored && Clock::now() < until) std::this_thread::sleep_for(milliseconds(2));
        stoppedAt = Clock::now().time_since_epoch().count();
        stop.request_stop();
    });
    Rows rows(2000, -1, nullptr);  // ids past 255 do not fit tinyint
    BulkCopy copy(*connection, BulkCopyOptions::KeepNulls, nullptr);
    copy.DestinationTableName = QStringLiteral("T");
    EXPECT_THROW(copy.WriteToServer(rows, stop.get_token()), OverflowError);
    const auto ended = Clock::now();
    stopper.join();
    done = true;
    const auto took = ended - Clock::time_point(Clock::duration(stoppedAt.load()));
    EXPECT_TRUE(ignored);
    EXPECT_GT(took, Clock::duration::zero()) << "ended before the server took the ignore packet";
    EXPECT_LT(took, seconds(1)) << SecondsOf(took) << " s after the stop";
    EXPECT_FALSE(connection->IsOpen());
    peer.Finish();
}

}  // namespace
