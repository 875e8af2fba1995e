// Sign-in paths that need no server software: the SQL Browser lookup over loopback UDP, and
// integrated sign-in failing cleanly without a Kerberos ticket.
#include "TestPeer.h"

#include "base/Error.h"
#include "tds/Connection.h"
#include "tds/Kerberos.h"
#include "tds/Socket.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

using namespace Tarvelin;
using namespace Tarvelin::Tds;
using namespace TdsTest;

namespace {

// A one-shot SQL Browser on 127.0.0.1 that answers the first request with `reply`.
class TestBrowser {
public:
    // The zeroed address leaves the port at 0, so the kernel picks a free one and getsockname
    // reads it back into port_. The socket is bound before the thread starts, so a request sent as
    // soon as the constructor returns waits in the socket.
    explicit TestBrowser(QByteArray text) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // The text is captured by value because the parameter is gone once the constructor
        // returns, while the thread may still be waiting.
        thread_ = std::thread([this, text] {
            pollfd p{fd_, POLLIN, 0};
            // The 5 s limit lets the thread end when no request comes, so the joins in Request()
            // and the destructor cannot hang.
            if (::poll(&p, 1, 5000) <= 0) return;
            char buffer[512];
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            request_ = QByteArray(buffer, n > 0 ? n : 0);
            // The reply is the byte 0x05, the text's length in 16 bits with the low byte first,
            // then the text. For the 76 characters of the first test that gives 05 4C 00 before
            // the text.
            QByteArray reply(1, '\x05');
            reply.append(static_cast<char>(text.size() & 0xFF));
            reply.append(static_cast<char>(text.size() >> 8));
            reply.append(text);
            ::sendto(fd_, reply.constData(), static_cast<size_t>(reply.size()), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
        });
    }
    // The thread uses fd_, so it is joined before the descriptor is closed.
    ~TestBrowser() {
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    uint16_t Port() const { return port_; }
    // Joining first makes request_ complete and readable without a lock. With no request this
    // waits out the poll and returns an empty array.
    QByteArray Request() {
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    QByteArray request_;
};

TEST(SqlBrowserLookup, AsksForTheInstanceAndReadsItsPort) {
    TestBrowser browser("ServerName;H;InstanceName;SQLEXPRESS;IsClustered;No;Version;16.0;tcp;49710;;");
    const uint16_t port = ResolveInstancePort(QStringLiteral("127.0.0.1"), QStringLiteral("SQLEXPRESS"),
                                              Clock::now() + std::chrono::seconds(5), {}, browser.Port());
    EXPECT_EQ(port, 49710);
    // The explicit length keeps the closing zero byte in the comparison: 1 for 0x04, 10 for the
    // name and 1 for the zero make 12.
    EXPECT_EQ(browser.Request(), QByteArray("\x04SQLEXPRESS\0", 12));
}

TEST(SqlBrowserLookup, InstanceWithoutTcpIsAConnectionError) {
    // The instance is found but offers only a named pipe, so there is no tcp entry to take a port
    // from.
    TestBrowser browser("ServerName;H;InstanceName;SQLEXPRESS;IsClustered;No;Version;16.0;np;\\\\H\\pipe\\sql;;");
    EXPECT_THROW(ResolveInstancePort(QStringLiteral("127.0.0.1"), QStringLiteral("SQLEXPRESS"),
                                     Clock::now() + std::chrono::seconds(5), {}, browser.Port()),
                 ConnectionError);
}

TEST(SqlBrowserLookup, StopEndsTheWait) {
    // Its destructor may wait out the 5 s poll, but that happens after the elapsed time has been
    // checked.
    TestBrowser silentOnOtherPort("");  // never asked: the lookup goes to a port nobody answers
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stop.request_stop();
    });
    const auto started = Clock::now();
    // With NoDeadline no time limit can end the lookup, so the expected exception has to come from
    // the stop made after about 150 ms.
    EXPECT_THROW(ResolveInstancePort(QStringLiteral("127.0.0.1"), QStringLiteral("X"), NoDeadline, stop.get_token(),
                                     static_cast<uint16_t>(silentOnOtherPort.Port() + 1)),
                 OperationCancelledError);
    stopper.join();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
}

// Points GSSAPI at an empty configuration and a missing ticket cache for the test's length.
class NoKerberos : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, but TearDown still runs and
    // restores what was saved by then.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QByteArray config = dir_.filePath(QStringLiteral("krb5.conf")).toUtf8();
        QFile f(QString::fromUtf8(config));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Both DNS lookups are turned off so that the Kerberos library does not search the network
        // for a realm or its servers.
        f.write("[libdefaults]\n default_realm = TEST.INVALID\n dns_lookup_kdc = false\n dns_lookup_realm = false\n");
        f.close();
        Keep("KRB5_CONFIG", config);
        Keep("KRB5CCNAME", "FILE:" + dir_.filePath(QStringLiteral("missing-cache")).toUtf8());
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    // The old value is copied before setenv, which may invalidate the pointer from getenv. Call
    // this once per variable: a second entry would hold the test's value, and TearDown restores in
    // the order saved.
    void Keep(const char* name, const QByteArray& value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.constData(), 1);
    }

    QTemporaryDir dir_;
    // An empty optional means the variable was not set, which TearDown restores with unsetenv; a
    // variable set to empty text gets that text back.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(NoKerberos, IntegratedSignInWithoutATicketFailsBeforeTheLoginPacket) {
    std::atomic<bool> gotLogin = false;
    TestPeer peer([&](Channel& c) {
        AcceptPreLogin(c);
        c.StartTlsServer(PeerCertificate().CertificatePem, PeerCertificate().KeyPem, PeerDeadline(), {});
        // The client is expected to hang up instead of sending a login, which ends ReadRequest
        // with a ConnectionError. That is the passing case, so it is not left to be recorded as a
        // script failure.
        try {
            ReadRequest(c);
            gotLogin = true;
        } catch (const ConnectionError&) {
        }
    });
    ConnectionString cs;
    cs.DataSource = QStringLiteral("127.0.0.1,%1").arg(peer.Port());
    cs.TrustServerCertificate = true;
    cs.IntegratedSecurity = true;
    cs.ConnectTimeoutSeconds = 10;
    Connection connection(cs);
    try {
        connection.Open();
        FAIL() << "opened";
    } catch (const ConnectionError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Integrated sign-in failed"))) << e.Message().toStdString();
    }
    // The script must have ended before gotLogin is read; checked earlier, it could still be false
    // with a login on its way.
    peer.Finish();
    EXPECT_FALSE(gotLogin);
}

// No peer listens for this test. The expected ArgumentError concerns the settings themselves, and
// it is due from Open, since SetCredential is called outside the expectation.
TEST(SignInChoice, ACredentialAndIntegratedSecurityTogetherAreRefused) {
    ConnectionString cs;
    cs.DataSource = QStringLiteral("127.0.0.1,1");
    cs.IntegratedSecurity = true;
    Connection connection(cs);
    connection.SetCredential(SqlCredential{QStringLiteral("u"), QStringLiteral("p")});
    EXPECT_THROW(connection.Open(), ArgumentError);
}

}  // namespace
