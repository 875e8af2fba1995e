// The connect time-out through every step of the sign-in, a stop or a command time-out while a
// request is still being sent, and the receives' own looks at the stop and the deadline, against
// scripted servers on 127.0.0.1 that flood, stop reading or have sent all they will.
#include "TestPeer.h"

#include "base/Error.h"
#include "tds/BulkCopy.h"
#include "tds/Command.h"
#include "tds/Connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <semaphore>
#include <thread>

using namespace Tarvelin;
using namespace Tarvelin::Tds;
using namespace TdsTest;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

ConnectionString Settings(uint16_t port, int connectTimeout, bool encrypt = true) {
    ConnectionString cs;
    cs.DataSource = QStringLiteral("tcp:127.0.0.1,%1").arg(port);
    cs.InitialCatalog = QStringLiteral("Sales");
    cs.TrustServerCertificate = true;
    cs.Encrypt = encrypt;
    cs.ApplicationName = QStringLiteral("Tarvelin");
    cs.ConnectTimeoutSeconds = connectTimeout;
    return cs;
}

// Empty packets of `type` that never end their message, 64 KiB of them in each send, as fast as
// the socket takes them, until `done` or 20 seconds: bounded, so a script ends by itself when the
// client does not give up.
void FloodEmptyPackets(Channel& c, PacketType type, const std::atomic<bool>& done) {
    PacketHeader h;
    h.Type = type;
    h.Length = PacketHeaderSize;
    const QByteArray packet = EncodePacketHeader(h);
    QByteArray burst;
    while (burst.size() < 64 * 1024) burst += packet;
    const auto until = Clock::now() + seconds(20);
    while (!done && Clock::now() < until) {
        try {
            c.SendPacket(burst, PeerDeadline(), {});
        } catch (const Error&) {
            return;  // the client gave up and closed the connection
        }
    }
}

// Takes nothing more from the client until `done` or 20 seconds, then hangs up.
void StopReading(const std::atomic<bool>& done) {
    const auto until = Clock::now() + seconds(20);
    while (!done && Clock::now() < until) std::this_thread::sleep_for(milliseconds(20));
}

struct SignInFlood {
    const char* Name;
    bool FullTls;  // else only the login record is encrypted
    // The server's side up to the flood; the flood follows in packets of this type.
    std::function<void(Channel&)> Before;
    PacketType FloodType;
    QString Step;  // as the time-out names it
};

void PrintTo(const SignInFlood& flood, std::ostream* out) { *out << flood.Name; }

class SignInFloodTest : public ::testing::TestWithParam<SignInFlood> {};

TEST_P(SignInFloodTest, EmptyPacketsCannotHoldTheSignInPastTheConnectTimeout) {
    const SignInFlood& flood = GetParam();
    std::atomic<bool> done{false};
    TestPeer peer([&](Channel& c) {
        flood.Before(c);
        FloodEmptyPackets(c, flood.FloodType, done);
    });
    Connection connection(Settings(peer.Port(), 2, flood.FullTls));
    connection.SetCredential(SqlCredential{QStringLiteral("u"), QStringLiteral("p")});
    const auto started = Clock::now();
    QString message;
    try {
        connection.Open();
        ADD_FAILURE() << "opened against a flood";
    } catch (const TimeoutError& e) {
        message = e.Message();
    }
    const auto took = Clock::now() - started;
    done = true;
    EXPECT_EQ(message, QStringLiteral("The connection timed out after 2 seconds while %1.").arg(flood.Step));
    EXPECT_GE(took, milliseconds(1900));
    EXPECT_LT(took, seconds(3)) << SecondsOf(took) << " s";
    EXPECT_FALSE(connection.IsOpen());
    peer.Finish();
}

INSTANTIATE_TEST_SUITE_P(
    Loopback, SignInFloodTest,
    ::testing::Values(
        SignInFlood{"AfterThePreLogin", true, [](Channel& c) { c.ReceiveMessage(PeerDeadline(), {}); }, PacketType::TabularResult,
                    QStringLiteral("waiting for the server's first answer (PRELOGIN)")},
        SignInFlood{"DuringTheTlsHandshake", true,
                    [](Channel& c) {
                        AcceptPreLogin(c);
                        c.ReceiveMessage(PeerDeadline(), {});  // the client's hello
                    },
                    PacketType::PreLogin, QStringLiteral("setting up encryption (the TLS handshake)")},
        SignInFlood{"AfterTheLoginRecordInsideTls", true,
                    [](Channel& c) {
                        AcceptPreLogin(c);
                        c.StartTlsServer(PeerCertificate().CertificatePem, PeerCertificate().KeyPem, PeerDeadline(), {});
                        ReadLogin(c);
                    },
                    PacketType::TabularResult, QStringLiteral("signing in")},
        SignInFlood{"AfterTheLoginRecordInTheClear", false,
                    [](Channel& c) {
                        AcceptPreLogin(c, EncryptionOption::Off);
                        c.StartTlsServer(PeerCertificate().CertificatePem, PeerCertificate().KeyPem, PeerDeadline(), {});
                        ReadLogin(c);
                        c.StopTls();
                    },
                    PacketType::TabularResult, QStringLiteral("signing in")}),
    [](const ::testing::TestParamInfo<SignInFlood>& info) { return std::string(info.param.Name); });

// A client's channel to the peer, encrypted when `tls` (the handshake as the sign-in carries it).
std::unique_ptr<Channel> ClientChannel(uint16_t port, bool tls) {
    auto c = std::make_unique<Channel>(TcpSocket::Connect(QStringLiteral("127.0.0.1"), port, PeerDeadline(), {}));
    if (tls) c->StartTlsClient(QStringLiteral("peer.test"), true, PeerDeadline(), {});
    return c;
}

void ServeTls(Channel& c, bool tls) {
    if (tls) c.StartTlsServer(PeerCertificate().CertificatePem, PeerCertificate().KeyPem, PeerDeadline(), {});
}

QByteArray Packets(const QByteArray& payload) {
    QByteArray packets;
    for (const QByteArray& p : SplitMessage(PacketType::TabularResult, payload, DefaultPacketSize)) packets += p;
    return packets;
}

std::stop_token Stopped() {
    std::stop_source source;
    source.request_stop();
    return source.get_token();
}

// A server that keeps sending never lets a receive wait, so the receive itself must look at the
// stop and the deadline: for every packet of a message, though the packet has arrived already,
// and before every read of the connection, though bytes are waiting there. In TLS or in the clear.
class ReceiveDeadlineTest : public ::testing::TestWithParam<bool> {};

TEST_P(ReceiveDeadlineTest, AMessageThatHasArrivedWholeIsNotTakenPastTheStopOrTheDeadline) {
    const bool tls = GetParam();
    std::binary_semaphore sent{0};
    std::atomic<bool> done{false};
    TestPeer peer([&](Channel& c) {
        ServeTls(c, tls);
        // One send: the second message arrives with the first.
        c.SendPacket(Packets("first") + Packets("second"), PeerDeadline(), {});
        sent.release();
        StopReading(done);
    });
    auto client = ClientChannel(peer.Port(), tls);
    ASSERT_TRUE(sent.try_acquire_for(seconds(30)));
    EXPECT_EQ(client->ReceiveMessage(PeerDeadline(), {}), QByteArray("first"));
    ASSERT_TRUE(client->HasWholePacket());
    EXPECT_THROW(client->ReceiveMessage(PeerDeadline(), Stopped()), OperationCancelledError);
    EXPECT_THROW(client->ReceiveMessage(Clock::now(), {}), TimeoutError);
    EXPECT_EQ(client->ReceiveMessage(PeerDeadline(), {}), QByteArray("second"));
    done = true;
    EXPECT_EQ(peer.Finish(), QString());
}

TEST_P(ReceiveDeadlineTest, BytesWaitingOnTheConnectionAreNotTakenPastTheStopOrTheDeadline) {
    const bool tls = GetParam();
    std::binary_semaphore sent{0};
    std::atomic<bool> done{false};
    TestPeer peer([&](Channel& c) {
        ServeTls(c, tls);
        c.SendPacket(Packets("waiting"), PeerDeadline(), {});
        sent.release();
        StopReading(done);
    });
    auto client = ClientChannel(peer.Port(), tls);
    ASSERT_TRUE(sent.try_acquire_for(seconds(30)));
    EXPECT_THROW(client->ReceivePacket(PeerDeadline(), Stopped()), OperationCancelledError);
    EXPECT_THROW(client->ReceivePacket(Clock::now(), {}), TimeoutError);
    EXPECT_EQ(client->ReceivePacket(PeerDeadline(), {}).Payload, QByteArray("waiting"));
    done = true;
    EXPECT_EQ(peer.Finish(), QString());
}

INSTANTIATE_TEST_SUITE_P(Loopback, ReceiveDeadlineTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "InTls" : "InTheClear"; });

// Signs the client in: with the whole session in TLS, or with only the login record encrypted.
void SignIn(Channel& c, bool fullTls) {
    if (fullTls) {
        StandardLogin(c);
        return;
    }
    AcceptPreLogin(c, EncryptionOption::Off);
    c.StartTlsServer(PeerCertificate().CertificatePem, PeerCertificate().KeyPem, PeerDeadline(), {});
    ReadLogin(c);
    c.StopTls();
    SendTokens(c, LoginAckTokens());
}

// Takes the first packet of what the client sends next, however long a busy machine takes it to
// make it, and tells `seen`.
void SeeFirstPacket(Channel& c, std::binary_semaphore& seen) {
    c.ReceivePacket(Clock::now() + seconds(60), {});
    seen.release();
}

// A server that signs the client in, takes the first packet of the next request, tells
// `seen`, and then stops reading.
std::unique_ptr<TestPeer> SilentAfterFirstPacket(bool fullTls, std::binary_semaphore& seen, const std::atomic<bool>& done) {
    return std::make_unique<TestPeer>([fullTls, &seen, &done](Channel& c) {
        SignIn(c, fullTls);
        SeeFirstPacket(c, seen);
        StopReading(done);
    });
}

// "SELECT 'xx...x';", `characters` long, made in one piece.
QString SelectOfLength(qsizetype characters) {
    QString text(characters, QLatin1Char('x'));
    const QString head = QStringLiteral("SELECT '");
    std::copy(head.begin(), head.end(), text.begin());
    text[characters - 2] = QLatin1Char('\'');
    text[characters - 1] = QLatin1Char(';');
    return text;
}

std::unique_ptr<Connection> OpenTo(uint16_t port, bool fullTls) {
    auto connection = std::make_unique<Connection>(Settings(port, 10, fullTls));
    connection->SetCredential(SqlCredential{QStringLiteral("u"), QStringLiteral("p")});
    connection->Open();
    return connection;
}

// How a send is ended: by a stop once the server has seen its first bytes, or by the time-out
// of the request.
enum class Ending { Stop,
                    Timeout };

// Runs `send` (which sends more than the sockets hold to a server that takes its first packet
// and then no more), ended as `end` asks; the failure's message and how long it took from the
// stop, or from the start when the time-out ends it. The stop waits for the server to have seen
// the request, however long a busy machine takes to make it.
template <class Send>
std::pair<QString, Clock::duration> EndedSend(Ending end, std::binary_semaphore& seen, Send send) {
    std::stop_source stop;
    std::thread stopper;
    std::atomic<Clock::time_point> stopAt{Clock::time_point::max()};
    if (end == Ending::Stop) {
        stopper = std::thread([&] {
            if (!seen.try_acquire_for(seconds(60))) ADD_FAILURE() << "the server saw no request";
            stopAt = Clock::now();
            stop.request_stop();
        });
    }
    const auto started = Clock::now();
    QString message;
    try {
        send(stop.get_token());
        ADD_FAILURE() << "the send went through to a server that does not read";
    } catch (const OperationCancelledError& e) {
        if (end == Ending::Stop) message = e.Message();
        else ADD_FAILURE() << e.what();
    } catch (const TimeoutError& e) {
        if (end == Ending::Timeout) message = e.Message();
        else ADD_FAILURE() << e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    const auto ended = Clock::now();
    if (stopper.joinable()) stopper.join();
    return {message, ended - (end == Ending::Stop ? stopAt.load() : started)};
}

// A send that a stop ends within a second of it, or that a 2 s time-out ends counted from the
// start of sending (a server that does not read gets no attention), with the sentence for `what`.
void ExpectSendEnded(Ending end, const QString& what, const QString& message, Clock::duration took) {
    ::testing::Test::RecordProperty(end == Ending::Stop ? "SecondsAfterTheStop" : "SecondsFromTheStart",
                                    std::to_string(SecondsOf(took)));
    if (end == Ending::Stop) {
        EXPECT_EQ(message, QStringLiteral("The ") + what +
                               QStringLiteral(" was cancelled while it was being sent. The server had not read all of it, "
                                              "so the connection was closed."));
        EXPECT_LT(took, seconds(1)) << SecondsOf(took) << " s after the stop";
    } else {
        EXPECT_EQ(message, QStringLiteral("The ") + what +
                               QStringLiteral(" timed out after 2 seconds while it was being sent. The server had stopped "
                                              "reading it, so the connection was closed."));
        EXPECT_GE(took, milliseconds(1900));
        EXPECT_LT(took, seconds(3)) << SecondsOf(took) << " s";
    }
}

struct SendStall {
    const char* Name;
    bool FullTls;
    Ending End;
    qsizetype Characters;  // of the request's text
};

void PrintTo(const SendStall& stall, std::ostream* out) { *out << stall.Name; }

class SendStallTest : public ::testing::TestWithParam<SendStall> {};

TEST_P(SendStallTest, ALargeRequestToAServerThatStopsReadingEndsWithinASecond) {
    const SendStall& stall = GetParam();
    std::atomic<bool> done{false};
    std::binary_semaphore seen{0};
    // Far more UTF-16 text than the sockets between the two hold, made before the server waits.
    QString text = SelectOfLength(stall.Characters);
    auto peer = SilentAfterFirstPacket(stall.FullTls, seen, done);
    auto connection = OpenTo(peer->Port(), stall.FullTls);
    Command command(*connection, std::move(text));
    command.TimeoutSeconds = stall.End == Ending::Timeout ? 2 : 0;
    const auto [message, took] = EndedSend(stall.End, seen, [&](std::stop_token stop) { command.ExecuteNonQuery(stop); });
    done = true;
    ExpectSendEnded(stall.End, QStringLiteral("command"), message, took);
    EXPECT_FALSE(connection->IsOpen());
    EXPECT_FALSE(connection->IsBusy());
    peer->Finish();
}

constexpr qsizetype Mi = 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(Loopback, SendStallTest,
                         ::testing::Values(SendStall{"StopInTls", true, Ending::Stop, 8 * Mi},
                                           SendStall{"TimeoutInTls", true, Ending::Timeout, 8 * Mi},
                                           SendStall{"StopInTheClear", false, Ending::Stop, 8 * Mi},
                                           SendStall{"TimeoutInTheClear", false, Ending::Timeout, 8 * Mi},
                                           SendStall{"StopOf32MCharactersInTls", true, Ending::Stop, 32 * Mi},
                                           SendStall{"TimeoutOf32MCharactersInTls", true, Ending::Timeout, 32 * Mi},
                                           SendStall{"StopOf32MCharactersInTheClear", false, Ending::Stop, 32 * Mi},
                                           SendStall{"TimeoutOf32MCharactersInTheClear", false, Ending::Timeout, 32 * Mi}),
                         [](const ::testing::TestParamInfo<SendStall>& info) { return std::string(info.param.Name); });

// `count` rows, each with a text of `characters`, made as they are read.
class WideRows : public BulkRowSource {
public:
    WideRows(int count, qsizetype characters) : count_(count), text_(characters, QLatin1Char('n')) {}
    int FieldCount() const override { return 2; }
    QString GetName(int i) const override { return i == 0 ? QStringLiteral("Id") : QStringLiteral("Notes"); }
    CellKind GetFieldType(int i) const override { return i == 0 ? CellKind::Int32 : CellKind::Text; }
    bool Read() override { return ++at_ < count_; }
    CellValue GetValue(int i) const override { return i == 0 ? CellValue(std::int32_t{at_}) : CellValue(text_); }
    int Reads() const { return at_; }

private:
    int count_;
    int at_ = -1;
    QString text_;
};

struct BulkLoadStall {
    const char* Name;
    bool FullTls;
    Ending End;
};

void PrintTo(const BulkLoadStall& stall, std::ostream* out) { *out << stall.Name; }

class BulkLoadStallTest : public ::testing::TestWithParam<BulkLoadStall> {};

TEST_P(BulkLoadStallTest, ABulkLoadToAServerThatStopsReadingEndsWithinASecond) {
    const BulkLoadStall& stall = GetParam();
    std::atomic<bool> done{false};
    std::binary_semaphore seen{0};
    TestPeer peer([&](Channel& c) {
        SignIn(c, stall.FullTls);
        ReadRequest(c);  // the destination's columns
        ByteWriter meta;
        TokenWriter::ColMetadata(meta, {{0, 0x09, Types::Int(), QStringLiteral("Id")},
                                        {0, 0x09, Types::NVarChar(0), QStringLiteral("Notes")}});
        TokenWriter::Done(meta, {TokenType::Done, DoneStatus::Count, 0xC1, 0});
        SendTokens(c, meta.Data());
        ReadRequest(c);  // INSERT BULK
        SendTokens(c, DoneTokens());
        // The rows' load begins, as a server blocked on another connection's lock takes no more.
        SeeFirstPacket(c, seen);
        StopReading(done);
    });
    auto connection = OpenTo(peer.Port(), stall.FullTls);
    // For the stop, rows each far more than the sockets between the two hold, so the stop that
    // follows the server's first look comes while the first row is still going out; for the
    // time-out, 40 MB in rows of 8 KB, the first ones sent at once.
    const bool stop = stall.End == Ending::Stop;
    WideRows rows = stop ? WideRows(3, 8 * Mi) : WideRows(5000, 4000);
    BulkCopy copy(*connection, BulkCopyOptions::KeepNulls, nullptr);
    copy.DestinationTableName = QStringLiteral("#scramble");
    copy.TimeoutSeconds = stall.End == Ending::Timeout ? 2 : 0;
    const auto [message, took] = EndedSend(stall.End, seen, [&](std::stop_token stop) { copy.WriteToServer(rows, stop); });
    done = true;
    // Each send of the stream has the time-out.
    ExpectSendEnded(stall.End, QStringLiteral("bulk load"), message, took);
    EXPECT_LT(rows.Reads(), stop ? 1 : 4999);  // the source was not read to its end
    EXPECT_FALSE(connection->IsOpen());
    peer.Finish();
}

INSTANTIATE_TEST_SUITE_P(Loopback, BulkLoadStallTest,
                         ::testing::Values(BulkLoadStall{"StopInTls", true, Ending::Stop},
                                           BulkLoadStall{"TimeoutInTls", true, Ending::Timeout},
                                           BulkLoadStall{"StopInTheClear", false, Ending::Stop},
                                           BulkLoadStall{"TimeoutInTheClear", false, Ending::Timeout}),
                         [](const ::testing::TestParamInfo<BulkLoadStall>& info) { return std::string(info.param.Name); });

}  // namespace
