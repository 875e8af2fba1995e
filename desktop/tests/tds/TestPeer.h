#pragma once

// A scripted TDS server on 127.0.0.1 for the client tests: it accepts connections on an
// ephemeral port and runs one script per connection on its own thread.

#include "tds/Channel.h"
#include "tds/Connection.h"
#include "tds/Login7.h"
#include "tds/PreLogin.h"
#include "tds/Requests.h"
#include "tds/TokenReader.h"
#include "tds/TokenWriter.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace TdsTest {

using namespace Tarvelin;
using namespace Tarvelin::Tds;

class TestPeer {
public:
    using Script = std::function<void(Channel&)>;
    explicit TestPeer(Script script, int connections = 1);
    ~TestPeer();
    uint16_t Port() const { return port_; }
    // Waits for the scripts to end and returns what failed in them ("" when nothing).
    QString Finish();

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    QString failure_;
    bool finished_ = false;
};

Clock::time_point PeerDeadline();
// A duration in seconds, as the time-limit tests report it.
double SecondsOf(Clock::duration d);
// A client signed in to the peer on `port` with a SQL login, its certificate trusted.
std::unique_ptr<Connection> OpenTo(uint16_t port);
const TestCertificate& PeerCertificate();

// The server's side of the sign-in steps.
PreLogin AcceptPreLogin(Channel& c, EncryptionOption reply = EncryptionOption::On,
                        std::optional<uint8_t> fedAuthRequired = std::nullopt);
Login7 ReadLogin(Channel& c);
QByteArray LoginAckTokens(const QString& database = QStringLiteral("Sales"));
// PRELOGIN with encryption on, TLS, LOGIN7, LOGINACK; returns the login.
Login7 StandardLogin(Channel& c, const QString& database = QStringLiteral("Sales"));

// The server's side of a bulk copy up to the rows: the login, the destination's Id and Name
// columns for the metadata query, then DONE for INSERT BULK.
void AnswerBulkCopySetup(Channel& c, const TypeInfo& idType);

QByteArray ReadRequest(Channel& c, PacketType* type = nullptr);
void SendTokens(Channel& c, const QByteArray& tokens);
// One packet without end-of-message (a response still going on).
void SendPartial(Channel& c, const QByteArray& tokens);
// Waits for an ATTENTION packet and answers with the acknowledgement: in the message that ends
// the cut response, or (`apart`, as SQL Server does) after that message in one of its own.
void AcknowledgeAttention(Channel& c, bool apart = false);
QByteArray DoneTokens(uint16_t status = DoneStatus::Final, uint64_t count = 0, uint16_t command = 0);
// ALL_HEADERS' transaction descriptor of a request payload, and the payload after it.
uint64_t DescriptorOf(const QByteArray& payload);
QByteArray AfterHeaders(const QByteArray& payload);
QString BatchText(const QByteArray& payload);

struct RpcCall {
    uint16_t ProcId = 0;
    QList<RpcParameter> Parameters;
};
RpcCall DecodeRpc(const QByteArray& payload);

}  // namespace TdsTest
