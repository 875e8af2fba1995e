// A rollback with a time limit, against scripted servers on 127.0.0.1 that answer it or stop
// answering once they have it.
#include "Hex.h"
#include "TestPeer.h"

#include "base/Error.h"
#include "tds/Connection.h"
#include "tds/Transaction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Tarvelin;
using namespace Tarvelin::Tds;
using namespace TdsTest;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const QByteArray Descriptor = Hex("01 00 00 00 00 00 00 00");

// A server that begins a transaction, takes the request to roll it back (`rollbackRead`) and
// answers it, or, when it does not `answer`, takes and answers nothing more until `done`.
std::unique_ptr<TestPeer> Server(bool answer, std::atomic<bool>& rollbackRead, const std::atomic<bool>& done) {
    return std::make_unique<TestPeer>([answer, &rollbackRead, &done](Channel& c) {
        StandardLogin(c);
        ReadRequest(c);
        ByteWriter begun;
        TokenWriter::EnvChangeBytes(begun, EnvChangeType::BeginTransaction, Descriptor, {});
        TokenWriter::Done(begun, {});
        SendTokens(c, begun.Data());
        ReadRequest(c);
        rollbackRead = true;
        if (answer) {
            ByteWriter ended;
            TokenWriter::EnvChangeBytes(ended, EnvChangeType::RollbackTransaction, {}, Descriptor);
            TokenWriter::Done(ended, {});
            SendTokens(c, ended.Data());
            return;
        }
        const auto until = Clock::now() + seconds(20);
        while (!done && Clock::now() < until) std::this_thread::sleep_for(milliseconds(20));
    });
}

TEST(TransactionRollbackWithin, AStopAlreadyRequestedStillRollsBackWhenTheServerAnswers) {
    std::atomic<bool> rollbackRead{false};
    std::atomic<bool> done{false};
    auto peer = Server(true, rollbackRead, done);
    auto connection = OpenTo(peer->Port());
    auto transaction = connection->BeginTransaction();
    std::stop_source stop;
    stop.request_stop();
    transaction->RollbackWithin(seconds(10), stop.get_token());
    EXPECT_TRUE(rollbackRead);
    EXPECT_FALSE(transaction->IsActive());
    EXPECT_TRUE(connection->IsOpen());
    EXPECT_EQ(peer->Finish(), QString());
}

// A server that has the rollback and answers nothing: the wait ends at the limit, or soon after a
// stop, whether the stop came before the rollback or during it; the connection is reset, so the
// server rolls back by itself.
TEST(TransactionRollbackWithin, AServerThatNeverAnswersHoldsItNoLongerThanTheLimitOrTheStop) {
    struct Case {
        const char* Name;
        bool StopBefore;
        bool StopWhenRead;
    };
    for (const Case& c : {Case{"limit", false, false}, Case{"stop before", true, false}, Case{"stop during", false, true}}) {
        SCOPED_TRACE(c.Name);
        std::atomic<bool> rollbackRead{false};
        std::atomic<bool> done{false};
        auto peer = Server(false, rollbackRead, done);
        auto connection = OpenTo(peer->Port());
        auto transaction = connection->BeginTransaction();
        std::stop_source stop;
        std::atomic<Clock::rep> stoppedAt{Clock::time_point::max().time_since_epoch().count()};
        auto stopNow = [&] {
            stoppedAt = Clock::now().time_since_epoch().count();
            stop.request_stop();
        };
        if (c.StopBefore) stopNow();
        std::thread stopper([&] {
            if (!c.StopWhenRead) return;
            const auto until = Clock::now() + seconds(20);
            while (!rollbackRead && Clock::now() < until) std::this_thread::sleep_for(milliseconds(2));
            stopNow();
        });
        const auto started = Clock::now();
        EXPECT_THROW(transaction->RollbackWithin(seconds(2), stop.get_token()), Error);
        const auto ended = Clock::now();
        stopper.join();
        done = true;
        EXPECT_TRUE(rollbackRead);
        EXPECT_FALSE(connection->IsOpen());
        EXPECT_FALSE(transaction->IsActive());
        if (c.StopBefore || c.StopWhenRead) {
            const auto took = ended - Clock::time_point(Clock::duration(stoppedAt.load()));
            EXPECT_LT(took, seconds(1)) << SecondsOf(took) << " s after the stop";
        } else {
            EXPECT_GE(ended - started, milliseconds(1900));
            EXPECT_LT(ended - started, seconds(3)) << SecondsOf(ended - started) << " s";
        }
        peer->Finish();
    }
}

}  // namespace
