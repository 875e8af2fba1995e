// The client against scripted servers on 127.0.0.1.
#include "Hex.h"
#include "TestPeer.h"

#include "base/Error.h"
#include "tds/BulkCopy.h"
#include "tds/Command.h"
#include "tds/Connection.h"
#include "tds/Transaction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace Tarvelin;
using namespace Tarvelin::Tds;
using namespace TdsTest;

namespace {

// Trusts the certificate by default because the peers sign their own. The connect timeout of 10
// seconds makes a script that stops answering fail the test instead of hanging it.
ConnectionString Settings(uint16_t port, bool trust = true) {
    ConnectionString cs;
    cs.DataSource = QStringLiteral("tcp:127.0.0.1,%1").arg(port);
    cs.InitialCatalog = QStringLiteral("Sales");
    cs.TrustServerCertificate = trust;
    cs.ApplicationName = QStringLiteral("Tarvelin");
    cs.ConnectTimeoutSeconds = 10;
    return cs;
}

// Returns a connection that is already open, so the peer's script must serve a full login first.
// Commands and readers made from it refer to the connection, so keep the pointer alive longer than
// them.
std::unique_ptr<Connection> OpenWithLogin(uint16_t port) {
    auto c = std::make_unique<Connection>(Settings(port));
    c->SetCredential(SqlCredential{QStringLiteral("scrambler"), QStringLiteral("s3cret!")});
    c->Open();
    return c;
}

// Sends packets of `payload` bytes of an endless result, `burstSize` bytes of them in each send,
// faster than the client takes them, until `done` or 20 seconds: bounded, so a script ends by
// itself when the client does not give up.
void Flood(Channel& c, int payload, qsizetype burstSize, const std::atomic<bool>& done) {
    PacketHeader h;
    h.Type = PacketType::TabularResult;
    // The length field counts the header and has 16 bits. A payload of 8 gives 16, and a payload
    // of 0 gives a valid packet of 8.
    h.Length = static_cast<uint16_t>(PacketHeaderSize + payload);
    const QByteArray packet = EncodePacketHeader(h) + QByteArray(payload, 'x');
    // Holds whole packets, so each send starts at a packet border. The header's 8 bytes let the
    // loop end even with an empty payload: 64 KiB of those are 8192 packets.
    QByteArray burst;
    while (burst.size() < burstSize) burst += packet;
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!done && Clock::now() < until) {
        try {
            // The burst goes out as if it were one packet, though it holds thousands. The flag is
            // looked at between bursts, so raising it ends the flood after the current send.
            c.SendPacket(burst, PeerDeadline(), {});
        } catch (const Error&) {
            return;  // the client gave up and closed the connection
        }
    }
}

// Runs a command that is expected to time out: the time-out's message and how long it took.
std::pair<QString, Clock::duration> TimedOut(Command& command) {
    const auto started = Clock::now();
    // Stays empty when the command ends without a time-out, so the caller's comparison of the
    // message fails. Other kinds of error pass through to the test.
    QString message;
    try {
        command.ExecuteNonQuery();
    } catch (const TimeoutError& e) {
        message = e.Message();
    }
    return {message, Clock::now() - started};
}

QList<ColumnInfo> Columns(std::initializer_list<std::pair<const char*, TypeInfo>> list) {
    QList<ColumnInfo> columns;
    // Each column gets user type 0 and flags 1, which lets it hold null; the rows with nulls in
    // the tests depend on that.
    for (const auto& [name, type] : list) columns.append({0, 1, type, QString::fromUtf8(name)});
    return columns;
}

TEST(Loopback, SqlLoginSendsThePasswordInsideTlsAndOpens) {
    Login7 seen;
    TestPeer peer([&](Channel& c) { seen = StandardLogin(c); });
    auto connection = OpenWithLogin(peer.Port());
    // Waits for the script before reading what it stored, since the script writes the login while
    // the client is opening.
    EXPECT_EQ(peer.Finish(), QString());
    EXPECT_TRUE(connection->IsOpen());
    EXPECT_EQ(connection->ServerVersion(), QStringLiteral("16.00.4135"));
    EXPECT_EQ(connection->Database(), QStringLiteral("Sales"));
    EXPECT_EQ(connection->PacketSize(), 8000);
    EXPECT_EQ(seen.UserName, QStringLiteral("scrambler"));
    EXPECT_EQ(seen.Password, QStringLiteral("s3cret!"));
    EXPECT_EQ(seen.Database, QStringLiteral("Sales"));
    EXPECT_EQ(seen.AppName, QStringLiteral("Tarvelin"));
    EXPECT_EQ(seen.TdsVersion, TdsVersion74);
    // A login with a name and password must not also ask for integrated sign-in.
    EXPECT_FALSE(seen.OptionFlags2 & LoginFlags::IntegratedSecurity);
}

TEST(Loopback, UntrustedSelfSignedCertificateIsACertificateError) {
    TestPeer peer([](Channel& c) {
        AcceptPreLogin(c);
        // The handshake fails on this side too when the client refuses the certificate. Catching
        // it here makes the refusal a normal end of the script.
        try {
            c.StartTlsServer(PeerCertificate().CertificatePem, PeerCertificate().KeyPem, PeerDeadline(), {});
        } catch (const ConnectionError&) {
            // The client hangs up once it rejects the certificate.
        }
    });
    Connection connection(Settings(peer.Port(), /*trust=*/false));
    connection.SetCredential(SqlCredential{QStringLiteral("u"), QStringLiteral("p")});
    try {
        connection.Open();
        FAIL() << "opened";
    } catch (const CertificateError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("certificate")));
    }
    EXPECT_FALSE(connection.IsOpen());
    peer.Finish();
}

TEST(Loopback, RefusedLoginIsSqlErrorWithItsNumber) {
    TestPeer peer([](Channel& c) {
        AcceptPreLogin(c);
        c.StartTlsServer(PeerCertificate().CertificatePem, PeerCertificate().KeyPem, PeerDeadline(), {});
        ReadLogin(c);
        ByteWriter w;
        // Number, state and class come first, then the message, the server, the procedure and the
        // line. There is no login acknowledgement in this answer, so the error must end the
        // opening.
        TokenWriter::Message(w, {true, {18456, 1, 14, QStringLiteral("Login failed for user 'u'."), QStringLiteral("peer"), {}, 1}});
        TokenWriter::Done(w, {TokenType::Done, DoneStatus::Error, 0, 0});
        SendTokens(c, w.Data());
    });
    Connection connection(Settings(peer.Port()));
    connection.SetCredential(SqlCredential{QStringLiteral("u"), QStringLiteral("wrong")});
    try {
        connection.Open();
        FAIL() << "opened";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.Number(), 18456);
        EXPECT_EQ(e.Class(), 14);
        EXPECT_EQ(e.Errors().size(), 1);
        // The server's text must arrive as it was sent, with nothing added around it.
        EXPECT_EQ(e.Message(), QStringLiteral("Login failed for user 'u'."));
    }
    EXPECT_EQ(peer.Finish(), QString());
}

TEST(Loopback, PasswordIsNotSentWhenTheServerCannotEncrypt) {
    std::atomic<bool> gotLogin = false;
    TestPeer peer([&](Channel& c) {
        AcceptPreLogin(c, EncryptionOption::NotSupported);
        try {
            // With no encryption to be had, the client should hang up here, which ends the read
            // with an error and leaves the flag false.
            ReadRequest(c);
            gotLogin = true;
        } catch (const ConnectionError&) {
        }
    });
    ConnectionString cs = Settings(peer.Port());
    cs.Encrypt = false;
    Connection connection(cs);
    connection.SetCredential(SqlCredential{QStringLiteral("u"), QStringLiteral("p")});
    EXPECT_THROW(connection.Open(), ConnectionError);
    // The flag is read after the script has ended, so a login that was still on its way would be
    // counted.
    peer.Finish();
    EXPECT_FALSE(gotLogin);
}

TEST(Loopback, LoginOnlyEncryptionWhenNeitherSideAsksForMore) {
    TestPeer peer([](Channel& c) {
        // Both sides say Off, which still encrypts the login and nothing after it.
        AcceptPreLogin(c, EncryptionOption::Off);
        c.StartTlsServer(PeerCertificate().CertificatePem, PeerCertificate().KeyPem, PeerDeadline(), {});
        const Login7 login = ReadLogin(c);
        if (login.Password != QStringLiteral("p")) throw Error(QStringLiteral("wrong password"));
        // TLS must end right between the login and its answer, where the client ends it too.
        // Stopped earlier, the login could not be read; stopped later, the client would take
        // encrypted bytes for a packet header.
        c.StopTls();
        SendTokens(c, LoginAckTokens());
        const QByteArray batch = ReadRequest(c);
        // An unexpected batch ends the script with an error, which then shows in what Finish
        // returns at the end of the test.
        if (BatchText(batch) != QStringLiteral("SELECT 1")) throw Error(QStringLiteral("wrong batch"));
        ByteWriter w;
        const auto cols = Columns({{"", Types::Int()}});
        TokenWriter::ColMetadata(w, cols);
        TokenWriter::Row(w, cols, {int32_t{1}});
        TokenWriter::Done(w, {TokenType::Done, DoneStatus::Count, 0xC1, 1});
        SendTokens(c, w.Data());
    });
    ConnectionString cs = Settings(peer.Port());
    cs.Encrypt = false;
    Connection connection(cs);
    connection.SetCredential(SqlCredential{QStringLiteral("u"), QStringLiteral("p")});
    connection.Open();
    Command command(connection, QStringLiteral("SELECT 1"));
    EXPECT_EQ(command.ExecuteScalar(), CellValue(int32_t{1}));
    EXPECT_EQ(peer.Finish(), QString());
}

TEST(Loopback, ReaderWalksTwoResultSetsReadingColumnsInAnyOrder) {
    TestPeer peer([](Channel& c) {
        StandardLogin(c);
        const QByteArray batch = ReadRequest(c);
        // The error's text is the batch that came, so a mismatch shows the real statement in the
        // failure.
        if (BatchText(batch) != QStringLiteral("SELECT a, b FROM t; SELECT c FROM u;")) throw Error(BatchText(batch));
        ByteWriter w;
        const auto first = Columns({{"a", Types::Int()}, {"b", Types::NVarChar(20)}});
        TokenWriter::ColMetadata(w, first);
        TokenWriter::Row(w, first, {int32_t{1}, QStringLiteral("one")});
        // The second row uses the compressed form, which marks nulls in a bitmap. One result may
        // mix both forms, so the reader must tell them apart row by row.
        TokenWriter::NbcRow(w, first, {int32_t{2}, CellValue{}});
        // The More flag announces a second result set. Without it the client would take the
        // message's results as finished here, and NextResult would find nothing.
        TokenWriter::Done(w, {TokenType::Done, DoneStatus::More | DoneStatus::Count, 0xC1, 2});
        const auto second = Columns({{"c", Types::Decimal(10, 2)}});
        TokenWriter::ColMetadata(w, second);
        TokenWriter::Row(w, second, {*Decimal::Parse(u"3.50")});
        TokenWriter::Done(w, {TokenType::Done, DoneStatus::Count, 0xC1, 1});
        SendTokens(c, w.Data());
    });
    auto connection = OpenWithLogin(peer.Port());
    Command command(*connection, QStringLiteral("SELECT a, b FROM t; SELECT c FROM u;"));
    auto reader = command.ExecuteReader();
    ASSERT_EQ(reader->FieldCount(), 2);
    EXPECT_EQ(reader->GetName(1), QStringLiteral("b"));
    // The column is named "b" on the wire, so finding "B" shows that the lookup ignores case.
    EXPECT_EQ(reader->GetOrdinal(QStringLiteral("B")), 1);
    EXPECT_EQ(reader->GetDataTypeName(1), QStringLiteral("nvarchar"));
    EXPECT_EQ(reader->GetFieldType(0), CellKind::Int32);
    ASSERT_TRUE(reader->Read());
    // The second column is read before the first and then again. Values must stay readable in any
    // order and more than once until the next Read.
    EXPECT_EQ(reader->GetValue(1), CellValue(QStringLiteral("one")));
    EXPECT_EQ(reader->GetValue(0), CellValue(int32_t{1}));
    EXPECT_EQ(reader->GetValue(1), CellValue(QStringLiteral("one")));
    ASSERT_TRUE(reader->Read());
    EXPECT_TRUE(reader->IsDBNull(1));
    EXPECT_EQ(reader->GetValue(0), CellValue(int32_t{2}));
    EXPECT_FALSE(reader->Read());
    // After the last row there is no current row, which is a different error from a column index
    // that is out of range, as checked further down.
    EXPECT_THROW(reader->GetValue(0), InvalidOperationError);
    ASSERT_TRUE(reader->NextResult());
    ASSERT_EQ(reader->FieldCount(), 1);
    ASSERT_TRUE(reader->Read());
    EXPECT_EQ(reader->GetValue(0), CellValue(*Decimal::Parse(u"3.50")));
    EXPECT_THROW(reader->GetValue(1), ArgumentOutOfRangeError);
    EXPECT_FALSE(reader->Read());
    EXPECT_FALSE(reader->NextResult());
    // The DONE tokens carry counts of 2 and 1, but with command 0xC1, as a SELECT sends them.
    // Those are rows returned and not rows changed, so the total stays at -1.
    EXPECT_EQ(reader->RecordsAffected(), -1);
    reader->Close();
    // Closing the reader gives the connection back; until then it belongs to the reader's result.
    EXPECT_FALSE(connection->IsBusy());
    EXPECT_EQ(peer.Finish(), QString());
}

TEST(Loopback, AnExchangedValueIsTheCallersAndTheNextRowIsDecodedOverWhatItGave) {
    TestPeer peer([](Channel& c) {
        StandardLogin(c);
        ReadRequest(c);
        ByteWriter w;
        const auto columns = Columns({{"a", Types::Int()}, {"b", Types::NVarChar(20)}});
        TokenWriter::ColMetadata(w, columns);
        TokenWriter::Row(w, columns, {int32_t{1}, QStringLiteral("one")});
        TokenWriter::Row(w, columns, {int32_t{2}, QStringLiteral("two")});
        TokenWriter::Row(w, columns, {int32_t{3}, QStringLiteral("three")});
        TokenWriter::Done(w, {TokenType::Done, DoneStatus::Count, 0xC1, 3});
        SendTokens(c, w.Data());
    });
    auto connection = OpenWithLogin(peer.Port());
    Command command(*connection, QStringLiteral("SELECT a, b FROM t;"));
    auto reader = command.ExecuteReader();
    ASSERT_TRUE(reader->Read());
    CellValue taken = QString(25, u'x');  // a text of its own, with room for the next
    // Remembers where the text lies in memory, to recognise the buffer later. constData does not
    // detach the string, so the address stays that of the buffer handed over below.
    const QChar* room = std::get<QString>(taken).constData();
    // A swap: the caller gets "one", and the reader keeps the 25-character buffer for its next
    // row.
    reader->ExchangeValue(1, taken);
    EXPECT_EQ(taken, CellValue(QStringLiteral("one")));
    ASSERT_TRUE(reader->Read());
    EXPECT_EQ(reader->GetValue(1), CellValue(QStringLiteral("two")));
    // The same address as before shows that "two" was written into the buffer given back, with no
    // new allocation for the row.
    EXPECT_EQ(std::get<QString>(reader->GetValue(1)).constData(), room);
    // A value of another kind given back is decoded over all the same.
    CellValue number = int32_t{7};
    // Leaves an integer in the slot of a text column, so the next Read has to replace the value's
    // kind and not just its content.
    reader->ExchangeValue(1, number);
    EXPECT_EQ(number, CellValue(QStringLiteral("two")));
    EXPECT_THROW(reader->ExchangeValue(2, number), ArgumentOutOfRangeError);
    ASSERT_TRUE(reader->Read());
    EXPECT_EQ(reader->GetValue(0), CellValue(int32_t{3}));
    EXPECT_EQ(reader->GetValue(1), CellValue(QStringLiteral("three")));
    EXPECT_FALSE(reader->Read());
    // An exchange follows the rules of GetValue: it needs a current row, and without one it throws
    // before the index matters.
    EXPECT_THROW(reader->ExchangeValue(0, number), InvalidOperationError);
    reader->Close();
    EXPECT_EQ(peer.Finish(), QString());
}

// Row counts are unsigned 64-bit on the wire; huge ones add up to the largest count, not past it.
TEST(Loopback, HugeRowCountsStopAtTheLargestCount) {
    struct Case {
        const char* name;
        std::vector<uint64_t> counts;
        int64_t expected;
    };
    // 9223372036854775807. Two counts of this size add up to 2^64 - 2, which would be -2 as a
    // signed number, and 1 plus the largest unsigned count wraps round to 0. The cases below cover
    // both, so a check after the addition would come too late.
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    const Case cases[] = {
        {"two_at_the_limit", {uint64_t(most), uint64_t(most)}, most},
        {"one_past_the_limit", {uint64_t(most) + 1}, most},
        {"largest_unsigned_after_one", {1, ~uint64_t(0)}, most},
        {"adds_up_to_the_limit", {uint64_t(most) - 2, 2}, most},
        {"ordinary", {2, 3}, 5},
    };
    // Each case has its own peer and connection, so no total carries over, and the case's name
    // goes into the failure.
    for (const Case& k : cases) {
        TestPeer peer([&](Channel& c) {
            StandardLogin(c);
            ReadRequest(c);
            ByteWriter w;
            for (std::size_t i = 0; i < k.counts.size(); ++i) {
                const bool last = i + 1 == k.counts.size();
                // Every DONE but the last carries More, so the client keeps adding counts until
                // the message's final one.
                const auto status = static_cast<uint16_t>(last ? DoneStatus::Count : DoneStatus::More | DoneStatus::Count);
                // Command 0xC5 has its rows counted as changed, unlike the 0xC1 of a query.
                TokenWriter::Done(w, {TokenType::Done, status, 0xC5, k.counts[i]});
            }
            SendTokens(c, w.Data());
        });
        auto connection = OpenWithLogin(peer.Port());
        Command command(*connection, QStringLiteral("UPDATE t SET a = 1"));
        EXPECT_EQ(command.ExecuteNonQuery(), k.expected) << k.name;
        EXPECT_EQ(peer.Finish(), QString()) << k.name;
    }
}

TEST(Loopback, ParametersTravelThroughSpExecuteSqlAtFullPrecision) {
    RpcCall call;
    TestPeer peer([&](Channel& c) {
        StandardLogin(c);
        PacketType type{};
        // The second argument receives the packet type, which tells a procedure call from a plain
        // batch. A command with parameters has to arrive as a call.
        const QByteArray rpc = ReadRequest(c, &type);
        if (type != PacketType::Rpc) throw Error(QStringLiteral("expected RPC"));
        call = DecodeRpc(rpc);
        SendTokens(c, DoneTokens(DoneStatus::Count, 3, 0xC5));
    });
    auto connection = OpenWithLogin(peer.Port());
    Command command(*connection, QStringLiteral("UPDATE t SET a = @a WHERE b = @b"));
    // The last tick before March in a leap year, with all seven digits of the fraction in use.
    // Rounding to fewer digits would move the value into the next day.
    const DateTime when = DateTime::FromParts(2024, 2, 29, 23, 59, 59, 9999999);
    const DateTimeOffset at(DateTime::FromParts(2024, 3, 1, 14, 5, 9, 1234567), 120);
    // 20 digits before the point and 9 after it, so it has to be declared as decimal(29,9). A
    // double holds about 17 digits and would lose the rest.
    const Decimal amount = *Decimal::Parse(u"-12345678901234567890.123456789");
    command.AddParameter(QStringLiteral("@a"), when);
    command.AddParameter(QStringLiteral("@b"), amount);
    command.AddParameter(QStringLiteral("@c"), at);
    command.AddParameter(QStringLiteral("@d"), TimeSpan::FromHms(1, 2, 3, 4567890));
    command.AddParameter(QStringLiteral("@e"), QStringLiteral("ñ😀"));
    // A null has no kind to derive a type from, so the caller names the type.
    command.AddParameter(QStringLiteral("@f"), CellValue{}, Types::Int());
    command.AddParameter(QStringLiteral("@file"), QStringLiteral("x.bak"), Types::NVarChar(4000));
    EXPECT_EQ(command.ExecuteNonQuery(), 3);
    EXPECT_EQ(peer.Finish(), QString());
    EXPECT_EQ(call.ProcId, 10);
    // The statement, the declaration list and the seven values. The command's own parameters
    // therefore start at index 2.
    ASSERT_EQ(call.Parameters.size(), 9);
    EXPECT_EQ(call.Parameters[0].Value, CellValue(QStringLiteral("UPDATE t SET a = @a WHERE b = @b")));
    // The types come from the values: seven digits for the times, the exact precision and scale
    // for the decimal. The short text is declared as nvarchar(4000) and not by its own length.
    EXPECT_EQ(call.Parameters[1].Value,
              CellValue(QStringLiteral("@a datetime2(7), @b decimal(29,9), @c datetimeoffset(7), @d time(7), "
                                       "@e nvarchar(4000), @f int, @file nvarchar(4000)")));
    EXPECT_EQ(call.Parameters[2].Name, QStringLiteral("@a"));
    EXPECT_EQ(call.Parameters[2].Value, CellValue(when));
    EXPECT_EQ(call.Parameters[3].Value, CellValue(amount));
    EXPECT_EQ(std::get<Decimal>(call.Parameters[3].Value).Scale(), 9);
    EXPECT_EQ(call.Parameters[4].Value, CellValue(at));
    EXPECT_EQ(call.Parameters[5].Value, CellValue(TimeSpan::FromHms(1, 2, 3, 4567890)));
    EXPECT_EQ(call.Parameters[6].Value, CellValue(QStringLiteral("ñ😀")));
    EXPECT_TRUE(IsNull(call.Parameters[7].Value));
    EXPECT_EQ(call.Parameters[8].Value, CellValue(QStringLiteral("x.bak")));
}

TEST(Loopback, ServerErrorsComeAsOneSqlErrorAndTheConnectionStaysUsable) {
    TestPeer peer([](Channel& c) {
        StandardLogin(c);
        ReadRequest(c);
        ByteWriter w;
        // Both errors come before a single DONE, as when a statement breaks a key and is then
        // ended by the server. The client has to collect them until the DONE and throw once.
        TokenWriter::Message(w, {true, {2627, 1, 14, QStringLiteral("Violation of PRIMARY KEY constraint."), QStringLiteral("peer"), {}, 3}});
        TokenWriter::Message(w, {true, {3621, 0, 16, QStringLiteral("The statement has been terminated."), QStringLiteral("peer"), {}, 3}});
        TokenWriter::Done(w, {TokenType::Done, DoneStatus::Error, 0xC3, 0});
        SendTokens(c, w.Data());
        // A second exchange on the same connection. It can succeed only if the client read the
        // failed answer to its end before it threw.
        ReadRequest(c);
        SendTokens(c, DoneTokens(DoneStatus::Count, 1, 0xC3));
    });
    auto connection = OpenWithLogin(peer.Port());
    Command failing(*connection, QStringLiteral("INSERT t VALUES (1)"));
    try {
        failing.ExecuteNonQuery();
        FAIL() << "no error";
    } catch (const SqlError& e) {
        // The first error gives the exception its number; the later ones are found through Errors.
        EXPECT_EQ(e.Number(), 2627);
        ASSERT_EQ(e.Errors().size(), 2);
        EXPECT_EQ(e.Errors()[1].Number, 3621);
        EXPECT_EQ(e.Errors()[1].LineNumber, 3);
    }
    Command next(*connection, QStringLiteral("INSERT t VALUES (2)"));
    EXPECT_EQ(next.ExecuteNonQuery(), 1);
    EXPECT_EQ(peer.Finish(), QString());
}

TEST(Loopback, StopSendsAttentionAndLeavesTheConnectionUsableWithEitherAcknowledgementShape) {
    // Runs the whole exchange twice, as the server may acknowledge in two ways, and the client has
    // to find the acknowledgement in either.
    for (const bool apart : {false, true}) {
        TestPeer peer([apart](Channel& c) {
            StandardLogin(c);
            ReadRequest(c);
            ByteWriter w;
            const auto cols = Columns({{"a", Types::Int()}});
            TokenWriter::ColMetadata(w, cols);
            TokenWriter::Row(w, cols, {int32_t{1}});
            // Sends the metadata and a row without ending the message, so the client's second Read
            // has to wait.
            SendPartial(c, w.Data());  // the rest of the result never comes
            AcknowledgeAttention(c, apart);
            ReadRequest(c);
            SendTokens(c, DoneTokens(DoneStatus::Count, 0, 0xC3));
        });
        auto connection = OpenWithLogin(peer.Port());
        std::stop_source stop;
        Command command(*connection, QStringLiteral("SELECT a FROM big"));
        // With 0 no time-out is meant to step in, so what ends the wait below is the stop and the
        // error is a cancellation.
        command.TimeoutSeconds = 0;
        auto reader = command.ExecuteReader(stop.get_token());
        ASSERT_TRUE(reader->Read(stop.get_token()));
        // Asks for the stop from a second thread, since this one is blocked in Read. The first row
        // has been read by then, so the stop lands in the wait for the second.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop.request_stop();
        });
        const auto started = Clock::now();
        EXPECT_THROW(reader->Read(stop.get_token()), OperationCancelledError);
        stopper.join();
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));  // stop after 0.2 s, seen within a poll slice
        // The reader goes before the next command, because a connection can't take a new request
        // while a reader still holds its result.
        reader.reset();
        EXPECT_TRUE(connection->IsOpen()) << apart;
        Command next(*connection, QStringLiteral("UPDATE t SET a = 1"));
        // A count of 0 comes from the second answer of the script. A leftover of the stopped
        // result would be read in its place if the acknowledgement had not been consumed.
        EXPECT_EQ(next.ExecuteNonQuery(), 0);
        EXPECT_EQ(peer.Finish(), QString());
    }
}

TEST(Loopback, ATricklingServerCannotHoldACommandPastItsTimeout) {
    std::atomic<bool> done{false};
    TestPeer peer([&](Channel& c) {
        StandardLogin(c);
        ReadRequest(c);
        // An INFO token that never ends, one byte a second, each in a packet of its own; the
        // attention is never acknowledged. Bounded, so the script ends by itself.
        const QByteArray start = Hex("AB FF FF");
        // Ends after 30 seconds or when the test raises the flag, whichever comes first.
        for (int i = 0; i < 30 && !done; ++i) {
            try {
                SendPartial(c, i == 0 ? start : QByteArray(1, 'x'));
            } catch (const Error&) {
                return;  // the client gave up and closed the connection
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    auto connection = OpenWithLogin(peer.Port());
    Command command(*connection, QStringLiteral("SELECT 1"));
    command.TimeoutSeconds = 5;
    const auto started = Clock::now();
    try {
        command.ExecuteNonQuery();
        // Records the failure and goes on, so the flag below is still raised and the script does
        // not run out its 30 seconds.
        ADD_FAILURE() << "the command did not time out";
    } catch (const TimeoutError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The command timed out after 5 seconds of waiting for the server. The server did "
                                              "not acknowledge the cancellation within 2 seconds, so the connection was closed."));
    }
    const auto took = Clock::now() - started;
    done = true;
    // A byte arrives each second, so a limit that started again with each packet would not run
    // out. The lower bound checks that the full five seconds were allowed, with 0.1 second for the
    // clock.
    EXPECT_GE(took, std::chrono::milliseconds(4900));
    EXPECT_LT(took, std::chrono::milliseconds(8500));  // five seconds of waiting, then at most two for the acknowledgement
    EXPECT_FALSE(connection->IsOpen());
    peer.Finish();
}

TEST(Loopback, AServerFloodingPacketsAfterTheAttentionCannotHoldTheWaitForItsAcknowledgement) {
    std::atomic<bool> done{false};
    TestPeer peer([&](Channel& c) {
        // Encryption for the login only, so the flood below costs the server one copy per send.
        AcceptPreLogin(c, EncryptionOption::Off);
        c.StartTlsServer(PeerCertificate().CertificatePem, PeerCertificate().KeyPem, PeerDeadline(), {});
        ReadLogin(c);
        c.StopTls();
        SendTokens(c, LoginAckTokens());
        ReadRequest(c);
        // Skips ahead to the attention, so the flood begins when the client is already waiting for
        // its acknowledgement.
        for (;;) {
            const Channel::Packet p = c.ReceivePacket(PeerDeadline(), {});
            if (p.Header.Type == PacketType::Attention) break;
        }
        // Small packets of an endless result, never the acknowledgement, 256 KiB of them in each
        // send, faster than the client takes them, so it always finds bytes waiting. Bounded, so
        // the script ends by itself when the client does not give up.
        Flood(c, 8, 256 * 1024, done);
    });
    ConnectionString cs = Settings(peer.Port());
    cs.Encrypt = false;
    Connection connection(cs);
    connection.SetCredential(SqlCredential{QStringLiteral("u"), QStringLiteral("p")});
    connection.Open();
    Command command(connection, QStringLiteral("SELECT 1"));
    // Short, because this test is about the two seconds after the time-out and not about the
    // time-out itself.
    command.TimeoutSeconds = 1;
    const auto [message, took] = TimedOut(command);
    done = true;
    EXPECT_EQ(message, QStringLiteral("The command timed out after 1 second of waiting for the server. The server did not "
                                      "acknowledge the cancellation within 2 seconds, so the connection was closed."));
    // With bytes always waiting, a client that looked at its deadline only when it had to wait for
    // data would not notice that it had passed.
    EXPECT_LT(took, std::chrono::seconds(1 + 2 + 1));  // the time-out, the acknowledgement's deadline, one second spare
    EXPECT_FALSE(connection.IsOpen());
    peer.Finish();
}

TEST(Loopback, AServerSendingEmptyPacketsCannotHoldACommandPastItsTimeout) {
    std::atomic<bool> done{false};
    TestPeer peer([&](Channel& c) {
        StandardLogin(c);
        ReadRequest(c);
        // Packets with no payload, none ending the message, before and after the attention,
        // faster than the client takes them. Bounded, so the script ends by itself.
        Flood(c, 0, 64 * 1024, done);
    });
    auto connection = OpenWithLogin(peer.Port());
    Command command(*connection, QStringLiteral("SELECT 1"));
    command.TimeoutSeconds = 3;
    const auto [message, took] = TimedOut(command);
    done = true;
    EXPECT_EQ(message, QStringLiteral("The command timed out after 3 seconds of waiting for the server. The server did "
                                      "not acknowledge the cancellation within 2 seconds, so the connection was closed."));
    // The command must use up its three seconds; giving up at the first empty packet would end it
    // sooner.
    EXPECT_GE(took, std::chrono::milliseconds(2900));
    // The time-out, the acknowledgement's deadline, one second spare.
    EXPECT_LT(took, std::chrono::seconds(3 + 2 + 1)) << std::chrono::duration<double>(took).count() << " s";
    EXPECT_FALSE(connection->IsOpen());
    peer.Finish();
}

TEST(Loopback, CommandTimeoutSendsAttentionAndThrowsTimeout) {
    TestPeer peer([](Channel& c) {
        StandardLogin(c);
        ReadRequest(c);
        // The acknowledgement makes the difference from the tests above: the client knows where
        // the old answer ends, so the connection stays open and free.
        AcknowledgeAttention(c);
    });
    auto connection = OpenWithLogin(peer.Port());
    Command command(*connection, QStringLiteral("WAITFOR DELAY '01:00:00'"));
    command.TimeoutSeconds = 1;
    const auto started = Clock::now();
    EXPECT_THROW(command.ExecuteNonQuery(), TimeoutError);
    // One second of waiting and three to spare, well short of the hour that the statement asks
    // for.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(4));
    EXPECT_TRUE(connection->IsOpen());
    EXPECT_FALSE(connection->IsBusy());
    EXPECT_EQ(peer.Finish(), QString());
}

TEST(Loopback, TransactionDescriptorTravelsWithEveryRequestOfTheTransaction) {
    // The bytes run low to high, so they read as 0x1122334455667788. Eight different bytes would
    // show a swapped or cut number.
    const QByteArray descriptor = Hex("88 77 66 55 44 33 22 11");
    QList<uint64_t> seen;
    QList<uint16_t> requests;
    TestPeer peer([&](Channel& c) {
        StandardLogin(c);
        PacketType type{};
        QByteArray begin = ReadRequest(c, &type);  // begin
        seen << DescriptorOf(begin);
        // The request type follows the header block in two bytes: 5 begins a transaction and 7
        // commits one.
        requests << WireReader(AfterHeaders(begin)).U16();
        ByteWriter w;
        // Beginning puts the descriptor in the change's new value. The commit below puts it in the
        // old value and leaves the new one empty.
        TokenWriter::EnvChangeBytes(w, EnvChangeType::BeginTransaction, descriptor, {});
        TokenWriter::Done(w, {});
        SendTokens(c, w.Data());
        seen << DescriptorOf(ReadRequest(c));  // batch in the transaction
        SendTokens(c, DoneTokens(DoneStatus::Count, 1, 0xC3));
        QByteArray commit = ReadRequest(c, &type);
        seen << DescriptorOf(commit);
        requests << WireReader(AfterHeaders(commit)).U16();
        ByteWriter w2;
        TokenWriter::EnvChangeBytes(w2, EnvChangeType::CommitTransaction, {}, descriptor);
        TokenWriter::Done(w2, {});
        SendTokens(c, w2.Data());
        seen << DescriptorOf(ReadRequest(c));  // batch after the commit
        SendTokens(c, DoneTokens());
    });
    auto connection = OpenWithLogin(peer.Port());
    auto transaction = connection->BeginTransaction();
    EXPECT_TRUE(transaction->IsActive());
    EXPECT_EQ(transaction->Descriptor(), 0x1122334455667788u);
    Command outside(*connection, QStringLiteral("SELECT 1"));
    // While a transaction is open, a command without it is refused before anything is sent. A
    // request that did go out would add a fifth descriptor to the list and upset the script's
    // order.
    EXPECT_THROW(outside.ExecuteNonQuery(), InvalidOperationError);
    Command inside(*connection, QStringLiteral("UPDATE t SET a = 1"), transaction.get());
    EXPECT_EQ(inside.ExecuteNonQuery(), 1);
    transaction->Commit();
    EXPECT_FALSE(transaction->IsActive());
    // A finished transaction can't be ended a second time, and the script would have no answer to
    // such a request.
    EXPECT_THROW(transaction->Rollback(), InvalidOperationError);
    Command after(*connection, QStringLiteral("SELECT 1"));
    after.ExecuteNonQuery();
    EXPECT_EQ(peer.Finish(), QString());
    // Zero before the transaction exists, its descriptor for the batch and the commit, and zero
    // again after it.
    EXPECT_EQ(seen, (QList<uint64_t>{0, 0x1122334455667788u, 0x1122334455667788u, 0}));
    EXPECT_EQ(requests, (QList<uint16_t>{5, 7}));
}

TEST(Loopback, ServerSideRollbackEndsTheTransaction) {
    TestPeer peer([](Channel& c) {
        StandardLogin(c);
        ReadRequest(c);
        ByteWriter w;
        TokenWriter::EnvChangeBytes(w, EnvChangeType::BeginTransaction, Hex("01 00 00 00 00 00 00 00"), {});
        TokenWriter::Done(w, {});
        SendTokens(c, w.Data());
        ReadRequest(c);
        ByteWriter e;
        TokenWriter::Message(e, {true, {2627, 1, 14, QStringLiteral("Duplicate key."), {}, {}, 1}});
        // The server ended the transaction itself and tells so inside the failed command's answer.
        // The client must take in this change even though the same answer makes it throw.
        TokenWriter::EnvChangeBytes(e, EnvChangeType::RollbackTransaction, {}, Hex("01 00 00 00 00 00 00 00"));
        TokenWriter::Done(e, {TokenType::Done, DoneStatus::Error, 0, 0});
        SendTokens(c, e.Data());
        ReadRequest(c);
        ByteWriter d;
        TokenWriter::Done(d, {});
        SendTokens(c, d.Data());
    });
    auto connection = OpenWithLogin(peer.Port());
    auto transaction = connection->BeginTransaction();
    Command command(*connection, QStringLiteral("UPDATE t SET k = 1"), transaction.get());
    EXPECT_THROW(command.ExecuteNonQuery(), SqlError);
    EXPECT_FALSE(transaction->IsActive());
    // Nothing is left to roll back, and the third request in the script is the plain command
    // below, not a rollback.
    EXPECT_THROW(transaction->Rollback(), InvalidOperationError);
    // Out of the transaction: a command without one is sent again.
    Command after(*connection, QStringLiteral("SELECT 1"));
    EXPECT_NO_THROW(after.ExecuteNonQuery());
    EXPECT_EQ(peer.Finish(), QString());
}

// Rows held in memory, with cells of whatever kind the test puts in. The index starts at -1, so
// GetValue is valid after a Read that returned true.
class ListRows : public BulkRowSource {
public:
    ListRows(QStringList names, QList<QList<CellValue>> rows) : names_(std::move(names)), rows_(std::move(rows)) {}
    int FieldCount() const override { return static_cast<int>(names_.size()); }
    QString GetName(int i) const override { return names_[i]; }
    // Gives no useful kind, so the copy has to convert by each value itself and the destination
    // column.
    CellKind GetFieldType(int) const override { return CellKind::Other; }
    bool Read() override { return ++at_ < rows_.size(); }
    CellValue GetValue(int i) const override { return rows_[at_][i]; }
    // The current index, not a number of rows: -1 means that Read was not called at all, and one
    // successful Read makes it 0.
    int reads() const { return static_cast<int>(at_); }

private:
    QStringList names_;
    QList<QList<CellValue>> rows_;
    qsizetype at_ = -1;
};

// The order matters: read the destination's columns, switch identity inserts on, announce the
// load, send the rows, switch identity inserts off. The script answers each step before it reads
// the next, so a step left out or moved shows in the recorded batches.
TEST(Loopback, BulkCopyStreamsMappedRowsAfterInsertBulk) {
    QStringList batches;
    QList<uint64_t> descriptors;
    QList<Token> loaded;
    TestPeer peer([&](Channel& c) {
        StandardLogin(c);
        ReadRequest(c);
        ByteWriter begin;
        TokenWriter::EnvChangeBytes(begin, EnvChangeType::BeginTransaction, Hex("05 00 00 00 00 00 00 00"), {});
        TokenWriter::Done(begin, {});
        SendTokens(c, begin.Data());

        QByteArray request = ReadRequest(c);
        batches << BatchText(request);
        descriptors << DescriptorOf(request);
        ByteWriter meta;
        // The bit 0x10 in the flags marks an identity column. Together with KeepIdentity it leads
        // to the two SET IDENTITY_INSERT batches.
        QList<ColumnInfo> cols = {{0, 0x11, Types::Int(), QStringLiteral("Id")},
                                  {0, 0x09, Types::NVarChar(100), QStringLiteral("Email")},
                                  {0, 0x09, Types::VarChar(10), QStringLiteral("Code")}};
        TokenWriter::ColMetadata(meta, cols);
        TokenWriter::Done(meta, {TokenType::Done, DoneStatus::Count, 0xC1, 0});
        SendTokens(c, meta.Data());

        // SET IDENTITY_INSERT ... ON, then INSERT BULK.
        for (int i = 0; i < 2; ++i) {
            request = ReadRequest(c);
            batches << BatchText(request);
            descriptors << DescriptorOf(request);
            SendTokens(c, DoneTokens());
        }

        PacketType type{};
        // The rows arrive as a message of their own type and not as a batch, so they have no text
        // or descriptor to record.
        const QByteArray bulk = ReadRequest(c, &type);
        if (type != PacketType::BulkLoad) throw Error(QStringLiteral("expected BULK LOAD"));
        loaded = ParseTokens(bulk);
        SendTokens(c, DoneTokens(DoneStatus::Count, 3, 0xF0));

        // Switching identity inserts off comes after the load was answered, as its rows still need
        // the setting.
        request = ReadRequest(c);
        batches << BatchText(request);
        descriptors << DescriptorOf(request);
        SendTokens(c, DoneTokens());
    });
    auto connection = OpenWithLogin(peer.Port());
    auto transaction = connection->BeginTransaction();
    // The source has its columns in another order and case than the table, and the ids come as 64,
    // 32 and 16-bit integers. All of them must go out as int. The last address has exactly the 100
    // characters that the column takes.
    ListRows rows({QStringLiteral("EMAIL"), QStringLiteral("id")},
                  {{QStringLiteral("a@x.test"), int64_t{7}}, {CellValue{}, int32_t{8}}, {QString(200, QLatin1Char('z')).left(100), int16_t{9}}});
    BulkCopy copy(*connection, BulkCopyOptions::KeepIdentity | BulkCopyOptions::KeepNulls, transaction.get());
    copy.DestinationTableName = QStringLiteral("#scramble");
    copy.TimeoutSeconds = 0;
    // Maps by name. "Code" has no mapping, so it must be missing from both the INSERT BULK and the
    // metadata.
    copy.ColumnMappings = {{QStringLiteral("id"), QStringLiteral("Id")}, {QStringLiteral("EMAIL"), QStringLiteral("Email")}};
    EXPECT_EQ(copy.WriteToServer(rows), 3);
    EXPECT_EQ(peer.Finish(), QString());
    // The identity column is kept, so IDENTITY_INSERT is on around the load and off after it.
    ASSERT_EQ(batches.size(), 4);
    // Asks for no rows; the metadata of the empty result gives the types of the destination's
    // columns.
    EXPECT_EQ(batches[0], QStringLiteral("SELECT TOP (0) * FROM [#scramble];"));
    EXPECT_EQ(batches[1], QStringLiteral("SET IDENTITY_INSERT [#scramble] ON;"));
    // Lists the mapped columns in the table's order, with the types that the server reported. The
    // rows that follow must match this list column for column.
    EXPECT_EQ(batches[2], QStringLiteral("INSERT BULK [#scramble] ([Id] int, [Email] nvarchar(100)) WITH (KEEP_NULLS)"));
    EXPECT_EQ(batches[3], QStringLiteral("SET IDENTITY_INSERT [#scramble] OFF;"));
    // The descriptor bytes 05 00 00 ... read as 5. Each batch of the copy has to belong to the
    // caller's transaction.
    EXPECT_EQ(descriptors, (QList<uint64_t>{5, 5, 5, 5}));
    // The metadata, three rows and a DONE.
    ASSERT_EQ(loaded.size(), 5);
    const auto& meta = std::get<ColMetadataToken>(loaded[0]);
    ASSERT_EQ(meta.Columns.size(), 2);
    EXPECT_EQ(meta.Columns[0].Name, QStringLiteral("Id"));
    EXPECT_EQ(meta.Columns[1].Name, QStringLiteral("Email"));
    // The id comes first although the source gave the address first, and the 64-bit 7 has become a
    // 32-bit one.
    EXPECT_EQ(std::get<RowToken>(loaded[1]).Values, (QList<CellValue>{int32_t{7}, QStringLiteral("a@x.test")}));
    EXPECT_EQ(std::get<RowToken>(loaded[2]).Values, (QList<CellValue>{int32_t{8}, CellValue{}}));
    EXPECT_EQ(std::get<RowToken>(loaded[3]).Values[0], CellValue(int32_t{9}));
    EXPECT_TRUE(std::holds_alternative<DoneToken>(loaded[4]));
}

TEST(Loopback, BulkCopyMappingToAMissingColumnFailsBeforeSendingRows) {
    TestPeer peer([](Channel& c) {
        StandardLogin(c);
        ReadRequest(c);
        ByteWriter meta;
        TokenWriter::ColMetadata(meta, {{0, 1, Types::Int(), QStringLiteral("Id")}});
        TokenWriter::Done(meta, {});
        SendTokens(c, meta.Data());
    });
    auto connection = OpenWithLogin(peer.Port());
    ListRows rows({QStringLiteral("Id")}, {{int32_t{1}}});
    BulkCopy copy(*connection, BulkCopyOptions::KeepNulls, nullptr);
    copy.DestinationTableName = QStringLiteral("dbo.T");
    copy.ColumnMappings = {{QStringLiteral("Id"), QStringLiteral("Nope")}};
    EXPECT_THROW(copy.WriteToServer(rows), InvalidOperationError);
    // The source was not touched: the mapping is checked once the columns are known and before the
    // first Read. The script also ends after the metadata, so nothing more may be sent.
    EXPECT_EQ(rows.reads(), -1);
    EXPECT_EQ(peer.Finish(), QString());
}

TEST(Loopback, FederatedSignInAsksTheCallbackWithTheServersResourceAndAuthority) {
    QString tokenSeen;
    QList<FeatureExt> features;
    TestPeer peer([&](Channel& c) {
        // The extra 1 tells the client that federated sign-in is required, and its login has to
        // echo that.
        AcceptPreLogin(c, EncryptionOption::On, 1);
        c.StartTlsServer(PeerCertificate().CertificatePem, PeerCertificate().KeyPem, PeerDeadline(), {});
        const Login7 login = ReadLogin(c);
        features = login.Features;
        ByteWriter info;
        // The sign-in address comes first and the resource second. The callback must get both from
        // here, as the client's settings name neither.
        TokenWriter::FedAuthInfo(info, {QStringLiteral("https://login.example.test/tenant-1"), QStringLiteral("https://database.example.test/")});
        SendTokens(c, info.Data());
        PacketType type{};
        const QByteArray token = ReadRequest(c, &type);
        if (type != PacketType::FedAuthToken) throw Error(QStringLiteral("expected a FEDAUTH token"));
        WireReader r(token);
        // Skips the length of the whole message. The next number is the token's length in bytes,
        // halved to get UTF-16 characters.
        r.U32();
        tokenSeen = r.Utf16(r.U32() / 2);
        ByteWriter w;
        // Acknowledges feature 2, federated sign-in, in the same message as the login's
        // acknowledgement.
        TokenWriter::FeatureExtAck(w, {{2, {}}});
        w.Bytes(LoginAckTokens());
        SendTokens(c, w.Data());
    });
    // Declared before the connection, whose callback writes into it by reference.
    AccessTokenRequest asked;
    Connection connection(Settings(peer.Port()));
    connection.SetAccessTokenCallback([&](const AccessTokenRequest& request, std::stop_token) {
        asked = request;
        return AccessToken{QStringLiteral("eyJ.token"), DateTimeOffset()};
    });
    connection.Open();
    EXPECT_EQ(peer.Finish(), QString());
    EXPECT_EQ(asked.Resource, QStringLiteral("https://database.example.test/"));
    EXPECT_EQ(asked.Authority, QStringLiteral("https://login.example.test/tenant-1"));
    EXPECT_EQ(tokenSeen, QStringLiteral("eyJ.token"));
    ASSERT_EQ(features.size(), 1);
    EXPECT_EQ(features[0].Id, static_cast<uint8_t>(FeatureId::FedAuth));
    // The first byte packs two fields: library 2 shifted left by one, plus the echo bit 1, gives
    // 5.
    EXPECT_EQ(ToHex(features[0].Data), QStringLiteral("05 01"));  // ADAL library, echo of FEDAUTHREQUIRED
}

TEST(Loopback, RoutingEnvChangeMovesTheConnection) {
    // The target comes first because the gateway's script needs its port, and both have to be
    // listening before the client opens.
    TestPeer target([](Channel& c) { StandardLogin(c, QStringLiteral("Routed")); });
    Login7 firstLogin;
    TestPeer gateway([&](Channel& c) {
        AcceptPreLogin(c);
        c.StartTlsServer(PeerCertificate().CertificatePem, PeerCertificate().KeyPem, PeerDeadline(), {});
        firstLogin = ReadLogin(c);
        ByteWriter w;
        // Protocol 0 is TCP, followed by the port and the host. The answer also holds a normal
        // acknowledgement, so the client has to prefer the new address over a login that
        // succeeded.
        TokenWriter::EnvChangeRouting(w, {0, target.Port(), QStringLiteral("127.0.0.1")});
        TokenWriter::LoginAck(w, {1, TdsVersion74, QStringLiteral("Gateway"), 12, 0, 1});
        TokenWriter::Done(w, {});
        SendTokens(c, w.Data());
    });
    auto connection = OpenWithLogin(gateway.Port());
    EXPECT_EQ(gateway.Finish(), QString());
    EXPECT_EQ(target.Finish(), QString());
    EXPECT_EQ(connection->Database(), QStringLiteral("Routed"));
    // The version is the target's; the gateway reported 12, so nothing of the first login may
    // remain.
    EXPECT_EQ(connection->ServerVersion(), QStringLiteral("16.00.4135"));
}

TEST(Loopback, ConnectTimeoutAndStopBoundTheOpen) {
    TestPeer silent([](Channel& c) {
        try {
            // Takes the client's first message and gives no answer. The second read keeps the
            // socket open for up to 3 seconds or until the client hangs up.
            c.ReceiveMessage(PeerDeadline(), {});
            c.ReceivePacket(Clock::now() + std::chrono::seconds(3), {});
        } catch (const Error&) {
        }
    });
    ConnectionString cs = Settings(silent.Port());
    cs.ConnectTimeoutSeconds = 1;
    Connection timing(cs);
    timing.SetCredential(SqlCredential{QStringLiteral("u"), QStringLiteral("p")});
    auto started = Clock::now();
    try {
        timing.Open();
        ADD_FAILURE() << "opened a silent server";
    } catch (const TimeoutError& e) {
        // The message names the step that was waiting, so a silent server can be told from one
        // that can't be reached.
        EXPECT_EQ(e.Message(), QStringLiteral("The connection timed out after 1 second while waiting for the server's first "
                                              "answer (PRELOGIN)."));
    }
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(4));
    silent.Finish();

    TestPeer silent2([](Channel& c) {
        try {
            c.ReceiveMessage(PeerDeadline(), {});
            c.ReceivePacket(Clock::now() + std::chrono::seconds(3), {});
        } catch (const Error&) {
        }
    });
    // Keeps the connect timeout of 10 seconds, so an end within 3 seconds must come from the stop.
    Connection stopping(Settings(silent2.Port()));
    stopping.SetCredential(SqlCredential{QStringLiteral("u"), QStringLiteral("p")});
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    started = Clock::now();
    EXPECT_THROW(stopping.Open(stop.get_token()), OperationCancelledError);
    stopper.join();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
    EXPECT_FALSE(stopping.IsOpen());
}

TEST(Loopback, HostileReplyIsAConnectionErrorAndClosesTheConnection) {
    TestPeer peer([](Channel& c) {
        StandardLogin(c);
        ReadRequest(c);
        // One long text column and a row whose value declares a total of 2^63 - 1 bytes and a
        // first chunk of 0x40000000, or 1 GiB, with nothing after it. The client must not trust
        // these lengths for its allocations and has to report the missing bytes as a broken
        // stream.
        SendTokens(c, Hex("81 01 00 00 00 00 00 01 00 E7 FF FF 09 04 D0 00 34 01 61 00 D1 FF FF FF FF FF FF FF 7F 00 00 00 40"));
    });
    auto connection = OpenWithLogin(peer.Port());
    Command command(*connection, QStringLiteral("SELECT a"));
    EXPECT_THROW(command.ExecuteScalar(), ConnectionError);
    EXPECT_FALSE(connection->IsOpen());
    peer.Finish();
}

// One way to break the protocol: Write puts the bad change into the answer, and What is the part
// of the client's message that names it. Name also becomes part of the test's name, so it may hold
// letters, digits and underscores but no spaces.
struct BrokenChange {
    const char* Name;
    std::function<void(ByteWriter&)> Write;
    QString What;  // as the failure names it
};

// GoogleTest finds this by the argument's type and prints the name; without it a failure would
// show the struct's raw bytes.
void PrintTo(const BrokenChange& change, std::ostream* out) { *out << change.Name; }

class BrokenEnvChangeTest : public ::testing::TestWithParam<BrokenChange> {};

TEST_P(BrokenEnvChangeTest, AnEnvironmentChangeThatBreaksTheProtocolClosesTheConnection) {
    const BrokenChange& change = GetParam();
    TestPeer peer([&](Channel& c) {
        StandardLogin(c);
        ReadRequest(c);
        ByteWriter w;
        change.Write(w);
        // The answer is otherwise complete, so the change is the one thing that can make the
        // command fail.
        TokenWriter::Done(w, {});
        SendTokens(c, w.Data());
        // A connection kept open would take the next command.
        ReadRequest(c);
        SendTokens(c, DoneTokens(DoneStatus::Count, 1));
    });
    auto connection = OpenWithLogin(peer.Port());
    Command command(*connection, QStringLiteral("SELECT 1"));
    try {
        command.ExecuteNonQuery();
        ADD_FAILURE() << "the command went through";
    } catch (const ConnectionError& e) {
        // Compares the whole message, so each case must fail for its own reason and not for some
        // later effect.
        EXPECT_EQ(e.Message(), QStringLiteral("The server broke the TDS protocol: %1.").arg(change.What));
    }
    EXPECT_FALSE(connection->IsOpen());
    Command next(*connection, QStringLiteral("UPDATE t SET a = 1"));
    // The second command fails on the client's side because the connection is closed, which is
    // another kind of error than the broken answer.
    EXPECT_THROW(next.ExecuteNonQuery(), InvalidOperationError);
    peer.Finish();
}

INSTANTIATE_TEST_SUITE_P(
    Loopback, BrokenEnvChangeTest,
    ::testing::Values(
        BrokenChange{"PacketSizeThatIsNotANumber",
                     [](ByteWriter& w) {
                         // Starts with a digit, so a parser that stops at the first other
                         // character would take it for 8.
                         TokenWriter::EnvChangeText(w, EnvChangeType::PacketSize, QStringLiteral("8k"), QStringLiteral("8000"));
                     },
                     QStringLiteral("a packet size that is not a number")},
        BrokenChange{"PacketSizeTooSmall",
                     [](ByteWriter& w) {
                         TokenWriter::EnvChangeText(w, EnvChangeType::PacketSize, QStringLiteral("100"), QStringLiteral("8000"));
                     },
                     QStringLiteral("a packet size of 100")},
        BrokenChange{"TransactionDescriptorOfThreeBytes",
                     [](ByteWriter& w) { TokenWriter::EnvChangeBytes(w, EnvChangeType::BeginTransaction, Hex("01 02 03"), {}); },
                     QStringLiteral("a transaction descriptor of 3 bytes")},
        BrokenChange{"RoutingWithoutAnAddress", [](ByteWriter& w) { TokenWriter::EnvChangeRouting(w, {0, 0, QString()}); },
                     QStringLiteral("a routing change without a TCP address")}),
    [](const ::testing::TestParamInfo<BrokenChange>& info) { return std::string(info.param.Name); });

TEST(Loopback, ABegunTransactionWithoutADescriptorClosesTheConnection) {
    TestPeer peer([](Channel& c) {
        StandardLogin(c);
        ReadRequest(c);
        // A plain DONE says that the request succeeded, but without a descriptor later requests
        // could not name the transaction. The client has to treat that as a broken answer and not
        // begin with a descriptor of 0.
        SendTokens(c, DoneTokens());
    });
    auto connection = OpenWithLogin(peer.Port());
    try {
        connection->BeginTransaction();
        ADD_FAILURE() << "a transaction began without a descriptor";
    } catch (const ConnectionError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The server broke the TDS protocol: a begun transaction without a descriptor."));
    }
    EXPECT_FALSE(connection->IsOpen());
    peer.Finish();
}

// A request is made as it goes out: a value found unsendable before any of it went out leaves
// the connection as it was; found once part went out, the server holds a cut request, so the
// connection is closed.
TEST(Loopback, AValueThatCannotBeSentClosesTheConnectionOnlyWhenPartOfTheRequestWentOut) {
    struct Case {
        // 10 characters fit in the first packet together with the value, so nothing has left when
        // the value fails. 1 << 20 characters are 2 MiB in UTF-16, so many packets are gone before
        // the value is reached.
        qsizetype Characters;  // of the statement before the value
        bool StaysOpen;
    };
    for (const Case& c : {Case{10, true}, Case{1 << 20, false}}) {
        TestPeer peer([&](Channel& channel) {
            StandardLogin(channel);
            ReadRequest(channel);  // the next command, or the cut request until the reset
            SendTokens(channel, DoneTokens(DoneStatus::Count, 1));
        });
        auto connection = OpenWithLogin(peer.Port());
        Command command(*connection, QStringLiteral("SELECT @n -- ") + QString(c.Characters, QLatin1Char('x')));
        // 5,000,000,000 is above the largest int, 2,147,483,647. The statement is written before
        // the parameters, so its length decides how much was sent by the time this fails.
        command.AddParameter(QStringLiteral("@n"), int64_t{5'000'000'000}, Types::Int());
        EXPECT_THROW(command.ExecuteNonQuery(), OverflowError) << c.Characters;
        EXPECT_EQ(connection->IsOpen(), c.StaysOpen) << c.Characters;
        // Where the connection stays open, the next command is the first request the script gets,
        // and its answer of 1 shows that no piece of the failed one came before it.
        if (c.StaysOpen) {
            Command next(*connection, QStringLiteral("UPDATE t SET a = 1"));
            EXPECT_EQ(next.ExecuteNonQuery(), 1);
        }
        // The result is not compared, because in the second case the script is cut off while it
        // reads.
        peer.Finish();
    }
}

}  // namespace

namespace {

TEST(Loopback, AnOpenConnectionKeepsNoPassword) {
    TestPeer peer([](Channel& c) { StandardLogin(c); });
    auto connection = OpenWithLogin(peer.Port());
    EXPECT_EQ(peer.Finish(), QString());
    connection->Close();
    // Opening again needs the credential given again: the connection dropped it once open.
    EXPECT_THROW(connection->Open(), ArgumentError);
}

}  // namespace
