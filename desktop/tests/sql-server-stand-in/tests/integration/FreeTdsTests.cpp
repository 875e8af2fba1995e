// The stand-in checked against FreeTDS's tsql and freebcp, a client no one here wrote.
#include "StandInFixture.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace Tarvelin::StandIn::Testing {
namespace {

class FreeTds : public StandInFixture {
protected:
    void SetUp() override {
        // Tested before the base setup, so a machine without the tools skips early. GTEST_SKIP
        // returns from SetUp, and the test body does not run.
        if (QStandardPaths::findExecutable(QStringLiteral("tsql")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("freebcp")).isEmpty())
            GTEST_SKIP() << "FreeTDS (freetds-bin) is not installed";
        ASSERT_TRUE(dir.isValid());
        // Must come before WriteConfig, which reads the port from server.
        StandInFixture::SetUp();
        WriteFile(QStringLiteral("ca.pem"), Certificates().Authority.CertificatePem);
        WriteConfig(QStringLiteral("encryption = require"));
    }

    // WriteOnly empties an existing file, so a second call with the same name replaces it. The
    // file is flushed and closed when f goes out of scope, before a child can read it. A failed
    // assertion leaves only this helper, not the test that called it.
    void WriteFile(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // freetds.conf with one server entry "standin" for the stand-in's port.
    void WriteConfig(const QString& encryptionLines) {
        // The encryption lines go under [global], so they also hold for runs that name an address
        // instead of the standin entry. Several lines can be passed, joined by a newline and a
        // tab. They must not contain a percent sign followed by a digit, which the second arg call
        // would take for a marker.
        QString conf = QStringLiteral("[global]\n\ttds version = 7.4\n\t%1\n[standin]\n\thost = 127.0.0.1\n\tport = %2\n")
                           .arg(encryptionLines)
                           .arg(server->Port());
        WriteFile(QStringLiteral("freetds.conf"), conf.toUtf8());
    }

    struct Run {
        // Stays -1 when the program could not be started.
        int ExitCode = -1;
        QString Output;
    };

    // Runs a program to its end with input as its standard input and returns what it printed.
    Run Execute(const QString& program, const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FREETDSCONF"), dir.filePath(QStringLiteral("freetds.conf")));
        env.insert(QStringLiteral("HOME"), dir.path());  // keeps ~/.freetds.conf out
        // TDSVER would override the protocol version set in freetds.conf.
        env.remove(QStringLiteral("TDSVER"));
        p.setProcessEnvironment(env);
        // Rows and server messages end up in one Output, so a test can search for either without
        // knowing which stream carried it.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(dir.path());
        p.start(program, args);
        if (!p.waitForStarted(10000)) return {};
        p.write(input);
        // Gives the child an end of input, so it does not wait for more lines once the script is
        // used up.
        p.closeWriteChannel();
        // Gives up after 60 s and returns the output so far; the QProcess destructor kills a child
        // that is still running.
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAll())};
    }

    // Connects by address and port, so the standin entry is not used. In a script, a line with go
    // sends the lines before it as one batch, and exit ends tsql.
    Run Tsql(const QByteArray& script, const QString& password = QString::fromLatin1(Password)) {
        return Execute(QStringLiteral("tsql"),
                       {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(server->Port()),
                        QStringLiteral("-U"), QString::fromLatin1(User), QStringLiteral("-P"), password},
                       script);
    }

    // Removed with its contents when the fixture goes. GoogleTest builds a new fixture for each
    // test, so no files carry over.
    QTemporaryDir dir;
};

TEST_F(FreeTds, TsqlRunsTheProductsQueriesOverTls) {
    auto run = Tsql(
        "SELECT Id, Email, Score FROM dbo.Person ORDER BY Id\ngo\n"
        "SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)), CAST(SERVERPROPERTY('Edition') AS nvarchar(128)), "
        "SUSER_SNAME(), DB_NAME()\ngo\n"
        "SELECT name FROM sys.databases WHERE database_id > 4 AND state = 0 AND name NOT IN (N'master', N'tempdb', N'model', "
        "N'msdb') ORDER BY name\ngo\n"
        "exit\n");
    // tsql puts a tab between columns. The text 12.50 also shows that the decimal's scale
    // survived, not just its value.
    EXPECT_NE(run.Output.indexOf(QStringLiteral("1\tann@example.test\t12.50")), -1) << run.Output.toStdString();
    EXPECT_NE(run.Output.indexOf(QStringLiteral("2\tbob@example.test\tNULL")), -1) << run.Output.toStdString();
    EXPECT_NE(run.Output.indexOf(QStringLiteral("16.0.4135.4\tDeveloper Edition (64-bit)\tapp\tShop")), -1)
        << run.Output.toStdString();
    // The header comes directly before the row, so Shop must be the first database listed.
    EXPECT_NE(run.Output.indexOf(QStringLiteral("name\nShop\n")), -1) << run.Output.toStdString();
    EXPECT_GE(server->LoginCount(), 1);
}

// The first update gives two rows the same address and fails on the unique key. The second changes
// the scores and disables the trigger inside a transaction, and the rollback must undo both.
TEST_F(FreeTds, TsqlSeesErrorsTransactionsAndTriggers) {
    auto run = Tsql(
        "UPDATE dbo.Person SET Email = N'same@example.test'\ngo\n"
        "BEGIN TRAN\nUPDATE dbo.Person SET Score = 1\nDISABLE TRIGGER [dbo].[AuditPerson] ON [dbo].[Person]\ngo\n"
        "ROLLBACK\ngo\n"
        "SELECT Id, Score FROM dbo.Person ORDER BY Id\ngo\n"
        "exit\n");
    EXPECT_NE(run.Output.indexOf(QStringLiteral("Msg 2627 (severity 14, state 1)")), -1) << run.Output.toStdString();
    EXPECT_NE(run.Output.indexOf(QStringLiteral(
                  "Violation of UNIQUE KEY constraint 'UQ_Person_Email'. Cannot insert duplicate key in object 'dbo.Person'. "
                  "The duplicate key value is (same@example.test).")),
              -1)
        << run.Output.toStdString();
    EXPECT_NE(run.Output.indexOf(QStringLiteral("1\t12.50\n2\tNULL")), -1) << run.Output.toStdString();
    // The record of firings is not rolled back with the data. The failed first update adds nothing
    // to it, so one entry remains.
    auto firings = server->Database().TriggerFirings();
    ASSERT_EQ(firings.size(), 1u) << "the rolled-back update fired once, before the trigger was switched off";
    // The rollback restores the trigger's state as well as the rows.
    EXPECT_TRUE(server->Database().Definition(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Person"))->Triggers[0].Enabled);
}

TEST_F(FreeTds, WrongPasswordIsRefusedWithError18456) {
    auto run = Tsql("SELECT 1\ngo\nexit\n", QStringLiteral("wrong"));
    EXPECT_NE(run.Output.indexOf(QStringLiteral("Msg 18456 (severity 14, state 1)")), -1) << run.Output.toStdString();
    EXPECT_NE(run.Output.indexOf(QStringLiteral("Login failed for user 'app'.")), -1) << run.Output.toStdString();
    // A refused sign-in is not counted.
    EXPECT_EQ(server->LoginCount(), 0);
}

TEST_F(FreeTds, CertificateChecksAgainstTheTestAuthority) {
    struct Case {
        const TestCertificate* Certificate;
        bool Connects;
    } cases[] = {
        {&Certificates().Trusted, true},
        {&Certificates().SelfSigned, false},
        {&Certificates().WrongHost, false},
    };
    for (const auto& c : cases) {
        // Restarts the server with this row's certificate. The configuration is written afterwards
        // because it carries the running server's port.
        StartServer(*c.Certificate);
        WriteConfig(QStringLiteral("encryption = require\n\tca file = %1\n\tcheck certificate hostname = yes")
                        .arg(dir.filePath(QStringLiteral("ca.pem"))));
        auto run = Execute(QStringLiteral("tsql"), {QStringLiteral("-S"), QStringLiteral("standin"), QStringLiteral("-U"), QString::fromLatin1(User), QStringLiteral("-P"), QString::fromLatin1(Password)},
                           "SELECT DB_NAME()\ngo\nexit\n");
        EXPECT_EQ(run.Output.contains(QStringLiteral("\nShop\n")), c.Connects) << run.Output.toStdString();
        // The first row expects 1 and the next 0, so the count has to begin again with each start.
        EXPECT_EQ(server->LoginCount(), c.Connects ? 1 : 0);
    }
}

TEST_F(FreeTds, FreebcpLoadsATableKeepingIdentityAndNulls) {
    // Id is the identity column. Loading 10, 20 and 30 shows that the file's values are kept, as
    // generated numbers would not have those gaps.
    TableDef import;
    import.Name = QStringLiteral("Import");
    import.Columns = {{QStringLiteral("Id"), SqlType::Of(SqlTypeKind::Int), false, true},
                      {QStringLiteral("Name"), *SqlType::Parse(QStringLiteral("nvarchar(40)")), true},
                      { QStringLiteral("Amount"),
                        *SqlType::Parse(QStringLiteral("decimal(10,2)")),
                        true }};
    import.Keys = {{ QStringLiteral("PK_Import"),
                     KeyKind::PrimaryKey,
                     { QStringLiteral("Id") } }};
    server->Database().CreateTable(QStringLiteral("Shop"), import);
    // Tabs separate fields and an empty field loads as NULL: row 20 has no Name and row 30 no
    // Amount.
    WriteFile(QStringLiteral("rows.txt"), "10\tZoe\t1.25\n20\t\t-3.50\n30\tAmy\t\n");
    auto run = Execute(QStringLiteral("freebcp"),
                       {QStringLiteral("Shop.dbo.Import"), QStringLiteral("in"), dir.filePath(QStringLiteral("rows.txt")),
                        QStringLiteral("-c"), QStringLiteral("-E"), QStringLiteral("-S"), QStringLiteral("standin"),
                        QStringLiteral("-U"), QString::fromLatin1(User), QStringLiteral("-P"), QString::fromLatin1(Password)});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_NE(run.Output.indexOf(QStringLiteral("3 rows copied")), -1) << run.Output.toStdString();
    auto rows = server->Database().Rows(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Import"));
    // Stops the test on a wrong count, since the rows are indexed below.
    ASSERT_EQ(rows.size(), 3u) << server->Statements().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows[0], (Row{std::int32_t(10), QStringLiteral("Zoe"), *Decimal::Parse(u"1.25")}));
    EXPECT_EQ(rows[1][0], CellValue(std::int32_t(20)));
    EXPECT_TRUE(IsNull(rows[1][1]));
    EXPECT_EQ(rows[1][2], CellValue(*Decimal::Parse(u"-3.50")));
    EXPECT_TRUE(IsNull(rows[2][2]));
    // The three rows must arrive in a single bulk load.
    ASSERT_EQ(server->BulkLoads().size(), 1u);
    EXPECT_EQ(server->BulkLoads()[0].Rows, 3);
    // freebcp -E keeps identity values through SET IDENTITY_INSERT ... ON before INSERT BULK.
    EXPECT_TRUE(server->Statements().contains(QStringLiteral("set identity_insert Shop.dbo.Import on")))
        << server->Statements().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace Tarvelin::StandIn::Testing
