/*
 * Checks how the text that names a server is read and written, without any network. Connection
 * strings are parsed, compared with expected values and, in two tests, written out and parsed
 * again to show that nothing is lost. The data source inside such a string has its own parser,
 * which splits it into host, port and instance. When only an instance is named, the port comes
 * from a SQL Browser reply, tested here with hand-built bytes.
 */
#include "Hex.h"

#include "base/Error.h"
#include "tds/ConnectionString.h"
#include "tds/Socket.h"

#include <gtest/gtest.h>

using namespace Tarvelin;
using namespace Tarvelin::Tds;

namespace {

TEST(ConnectionStringParse, ReadsTheKeywordsTheProgramWrites) {
    const auto cs = ConnectionString::Parse(QStringLiteral(
        "Data Source=db01\\SQL2019;Initial Catalog=Sales;Encrypt=True;Trust Server Certificate=False;"
        "Integrated Security=True;Application Name=Tarvelin;Connect Timeout=60"));
    EXPECT_EQ(cs.DataSource, QStringLiteral("db01\\SQL2019"));
    EXPECT_EQ(cs.InitialCatalog, QStringLiteral("Sales"));
    EXPECT_TRUE(cs.Encrypt);
    EXPECT_FALSE(cs.TrustServerCertificate);
    EXPECT_TRUE(cs.IntegratedSecurity);
    EXPECT_EQ(cs.ApplicationName, QStringLiteral("Tarvelin"));
    EXPECT_EQ(cs.ConnectTimeoutSeconds, 60);
    // Writing and reading again must give an equal value, so a field that ToString leaves out or
    // spells differently fails here.
    EXPECT_EQ(ConnectionString::Parse(cs.ToString()), cs);
}

struct ParseCase {
    const char* text;
    ConnectionString expected;
};

TEST(ConnectionStringParse, SynonymsQuotesAndBlanks) {
    // Starts from a default ConnectionString, so each expected value states only what the text
    // changes. The Mandatory case sets nothing but the source, which shows that encryption is on
    // by default.
    auto make = [](auto change) {
        ConnectionString cs;
        change(cs);
        return cs;
    };
    // Keywords ignore case and surrounding blanks, and empty segments are skipped. Quotes protect
    // a semicolon, and a doubled quote inside stands for one: 'it''s' is read as it's.
    const ParseCase cases[] = {
        {"server = tcp:host,1444 ; database=db", make([](auto& c) { c.DataSource = "tcp:host,1444"; c.InitialCatalog = "db"; })},
        {"SERVER=h;TrustServerCertificate=yes", make([](auto& c) { c.DataSource = "h"; c.TrustServerCertificate = true; })},
        {"Data Source=h;Encrypt=Mandatory", make([](auto& c) { c.DataSource = "h"; })},
        {"Data Source=h;Encrypt=Optional", make([](auto& c) { c.DataSource = "h"; c.Encrypt = false; })},
        {"Data Source=h;Trusted_Connection=SSPI", make([](auto& c) { c.DataSource = "h"; c.IntegratedSecurity = true; })},
        {"Data Source=h;Initial Catalog=\"a;b\"", make([](auto& c) { c.DataSource = "h"; c.InitialCatalog = "a;b"; })},
        {"Data Source=h;Initial Catalog='it''s'", make([](auto& c) { c.DataSource = "h"; c.InitialCatalog = "it's"; })},
        {"Data Source=h;App=My App;Timeout=0;", make([](auto& c) { c.DataSource = "h"; c.ApplicationName = "My App"; c.ConnectTimeoutSeconds = 0; })},
        {";;Data Source=h;;", make([](auto& c) { c.DataSource = "h"; })},
        {"", ConnectionString{}},
    };
    for (const ParseCase& c : cases) EXPECT_EQ(ConnectionString::Parse(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(ConnectionStringParse, RefusesWhatItCannotHonour) {
    const char* const bad[] = {
        "Data Source=h;User ID=sa",  // credentials never travel in the string
        "Data Source=h;Password=secret",
        "Data Source=h;Pwd=secret",
        "Data Source=h;Pooling=false",  // unknown keyword
        "Data Source=h;Encrypt=maybe",
        "Data Source=h;Connect Timeout=-1",
        "Data Source=h;Connect Timeout=abc",
        "Data Source=h;Initial Catalog=\"open",
        "Data Source",
        "=value",
    };
    for (const char* text : bad) EXPECT_THROW(ConnectionString::Parse(QString::fromUtf8(text)), ArgumentError) << text;
    // Strict is a known value that is not supported, so it raises a different error from a
    // misspelt one such as "maybe".
    EXPECT_THROW(ConnectionString::Parse(QStringLiteral("Data Source=h;Encrypt=Strict")), NotSupportedError);
}

TEST(ConnectionStringParse, PasswordIsNotEchoedInTheError) {
    try {
        ConnectionString::Parse(QStringLiteral("Data Source=h;Password=hunter2"));
        FAIL() << "no error";
    } catch (const ArgumentError& e) {
        // The refusal may name the keyword but not repeat its value, since error messages tend to
        // end up in logs.
        EXPECT_FALSE(e.Message().contains(QStringLiteral("hunter2")));
    }
}

TEST(ConnectionStringFormat, QuotesValuesThatNeedIt) {
    ConnectionString cs;
    cs.DataSource = QStringLiteral("h");
    cs.InitialCatalog = QStringLiteral("a;b");
    // Holds both kinds of quote, so neither can simply enclose it: the value is written in single
    // quotes with the inner one doubled, x"y'z becoming 'x"y''z'.
    cs.ApplicationName = QStringLiteral("x\"y'z");
    EXPECT_EQ(cs.ToString(), QStringLiteral("Data Source=h;Initial Catalog=\"a;b\";Encrypt=True;Trust Server Certificate=False;"
                                            "Integrated Security=False;Application Name='x\"y''z';Connect Timeout=15"));
    EXPECT_EQ(ConnectionString::Parse(cs.ToString()), cs);
}

struct SourceCase {
    const char* text;
    DataSource expected;
};

TEST(DataSourceParse, HostPortInstanceAndPrefix) {
    // A dot and (local) both turn into localhost, the tcp prefix is dropped in either case, and an
    // IPv6 address keeps its brackets. With no port given the port stays nullopt, which is
    // distinct from a port of 0.
    const SourceCase cases[] = {
        {"db01", {"db01", std::nullopt, ""}},
        {"  db01  ", {"db01", std::nullopt, ""}},
        {"tcp:db01", {"db01", std::nullopt, ""}},
        {"TCP:db01,1444", {"db01", 1444, ""}},
        {"db01, 1444", {"db01", 1444, ""}},
        {"db01\\SQLEXPRESS", {"db01", std::nullopt, "SQLEXPRESS"}},
        {"db01\\SQLEXPRESS,1500", {"db01", 1500, "SQLEXPRESS"}},
        {".", {"localhost", std::nullopt, ""}},
        {"(local)\\X", {"localhost", std::nullopt, "X"}},
        {"srv.database.windows.net,1433", {"srv.database.windows.net", 1433, ""}},
        {"[::1],1433", {"[::1]", 1433, ""}},
    };
    for (const SourceCase& c : cases) EXPECT_EQ(DataSource::Parse(QString::fromUtf8(c.text)), c.expected) << c.text;
    // Port 0 and 70000 lie outside 1 to 65535, and a port without a host is refused as well.
    for (const char* bad : {"", "   ", "h,0", "h,70000", "h,port", ",1433"})
        EXPECT_THROW(DataSource::Parse(QString::fromUtf8(bad)), ArgumentError) << bad;
    // The named pipe prefix is recognised but not supported, hence the other error type.
    EXPECT_THROW(DataSource::Parse(QStringLiteral("np:\\\\h\\pipe\\sql\\query")), NotSupportedError);
}

TEST(SqlBrowser, ResponseGivesTheInstancesTcpPort) {
    const QByteArray text =
        "ServerName;DB01;InstanceName;MSSQLSERVER;IsClustered;No;Version;16.0.1000.6;tcp;1433;;"
        "ServerName;DB01;InstanceName;SQLEXPRESS;IsClustered;No;Version;16.0.1000.6;tcp;49710;;";
    QByteArray response(1, '\x05');
    // The length follows the type byte as 16 bits, low byte first. The text is 172 bytes long, so
    // the two bytes are 0xAC and 0x00.
    response.append(static_cast<char>(text.size() & 0xFF));
    response.append(static_cast<char>(text.size() >> 8));
    response.append(text);
    // The name is matched without regard to case, and the port comes from that instance's own
    // record: 49710 from the second, not 1433 from the first.
    EXPECT_EQ(ParseBrowserResponse(response, QStringLiteral("sqlexpress")), 49710);
    EXPECT_EQ(ParseBrowserResponse(response, QStringLiteral("MSSQLSERVER")), 1433);
    // 0 means that no port was found; it cannot be mistaken for a real one, as 0 is not a valid
    // port.
    EXPECT_EQ(ParseBrowserResponse(response, QStringLiteral("OTHER")), 0);
    // Two bytes are fewer than the type and length need, so the reply is given up before any text
    // is read.
    EXPECT_EQ(ParseBrowserResponse(QByteArray("\x05\xFF"), QStringLiteral("X")), 0);
    EXPECT_EQ(ParseBrowserResponse(QByteArray("\x04\x00\x00"), QStringLiteral("X")), 0);
}

}  // namespace
