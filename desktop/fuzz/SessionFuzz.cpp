// A whole session over loopback: the client signs in (PRELOGIN, TLS, LOGIN7) to a scripted server
// on 127.0.0.1, runs a query and reads every row of every result, and the server answers the query
// with the fuzzed bytes as its reply. Every outcome is rows or one of our errors.
#include "FuzzSupport.h"

#include "base/Error.h"
#include "tds/Channel.h"
#include "tds/Command.h"
#include "tds/Connection.h"
#include "tds/Login7.h"
#include "tds/PreLogin.h"
#include "tds/Reader.h"
#include "tds/TokenWriter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace Tarvelin;
using namespace Tarvelin::Tds;

namespace {

struct Server {
    int Listener = -1;
    uint16_t Port = 0;
    TestCertificate Certificate = MakeSelfSignedCertificate(QStringLiteral("localhost"));

    Server() {
        Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(Listener, 4) != 0 ||
            ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            Fuzz::Finding("no loopback listener");
        Port = ntohs(address.sin_port);
    }

    // Signs the client in, then answers its one request with `reply` and closes.
    void Serve(const QByteArray& reply) const {
        pollfd p{Listener, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return;
        const int fd = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        Channel c(TcpSocket::FromDescriptor(fd));
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        try {
            c.ReceiveMessage(deadline, {}, 1 << 16);
            PreLogin answer;
            answer.Version = 0x10000FA0;
            answer.Encryption = EncryptionOption::On;
            c.Send(PacketType::TabularResult, EncodePreLogin(answer), deadline, {});
            c.StartTlsServer(Certificate.CertificatePem, Certificate.KeyPem, deadline, {});
            c.ReceiveMessage(deadline, {}, 1 << 16);
            ByteWriter w;
            TokenWriter::LoginAck(w, {1, TdsVersion74, QStringLiteral("Fuzz"), 16, 0, 4135});
            TokenWriter::Done(w, {});
            c.Send(PacketType::TabularResult, w.Data(), deadline, {});
            c.ReceiveMessage(deadline, {}, 1 << 20);
            c.Send(PacketType::TabularResult, reply, deadline, {});
        } catch (const Error&) {
            // The client gave up first.
        }
        c.Close();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Server server;
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::thread peer([&] { server.Serve(reply); });

    ConnectionString settings;
    settings.DataSource = QStringLiteral("tcp:127.0.0.1,%1").arg(server.Port);
    settings.TrustServerCertificate = true;
    settings.ConnectTimeoutSeconds = 5;
    Connection connection(settings);
    connection.SetCredential(SqlCredential{QStringLiteral("fuzz"), QStringLiteral("fuzz")});
    try {
        connection.Open();
        Command command(connection, QStringLiteral("SELECT 1"));
        command.TimeoutSeconds = 2;
        auto reader = command.ExecuteReader();
        do {
            while (reader->Read()) {
                for (int i = 0; i < reader->FieldCount(); ++i) reader->GetValue(i);
            }
        } while (reader->NextResult());
    } catch (const Error&) {
    }
    connection.Close();
    peer.join();
    return 0;
}
