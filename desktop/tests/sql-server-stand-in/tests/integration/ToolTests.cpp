// The stand-in executable for manual runs: it loads a data file and serves it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Follows the Linux link /proc/self/exe to the running test program, so the result does not depend
// on the working directory.
QString ToolPath() {
    // The executable sits beside the test program in the build tree.
    QFile self(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self.symLinkTarget()).dir().filePath(QStringLiteral("sql-server-stand-in"));
}

TEST(StandInTool, ServesTheDataFileOverTls) {
    if (QStandardPaths::findExecutable(QStringLiteral("tsql")).isEmpty()) GTEST_SKIP() << "FreeTDS is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile data(dir.filePath(QStringLiteral("data.json")));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    // The rows are listed as 2, 1 on purpose for the check below: the query has no ORDER BY, yet 1
    // is expected first, in primary key order.
    data.write(R"json({"logins":[{"name":"tool","password":"Tool-pw1","database":"Crm"}],
 "databases":[{"name":"Crm","tables":[{"schema":"sales","name":"Client",
   "columns":[{"name":"Id","type":"int","nullable":false},{"name":"Name","type":"nvarchar(30)"}],
   "keys":[{"name":"PK_Client","kind":"primary","columns":["Id"]}],
   "rows":[[2,"Zed"],[1,"Ada"]]}]}]})json");
    // Closing flushes the buffered text, so the tool reads a complete file.
    data.close();

    QProcess tool;
    // Port 0 lets the system pick a free port; the real one is read from the tool's first line.
    tool.start(ToolPath(), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data.fileName()});
    ASSERT_TRUE(tool.waitForStarted(10000)) << ToolPath().toStdString();
    // It makes two RSA keys before it listens: on a busy machine that alone can take many seconds.
    ASSERT_TRUE(tool.waitForReadyRead(90000));
    while (!tool.canReadLine()) ASSERT_TRUE(tool.waitForReadyRead(5000));
    QString first = QString::fromUtf8(tool.readLine()).trimmed();
    ASSERT_TRUE(first.startsWith(QStringLiteral("listening on 127.0.0.1:"))) << first.toStdString();
    QString port = first.section(QLatin1Char(':'), 1);

    QFile conf(dir.filePath(QStringLiteral("freetds.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // With "require" FreeTDS refuses to go on without encryption, so a successful query proves TLS
    // was used.
    conf.write("[global]\n\ttds version = 7.4\n\tencryption = require\n");
    conf.close();
    QProcess tsql;
    auto env = QProcessEnvironment::systemEnvironment();
    // The configuration file and HOME both point into the temporary folder, so a user's own
    // FreeTDS settings cannot change the result.
    env.insert(QStringLiteral("FREETDSCONF"), conf.fileName());
    env.insert(QStringLiteral("HOME"), dir.path());
    tsql.setProcessEnvironment(env);
    tsql.setProcessChannelMode(QProcess::MergedChannels);
    tsql.start(QStringLiteral("tsql"), {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), port,
                                        QStringLiteral("-U"), QStringLiteral("tool"), QStringLiteral("-P"), QStringLiteral("Tool-pw1")});
    ASSERT_TRUE(tsql.waitForStarted(10000));
    // tsql sends the query only at the "go" line.
    tsql.write("SELECT Id, Name FROM sales.Client\ngo\nexit\n");
    tsql.closeWriteChannel();
    ASSERT_TRUE(tsql.waitForFinished(30000));
    QString output = QString::fromUtf8(tsql.readAll());
    EXPECT_NE(output.indexOf(QStringLiteral("1\tAda\n2\tZed")), -1) << output.toStdString();

    // End of input is the tool's signal to stop: its read loop ends, it stops the server and
    // returns 0.
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.exitCode(), 0);
}

}  // namespace
