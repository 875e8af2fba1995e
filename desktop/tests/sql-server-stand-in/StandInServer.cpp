/*
 * Answers TDS clients on the loopback address in the way SQL Server would, with faults that a test
 * can switch on. One thread accepts, and each connection runs Serve on a thread of its own:
 * PreLogin, then Login, then the Requests loop. Bytes go through Fill and ReadMessage to Request,
 * which has the connection's Engine work on the shared catalog_; its outputs return through
 * SerializeInto and WriteMessage. A connection ends by an exception thrown at whatever depth and
 * caught in Serve. mutex_ guards the records, the fault rules, the connection list and the
 * settings that can change while the server runs; catalog_ has a mutex of its own.
 */
#include "sql-server-stand-in/StandInServer.h"

#include "sql-server-stand-in/GssAcceptor.h"
#include "sql-server-stand-in/TdsWire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Tarvelin::StandIn {

namespace {

// The connection ended (peer closed, the server stops, or a fault drops it).
struct ConnectionClosed {};
// An attention arrived while a statement stalled.
struct AttentionArrived {};

// Values of the encryption option in PRELOGIN. Off still means TLS for the login message alone;
// only NotSup on both sides leaves the whole connection plain.
constexpr uint8_t EncryptOff = 0x00;
constexpr uint8_t EncryptOn = 0x01;
constexpr uint8_t EncryptNotSup = 0x02;
constexpr uint8_t EncryptReq = 0x03;

QString LoginFailed(const QString& user) { return QStringLiteral("Login failed for user '%1'.").arg(user); }

}  // namespace

// One message put together from its packets by ReadMessage. Status is that of the last packet,
// where the ignore bit is looked for, while FirstStatus keeps the first packet's.
struct StandInServer::Message {
    uint8_t Type = 0;
    uint8_t Status = 0;
    uint8_t FirstStatus = 0;   // the first packet's status: the reset-connection bits live there
    bool Interrupted = false;  // an attention cut a message short
    QByteArray Payload;
};

// What a LOGIN7 message asks for.
struct StandInServer::LoginRequest {
    // Offsets inside LOGIN7 count from the start of this array, so it has to stay whole for as
    // long as Field is used.
    QByteArray Payload;  // the whole message, for the fields read late (the SSPI token)
    std::uint32_t Version = 0;
    std::uint32_t PacketSize = 0;
    uint8_t Flags2 = 0;
    uint8_t Flags3 = 0;
    QString User;
    QString Password;
    QString Database;
    std::optional<uint8_t> FederatedLibrary;  // from the FEDAUTH feature extension
    QByteArray FederatedToken;                // a token sent within the login (security token library)

    // The field whose offset and length stand at `at`: characters, or bytes when `bytes`.
    QByteArray Field(int at, bool bytes = false) const {
        // Each entry is two 16-bit numbers, an offset and then a length. For Field(40) the offset
        // stands at 40 and the length at 42; a length of 5 characters takes 10 bytes, as the text
        // is UTF-16.
        Reader f(Payload);
        f.Seek(at);
        uint16_t offset = f.U16();
        uint16_t length = f.U16();
        f.Seek(offset);
        return f.Bytes(bytes ? length : length * 2);
    }
    QString Text(int at) const {
        QByteArray b = Field(at);
        Reader t(b);
        return t.Utf16(b.size() / 2);
    }
};

// One client connection: the socket, TLS over memory BIOs, and the session.
struct StandInServer::Connection {
    // Serve sets this to -1 under the server's mutex when it closes the socket. Stop and
    // OpenConnections look at it under the same mutex, so they never act on a descriptor number
    // that has been closed and given out again.
    int Fd = -1;
    int Id = 0;
    SSL* Ssl = nullptr;
    BIO* In = nullptr;   // bytes from the client for OpenSSL
    BIO* Out = nullptr;  // bytes from OpenSSL for the client
    bool Tls = false;
    // Points at the server's stopping_ flag. The server joins each connection's thread before it
    // goes away, so the pointer stays valid for the thread's whole run.
    std::atomic<bool>* Stopping = nullptr;
    // Size of outgoing packets, header included. Login replaces it when the client asks for a size
    // in the accepted range.
    int PacketSize = 4096;
    std::uint8_t PacketId = 1;
    int Requests = 0;
    int DropAfter = 0;
    // Says whether the request past DropAfter is dropped before it is carried out or after, with
    // its answer withheld.
    DropPoint Drop = DropPoint::OnArrival;
    // Stops reading once, when the bulk load after this many begins to arrive (-1: never); counts
    // each stop in StalledLoads.
    int StallAfterLoads = -1;
    std::atomic<int>* StalledLoads = nullptr;
    // Stops at its first rollback request; counts the stop in StalledRollbacks.
    bool StallAtRollback = false;
    std::atomic<int>* StalledRollbacks = nullptr;
    SessionData Session;
    std::unique_ptr<Engine> Sql;
    std::uint32_t TdsVersion = 0x74000004;

    ~Connection() {
        // OpenSSL took over both BIOs in SSL_set_bio, so freeing them here as well would free them
        // twice.
        if (Ssl) SSL_free(Ssl);  // frees the BIOs too
        if (Fd >= 0) ::close(Fd);
    }

    void Close() {
        // Shuts the socket down without giving up the descriptor. A thread blocked on it wakes and
        // sees the end of the stream, while the number stays taken until Serve closes it.
        if (Fd >= 0) ::shutdown(Fd, SHUT_RDWR);
    }

    // Waits up to timeoutMs for the socket to be readable; false on time-out.
    bool WaitReadable(int timeoutMs) {
        // poll also reports a hang-up or an error as ready, and the read that follows then finds
        // out which. An interrupted poll counts as a time-out, which callers bear because they ask
        // again.
        pollfd p{Fd, POLLIN, 0};
        int r = ::poll(&p, 1, timeoutMs);
        return r > 0;
    }

    // Some bytes from the socket into `received`, how many (blocks, checking for a stop every
    // 100 ms). The socket is asked first: while a client streams, bytes are waiting, and a wait
    // before each read would be one more system call every time.
    std::vector<char> received = std::vector<char>(256 * 1024);
    qsizetype Receive() {
        for (;;) {
            if (Stopping->load()) throw ConnectionClosed{};
            const ssize_t n = ::recv(Fd, received.data(), received.size(), MSG_DONTWAIT);
            if (n > 0) return n;
            if (n == 0) throw ConnectionClosed{};
            // An interrupted call is repeated at once. Just the "nothing there yet" errors lead to
            // the wait below; the others end the connection.
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) throw ConnectionClosed{};
            WaitReadable(100);
        }
    }

    void WriteRaw(const QByteArray& bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // send may take less than it was given, so the loop goes on from `sent`. Without
            // MSG_NOSIGNAL, writing to a client that has hung up would raise SIGPIPE and end the
            // whole test process.
            ssize_t n = ::send(Fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw ConnectionClosed{};
            sent += n;
        }
    }

    // Empties the outgoing memory BIO into a new array. The handshake uses this; replies go
    // through DrainTlsInto, which reuses its buffer.
    QByteArray DrainTls() {
        QByteArray out;
        char buf[16384];
        int n;
        while ((n = BIO_read(Out, buf, sizeof buf)) > 0) out.append(buf, n);
        return out;
    }

    // The TDS stream (decrypted when TLS is on) read so far and not yet taken: `buffered` from
    // `taken` on. What was taken is cut off only when more must come, so that taking a packet
    // never moves the rest.
    QByteArray buffered;
    qsizetype taken = 0;
    // `taken` stays between 0 and buffered.size(), so this is never negative.
    qsizetype Available() const { return buffered.size() - taken; }
    const char* Next() const { return buffered.constData() + taken; }

    // Exactly n bytes of the stream.
    QByteArray ReadExact(qsizetype n) {
        Fill(n);
        // Copies the bytes before moving on, so the result outlives a later Fill, which may shift
        // or reallocate the buffer.
        QByteArray out(Next(), n);
        taken += n;
        return out;
    }

    // Reads until at least n bytes of the stream are available.
    void Fill(qsizetype n) {
        if (Available() >= n) return;
        // With 10 bytes buffered, 8 taken and n = 6, the 8 are cut off, 2 remain and reading goes
        // on until at least 6 are there. More than n may arrive, and the surplus waits for the
        // next caller. Pointers from Next() taken before this call are no longer valid after it.
        buffered.remove(0, taken);
        taken = 0;
        while (buffered.size() < n) {
            if (!Tls) {
                const qsizetype got = Receive();
                buffered.append(received.data(), got);
                continue;
            }
            // Decrypted straight into the stream's buffer (a record is at most 16 KiB).
            const qsizetype at = buffered.size();
            buffered.resize(at + 16384);
            const int r = SSL_read(Ssl, buffered.data() + at, 16384);
            // The buffer was grown by 16384 bytes for SSL_read to write into and is now cut back
            // to what came out: r = 100 leaves at + 100 bytes, and a failed read leaves the size
            // it had before.
            buffered.resize(at + std::max(r, 0));
            if (r > 0) continue;
            int err = SSL_get_error(Ssl, r);
            // OpenSSL has used up the sealed bytes it was given and needs more to finish a record.
            // They are fetched from the socket and handed over through the memory BIO, since
            // OpenSSL never touches the socket itself. Any other result, a TLS close by the client
            // included, ends the connection.
            if (err == SSL_ERROR_WANT_READ) {
                const qsizetype got = Receive();
                BIO_write(In, received.data(), static_cast<int>(got));
                continue;
            }
            throw ConnectionClosed{};
        }
    }

    // Input can wait in three places: the stream buffer, OpenSSL's decrypted rest and the socket.
    // Polling the socket alone would miss an attention that came in together with earlier bytes.
    // It does not block, so Fault can call it again and again while it stalls.
    bool HasBufferedInput() {
        if (Available() > 0) return true;
        if (Tls && SSL_pending(Ssl) > 0) return true;
        return WaitReadable(0);
    }

    // What OpenSSL has for the client, into `out` (whose room is kept from message to message).
    void DrainTlsInto(QByteArray& out) {
        out.resize(0);
        for (;;) {
            const auto pending = static_cast<qsizetype>(BIO_ctrl_pending(Out));
            if (pending <= 0) return;
            const qsizetype at = out.size();
            out.resize(at + pending);
            const int n = BIO_read(Out, out.data() + at, static_cast<int>(pending));
            out.resize(at + std::max(n, 0));
            if (n <= 0) return;
        }
    }

    void WriteStream(const QByteArray& bytes) {
        if (!Tls) {
            WriteRaw(bytes);
            return;
        }
        qsizetype done = 0;
        while (done < bytes.size()) {
            // SSL_write puts its records into the memory BIO, not on the wire, so each round has
            // to drain the BIO and send what it held before the next one.
            int n = SSL_write(Ssl, bytes.constData() + done, static_cast<int>(bytes.size() - done));
            if (n <= 0) throw ConnectionClosed{};
            done += n;
            DrainTlsInto(Sealed);
            WriteRaw(Sealed);
        }
    }

    // One whole message (packets up to the end-of-message bit).
    Message ReadMessage() {
        Message m;
        for (;;) {
            QByteArray header = ReadExact(Packet::HeaderSize);
            auto type = static_cast<uint8_t>(header[0]);
            auto status = static_cast<uint8_t>(header[1]);
            // The length is big-endian and counts the header too: the bytes 0x01 0x2C mean 300,
            // which leaves 292 for the body. A value below the header size would make the body
            // negative, so the next line ends the connection.
            int length = (static_cast<uint8_t>(header[2]) << 8) | static_cast<uint8_t>(header[3]);
            if (length < Packet::HeaderSize) throw ConnectionClosed{};
            // True for the first packet only. The type has to be tested as well, because a first
            // packet with an empty body leaves the payload empty for the second one.
            if (m.Payload.isEmpty() && m.Type == 0) {
                m.Type = type;
                m.FirstStatus = status;
                // Counts down to the stall: with 2, the first two bulk loads take it to 1 and 0,
                // the third finds 0 and stalls, and the -1 left behind switches it off. Just the
                // header has been taken by then, so the body stays unread and the client's sending
                // can fill up.
                if (type == Packet::BulkLoad && StallAfterLoads >= 0 && StallAfterLoads-- == 0) ReadNothingUntilHangUp(*StalledLoads);
            } else if (type != m.Type && type != Packet::Attention) throw ConnectionClosed{};
            if (type == Packet::Attention && m.Type != Packet::Attention) {
                // An attention in the middle of a message ends that message.
                ReadExact(length - Packet::HeaderSize);
                // The attention's own body is read above so that the stream stands at the next
                // header. The part of the message gathered so far is thrown away, and Interrupted
                // tells the callers that a request was cut off, not merely followed by an
                // attention.
                m.Type = Packet::Attention;
                m.Payload.clear();
                m.Interrupted = true;
                return m;
            }
            // Straight from the stream's buffer into the message.
            const qsizetype body = length - Packet::HeaderSize;
            // Fill has to come before Next(), as it may move or reallocate the buffer that Next()
            // points into.
            Fill(body);
            m.Payload.append(Next(), body);
            taken += body;
            // Checked after each packet, so a message can pass 64 MiB by one packet's body at most
            // before the connection ends.
            if (m.Payload.size() > 64 * 1024 * 1024) throw ConnectionClosed{};
            m.Status = status;
            // Bit 0x01 marks the last packet. Without it the next packet is read as part of the
            // same message.
            if (status & 0x01) return m;
        }
    }

    // As a server blocked on another session's lock: takes nothing more from the socket until the
    // client hangs up, the stand-in stops or 20 seconds pass (so that a test of a client that
    // never gives up still ends).
    void ReadNothingUntilHangUp(std::atomic<int>& stalls) {
        // Counted before the wait begins, so a test can watch the counter to learn that the stall
        // has been reached.
        stalls.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Stopping->load() && std::chrono::steady_clock::now() < until) {
            // POLLIN is left out on purpose: bytes waiting unread would otherwise make each poll
            // return at once. POLLRDHUP reports the client's hang-up without a read.
            pollfd p{Fd, POLLRDHUP, 0};
            if (::poll(&p, 1, 20) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
        }
    }

    // The payload in packets, into `out` (whose room is kept from message to message).
    void PacketsInto(QByteArray& out, uint8_t type, const QByteArray& payload) {
        // At a packet size of 4096 and a header of 8 bytes, each packet carries 4088. A payload of
        // 5000 becomes pieces of 4088 and 912, and 5016 bytes are reserved for it.
        const qsizetype chunk = PacketSize - Packet::HeaderSize;
        out.resize(0);
        out.reserve(payload.size() + (payload.size() / chunk + 1) * Packet::HeaderSize);
        qsizetype pos = 0;
        // The body runs at least once, so an empty payload still gives one packet, a header with
        // the end-of-message bit. With no packet at all the client would wait for ever.
        do {
            qsizetype n = std::min<qsizetype>(chunk, payload.size() - pos);
            bool last = pos + n >= payload.size();
            const auto length = static_cast<uint16_t>(n + Packet::HeaderSize);
            const auto spid = static_cast<uint16_t>(Session.Spid);
            const char header[Packet::HeaderSize] = {static_cast<char>(type),
                                                     static_cast<char>(last ? 0x01 : 0x00),
                                                     static_cast<char>(length >> 8),
                                                     static_cast<char>(length & 0xFF),
                                                     static_cast<char>(spid >> 8),
                                                     static_cast<char>(spid & 0xFF),
                                                     static_cast<char>(PacketId++),
                                                     0};
            out.append(header, Packet::HeaderSize);
            out.append(payload.constData() + pos, n);
            pos += n;
        } while (pos < payload.size());
    }

    QByteArray Packets(uint8_t type, const QByteArray& payload) {
        QByteArray out;
        PacketsInto(out, type, payload);
        return out;
    }

    void WriteMessage(uint8_t type, const QByteArray& payload) {
        // PacketsInto empties Packed before it reads the payload, so the payload must never be
        // Packed itself. Reply is a separate buffer for that reason.
        PacketsInto(Packed, type, payload);
        WriteStream(Packed);
    }

    // Buffers of the replies, kept so that large replies do not take fresh memory each time:
    // the token stream, its packets, and those sealed by TLS.
    Writer Reply;
    QByteArray Packed;
    QByteArray Sealed;

    // TLS handshake carried inside PRELOGIN packets, then TLS straight over the socket.
    void Handshake(SSL_CTX* ctx) {
        Ssl = SSL_new(ctx);
        In = BIO_new(BIO_s_mem());
        Out = BIO_new(BIO_s_mem());
        // From here the SSL object owns both BIOs; In and Out remain as plain pointers to them.
        SSL_set_bio(Ssl, In, Out);
        SSL_set_accept_state(Ssl);
        for (;;) {
            int r = SSL_do_handshake(Ssl);
            // Sent before the result is looked at, because the call that completes the handshake
            // also produces the server's last bytes. Leaving the loop first would keep them back,
            // and the client would never finish.
            QByteArray pending = DrainTls();
            if (!pending.isEmpty()) WriteRaw(Packets(Packet::PreLogin, pending));
            if (r == 1) break;
            int err = SSL_get_error(Ssl, r);
            if (err != SSL_ERROR_WANT_READ) throw ConnectionClosed{};
            // Tls is still false, so the packet framing is read in plain and its payload is what
            // OpenSSL gets. The framing goes away once the handshake is done.
            Message m = ReadMessage();
            if (m.Type != Packet::PreLogin) throw ConnectionClosed{};
            BIO_write(In, m.Payload.constData(), static_cast<int>(m.Payload.size()));
        }
        // From now on Fill decrypts and WriteStream encrypts, with TDS packets inside TLS instead
        // of TLS inside TDS packets.
        Tls = true;
    }
};

StandInServer::StandInServer(StandInOptions options) : options_(std::move(options)) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) throw std::runtime_error("TLS context");
    // SQL Server speaks TLS 1.2 inside TDS 7.x.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // The upper limit matters as much as the lower one: otherwise a client able to do so would
    // negotiate TLS 1.3, whose handshake does not fit the exchange carried in PRELOGIN packets.
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    // The BIO reads straight from the option's bytes without copying them, so it is freed as soon
    // as the PEM has been parsed.
    BIO* certBio = BIO_new_mem_buf(options_.Certificate.CertificatePem.constData(),
                                   static_cast<int>(options_.Certificate.CertificatePem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO* keyBio = BIO_new_mem_buf(options_.Certificate.PrivateKeyPem.constData(),
                                  static_cast<int>(options_.Certificate.PrivateKeyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    // The certificate goes in first, as OpenSSL then also refuses a private key that does not
    // belong to it. A constructor that throws gets no destructor call, so everything made so far
    // is freed here; the free functions accept a null certificate or key.
    if (!cert || !key || SSL_CTX_use_certificate(ctx, cert) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1) {
        X509_free(cert);
        EVP_PKEY_free(key);
        SSL_CTX_free(ctx);
        throw std::invalid_argument("the stand-in needs a certificate and its private key");
    }
    // The context holds its own references to both, so these are given back.
    X509_free(cert);
    EVP_PKEY_free(key);
    sslContext_ = ctx;
}

StandInServer::~StandInServer() {
    // The connection threads use the context for their handshakes and must have ended before it is
    // freed.
    Stop();
    SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
}

void StandInServer::Start(std::uint16_t port) {
    // Stop sets the descriptor back to -1, so a stopped server can be started again, while a
    // second Start without a Stop throws.
    if (listenFd_ >= 0) throw std::logic_error("the stand-in is already started");
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Bound to loopback, so the server can be reached from this machine alone.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        throw std::runtime_error(std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno));
    }
    // Asks for the address that was really bound. With port 0 the system picks a free one, and
    // port_ then holds its number.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listenFd_ = fd;
    // Cleared before the thread starts. After an earlier Stop the flag is still set, and
    // AcceptLoop would end at once.
    stopping_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void StandInServer::Stop() {
    if (listenFd_ < 0) return;
    stopping_ = true;
    // The accept thread goes first: after this join no connection can be added, and the listening
    // socket is closed only when nothing polls it any more. The flag is noticed within about 100
    // ms.
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        // Shutting the sockets down wakes threads that are blocked in a send and would not look at
        // the flag.
        for (auto& c : connections_) c->Close();
        threads.swap(threads_);
    }
    // Joined without holding the mutex, because Serve takes it to close its socket at the end;
    // holding it here would block both sides for good.
    for (auto& t : threads) t.join();
    std::lock_guard lock(mutex_);
    connections_.clear();
}

void StandInServer::AcceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The time-out lets the loop look at stopping_ even when no client comes.
        if (::poll(&p, 1, 100) <= 0) continue;
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto c = std::make_shared<Connection>();
        c->Fd = fd;
        c->Stopping = &stopping_;
        // Held until the connection is in the list and its thread exists, so Stop sees both or
        // neither. The new thread's first step needs the same mutex and waits for this block to
        // end.
        std::lock_guard lock(mutex_);
        c->Id = ++nextConnectionId_;
        // Session ids start above 50: the first connection gets 51, the second 52.
        c->Session.Spid = 50 + c->Id;
        // The drop and stall settings are copied here, so a later change reaches only connections
        // accepted after it. Rules for single statements are different: Fault looks them up for
        // each statement, on open connections too.
        c->DropAfter = dropAfter_;
        c->StallAfterLoads = stallAfterLoads_;
        c->StalledLoads = &stalledLoads_;
        c->StallAtRollback = stallAtRollback_;
        c->StalledRollbacks = &stalledRollbacks_;
        c->Drop = dropPoint_;
        connections_.push_back(c);
        // The lambda holds its own share of the connection, which therefore lives at least until
        // Serve returns.
        threads_.emplace_back([this, c] { Serve(c); });
    }
}

// Ended connections stay in the list until Stop, so its size would not do; the ones that still
// have a descriptor are counted.
int StandInServer::OpenConnections() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& c : connections_)
        if (c->Fd >= 0) ++n;
    return n;
}

void StandInServer::AddLogin(const SqlLogin& login) {
    // CheckLogin reads the list at each sign-in, so the login also works for a client that is
    // already connected but has not yet sent its LOGIN7.
    std::lock_guard lock(mutex_);
    options_.Logins.push_back(login);
}

void StandInServer::AddFederatedToken(const QString& token, const QString& loginName) {
    // Serve copies the federated settings when a connection begins, so the token is known to
    // connections that start after this call. The same holds for the addresses, the integrated
    // settings and the properties set below.
    std::lock_guard lock(mutex_);
    options_.Federated.Tokens.insert(token, loginName);
}

void StandInServer::SetFederated(const QString& stsUrl, const QString& spn) {
    std::lock_guard lock(mutex_);
    options_.Federated.StsUrl = stsUrl;
    options_.Federated.Spn = spn;
}

void StandInServer::SetIntegrated(const IntegratedSettings& integrated) {
    std::lock_guard lock(mutex_);
    options_.Integrated = integrated;
}

void StandInServer::SetProperties(const ServerProperties& properties) {
    std::lock_guard lock(mutex_);
    options_.Properties = properties;
}

// The first `requests` requests on a connection are answered and the next one is dropped: with 2,
// the third. 0 switches the fault off. Attentions and messages cut short by the client are not
// counted.
void StandInServer::DropConnectionsAfter(int requests, DropPoint point) {
    std::lock_guard lock(mutex_);
    dropAfter_ = requests;
    dropPoint_ = point;
}

// The rule fires `times` times and is then passed over; a negative number keeps it for good. Where
// several rules match, the one added first wins.
void StandInServer::FailStatements(const QRegularExpression& pattern, int number, int severity, const QString& message,
                                   int times, int state) {
    std::lock_guard lock(mutex_);
    failRules_.push_back({pattern, ServerError(number, severity, state, message), times});
}

void StandInServer::StallStatements(const QRegularExpression& pattern, std::chrono::milliseconds delay) {
    // When several patterns match one statement, the longest delay is used and not their sum.
    std::lock_guard lock(mutex_);
    stallRules_.push_back({pattern, delay});
}

void StandInServer::StopReadingAtBulkLoad(int after) {
    // 0 stalls the first bulk load of each connection accepted from now on, 1 the second, and -1
    // none.
    std::lock_guard lock(mutex_);
    stallAfterLoads_ = after;
}

void StandInServer::StopAnsweringAtRollback() {
    std::lock_guard lock(mutex_);
    stallAtRollback_ = true;
}

void StandInServer::ClearFaults() {
    // Connections already accepted keep the drop and stall settings they copied. The counters of
    // stalls are left as they are.
    std::lock_guard lock(mutex_);
    stallAfterLoads_ = -1;
    stallAtRollback_ = false;
    failRules_.clear();
    stallRules_.clear();
    dropAfter_ = 0;
    dropPoint_ = DropPoint::OnArrival;
}

std::vector<RequestRecord> StandInServer::Requests() const {
    // Returns a copy made under the lock, so a test can go through it while connections add
    // further records.
    std::lock_guard lock(mutex_);
    return requests_;
}

QStringList StandInServer::Statements() const {
    // Batches and RPCs in the order they arrived over all connections. For sp_executesql the text
    // is the statement itself; transaction requests, bulk loads and attentions are left out.
    std::lock_guard lock(mutex_);
    QStringList texts;
    for (const auto& r : requests_)
        if (r.K == RequestRecord::Batch || r.K == RequestRecord::Rpc) texts << r.Text;
    return texts;
}

std::vector<BackupRecord> StandInServer::Backups() const {
    std::lock_guard lock(mutex_);
    return backups_;
}

std::vector<BulkRecord> StandInServer::BulkLoads() const {
    std::lock_guard lock(mutex_);
    return bulkLoads_;
}

void StandInServer::ClearRecords() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    backups_.clear();
    bulkLoads_.clear();
}

void StandInServer::Record(RequestRecord record) {
    // Request's handlers record before the engine runs, so a request that fails or whose answer is
    // withheld is still listed. One dropped on arrival is not.
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(record));
}

std::optional<ServerError> StandInServer::Fault(Connection& c, const QString& statement) {
    // The rules are matched under the lock but the wait happens outside it, so a stalled statement
    // holds up neither other connections nor a test that changes the rules.
    std::chrono::milliseconds stall{0};
    std::optional<ServerError> error;
    {
        std::lock_guard lock(mutex_);
        for (const auto& rule : stallRules_)
            if (rule.Pattern.match(statement).hasMatch()) stall = std::max(stall, rule.Delay);
        for (auto& rule : failRules_) {
            // 0 means the rule is used up. The count is taken when the statement matches, even if
            // an attention then ends the stall before the error is returned.
            if (rule.Times == 0 || !rule.Pattern.match(statement).hasMatch()) continue;
            if (rule.Times > 0) --rule.Times;
            error = rule.Error;
            break;
        }
    }
    auto until = std::chrono::steady_clock::now() + stall;
    while (std::chrono::steady_clock::now() < until) {
        if (stopping_) throw ConnectionClosed{};
        // The stall watches for input itself, because no one else reads this connection while its
        // statement runs. Requests turns the AttentionArrived thrown here into the
        // acknowledgement.
        if (c.HasBufferedInput()) {
            auto m = c.ReadMessage();
            if (m.Type == Packet::Attention) throw AttentionArrived{};
            throw ConnectionClosed{};  // a new request before the answer breaks the protocol
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return error;
}

std::optional<QString> StandInServer::CheckLogin(const QString& user, const QString& password) {
    // The name is compared without regard to case, the password exactly. An empty optional means
    // refused; an empty string inside it is a login without a default database, for which Login
    // falls back to master.
    std::lock_guard lock(mutex_);
    for (const auto& login : options_.Logins)
        if (login.Name.compare(user, Qt::CaseInsensitive) == 0 && login.Password == password) return login.DefaultDatabase;
    return std::nullopt;
}

namespace {

void WriteMessageToken(Writer& w, const MessageOutput& m, const QString& server, const QString& proc) {
    // The token's length stands before its content, so the content is built apart and measured
    // first. Numbers in it are little-endian, and the length has 16 bits.
    Writer body;
    body.I32(m.Number);
    body.U8(static_cast<uint8_t>(m.State));
    body.U8(static_cast<uint8_t>(m.Class));
    body.UsVarChar(m.Text);
    body.BVarChar(server);
    body.BVarChar(proc);
    body.U32(1);
    // 0xAA is the ERROR token and 0xAB the INFO token; both have the same layout.
    w.U8(m.IsError ? 0xAA : 0xAB);
    w.U16(static_cast<uint16_t>(body.Size()));
    w.Bytes(body.Data());
}

void WriteEnvChange(Writer& w, const EnvChangeOutput& e) {
    Writer body;
    body.U8(e.Type);
    // Database, language and packet size changes carry text, counted in characters; the other
    // types carry bytes behind a length byte. The reset acknowledgement, type 18 with both values
    // empty, has a body of three bytes: 18, 0, 0.
    if (e.Type == 1 || e.Type == 2 || e.Type == 4) {
        body.BVarChar(e.NewText);
        body.BVarChar(e.OldText);
    } else {
        body.U8(static_cast<uint8_t>(e.NewBytes.size()));
        body.Bytes(e.NewBytes);
        body.U8(static_cast<uint8_t>(e.OldBytes.size()));
        body.Bytes(e.OldBytes);
    }
    w.U8(0xE3);
    w.U16(static_cast<uint16_t>(body.Size()));
    w.Bytes(body.Data());
}

void WriteDone(Writer& w, uint8_t token, uint16_t status, uint16_t command, uint64_t count) {
    // Thirteen bytes in all: the token, two bytes each for status and command, and eight for the
    // count. BulkLoadRequest relies on the same layout when it skips 12 bytes after the token.
    w.U8(token);
    w.U16(status);
    w.U16(command);
    w.U64(count);
}

// The token stream of a reply, added to w; inProc answers statements with DONEINPROC and ends
// with RETURNSTATUS and DONEPROC.
void SerializeInto(Writer& w, const std::vector<Output>& outputs, bool inProc, const QString& server) {
    bool anyError = false;
    // Found beforehand because each DONE except the last must say that more follows. With DONEs at
    // positions 1, 3 and 4, those at 1 and 3 get the flag. If there is none, the value lies past
    // the end and matches nothing.
    std::size_t lastDone = outputs.size();
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (std::holds_alternative<DoneOutput>(outputs[i])) lastDone = i;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto& o = outputs[i];
        if (auto* rs = std::get_if<ResultSet>(&o)) {
            w.U8(0x81);
            w.U16(static_cast<uint16_t>(rs->Columns.size()));
            for (const auto& col : rs->Columns) {
                w.U32(0);
                // Bit 0x0001 marks a nullable column and 0x0010 an identity column: a plain
                // nullable column goes out as 0x0009, an identity column without nulls as 0x0018.
                uint16_t flags = (col.Nullable ? 0x0001 : 0) | (col.Identity ? 0x0010 : 0) | 0x0008;
                w.U16(flags);
                // The same nullability has to be given here and to WriteValue. A fixed type is
                // announced without length bytes, so values written in the nullable form would
                // throw the client off by a byte.
                WriteTypeInfo(w, col.Type, col.Nullable);
                w.BVarChar(col.Name);
            }
            for (const auto& row : rs->Rows) {
                // A row without nulls is written straight into the reply, which spares it the two
                // trial copies made below.
                if (std::none_of(row.begin(), row.end(), [](const CellValue& v) { return IsNull(v); })) {
                    w.U8(0xD1);
                    for (std::size_t c = 0; c < rs->Columns.size(); ++c)
                        WriteValue(w, rs->Columns[c].Type, row[c], rs->Columns[c].Nullable);
                    continue;
                }
                // A row with nulls goes as NBCROW when the null bitmap makes it shorter, as SQL Server does.
                Writer plain;
                Writer compact;
                // One bit for each column, rounded up to whole bytes: 10 columns take 2 bytes, and
                // column index 9 is bit 1 of byte 1.
                QByteArray bitmap((static_cast<qsizetype>(rs->Columns.size()) + 7) / 8, '\0');
                bool anyNull = false;
                for (std::size_t c = 0; c < rs->Columns.size(); ++c) {
                    WriteValue(plain, rs->Columns[c].Type, row[c], rs->Columns[c].Nullable);
                    if (IsNull(row[c])) {
                        anyNull = true;
                        bitmap[static_cast<qsizetype>(c / 8)] = static_cast<char>(bitmap[static_cast<qsizetype>(c / 8)] | (1 << (c % 8)));
                    } else {
                        WriteValue(compact, rs->Columns[c].Type, row[c], rs->Columns[c].Nullable);
                    }
                }
                // If each null takes one byte in the plain form, a row of 10 columns with one null
                // stays a ROW, as the 2-byte bitmap would cost more than it saves. With three
                // nulls, 2 bytes replace 3 and NBCROW wins.
                if (anyNull && bitmap.size() + compact.Size() < plain.Size()) {
                    w.U8(0xD2);
                    w.Bytes(bitmap);
                    w.Bytes(compact.Data());
                } else {
                    w.U8(0xD1);
                    w.Bytes(plain.Data());
                }
            }
        } else if (auto* d = std::get_if<DoneOutput>(&o)) {
            uint16_t status = d->Status;
            if (status & DoneStatus::Error) anyError = true;
            // Inside a procedure even the last DONEINPROC says that more follows, because
            // RETURNSTATUS and DONEPROC still come.
            if (inProc || i != lastDone) status |= DoneStatus::More;
            WriteDone(w, inProc ? 0xFF : 0xFD, status, d->Command, d->Count);
        } else if (auto* m = std::get_if<MessageOutput>(&o)) {
            WriteMessageToken(w, *m, server, inProc ? QStringLiteral("") : QString());
            if (m->IsError) anyError = true;
        } else if (auto* e = std::get_if<EnvChangeOutput>(&o)) {
            WriteEnvChange(w, *e);
        }
    }
    // A return status of 0, then the DONEPROC that closes the reply. It carries the error bit if
    // any statement ended in error or any error message was sent, so a client that looks only at
    // the end still sees it.
    if (inProc) {
        w.U8(0x79);
        w.I32(0);
        WriteDone(w, 0xFE, anyError ? DoneStatus::Error : 0, 0xE0, 0);
    }
}

QByteArray Serialize(const std::vector<Output>& outputs, bool inProc, const QString& server) {
    Writer w;
    SerializeInto(w, outputs, inProc, server);
    return w.Data();
}

// ALL_HEADERS: returns the transaction descriptor and leaves the reader after the headers.
std::uint64_t ReadAllHeaders(Reader& r) {
    qsizetype start = r.Pos();
    uint32_t total = r.U32();
    // The total counts its own four bytes, which have been read already, hence the + 4. A usual
    // block is 22 long: these 4 and one header of 18, made of length 4, type 2, descriptor 8 and
    // request count 4.
    if (total < 4 || total > static_cast<uint32_t>(r.Remaining() + 4)) throw ProtocolViolation("ALL_HEADERS length");
    std::uint64_t descriptor = 0;
    while (r.Pos() < start + static_cast<qsizetype>(total)) {
        qsizetype headerStart = r.Pos();
        uint32_t length = r.U32();
        uint16_t type = r.U16();
        // A header is at least its own length and type. A length of 0 would also send the reader
        // back to the same place without end.
        if (length < 6) throw ProtocolViolation("header length");
        // Type 2 is the transaction descriptor. The seek below skips the request count behind it,
        // as well as headers of other types. Without such a header the descriptor stays 0.
        if (type == 2) descriptor = r.U64();
        r.Seek(headerStart + length);
    }
    r.Seek(start + total);
    return descriptor;
}

// Whether a transaction manager request's payload asks to roll back.
bool IsRollback(const QByteArray& payload) {
    // Reads through a Reader of its own, so Request later starts at the beginning of the same
    // payload. 8 is the rollback number that TransactionManagerRequest uses too.
    Reader r(payload);
    ReadAllHeaders(r);
    return r.U16() == 8;
}

}  // namespace

void StandInServer::AcknowledgeAttention(Connection& c, std::vector<Output> ending, bool cut, const QString& serverName) {
    if (cut && options_.AttentionAcknowledgedApart) {
        // The cut request's reply ends first; the acknowledgement follows on its own.
        ending.push_back(DoneOutput{DoneStatus::Error, 0, 0});
        // Two messages, each with its own end bit: the client has to read on past the end of the
        // first to find its acknowledgement.
        c.WriteMessage(Packet::Reply, Serialize(ending, false, serverName));
        c.WriteMessage(Packet::Reply, Serialize({DoneOutput{DoneStatus::Attention, 0, 0}}, false, serverName));
        return;
    }
    // The acknowledgement closes the same message, after whatever `ending` holds, such as the
    // notice of a rollback. The client discards what it reads until it meets the attention bit.
    ending.push_back(DoneOutput{DoneStatus::Attention, 0, 0});
    c.WriteMessage(Packet::Reply, Serialize(ending, false, serverName));
}

void StandInServer::Serve(std::shared_ptr<Connection> cp) {
    Connection& c = *cp;
    Settings settings;
    {
        // A copy for the whole life of the connection, so the sign-in and the requests need no
        // lock to read it and see the same settings throughout.
        std::lock_guard lock(mutex_);
        settings.ServerName = options_.Properties.ServerName;
        settings.Properties = options_.Properties;
        settings.Federated = options_.Federated;
        settings.Integrated = options_.Integrated;
    }
    // An exception that left a thread's function would end the process, so each way of ending a
    // connection is caught here and leads to the same clean-up.
    try {
        const bool loginOnly = PreLogin(c);
        const QString loginDatabase = Login(c, settings, loginOnly);
        Requests(c, settings, loginDatabase);
    } catch (const ConnectionClosed&) {
    } catch (const ProtocolViolation&) {
    } catch (const std::exception&) {
    }
    catalog_.EndSession(c.Session);
    c.Close();
    // The descriptor is closed and marked as gone in one step under the lock, so that Stop cannot
    // shut down a number the system has already given to another socket.
    std::lock_guard lock(mutex_);
    ::close(c.Fd);
    c.Fd = -1;
}

// Sends the errors and a final DONE, then throws, so it never returns. Callers rely on that: the
// code after a call may take the check as passed.
void StandInServer::RefuseLogin(Connection& c, const QString& serverName, const QList<MessageOutput>& errors) {
    std::vector<Output> out;
    for (const auto& e : errors) out.push_back(e);
    DoneOutput d;
    d.Status = DoneStatus::Error;
    out.push_back(d);
    c.WriteMessage(Packet::Reply, Serialize(out, false, serverName));
    throw ConnectionClosed{};
}

bool StandInServer::PreLogin(Connection& c) {
    auto pre = c.ReadMessage();
    if (pre.Type != Packet::PreLogin) throw ConnectionClosed{};
    Reader pr(pre.Payload);
    // Taken when the client sends no encryption option at all.
    uint8_t clientEncrypt = EncryptNotSup;
    bool fedAuthRequired = false;
    for (;;) {
        uint8_t token = pr.U8();
        if (token == 0xFF) break;
        // The table holds five bytes for each option, token, offset and length, and ends with
        // 0xFF. Offsets count from the start of the payload and, unlike most numbers in TDS, are
        // big-endian. A second reader fetches the data, so the walk through the table keeps its
        // place.
        uint16_t offset = pr.U16BE();
        uint16_t length = pr.U16BE();
        Reader data(pre.Payload);
        data.Seek(offset);
        if (token == 0x01 && length >= 1) clientEncrypt = data.U8() & 0x7F;
        if (token == 0x06) fedAuthRequired = true;
    }
    uint8_t reply;
    bool terminate = false;
    if (options_.ForceEncryption) {
        // With forced encryption, a client that asked for it gets On and one that offered Off gets
        // Req. One that cannot encrypt also gets Req and is disconnected after the reply, so it
        // can tell why.
        reply = (clientEncrypt == EncryptOn || clientEncrypt == EncryptReq) ? EncryptOn : EncryptReq;
        terminate = clientEncrypt == EncryptNotSup;
    } else {
        if (clientEncrypt == EncryptOff) reply = EncryptOff;
        else if (clientEncrypt == EncryptNotSup) reply = EncryptNotSup;
        else reply = EncryptOn;
    }
    struct Option {
        uint8_t Token;
        QByteArray Data;
    };
    Writer version;
    // Version 16.0, build 4135. AcknowledgeLogin repeats these numbers in LOGINACK, so the two
    // places should be changed together.
    version.U8(16);
    version.U8(0);
    version.U16BE(4135);
    version.U16BE(0);
    std::vector<Option> options = {{0x00, version.Data()},
                                   {0x01, QByteArray(1, static_cast<char>(reply))},
                                   {0x02, QByteArray(1, '\0')},
                                   {0x03, QByteArray()},
                                   {0x04, QByteArray(1, '\0')}};
    if (fedAuthRequired) options.push_back({0x06, QByteArray(1, '\x01')});
    Writer w;
    // Data starts behind the table and its end byte: five options give 5 * 5 + 1 = 26. The six
    // version bytes stand at 26 and the encryption byte at 32; with the sixth option everything
    // moves up by five.
    int offset = static_cast<int>(options.size()) * 5 + 1;
    QByteArray data;
    for (const auto& o : options) {
        w.U8(o.Token);
        w.U16BE(static_cast<uint16_t>(offset + data.size()));
        w.U16BE(static_cast<uint16_t>(o.Data.size()));
        data.append(o.Data);
    }
    w.U8(0xFF);
    w.Bytes(data);
    c.WriteMessage(Packet::Reply, w.Data());
    if (terminate) throw ConnectionClosed{};
    // The handshake also runs when both sides say Off, since the login message is encrypted even
    // then. The result tells Login to go back to plain afterwards.
    if (reply != EncryptNotSup) c.Handshake(static_cast<SSL_CTX*>(sslContext_));
    return reply == EncryptOff;
}

StandInServer::LoginRequest StandInServer::ReadLogin(const Message& message) {
    LoginRequest login;
    login.Payload = message.Payload;
    Reader lr(login.Payload);
    // Skips the length. Version and packet size follow at 4 and 8, the four flag bytes at 24 to
    // 27, and the table of offsets and lengths begins at 36. Text and Field use these fixed
    // places: 40 user, 44 password, 56 extension, 68 database, 78 SSPI.
    lr.Skip(4);
    login.Version = lr.U32();
    login.PacketSize = lr.U32();
    lr.Skip(12);
    lr.U8();
    login.Flags2 = lr.U8();
    lr.U8();
    login.Flags3 = lr.U8();
    lr.Skip(8);
    login.User = login.Text(40);
    QByteArray passwordBytes = login.Field(44);
    // Undoes what the client does to each byte, which is to swap its halves and then XOR it with
    // 0xA5. The letter a, 0x61, becomes 0x16 and then 0xB3; here 0xB3 gives 0x16 again and then
    // 0x61.
    for (auto& ch : passwordBytes) {
        auto b = static_cast<uint8_t>(ch) ^ 0xA5;
        ch = static_cast<char>(((b & 0x0F) << 4) | (b >> 4));
    }
    Reader pw(passwordBytes);
    login.Password = pw.Utf16(passwordBytes.size() / 2);
    login.Database = login.Text(68);
    // The FEDAUTH feature extension.
    if (login.Flags3 & 0x10) {
        QByteArray ext = login.Field(56, true);
        if (ext.size() >= 4) {
            Reader er(ext);
            Reader fr(login.Payload);
            // The extension field holds no features itself, only a 4-byte offset to where their
            // list starts in the message.
            fr.Seek(er.U32());
            for (;;) {
                uint8_t id = fr.U8();
                if (id == 0xFF) break;
                uint32_t len = fr.U32();
                // Reading the data by its length also steps over features that are not looked at.
                QByteArray data = fr.Bytes(len);
                if (id == 0x02 && !data.isEmpty()) {
                    uint8_t options = static_cast<uint8_t>(data[0]);
                    // The lowest bit is a flag of its own and the library number begins one bit
                    // above it: 0x02 and 0x03 both give 1, and 0x04 gives 2.
                    uint8_t library = options >> 1;
                    if (library == 0) library = options & 0x7F;
                    login.FederatedLibrary = library;
                    // Library 1 sends its token along: behind the options byte stand a 4-byte
                    // length and the token. For the others SignInFederated asks for it in a
                    // further round.
                    if (library == 0x01) {
                        Reader tr(data);
                        tr.U8();
                        login.FederatedToken = tr.Bytes(tr.U32());
                    }
                }
            }
        }
    }
    return login;
}

QString StandInServer::Login(Connection& c, const Settings& settings, bool loginOnly) {
    auto message = c.ReadMessage();
    if (message.Type != Packet::Login7) throw ConnectionClosed{};
    // The client encrypts only its LOGIN7 in this case. The switch has to come after that message
    // is read and before anything is answered, refusals included.
    if (loginOnly) c.Tls = false;
    LoginRequest login = ReadLogin(message);
    // A client that offers a newer version is held to 7.4, and an older one keeps its own.
    // LOGINACK reports the result.
    c.TdsVersion = login.Version >= 0x74000004 ? 0x74000004 : login.Version;
    // A size outside 512 to 32767, such as 0 for "no wish", leaves the default of 4096.
    if (login.PacketSize >= 512 && login.PacketSize <= 32767) c.PacketSize = static_cast<int>(login.PacketSize);

    QString signedInAs;
    QByteArray sspiReply;
    QString database = login.Database;
    // A federated sign-in comes before the integrated flag, and name and password are the last
    // resort. Only that last way supplies a default database; the other two go to master unless
    // the client names one.
    if (login.FederatedLibrary) {
        signedInAs = SignInFederated(c, settings, login);
    } else if (login.Flags2 & 0x80) {
        signedInAs = SignInIntegrated(c, settings, login, sspiReply);
    } else {
        auto defaultDatabase = CheckLogin(login.User, login.Password);
        if (!defaultDatabase) RefuseLogin(c, settings.ServerName, {{18456, 14, 1, LoginFailed(login.User), true}});
        signedInAs = login.User;
        if (database.isEmpty()) database = *defaultDatabase;
    }
    if (database.isEmpty()) database = QStringLiteral("master");
    {
        // The lock covers the use of `db`, which points into the catalog. The name is copied out
        // before it is released.
        std::lock_guard lock(catalog_.Mutex());
        auto* db = catalog_.FindDatabase(database);
        if (!db || !db->Online)
            RefuseLogin(c, settings.ServerName,
                        {{4060, 11, 1,
                          QStringLiteral("Cannot open database \"%1\" requested by the login. The login failed.").arg(database),
                          true},
                         {18456, 14, 1, LoginFailed(signedInAs), true}});
        // Takes the catalog's own name in place of the client's text, for the session and for the
        // messages sent to the client.
        database = db->Name;
    }
    c.Session.Login = signedInAs;
    c.Session.Database = database;
    // Counts accepted sign-ins only, as each refusal has thrown before this point.
    ++logins_;
    AcknowledgeLogin(c, settings, database, sspiReply, login.FederatedLibrary.has_value());
    return database;
}

QString StandInServer::SignInFederated(Connection& c, const Settings& settings, const LoginRequest& login) {
    QByteArray fedToken = login.FederatedToken;
    if (*login.FederatedLibrary != 0x01) {
        // Tell the client where to get a token, then wait for it.
        Writer info;
        QByteArray sts, spn;
        {
            Writer a;
            a.Utf16(settings.Federated.StsUrl);
            sts = a.Data();
            Writer b;
            b.Utf16(settings.Federated.Spn);
            spn = b.Data();
        }
        Writer body;
        body.U32(2);
        // Offsets count from the 4-byte number of entries. That and two entries of 9 bytes, an id,
        // a length and an offset, make 22, where the first text begins. If it takes 60 bytes, the
        // second begins at 82.
        uint32_t dataStart = 4 + 2 * 9;
        body.U8(0x01);
        body.U32(static_cast<uint32_t>(sts.size()));
        body.U32(dataStart);
        body.U8(0x02);
        body.U32(static_cast<uint32_t>(spn.size()));
        body.U32(dataStart + static_cast<uint32_t>(sts.size()));
        body.Bytes(sts);
        body.Bytes(spn);
        info.U8(0xEE);
        info.U32(static_cast<uint32_t>(body.Size()));
        info.Bytes(body.Data());
        c.WriteMessage(Packet::Reply, info.Data());
        auto tokenMessage = c.ReadMessage();
        if (tokenMessage.Type != Packet::FedAuthToken) throw ConnectionClosed{};
        Reader tr(tokenMessage.Payload);
        // The message starts with a total length, which is not needed, followed by the token's own
        // length.
        tr.U32();
        fedToken = tr.Bytes(tr.U32());
    }
    Reader tokenReader(fedToken);
    QString token = tokenReader.Utf16(fedToken.size() / 2);
    // The token is looked up as exact text and its entry names the login. Nothing inside the token
    // is read or checked.
    if (!settings.Federated.Tokens.contains(token))
        RefuseLogin(c, settings.ServerName, {{18456, 14, 1, LoginFailed(QStringLiteral("<token-identified principal>")), true}});
    return settings.Federated.Tokens.value(token);
}

QString StandInServer::SignInIntegrated(Connection& c, const Settings& settings, const LoginRequest& login,
                                        QByteArray& sspiReply) {
    const MessageOutput untrusted{18452, 14, 1,
                                  QStringLiteral("Login failed. The login is from an untrusted domain and cannot be "
                                                 "used with Integrated authentication."),
                                  true};
    if (!settings.Integrated) RefuseLogin(c, settings.ServerName, {untrusted});
    GssAcceptor acceptor(settings.Integrated->Keytab);
    QByteArray token = login.Field(78, true);
    std::optional<QString> principal;
    // Each round hands the client's token to the acceptor and sends its answer back, until the
    // acceptor names a principal. The limit of eight ends an exchange that would never settle.
    for (int round = 0; round < 8 && !principal; ++round) {
        const GssAcceptor::Step step = acceptor.Accept(token);
        if (step.Failed) RefuseLogin(c, settings.ServerName, {untrusted});
        principal = step.Principal;
        if (principal) {
            sspiReply = step.Reply;  // the last token rides with the login acknowledgement
            break;
        }
        Writer sspi;
        sspi.U8(0xED);
        sspi.U16(static_cast<uint16_t>(step.Reply.size()));
        sspi.Bytes(step.Reply);
        c.WriteMessage(Packet::Reply, sspi.Data());
        auto next = c.ReadMessage();
        if (next.Type != Packet::Sspi) throw ConnectionClosed{};
        token = next.Payload;
    }
    if (!principal) throw ConnectionClosed{};
    // The two refusals differ: 18452 is for a client whose ticket was not accepted, 18456 for one
    // that proved its name but has no login here.
    if (!settings.Integrated->Logins.contains(*principal))
        RefuseLogin(c, settings.ServerName, {{18456, 14, 1, LoginFailed(*principal), true}});
    return settings.Integrated->Logins.value(*principal);
}

void StandInServer::AcknowledgeLogin(Connection& c, const Settings& settings, const QString& database,
                                     const QByteArray& sspiReply, bool federated) {
    Writer w;
    if (!sspiReply.isEmpty()) {
        w.U8(0xED);
        w.U16(static_cast<uint16_t>(sspiReply.size()));
        w.Bytes(sspiReply);
    }
    WriteEnvChange(w, {1, database, QStringLiteral("master"), {}, {}});
    WriteMessageToken(w, {5701, 0, 2, QStringLiteral("Changed database context to '%1'.").arg(database), false},
                      settings.ServerName, {});
    {
        // Written by hand as bytes: type 7, a length of 5 for the new collation, and an empty old
        // value. DefaultCollation therefore has to give exactly five bytes.
        Writer body;
        body.U8(7);
        body.U8(5);
        body.Bytes(DefaultCollation());
        body.U8(0);
        w.U8(0xE3);
        w.U16(static_cast<uint16_t>(body.Size()));
        w.Bytes(body.Data());
    }
    WriteEnvChange(w, {2, QStringLiteral("us_english"), QString(), {}, {}});
    WriteMessageToken(w, {5703, 0, 1, QStringLiteral("Changed language setting to us_english."), false},
                      settings.ServerName, {});
    {
        Writer body;
        body.U8(1);
        // The version goes out big-endian in LOGINACK, although the client sent it little-endian
        // in LOGIN7.
        body.U32BE(c.TdsVersion);
        body.BVarChar(QStringLiteral("Microsoft SQL Server"));
        body.U8(16);
        body.U8(0);
        body.U16BE(4135);
        w.U8(0xAD);
        w.U16(static_cast<uint16_t>(body.Size()));
        w.Bytes(body.Data());
    }
    // Tells the client the size that really applies, which is 4096 if its wish was not taken up.
    WriteEnvChange(w, {4, QString::number(c.PacketSize), QString::number(c.PacketSize), {}, {}});
    if (federated) {
        // Acknowledges the federated feature, id 2, with no data, and ends the list with 0xFF.
        w.U8(0xAE);
        w.U8(0x02);
        w.U32(0);
        w.U8(0xFF);
    }
    WriteDone(w, 0xFD, 0, 0, 0);
    c.WriteMessage(Packet::Reply, w.Data());
}

void StandInServer::Requests(Connection& c, const Settings& settings, const QString& loginDatabase) {
    EngineHooks hooks;
    // The hooks refer to `c`, which owns the engine that keeps them busy and is held by Serve for
    // as long as requests run.
    hooks.Fault = [this, &c](const QString& statement) { return Fault(c, statement); };
    hooks.Backup = [this](const BackupRecord& b) {
        std::lock_guard lock(mutex_);
        backups_.push_back(b);
    };
    hooks.Bulk = [this](const BulkRecord& b) {
        std::lock_guard lock(mutex_);
        bulkLoads_.push_back(b);
    };
    c.Sql = std::make_unique<Engine>(catalog_, c.Session, settings.Properties, hooks);
    for (;;) {
        auto m = c.ReadMessage();
        if (m.Type == Packet::Attention) {
            AttentionBetweenRequests(c, m, settings.ServerName);
            continue;
        }
        if (m.Status & 0x02) {
            // The client cut its message short with the ignore bit: it is dropped and answered
            // with one DONE that says so.
            c.Sql->CancelBulk();
            c.WriteMessage(Packet::Reply, Serialize({DoneOutput{DoneStatus::Error, 0, 0}}, false, settings.ServerName));
            continue;
        }
        if (c.StallAtRollback && m.Type == Packet::TransactionManager && IsRollback(m.Payload)) {
            // Cleared for good measure of "first": the connection ends right after the stall, so
            // its client never gets an answer to the rollback.
            c.StallAtRollback = false;
            c.ReadNothingUntilHangUp(*c.StalledRollbacks);
            throw ConnectionClosed{};
        }
        // With DropAfter = 2 the counter reaches 3 at the third request and 3 > 2 holds. While the
        // fault is off, nothing is counted.
        const bool dropping = c.DropAfter > 0 && ++c.Requests > c.DropAfter;
        if (dropping && c.Drop == DropPoint::OnArrival) throw ConnectionClosed{};
        // The session is reset before the request runs, so that the request already finds the
        // clean session. The acknowledgement is kept apart and put at the head of the reply.
        std::vector<Output> reset = ResetSession(c, m, loginDatabase);
        // A bulk load is announced by one request and its rows come in the next. If something else
        // comes instead, the announcement lapses.
        if (m.Type != Packet::BulkLoad && c.Sql->BulkPending()) c.Sql->CancelBulk();
        std::vector<Output> outputs;
        bool inProc = false;
        try {
            outputs = Request(c, m, inProc);
        } catch (const AttentionArrived&) {
            Record({RequestRecord::Attention, {}, {}, 0, c.Id});
            // RollBackUnderXactAbort locks the same mutex again on this thread, so it has to be a
            // recursive one. AttentionBetweenRequests does the same.
            std::lock_guard lock(catalog_.Mutex());
            outputs = RollBackUnderXactAbort(c);
            if (!reset.empty()) outputs.insert(outputs.begin(), reset.begin(), reset.end());
            AcknowledgeAttention(c, outputs, true, settings.ServerName);
            continue;
        }
        if (!reset.empty()) outputs.insert(outputs.begin(), reset.begin(), reset.end());
        if (dropping) throw ConnectionClosed{};  // carried out, never answered
        // Into the connection's own buffer: a large reply then takes no fresh memory each time.
        c.Reply.Data().resize(0);
        SerializeInto(c.Reply, outputs, inProc, settings.ServerName);
        c.WriteMessage(Packet::Reply, c.Reply.Data());
    }
}

std::vector<Output> StandInServer::RollBackUnderXactAbort(Connection& c) {
    std::vector<Output> outputs;
    std::lock_guard lock(catalog_.Mutex());
    if (c.Session.XactAbort && c.Session.TranCount > 0) {
        // Read before the rollback, because the client must be told the descriptor of the
        // transaction that has just ended.
        std::uint64_t id = c.Session.TransactionId;
        catalog_.Rollback(c.Session);
        EnvChangeOutput env;
        // Type 10 reports a rollback: the old value is the ended descriptor and the new one stays
        // empty. Without XACT_ABORT, an attention leaves the transaction open and nothing is
        // reported.
        env.Type = 10;
        env.OldBytes = DescriptorBytes(id);
        outputs.push_back(env);
    }
    return outputs;
}

void StandInServer::AttentionBetweenRequests(Connection& c, const Message& m, const QString& serverName) {
    Record({RequestRecord::Attention, {}, {}, 0, c.Id});
    std::lock_guard lock(catalog_.Mutex());
    std::vector<Output> cancelled;
    // An attention that cut a message short cancels the work under way. One that comes after the
    // answer has been sent finds nothing to cancel; it gets its acknowledgement and no more, and
    // an open transaction stays as it is.
    if (m.Interrupted) {
        c.Sql->CancelBulk();
        cancelled = RollBackUnderXactAbort(c);
    }
    AcknowledgeAttention(c, cancelled, m.Interrupted, serverName);
}

std::vector<Output> StandInServer::ResetSession(Connection& c, const Message& m, const QString& loginDatabase) {
    std::vector<Output> reset;
    // Of the two bits, 0x08 resets everything and 0x10 keeps the open transaction, so the rollback
    // below looks at the first alone.
    if (!(m.FirstStatus & (0x08 | 0x10))) return reset;
    std::lock_guard lock(catalog_.Mutex());
    if ((m.FirstStatus & 0x08) && c.Session.TranCount > 0) catalog_.Rollback(c.Session);
    c.Session.TempTables.clear();
    c.Session.XactAbort = c.Session.NoCount = c.Session.FmtOnly = false;
    c.Session.IdentityInsert = nullptr;
    // Back to the database the login opened, whatever USE has changed since.
    c.Session.Database = loginDatabase;
    c.Sql->CancelBulk();
    EnvChangeOutput ack;
    ack.Type = 18;
    reset.push_back(ack);
    return reset;
}

std::vector<Output> StandInServer::Request(Connection& c, const Message& m, bool& inProc) {
    Reader r(m.Payload);
    switch (m.Type) {
        case Packet::SqlBatch: {
            std::uint64_t descriptor = ReadAllHeaders(r);
            QString sql = r.Utf16(r.Remaining() / 2);
            Record({RequestRecord::Batch, sql, {}, descriptor, c.Id});
            return c.Sql->Execute(sql);
        }
        // Set before the call, so that even a refused procedure is answered in the form of an RPC,
        // closing with DONEPROC.
        case Packet::Rpc: inProc = true; return Rpc(c, r);
        case Packet::TransactionManager: return TransactionManagerRequest(c, r);
        case Packet::BulkLoad: return BulkLoadRequest(c, r);
        default: throw ConnectionClosed{};
    }
}

std::vector<Output> StandInServer::Rpc(Connection& c, Reader& r) {
    std::uint64_t descriptor = ReadAllHeaders(r);
    uint16_t nameLength = r.U16();
    QString procedure;
    // 0xFFFF in place of a name length says that a number follows. 10 is sp_executesql; another
    // number such as 12 appears as "#12" in the record and in the error.
    if (nameLength == 0xFFFF) {
        uint16_t id = r.U16();
        procedure = id == 10 ? QStringLiteral("sp_executesql") : QStringLiteral("#%1").arg(id);
    } else {
        procedure = r.Utf16(nameLength);
    }
    r.U16();  // option flags
    std::vector<Parameter> params;
    while (!r.AtEnd()) {
        // Only looked at and not taken, because in the normal case this byte is the length of the
        // next parameter's name.
        uint8_t next = r.PeekU8();
        if (next == 0x80 || next == 0xFF) break;  // a further RPC in the batch is not supported
        Parameter p;
        p.Name = r.BVarChar();
        r.U8();  // status flags
        // The type has to be read first, since it decides how the value behind it is laid out.
        WireType type = ReadTypeInfo(r);
        p.Type = type.Type;
        p.Value = ReadValue(r, type);
        params.push_back(std::move(p));
    }
    // Anything but sp_executesql with a text as its first parameter gets error 2812, a null
    // statement included. It is recorded first, so a test can see what was called.
    if (procedure.compare(QLatin1String("sp_executesql"), Qt::CaseInsensitive) != 0 || params.empty() ||
        !std::holds_alternative<QString>(params[0].Value)) {
        Record({RequestRecord::Rpc, procedure, params, descriptor, c.Id});
        MessageOutput e{2812, 16, 62, QStringLiteral("Could not find stored procedure '%1'.").arg(procedure), true};
        return {e, DoneOutput{DoneStatus::Error, 0, 0}};
    }
    QString statement = std::get<QString>(params[0].Value);
    // The first parameter is the statement and the second the declarations, so the values start at
    // the third: four parameters leave two values. With the statement alone, the minimum keeps the
    // start from passing the end. Types come from the wire, not from the declarations.
    std::vector<Parameter> values(params.begin() + std::min<std::size_t>(2, params.size()), params.end());
    Record({RequestRecord::Rpc, statement, values, descriptor, c.Id});
    return c.Sql->Execute(statement, values, true);
}

std::vector<Output> StandInServer::TransactionManagerRequest(Connection& c, Reader& r) {
    std::uint64_t descriptor = ReadAllHeaders(r);
    uint16_t type = r.U16();
    Record({RequestRecord::TransactionManager, QStringLiteral("TM %1").arg(type), {}, descriptor, c.Id});
    // 5 begins a transaction, 7 commits and 8 rolls back. Other requests are recorded and answered
    // with error 8509, and the connection goes on.
    if (type == 5) return c.Sql->BeginTransaction();
    if (type == 7 || type == 8) {
        r.BVarChar();  // transaction name
        // The flags byte behind the name may be absent. Its lowest bit asks for a new transaction
        // to begin as soon as this one has ended.
        bool beginAnother = !r.AtEnd() && (r.U8() & 0x01);
        return type == 7 ? c.Sql->CommitTransaction(beginAnother) : c.Sql->RollbackTransaction(beginAnother);
    }
    MessageOutput e{8509, 16, 1, QStringLiteral("The transaction manager request is not supported by this server."), true};
    return {e, DoneOutput{DoneStatus::Error, 0, 0}};
}

std::vector<Output> StandInServer::BulkLoadRequest(Connection& c, Reader& r) {
    Record({RequestRecord::BulkLoad, {}, {}, 0, c.Id});
    if (r.U8() != 0x81) throw ProtocolViolation("bulk load without metadata");
    uint16_t count = r.U16();
    std::vector<WireType> types;
    std::vector<QString> names;
    // The codes of text, ntext and image. Their metadata also carries a table name in parts, and
    // their values a text pointer, which have to be stepped over to keep the reader in place.
    auto isLong = [](const WireType& t) { return t.Code == 0x23 || t.Code == 0x63 || t.Code == 0x22; };
    for (uint16_t i = 0; i < count; ++i) {
        r.U32();
        r.U16();
        WireType t = ReadTypeInfo(r);
        if (isLong(t)) {
            uint8_t parts = r.U8();
            // Each part has its length in characters, so twice as many bytes are skipped.
            for (uint8_t p = 0; p < parts; ++p) r.Skip(r.U16() * 2);
        }
        types.push_back(t);
        names.push_back(r.BVarChar());
    }
    std::vector<Row> rows;
    while (!r.AtEnd()) {
        uint8_t token = r.U8();
        if (token == 0xD1) {
            Row row;
            row.reserve(types.size());
            for (const auto& t : types) {
                if (isLong(t)) {
                    uint8_t ptrLength = r.U8();
                    // A pointer length of 0 is how these types send null; neither a timestamp nor
                    // a value follows it.
                    if (ptrLength == 0) {
                        row.push_back(CellValue{});
                        continue;
                    }
                    // The pointer is followed by a timestamp of 8 bytes: with the usual 16-byte
                    // pointer, 24 are skipped.
                    r.Skip(ptrLength + 8);
                }
                row.push_back(ReadValue(r, t));
            }
            rows.push_back(std::move(row));
        } else if (token == 0xFD) {
            // The rest of the client's closing DONE: status, command and row count.
            r.Skip(12);
        } else {
            throw ProtocolViolation("unexpected token in bulk load");
        }
    }
    // The engine is called once the whole stream has been read, so a malformed message ends the
    // connection before any of its rows is handed over.
    return c.Sql->BulkLoad(names, std::move(rows));
}

}  // namespace Tarvelin::StandIn
