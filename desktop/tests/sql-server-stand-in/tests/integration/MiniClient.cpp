/*
 * Speaks the client side of TDS by hand over a loopback socket, so tests can send exact packets
 * and inspect the tokens that come back. Request methods build a payload in a Writer, Send cuts it
 * into packets, ReadMessage joins the answering packets, and ReadReply decodes their tokens into a
 * Reply. TLS works on two memory buffers, so the code moves the encrypted bytes itself and can
 * wrap the handshake in packets. A session runs PreLogin, then Handshake if it encrypts, then
 * SignIn, then requests. The TLS flag, the packet size and unread bytes carry over between calls.
 */
#include "MiniClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace Tarvelin::StandIn::Testing {

MiniClient::MiniClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
    ctx_ = SSL_CTX_new(TLS_client_method());
    // The handshake does not depend on who issued the server's certificate.
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
}

// SSL_free also frees in_ and out_, which SSL_set_bio handed over to ssl_, so they must not be
// freed here again.
MiniClient::~MiniClient() {
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    if (fd_ >= 0) ::close(fd_);
}

// Returns whatever the socket has, up to 16384 bytes, still encrypted when TLS is on. Silence for
// 10 s or a closed connection throws, so a test fails instead of hanging.
QByteArray MiniClient::ReadSome() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) throw std::runtime_error("no reply within 10 s");
    char buf[16384];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) throw std::runtime_error("connection closed");
    return QByteArray(buf, n);
}

// Returns exactly n bytes and keeps the surplus in buffered_: if 8 are wanted and 100 arrive, 92
// wait for the next call.
QByteArray MiniClient::Receive(qsizetype n) {
    while (buffered_.size() < n) {
        if (!tls_) {
            buffered_.append(ReadSome());
            continue;
        }
        char buf[16384];
        // Tried before the socket is read, because in_ may already hold a full record; polling
        // first could wait for bytes that have already arrived.
        int r = SSL_read(ssl_, buf, sizeof buf);
        if (r > 0) {
            buffered_.append(buf, r);
            continue;
        }
        // WANT_READ means in_ does not yet hold a whole record, so more bytes are fetched. Other
        // errors end the read.
        if (SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ) throw std::runtime_error("TLS read");
        QByteArray raw = ReadSome();
        BIO_write(in_, raw.constData(), static_cast<int>(raw.size()));
    }
    QByteArray out = buffered_.left(n);
    buffered_.remove(0, n);
    return out;
}

// Cuts the payload into packets of at most packetSize_ bytes, 8 of them header. With a packet size
// of 4096, a payload of 5000 bytes goes out as 4088 and 912, and the headers give lengths 4096 and
// 920.
void MiniClient::Send(uint8_t type, const QByteArray& payload, uint8_t firstStatus) {
    QByteArray wire;
    int chunk = packetSize_ - 8;
    qsizetype pos = 0;
    uint8_t id = 1;
    // The body runs at least once, so an empty payload still sends one packet with only a header.
    do {
        qsizetype n = std::min<qsizetype>(chunk, payload.size() - pos);
        Writer w;
        w.U8(type);
        // Bit 0x01 marks the last packet of the message. firstStatus goes into the first packet
        // only, and a message of one packet carries both.
        w.U8(static_cast<uint8_t>((pos + n >= payload.size() ? 1 : 0) | (pos == 0 ? firstStatus : 0)));
        w.U16BE(static_cast<uint16_t>(n + 8));
        w.U16BE(0);
        w.U8(id++);
        w.U8(0);
        wire.append(w.Data()).append(payload.mid(pos, n));
        pos += n;
    } while (pos < payload.size());
    if (tls_) {
        SSL_write(ssl_, wire.constData(), static_cast<int>(wire.size()));
        char buf[16384];
        int n;
        // Drops the plain bytes, so that only the encrypted records collected from out_ are sent.
        wire.clear();
        while ((n = BIO_read(out_, buf, sizeof buf)) > 0) wire.append(buf, n);
    }
    ::send(fd_, wire.constData(), static_cast<size_t>(wire.size()), MSG_NOSIGNAL);
}

// Joins packet payloads until a header has the end-of-message bit. If type is given, it ends up
// holding the type of the last packet.
QByteArray MiniClient::ReadMessage(uint8_t* type) {
    QByteArray payload;
    for (;;) {
        QByteArray h = Receive(8);
        if (type) *type = static_cast<uint8_t>(h[0]);
        // The length is big-endian and includes the header: bytes 0x01 0x2C give 300, so 292 bytes
        // of payload follow.
        int length = (static_cast<uint8_t>(h[2]) << 8) | static_cast<uint8_t>(h[3]);
        payload.append(Receive(length - 8));
        if (h[1] & 1) return payload;
    }
}

// Returns the server's encryption byte, or 0xFF when its answer has no such option.
uint8_t MiniClient::PreLogin(uint8_t encryption, bool fedAuthRequired, bool* fedAuthAnswered) {
    Writer w;
    int options = fedAuthRequired ? 3 : 2;
    // Data begins after the option table, which takes 5 bytes an option and 1 for the terminator.
    // Two options put the version at 11 and the encryption byte at 17; three put them at 16 and
    // 22, with the extra byte at 23.
    int offset = options * 5 + 1;
    w.U8(0x00);
    w.U16BE(static_cast<uint16_t>(offset));
    w.U16BE(6);
    w.U8(0x01);
    w.U16BE(static_cast<uint16_t>(offset + 6));
    w.U16BE(1);
    if (fedAuthRequired) {
        w.U8(0x06);
        w.U16BE(static_cast<uint16_t>(offset + 7));
        w.U16BE(1);
    }
    w.U8(0xFF);
    w.U32BE(0x0C000000);
    w.U16(0);
    w.U8(encryption);
    if (fedAuthRequired) w.U8(1);
    Send(0x12, w.Data());
    QByteArray reply = ReadMessage();
    Reader r(reply);
    uint8_t answer = 0xFF;
    if (fedAuthAnswered) *fedAuthAnswered = false;
    for (;;) {
        uint8_t token = r.U8();
        if (token == 0xFF) break;
        uint16_t at = r.U16BE();
        // The length is not needed but must be read to reach the next option.
        r.U16BE();
        // Offsets count from the start of the payload, so they index reply directly.
        if (token == 0x01) answer = static_cast<uint8_t>(reply[at]);
        if (token == 0x06 && fedAuthAnswered) *fedAuthAnswered = true;
    }
    return answer;
}

// Runs the TLS handshake inside packets of type 0x12, passing bytes between OpenSSL's memory
// buffers and the socket until both sides are done.
void MiniClient::Handshake() {
    ssl_ = SSL_new(ctx_);
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    // OpenSSL reads from in_ and writes to out_, and ssl_ owns both from here on.
    SSL_set_bio(ssl_, in_, out_);
    SSL_set_connect_state(ssl_);
    for (;;) {
        int r = SSL_do_handshake(ssl_);
        QByteArray pending;
        char buf[16384];
        int n;
        while ((n = BIO_read(out_, buf, sizeof buf)) > 0) pending.append(buf, n);
        // Sent before r is looked at: the call that completes the handshake can also produce the
        // client's last bytes, and the server would wait for them if the loop ended first.
        if (!pending.isEmpty()) Send(0x12, pending);
        if (r == 1) break;
        if (SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ) throw std::runtime_error("TLS handshake");
        uint8_t type = 0;
        QByteArray m = ReadMessage(&type);
        if (type != 0x12) throw std::runtime_error("handshake outside PRELOGIN packets");
        BIO_write(in_, m.constData(), static_cast<int>(m.size()));
    }
    // Set only now, because Send must leave the handshake packets themselves unencrypted.
    tls_ = true;
}

MiniClient::Reply MiniClient::SignIn(const Login& login, bool loginOnlyEncryption) {
    auto utf16 = [](const QString& s) {
        Writer w;
        w.Utf16(s);
        return w.Data();
    };
    QByteArray password = utf16(login.Password);
    for (auto& ch : password) {
        auto b = static_cast<uint8_t>(ch);
        // Swaps the two halves of the byte and then applies XOR 0xA5, the form TDS expects for
        // passwords: 0x61 becomes 0x16 and then 0xB3.
        ch = static_cast<char>((((b & 0x0F) << 4) | (b >> 4)) ^ 0xA5);
    }
    QByteArray feature;
    if (login.FedAuthLibrary) {
        Writer f;
        f.U8(0x02);
        Writer data;
        // The library number sits above the lowest bit, which stays 0: library 2 gives 0x04.
        data.U8(static_cast<uint8_t>(*login.FedAuthLibrary << 1));
        // Library 1 carries its token inside the login. Otherwise only a workflow byte goes here,
        // and for library 2 the token follows in a later message.
        if (*login.FedAuthLibrary == 1) {
            QByteArray token = utf16(login.Token);
            data.U32(static_cast<uint32_t>(token.size()));
            data.Bytes(token);
        } else {
            data.U8(0x01);  // workflow
        }
        // The length precedes the data, which is why data is built in a Writer of its own.
        f.U32(static_cast<uint32_t>(data.Size()));
        f.Bytes(data.Data());
        f.U8(0xFF);
        feature = f.Data();
    }
    // Variable part: host, user, password, app, server, extension, client library, language, database.
    QList<QByteArray> parts = {utf16(QStringLiteral("tests")), utf16(login.User), password, utf16(QStringLiteral("mini")),
                               utf16(QStringLiteral("127.0.0.1")), QByteArray(4, '\0'), utf16(QStringLiteral("mini")),
                               QByteArray(), utf16(login.Database)};
    Writer w;
    // Size of the part before the variable data: 36 bytes of leading fields, 9 pairs of 4, 6
    // bytes, 3 pairs of 4 and a last 4 make 94. A field added without changing this would put the
    // offsets wrong.
    const int fixed = 94;
    // Holds the place of the total length, which is filled in at the end.
    w.U32(0);
    w.U32(0x74000004);
    w.U32(login.PacketSize);
    w.U32(7);
    w.U32(1234);
    w.U32(0);
    w.U8(0xE0);
    w.U8(login.Integrated ? 0x83 : 0x03);
    w.U8(0);
    w.U8(feature.isEmpty() ? 0 : 0x10);
    w.U32(0);
    w.U32(0x409);
    int offset = fixed;
    QByteArray data;
    for (int i = 0; i < parts.size(); ++i) {
        // Offsets count from the start of the login. The host at 94 takes 10 bytes, so the user
        // begins at 104.
        w.U16(static_cast<uint16_t>(offset + data.size()));
        bool bytes = i == 5;
        // Lengths count UTF-16 characters, so "tests" is 5. The extension field at index 5 is
        // counted in bytes.
        w.U16(static_cast<uint16_t>(bytes ? parts[i].size() : parts[i].size() / 2));
        data.append(parts[i]);
    }
    w.Bytes(QByteArray(6, '\x01'));
    w.U16(static_cast<uint16_t>(offset + data.size()));  // SSPI
    w.U16(0);
    w.U16(static_cast<uint16_t>(offset + data.size()));
    w.U16(0);
    w.U16(static_cast<uint16_t>(offset + data.size()));
    w.U16(0);
    w.U32(0);
    QByteArray all = w.Data() + data;
    if (!feature.isEmpty()) {
        // The extension field holds the offset of the feature block at the end.
        qsizetype extensionAt = fixed + parts[0].size() + parts[1].size() + parts[2].size() + parts[3].size() + parts[4].size();
        // The extension is reached in two steps: its entry in the table points to four bytes in
        // the data, and those give the offset of the block appended here, low byte first.
        uint32_t featureAt = static_cast<uint32_t>(all.size());
        for (int i = 0; i < 4; ++i) all[extensionAt + i] = static_cast<char>((featureAt >> (8 * i)) & 0xFF);
        all.append(feature);
    }
    // Taken after the feature block is appended, so that the length covers it.
    uint32_t length = static_cast<uint32_t>(all.size());
    for (int i = 0; i < 4; ++i) all[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    Send(0x10, all);
    // When only the login is encrypted, the server's answer already comes in plain, so this must
    // happen before the first read.
    if (loginOnlyEncryption) tls_ = false;
    if (login.FedAuthLibrary && *login.FedAuthLibrary == 2) {
        Reply info = ReadReply();
        // Without a URL the server did not ask for a token, so its answer is the final one.
        if (!info.StsUrl) return info;
        QByteArray token = utf16(login.Token);
        Writer t;
        // The outer length covers the inner length field too: a token of 100 bytes gives 104 and
        // then 100.
        t.U32(static_cast<uint32_t>(token.size() + 4));
        t.U32(static_cast<uint32_t>(token.size()));
        t.Bytes(token);
        Send(0x08, t.Data());
        Reply reply = ReadReply();
        // Copied from the first answer, so the caller gets one Reply for the whole exchange.
        reply.StsUrl = info.StsUrl;
        reply.Spn = info.Spn;
        return reply;
    }
    Reply reply = ReadReply();
    for (const auto& e : reply.Envs)
        if (e.Type == 4) packetSize_ = e.NewText.toInt();
    return reply;
}

// The total of 22 counts itself and one header of 18 bytes: 4 for its length, 2 for the type, 8
// for the descriptor and 4 for the request count. A descriptor of 0 means no open transaction.
QByteArray MiniClient::AllHeaders(uint64_t descriptor) {
    Writer w;
    w.U32(22);
    w.U32(18);
    w.U16(2);
    w.U64(descriptor);
    w.U32(1);
    return w.Data();
}

// resetBit goes into the status of the first packet, which asks the server to reset the session
// before it runs the batch.
MiniClient::Reply MiniClient::ResetAndBatch(const QString& sql, uint8_t resetBit) {
    Writer w;
    w.Bytes(AllHeaders(0));
    w.Utf16(sql);
    Send(0x01, w.Data(), resetBit);
    return ReadReply();
}

// Leaves the answer unread, so the next read on this connection gets it first.
void MiniClient::SendBatchOnly(const QString& sql) {
    Writer w;
    w.Bytes(AllHeaders(0));
    w.Utf16(sql);
    Send(0x01, w.Data());
}

MiniClient::Reply MiniClient::Batch(const QString& sql, uint64_t descriptor) {
    Writer w;
    w.Bytes(AllHeaders(descriptor));
    w.Utf16(sql);
    Send(0x01, w.Data());
    return ReadReply();
}

MiniClient::Reply MiniClient::ExecuteSql(const QString& sql, const std::vector<Parameter>& params, uint64_t descriptor) {
    Writer w;
    w.Bytes(AllHeaders(descriptor));
    // 0xFFFF says that a procedure number follows instead of a name; 10 is sp_executesql.
    w.U16(0xFFFF);
    w.U16(10);
    w.U16(0);
    auto param = [&](const QString& name, const SqlType& type, const CellValue& value) {
        w.BVarChar(name);
        w.U8(0);
        WriteTypeInfo(w, type);
        WriteValue(w, type, value);
    };
    QStringList declarations;
    // Builds the declaration list from the same types that are sent, giving text such as "@a
    // int,@b nvarchar(20)".
    for (const auto& p : params) declarations << p.Name + QLatin1Char(' ') + p.Type.ToString();
    param(QString(), SqlType::Of(SqlTypeKind::NVarChar, -1), sql);
    param(QString(), SqlType::Of(SqlTypeKind::NVarChar, -1), declarations.join(QStringLiteral(",")));
    for (const auto& p : params) param(p.Name, p.Type, p.Value);
    Send(0x03, w.Data());
    return ReadReply();
}

MiniClient::Reply MiniClient::TransactionRequest(uint16_t type, uint64_t descriptor, uint8_t flags) {
    Writer w;
    w.Bytes(AllHeaders(descriptor));
    w.U16(type);
    // A begin request has an isolation level and then a name length, while the other requests have
    // a name length and then flags. So flags has no effect for type 5.
    if (type == 5) {
        w.U8(0);
        w.U8(0);
    } else {
        w.U8(0);
        w.U8(flags);
    }
    Send(0x0E, w.Data());
    return ReadReply();
}

// Sends rows in the form of a result set: column descriptions, row tokens and a closing done
// token. The server expects this after an INSERT BULK statement. A row needs at least as many
// values as there are columns.
MiniClient::Reply MiniClient::BulkLoad(const std::vector<ColumnMeta>& columns, const std::vector<Row>& rows) {
    Writer w;
    w.U8(0x81);
    w.U16(static_cast<uint16_t>(columns.size()));
    for (const auto& c : columns) {
        w.U32(0);
        w.U16(0x0009);
        WriteTypeInfo(w, c.Type);
        w.BVarChar(c.Name);
    }
    for (const auto& row : rows) {
        w.U8(0xD1);
        for (std::size_t i = 0; i < columns.size(); ++i) WriteValue(w, columns[i].Type, row[i]);
    }
    w.U8(0xFD);
    w.U16(0);
    w.U16(0);
    w.U64(0);
    Send(0x07, w.Data());
    return ReadReply();
}

// Sends one packet without the end-of-message bit, so the server keeps waiting for the rest. The
// bytes are not split and must fit into a single packet.
void MiniClient::SendPartialBulkLoad(const QByteArray& firstBytes) {
    Writer w;
    w.U8(0x07);
    w.U8(0x00);
    w.U16BE(static_cast<uint16_t>(firstBytes.size() + 8));
    w.U16BE(0);
    w.U8(1);
    w.U8(0);
    w.Bytes(firstBytes);
    QByteArray wire = w.Data();
    if (tls_) {
        SSL_write(ssl_, wire.constData(), static_cast<int>(wire.size()));
        char buf[16384];
        int n;
        wire.clear();
        while ((n = BIO_read(out_, buf, sizeof buf)) > 0) wire.append(buf, n);
    }
    ::send(fd_, wire.constData(), static_cast<size_t>(wire.size()), MSG_NOSIGNAL);
}

// An attention is a bare header of 8 bytes that asks the server to cancel the running request. The
// acknowledgement is not read here.
void MiniClient::SendAttention() {
    Writer w;
    w.U8(0x06);
    w.U8(0x01);
    w.U16BE(8);
    w.U16BE(0);
    w.U8(1);
    w.U8(0);
    QByteArray wire = w.Data();
    if (tls_) {
        SSL_write(ssl_, wire.constData(), static_cast<int>(wire.size()));
        char buf[4096];
        int n;
        wire.clear();
        while ((n = BIO_read(out_, buf, sizeof buf)) > 0) wire.append(buf, n);
    }
    ::send(fd_, wire.constData(), static_cast<size_t>(wire.size()), MSG_NOSIGNAL);
}

// True only when the peer has closed and nothing is left to read. MSG_PEEK leaves a waiting byte
// in place, so a later read still gets it. A timeout gives false.
bool MiniClient::ServerClosed(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char c;
    return ::recv(fd_, &c, 1, MSG_PEEK) == 0;
}

// Takes the descriptor from the first environment change of type 8 that holds eight bytes, and
// gives 0 when there is none.
uint64_t MiniClient::Descriptor(const Reply& reply) {
    for (const auto& e : reply.Envs)
        if (e.Type == 8 && e.NewBytes.size() == 8) return Reader(e.NewBytes).U64();
    return 0;
}

// Decodes one whole message. Rows do not describe themselves, so types keeps the columns of the
// latest 0x81 token for the row tokens after it.
MiniClient::Reply MiniClient::ReadReply() {
    Reply reply;
    QByteArray message = ReadMessage();
    Reader r(message);
    std::vector<WireType> types;
    while (!r.AtEnd()) {
        uint8_t token = r.U8();
        switch (token) {
            case 0x81: {
                ResultSet rs;
                types.clear();
                // Cleared with each new description, so the codes belong to the last result set.
                reply.ColumnCodes.clear();
                uint16_t count = r.U16();
                for (uint16_t i = 0; i < count; ++i) {
                    r.U32();
                    uint16_t flags = r.U16();
                    WireType t = ReadTypeInfo(r);
                    ColumnMeta meta;
                    meta.Type = t.Type;
                    meta.Nullable = flags & 1;
                    meta.Identity = flags & 0x10;
                    meta.Name = r.BVarChar();
                    types.push_back(t);
                    reply.ColumnCodes.push_back(t.Code);
                    rs.Columns.push_back(meta);
                }
                reply.Results.push_back(rs);
                break;
            }
            case 0xD1: {
                Row row;
                for (const auto& t : types) row.push_back(ReadValue(r, t));
                reply.Results.back().Rows.push_back(std::move(row));
                break;
            }
            case 0xD2: {
                // One bit for each column, rounded up to whole bytes: 10 columns take 2.
                QByteArray bitmap = r.Bytes((static_cast<qsizetype>(types.size()) + 7) / 8);
                Row row;
                for (std::size_t i = 0; i < types.size(); ++i) {
                    bool isNull = static_cast<uint8_t>(bitmap[static_cast<qsizetype>(i / 8)]) & (1 << (i % 8));
                    // A null column has no bytes in the row, so reading one would consume its
                    // neighbour's. Column 9 is bit 1 of byte 1.
                    row.push_back(isNull ? CellValue{} : ReadValue(r, types[i]));
                }
                reply.Results.back().Rows.push_back(std::move(row));
                ++reply.CompressedRows;
                break;
            }
            case 0xAA:
            case 0xAB: {
                r.U16();
                Error e;
                e.Number = static_cast<int32_t>(r.U32());
                e.State = r.U8();
                e.Class = r.U8();
                e.Text = r.UsVarChar();
                // The server name, procedure name and line number are not kept, but must be read
                // to reach the next token.
                r.BVarChar();
                r.BVarChar();
                r.U32();
                (token == 0xAA ? reply.Errors : reply.Infos).push_back(e);
                break;
            }
            case 0xE3: {
                uint16_t length = r.U16();
                // A reader of its own bounds the token, so the old value of a text change can stay
                // unread without disturbing what follows.
                Reader body(r.Bytes(length));
                Env e;
                e.Type = body.U8();
                if (e.Type == 1 || e.Type == 2 || e.Type == 4) {
                    e.NewText = body.BVarChar();
                } else {
                    e.NewBytes = body.Bytes(body.U8());
                    e.OldBytes = body.Bytes(body.U8());
                }
                reply.Envs.push_back(e);
                break;
            }
            case 0xAD: {
                r.Skip(r.U16());
                reply.LoginAck = true;
                break;
            }
            case 0xAE: {
                for (;;) {
                    uint8_t id = r.U8();
                    if (id == 0xFF) break;
                    r.Skip(r.U32());
                    reply.FeatureAcks.push_back(id);
                }
                break;
            }
            case 0xEE: {
                uint32_t length = r.U32();
                QByteArray body = r.Bytes(length);
                Reader b(body);
                uint32_t count = b.U32();
                for (uint32_t i = 0; i < count; ++i) {
                    uint8_t id = b.U8();
                    uint32_t len = b.U32();
                    uint32_t at = b.U32();
                    // Offsets count from the start of the token's body, including the count field.
                    // Lengths are in bytes, hence the halving for UTF-16.
                    Reader text(body.mid(at, len));
                    QString value = text.Utf16(len / 2);
                    if (id == 1) reply.StsUrl = value;
                    if (id == 2) reply.Spn = value;
                }
                break;
            }
            case 0x79: reply.ReturnStatus = static_cast<int32_t>(r.U32()); break;
            case 0xFD:
            case 0xFE:
            case 0xFF: {
                Done d;
                d.Token = token;
                d.Status = r.U16();
                r.U16();
                d.Count = r.U64();
                reply.Dones.push_back(d);
                break;
            }
            // An unknown token cannot be skipped, since its length is not known.
            default: throw std::runtime_error("unknown token in reply");
        }
    }
    return reply;
}

}  // namespace Tarvelin::StandIn::Testing
