// Writes the binary seed corpora (token streams, PRELOGIN and browser replies) from the
// client's own writers, so that a change of the wire format can remake them:
//   fuzz-make-seeds <desktop/fuzz/corpus>
#include "tds/PreLogin.h"
#include "tds/TokenWriter.h"
#include "tds/TypeInfo.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace Tarvelin;
using namespace Tarvelin::Tds;

namespace {

// Makes the folder if needed and replaces a file of the same name. A failed open or a short write
// ends the whole program with 1, so callers have no result to check; seeds written before that
// stay on disk.
void Write(const QString& folder, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// The answer to a successful login as one token stream: changes of database and packet size, a
// message, the acknowledgements, and a DONE to close it.
QByteArray LoginReply() {
    ByteWriter w;
    TokenWriter::EnvChangeText(w, EnvChangeType::Database, QStringLiteral("Sales"), QStringLiteral("master"));
    TokenWriter::Message(w, {false, {5701, 2, 0, QStringLiteral("Changed database context."), QStringLiteral("srv"), {}, 1}});
    TokenWriter::EnvChangeText(w, EnvChangeType::PacketSize, QStringLiteral("8000"), QStringLiteral("4096"));
    TokenWriter::LoginAck(w, {1, 0x74000004, QStringLiteral("Server"), 16, 0, 4135});
    TokenWriter::FeatureExtAck(w, {{2, QByteArray()}});
    TokenWriter::Done(w, {TokenType::Done, DoneStatus::Final, 0, 0});
    return w.Data();
}

QByteArray Rows() {
    ByteWriter w;
    // Both rows below give their values by position in this list, so a new column needs a value in
    // each of them. The types are mixed on purpose, to lead the reader through different decoding
    // paths.
    const QList<ColumnInfo> columns = {
        {0, 1, Types::Int(), QStringLiteral("id")},
        {0, 1, Types::NVarChar(0), QStringLiteral("name")},
        {0, 1, Types::Decimal(18, 2), QStringLiteral("amount")},
        {0, 1, Types::DateTimeOffset(7), QStringLiteral("at")},
        {0, 1, Types::Variant(), QStringLiteral("v")},
        {0, 1, Types::VarChar(10), QStringLiteral("code")},
        {0, 1, Types::VarBinary(0), QStringLiteral("blob")},
        {0, 1, Types::UniqueIdentifier(), QStringLiteral("g")},
        {0, 1, Types::Float(), QStringLiteral("f")},
        {0, 1, Types::Date(), QStringLiteral("d")},
    };
    TokenWriter::ColMetadata(w, columns);
    TokenWriter::Row(w, columns,
                     {int32_t{1}, QStringLiteral("Ann"), *Decimal::Parse(u"12.50"),
                      DateTimeOffset(DateTime::FromParts(2024, 1, 2, 3, 4, 5), 60), int64_t{9}, QStringLiteral("AB"),
                      QByteArray("\x01\x02\x03", 3), *Guid::Parse(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"), 1.5,
                      DateTime::FromParts(2024, 2, 29)});
    // Nine of the ten cells are null and are marked in the row's null bitmap, which takes two
    // bytes for ten columns. The one value present is 5000 characters, 10,000 bytes in UTF-16, so
    // it is longer than a single packet payload of about 8000.
    TokenWriter::NbcRow(w, columns,
                        {CellValue{}, QString(5000, QLatin1Char('x')), CellValue{}, CellValue{}, CellValue{}, CellValue{},
                         CellValue{}, CellValue{}, CellValue{}, CellValue{}});
    // The count of 2 covers the plain row and the null-compressed one; change it when rows are
    // added.
    TokenWriter::Done(w, {TokenType::Done, DoneStatus::Count, 0xC1, 2});
    return w.Data();
}

// Gathers token kinds that the other two streams lack, such as return values, routing and SSPI. It
// is meant for coverage and isn't a conversation a server would hold, as some of these belong to
// login.
QByteArray ProcedureReply() {
    ByteWriter w;
    TokenWriter::ReturnStatus(w, 0);
    TokenWriter::ReturnValue(w, {1, QStringLiteral("@out"), 1, {0, 1, Types::Int(), {}}, int32_t{5}});
    TokenWriter::Order(w, {1});
    TokenWriter::Message(w, {true, {2627, 14, 1, QStringLiteral("Violation of PRIMARY KEY constraint 'PK'."), QStringLiteral("srv"), QStringLiteral("p"), 3}});
    TokenWriter::EnvChangeBytes(w, EnvChangeType::BeginTransaction, QByteArray(8, '\x01'), {});
    TokenWriter::EnvChangeRouting(w, {0, 1433, QStringLiteral("other.host")});
    TokenWriter::FedAuthInfo(w, {QStringLiteral("https://sts/tenant"), QStringLiteral("https://db/")});
    // The length is given because the last byte is zero; without it the constructor would stop
    // there and keep three bytes.
    TokenWriter::Sspi(w, QByteArray("\x60\x82\x01\x00", 4));
    TokenWriter::Done(w, {TokenType::DoneProc, DoneStatus::Final, 0, 0});
    return w.Data();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-make-seeds <corpus folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // The token target reads a first byte that shapes the pieces.
    const QString tokens = root + QStringLiteral("/TokenStream");
    // The prefix is added here because the builders return protocol bytes only. Without it the
    // target would take the reply's first token byte as the shape. Each seed has a different
    // prefix, so the pieces vary too.
    Write(tokens, QStringLiteral("login-reply"), QByteArray(1, '\x07') + LoginReply());
    Write(tokens, QStringLiteral("rows"), QByteArray(1, '\x01') + Rows());
    Write(tokens, QStringLiteral("procedure-reply"), QByteArray(1, '\x30') + ProcedureReply());

    const QString prelogin = root + QStringLiteral("/PreLogin");
    PreLogin reply;
    reply.Version = 0x10000FA7;
    reply.Encryption = EncryptionOption::On;
    reply.ThreadId.reset();
    Write(prelogin, QStringLiteral("encrypt-on"), EncodePreLogin(reply));
    // The same struct is changed and encoded again, so this seed keeps the Version and the cleared
    // ThreadId of the first.
    reply.Encryption = EncryptionOption::Required;
    reply.FedAuthRequired = 1;
    reply.Nonce = QByteArray(32, '\x5a');
    reply.TraceId = QByteArray(36, '\x11');
    Write(prelogin, QStringLiteral("fedauth-nonce"), EncodePreLogin(reply));

    const QString browser = root + QStringLiteral("/BrowserReply");
    // Names and values alternate between semicolons, and a double semicolon ends each instance.
    // The first lists a pipe after its TCP port, the second has TCP only.
    const QByteArray text =
        "ServerName;DB1;InstanceName;SQLEXPRESS;IsClustered;No;Version;16.0.1000.6;tcp;50123;np;\\\\DB1\\pipe\\sql;;"
        "ServerName;DB1;InstanceName;MSSQLSERVER;IsClustered;No;Version;16.0.1000.6;tcp;1433;;";
    // The header is a type byte and the text's length in two bytes, low byte first: 188 characters
    // give BC 00. The length is computed, so the text can be edited freely.
    QByteArray datagram(1, '\x05');
    datagram.append(static_cast<char>(text.size() & 0xFF));
    datagram.append(static_cast<char>(text.size() >> 8));
    datagram.append(text);
    // The leading byte is the index into the instance list of the browser reply target: 0 asks for
    // SQLEXPRESS, listed with port 50123, and 1 for MSSQLSERVER, listed with 1433. Reordering that
    // list changes what these seeds test.
    Write(browser, QStringLiteral("two-instances"), QByteArray(1, '\x00') + datagram);
    Write(browser, QStringLiteral("default-instance"), QByteArray(1, '\x01') + datagram);
    return 0;
}
