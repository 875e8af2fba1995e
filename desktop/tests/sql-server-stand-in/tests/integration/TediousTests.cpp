// The stand-in checked against the npm client tedious (pinned; scripts/install-tedious puts it
// outside the repo), a second client no one here wrote, which signs in with access tokens too.
#include "StandInFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <map>

namespace Tarvelin::StandIn::Testing {
namespace {

// TARVELIN_TEDIOUS wins when it is set and not empty. Otherwise the folder is tarvelin/tedious
// under the user's cache directory, for example ~/.cache/tarvelin/tedious when XDG_CACHE_HOME is
// unset.
QString TediousFolder() {
    const QString given = qEnvironmentVariable("TARVELIN_TEDIOUS");
    if (!given.isEmpty()) return given;
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME", QDir::homePath() + QStringLiteral("/.cache"));
    return cache + QStringLiteral("/tarvelin/tedious");
}

class Tedious : public StandInFixture {
protected:
    // GTEST_SKIP returns from this method at once, so both checks come before the base SetUp and a
    // skipped test never starts a server.
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) GTEST_SKIP() << "node is not installed";
        if (!QDir(TediousFolder() + QStringLiteral("/node_modules/tedious")).exists())
            GTEST_SKIP() << "tedious is not installed: run scripts/install-tedious";
        StandInFixture::SetUp();
        // RunScript hands the script this same token text. A login with it is reported under the
        // name given here, which the access-token step checks.
        server->AddFederatedToken(QStringLiteral("stand-in-token-1"), QStringLiteral("ann@tarvelin.test"));
        TableDef note;
        note.Name = QStringLiteral("Note");
        note.Columns = {{QStringLiteral("Id"), SqlType::Of(SqlTypeKind::Int), false},
                        {QStringLiteral("Text"), *SqlType::Parse(QStringLiteral("nvarchar(40)")), true}};
        server->Database().CreateTable(QStringLiteral("Shop"), note);
        // The pattern is anchored and spells out the whole assignment, so only an update that
        // begins exactly like this waits 20 seconds. That gives the cancel step a statement that
        // is still running when it cancels.
        server->StallStatements(QRegularExpression(QStringLiteral("^UPDATE \\[dbo\\]\\.\\[Person\\] SET \\[Score\\] = 1;")),
                                std::chrono::seconds(20));
    }

    // The steps of the script, by name.
    std::map<QString, QJsonObject> RunScript() {
        // Runs the Node script to its end and reads its standard output as one JSON object per
        // line, stored under the object's "step" value. A second line with the same step name
        // would replace the first.
        QProcess node;
        auto environment = QProcessEnvironment::systemEnvironment();
        // Node also searches the folders in NODE_PATH for packages, so the script can load tedious
        // although it is installed elsewhere.
        environment.insert(QStringLiteral("NODE_PATH"), TediousFolder() + QStringLiteral("/node_modules"));
        environment.insert(QStringLiteral("STAND_IN_PORT"), QString::number(server->Port()));
        environment.insert(QStringLiteral("STAND_IN_USER"), QString::fromLatin1(User));
        environment.insert(QStringLiteral("STAND_IN_PASSWORD"), QString::fromLatin1(Password));
        environment.insert(QStringLiteral("STAND_IN_TOKEN"), QStringLiteral("stand-in-token-1"));
        node.setProcessEnvironment(environment);
        node.start(QStringLiteral("node"), {QStringLiteral(TARVELIN_TEDIOUS_SCRIPT)});
        // EXPECT is used because the ASSERT macros return without a value, which a function with a
        // result does not allow. The limit of 60 s leaves room for the 20 s stall.
        EXPECT_TRUE(node.waitForFinished(60000)) << "the script did not end";
        const QString errors = QString::fromUtf8(node.readAllStandardError());
        EXPECT_EQ(node.exitCode(), 0) << errors.toStdString();
        std::map<QString, QJsonObject> steps;
        for (const QByteArray& line : node.readAllStandardOutput().split('\n')) {
            if (line.trimmed().isEmpty()) continue;
            const QJsonObject step = QJsonDocument::fromJson(line).object();
            steps[step.value(QStringLiteral("step")).toString()] = step;
        }
        return steps;
    }
};

// Puts the whole step on one line for failure messages, so the error the script reported can be
// read in the test log.
QString Text(const QJsonObject& step) { return QString::fromUtf8(QJsonDocument(step).toJson(QJsonDocument::Compact)); }

TEST_F(Tedious, SignsInQueriesLoadsAndCancelsAgainstTheStandIn) {
    // Indexing the map with a step the script never printed yields an empty object. Its "ok" is
    // then false, so the step's check fails and prints {}.
    auto steps = RunScript();

    const QJsonObject login = steps[QStringLiteral("sql-login")];
    ASSERT_TRUE(login.value(QStringLiteral("ok")).toBool()) << Text(login).toStdString();
    EXPECT_EQ(login[QStringLiteral("rows")].toArray().at(0).toArray(),
              (QJsonArray{QStringLiteral("Shop"), QString::fromLatin1(User)}));

    const QJsonObject refused = steps[QStringLiteral("refused-login")];
    EXPECT_TRUE(refused[QStringLiteral("refused")].toBool()) << Text(refused).toStdString();
    EXPECT_EQ(refused[QStringLiteral("error")][QStringLiteral("message")].toString(),
              QStringLiteral("Login failed for user 'app'."));

    const QJsonObject token = steps[QStringLiteral("access-token")];
    ASSERT_TRUE(token.value(QStringLiteral("ok")).toBool()) << Text(token).toStdString();
    EXPECT_EQ(token[QStringLiteral("rows")].toArray().at(0).toArray(), (QJsonArray{QStringLiteral("ann@tarvelin.test")}));

    const QJsonObject badToken = steps[QStringLiteral("refused-token")];
    EXPECT_TRUE(badToken[QStringLiteral("refused")].toBool()) << Text(badToken).toStdString();
    EXPECT_EQ(badToken[QStringLiteral("error")][QStringLiteral("message")].toString(),
              QStringLiteral("Login failed for user '<token-identified principal>'."));

    const QJsonObject page = steps[QStringLiteral("keyset-page")];
    ASSERT_TRUE(page.value(QStringLiteral("ok")).toBool()) << Text(page).toStdString();
    EXPECT_EQ(page[QStringLiteral("rows")].toArray(), (QJsonArray{QJsonArray{2, QStringLiteral("bob@example.test")}}));

    const QJsonObject rollback = steps[QStringLiteral("rollback")];
    ASSERT_TRUE(rollback.value(QStringLiteral("ok")).toBool()) << Text(rollback).toStdString();
    // Inside the transaction the changed address is visible; the "after" rows below must show
    // Ann's seeded address again.
    EXPECT_EQ(rollback[QStringLiteral("inside")].toArray().at(0).toArray().at(0).toString(),
              QStringLiteral("changed@example.test"));
    EXPECT_EQ(rollback[QStringLiteral("after")].toArray().at(0).toArray(), (QJsonArray{QStringLiteral("ann@example.test"), 0}));

    const QJsonObject bulk = steps[QStringLiteral("bulk-keep-nulls")];
    ASSERT_TRUE(bulk.value(QStringLiteral("ok")).toBool()) << Text(bulk).toStdString();
    EXPECT_EQ(bulk[QStringLiteral("count")].toInt(), 2);
    // The server's own record of the load is checked too, since the client's count of 2 does not
    // tell which options were sent.
    const auto loads = server->BulkLoads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_TRUE(loads[0].Options.contains(QStringLiteral("KEEP_NULLS")));
    const auto notes = server->Database().Rows(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Note"));
    // The second row keeps its null Text as an empty CellValue, not as an empty string.
    EXPECT_EQ(notes, (std::vector<Row>{{std::int32_t(1), QStringLiteral("one")}, {std::int32_t(2), CellValue{}}}));

    const QJsonObject cancel = steps[QStringLiteral("cancel")];
    ASSERT_TRUE(cancel.value(QStringLiteral("ok")).toBool()) << Text(cancel).toStdString();
    EXPECT_EQ(cancel[QStringLiteral("cancelled")][QStringLiteral("code")].toString(), QStringLiteral("ECANCEL"));
    // The limit lies far below the 20 s stall, so a cancel that merely waited for the statement to
    // finish would fail here.
    EXPECT_LT(cancel[QStringLiteral("ms")].toInt(), 5000) << "the stall of 20 s was cut short";
    // The connection goes on: the update never ran and no transaction is left open.
    EXPECT_EQ(cancel[QStringLiteral("after")].toArray().at(0).toArray(), (QJsonArray{12.5, 0}));
    bool attention = false;
    // Attention is the TDS signal a client sends to cancel a running request. Finding one in the
    // log shows that the cancel reached the server and was not only handled inside the client.
    for (const auto& r : server->Requests()) attention = attention || r.K == RequestRecord::Attention;
    EXPECT_TRUE(attention);
}

}  // namespace
}  // namespace Tarvelin::StandIn::Testing
