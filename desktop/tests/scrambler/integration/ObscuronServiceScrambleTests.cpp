// The whole engine on the Shop database: schema read, plan, run, through the SQL service.
#include "ShopFixture.h"

#include "base/Decimal.h"
#include "scrambler/ObscuronException.h"
#include "scrambler/ObscuronService.h"
#include "sql-server-stand-in/SqlType.h"

#include <QSet>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <stop_token>
#include <thread>

namespace Tarvelin::Obscuron::Testing {
namespace {

const DateTime Today = DateTime::FromParts(2026, 12, 16);

QString TextOf(const CellValue& v) {
    const auto* s = std::get_if<QString>(&v);
    return s ? *s : QString();
}

class ObscuronServiceScramble : public ShopFixture {
protected:
    ScrambleSummary Scramble(const ScrambleOptions& options) {
        ObscuronService service(sql);
        return service.ScrambleAsync(Target(), options, Today, [this](const QString& line) { progress << line; }, {});
    }

    // Every table of the Shop, by name.
    std::map<QString, std::vector<Row>> Snapshot() const {
        std::map<QString, std::vector<Row>> tables;
        for (const char* name : {"Person", "Address", "Orders", "Log"}) tables[QString::fromLatin1(name)] = Rows(QString::fromLatin1(name));
        return tables;
    }

    QStringList progress;
};

TEST_F(ObscuronServiceScramble, LeavesNoOriginalPersonalValueAndKeepsEverythingElse) {
    const auto before = Snapshot();
    server->Database().ClearTriggerFirings();

    const ScrambleSummary summary = Scramble(ShopOptions());

    // Plan order is the order of the names, ignoring case.
    ASSERT_EQ(summary.Tables.size(), 4u);
    const std::vector<std::pair<QString, std::int64_t>> expected{
        {QStringLiteral("dbo.Address"), 24}, {QStringLiteral("dbo.Log"), 15}, {QStringLiteral("dbo.Orders"), 40}, {QStringLiteral("dbo.Person"), People}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(summary.Tables[i].Table, expected[i].first);
        EXPECT_EQ(summary.Tables[i].Rows, expected[i].second);
    }
    EXPECT_EQ(summary.Rows(), 109);
    EXPECT_EQ(summary.Backup, std::nullopt);
    EXPECT_EQ(summary.Tables[3].Columns.Items(),
              (std::vector<QString>{QStringLiteral("FirstName"), QStringLiteral("Email"), QStringLiteral("Phone"),
                                    QStringLiteral("Born"), QStringLiteral("Salary"), QStringLiteral("Nickname"),
                                    QStringLiteral("Notes"), QStringLiteral("Status")}));

    const auto after = Snapshot();
    for (const auto& [name, rows] : before) ASSERT_EQ(after.at(name).size(), rows.size()) << name.toStdString();

    // People: keys unchanged, every personal column changed, the e-mail addresses still unique.
    const auto& oldPeople = before.at(QStringLiteral("Person"));
    const auto& newPeople = after.at(QStringLiteral("Person"));
    QSet<QString> oldValues;
    for (const Row& r : oldPeople) {
        for (int c : {1, 2, 3}) oldValues.insert(TextOf(r[c]));
    }
    QSet<QString> emails;
    QStringList oldNicknames;
    QStringList newNicknames;
    int salariesMoved = 0;
    std::map<QString, QString> newEmailOf;
    for (std::size_t i = 0; i < oldPeople.size(); ++i) {
        const Row& o = oldPeople[i];
        const Row& n = newPeople[i];
        EXPECT_EQ(n[0], o[0]);
        for (int c : {1, 2, 3}) {
            EXPECT_FALSE(oldValues.contains(TextOf(n[c]))) << TextOf(n[c]).toStdString();
            EXPECT_FALSE(TextOf(n[c]).isEmpty());
        }
        EXPECT_TRUE(TextOf(n[3]).endsWith(TextOf(o[3]).right(4)));  // Mask keeps the last four
        emails.insert(TextOf(n[2]));
        newEmailOf[TextOf(o[2])] = TextOf(n[2]);

        const auto oldBorn = std::get<DateTime>(o[4]);
        const auto newBorn = std::get<DateTime>(n[4]);
        const std::int64_t days = std::llabs(newBorn.Ticks() - oldBorn.Ticks()) / TimeSpan::TicksPerDay;
        EXPECT_GE(days, 1);
        EXPECT_LE(days, 30);

        const double oldSalary = std::get<Decimal>(o[5]).ToDouble();
        const double newSalary = std::get<Decimal>(n[5]).ToDouble();
        EXPECT_LE(std::fabs(newSalary - oldSalary), oldSalary * 0.10 + 0.01);
        if (newSalary != oldSalary) ++salariesMoved;

        oldNicknames << TextOf(o[6]);
        newNicknames << TextOf(n[6]);
        EXPECT_TRUE(IsNull(n[7]));
        EXPECT_EQ(n[8], CellValue(QStringLiteral("active")));
    }
    EXPECT_EQ(emails.size(), People);
    EXPECT_GT(salariesMoved, People / 2);
    EXPECT_NE(newNicknames, oldNicknames);
    oldNicknames.sort();
    newNicknames.sort();
    EXPECT_EQ(newNicknames, oldNicknames);  // a shuffle exchanges values, it makes none

    // Addresses: the two-column key stays, the address is new.
    const auto& oldAddresses = before.at(QStringLiteral("Address"));
    const auto& newAddresses = after.at(QStringLiteral("Address"));
    std::map<QString, QString> contactOf;
    for (std::size_t i = 0; i < oldAddresses.size(); ++i) {
        EXPECT_EQ(newAddresses[i][0], oldAddresses[i][0]);
        EXPECT_EQ(newAddresses[i][1], oldAddresses[i][1]);
        for (int c : {2, 3, 4, 5}) EXPECT_NE(newAddresses[i][c], oldAddresses[i][c]);
        contactOf[TextOf(oldAddresses[i][5])] = TextOf(newAddresses[i][5]);
    }

    // Orders: an old address got the same new one as in the addresses' column of the same type
    // and rule (the unique column of Person makes values of its own); the rest is untouched.
    const auto& oldOrders = before.at(QStringLiteral("Orders"));
    const auto& newOrders = after.at(QStringLiteral("Orders"));
    int matched = 0;
    std::map<QString, QString> orderEmailOf;
    for (std::size_t i = 0; i < oldOrders.size(); ++i) {
        EXPECT_EQ(newOrders[i][0], oldOrders[i][0]);
        const QString oldEmail = TextOf(oldOrders[i][1]);
        EXPECT_FALSE(newEmailOf.count(TextOf(newOrders[i][1])));
        if (contactOf.count(oldEmail)) {
            EXPECT_EQ(TextOf(newOrders[i][1]), contactOf.at(oldEmail));
            ++matched;
        }
        const auto [it, added] = orderEmailOf.emplace(oldEmail, TextOf(newOrders[i][1]));
        EXPECT_EQ(it->second, TextOf(newOrders[i][1]));
        EXPECT_EQ(newOrders[i][2], oldOrders[i][2]);
        EXPECT_EQ(newOrders[i][3], oldOrders[i][3]);
    }
    EXPECT_GT(matched, 10);

    // The log has no key: set-wide only.
    const auto& oldLog = before.at(QStringLiteral("Log"));
    const auto& newLog = after.at(QStringLiteral("Log"));
    for (std::size_t i = 0; i < oldLog.size(); ++i) {
        EXPECT_TRUE(IsNull(newLog[i][0]));
        EXPECT_EQ(newLog[i][1], CellValue(QStringLiteral("scrubbed")));
        EXPECT_EQ(newLog[i][2], oldLog[i][2]);
    }

    // The trigger was off while the rows changed, and is on again.
    EXPECT_TRUE(server->Database().TriggerFirings().empty());
    const auto person = server->Database().Definition(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Person"));
    ASSERT_TRUE(person);
    EXPECT_TRUE(person->Triggers.at(0).Enabled);
    const QStringList statements = server->Statements();
    EXPECT_TRUE(statements.contains(QStringLiteral("DISABLE TRIGGER [dbo].[AuditPerson] ON [dbo].[Person];")));
    EXPECT_TRUE(statements.contains(QStringLiteral("ENABLE TRIGGER [dbo].[AuditPerson] ON [dbo].[Person];")));

    EXPECT_EQ(progress.front(), QStringLiteral("Scrambling dbo.Address"));
    EXPECT_TRUE(progress.contains(QStringLiteral("Scrambling dbo.Person: 30 rows read")));
    EXPECT_TRUE(progress.contains(QStringLiteral("Writing dbo.Person")));
}

TEST_F(ObscuronServiceScramble, TriggersFireWhenAsked) {
    server->Database().ClearTriggerFirings();
    Scramble(ShopOptions(12345, true));
    const auto firings = server->Database().TriggerFirings();
    ASSERT_FALSE(firings.empty());
    for (const auto& f : firings) {
        EXPECT_EQ(f.Table, QStringLiteral("dbo.Person"));
        EXPECT_EQ(f.Event, QStringLiteral("UPDATE"));
    }
    for (const QString& s : server->Statements()) EXPECT_FALSE(s.contains(QStringLiteral("TRIGGER"))) << s.toStdString();
}

TEST_F(ObscuronServiceScramble, TheSameSeedOnTheSameDataAndDayRepeatsTheRun) {
    Scramble(ShopOptions(777));
    const auto first = Snapshot();

    // A fresh server with the same data.
    TearDown();
    SetUp();
    Scramble(ShopOptions(777));
    const auto second = Snapshot();
    EXPECT_EQ(second, first);

    TearDown();
    SetUp();
    Scramble(ShopOptions(778));
    EXPECT_NE(Snapshot().at(QStringLiteral("Person")), first.at(QStringLiteral("Person")));
}

TEST_F(ObscuronServiceScramble, RefusesAPlanWithProblemsBeforeConnecting) {
    auto tables = ShopTables();
    tables.emplace(QStringLiteral("dbo.Gone"), TableScramble{});
    ScrambleOptions options = ShopOptions();
    options.Tables = std::make_shared<const ScrambleOptions::TableMap>(tables);
    options.BatchSize = 0;
    const int logins = server->LoginCount();
    try {
        Scramble(options);
        ADD_FAILURE() << "scrambled a plan with problems";
    } catch (const ObscuronException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The rows changed at a time must be 1 or more. dbo.Gone is not in the database."));
    }
    EXPECT_EQ(server->LoginCount(), logins + 1);  // the schema read only
    EXPECT_EQ(Rows(QStringLiteral("Person")).at(0)[1], CellValue(QStringLiteral("Qzorbith1")));
}

TEST_F(ObscuronServiceScramble, ALanguageWithoutFakeDataStopsAfterTheSchemaIsRead) {
    ScrambleOptions options = ShopOptions();
    options.Locale = QStringLiteral("xx");
    const int logins = server->LoginCount();
    try {
        Scramble(options);
        ADD_FAILURE() << "scrambled in an unknown language";
    } catch (const ObscuronException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Obscuron can not make names and addresses in xx. Use a language such as en, "
                                              "en_GB, de or fr."));
    }
    EXPECT_EQ(server->LoginCount(), logins + 1);
}

// A Stop against a server that stopped reading or answering, wherever it lands: dbo.Address is
// scrambled first, then dbo.Document's titles are cleared and its bodies staged in one page. The
// run ends within a second of the Stop, the connection is reset where the server cannot end the
// table's transaction in time, so the server rolls it back, titles included, and the message says
// truly that dbo.Document was left as it was.
class ObscuronServiceStop : public ObscuronServiceScramble {
protected:
    using Clock = std::chrono::steady_clock;

    // dbo.Document with 200 rows whose bodies hold `body` characters each.
    void AddDocuments(int body) {
        auto col = [](const char* name, const char* type, bool nullable) {
            return StandIn::ColumnDef{QString::fromLatin1(name), *StandIn::SqlType::Parse(QString::fromLatin1(type)), nullable};
        };
        StandIn::TableDef document;
        document.Name = QStringLiteral("Document");
        document.Columns = {col("Id", "int", false), col("Title", "nvarchar(100)", true), col("Body", "nvarchar(max)", true)};
        document.Keys = {{QStringLiteral("PK_Document"), StandIn::KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
        std::vector<Row> documents;
        for (int i = 1; i <= 200; ++i) {
            documents.push_back({std::int32_t(i), QStringLiteral("Title %1").arg(i), QString(body, QLatin1Char('b'))});
        }
        AddTable(document, documents);
        before = Snapshot();
        documentsBefore = Rows(QStringLiteral("Document"));
    }

    static ScrambleOptions DocumentOptions() {
        ScrambleOptions::TableMap tables;
        tables.emplace(QStringLiteral("dbo.Address"), ShopTables().at(QStringLiteral("dbo.Address")));
        TableScramble::ColumnMap documentColumns;
        // The titles are cleared in the table's transaction before its rows are staged.
        documentColumns.emplace(QStringLiteral("Title"), Rule(ScrambleRule::Null));
        documentColumns.emplace(QStringLiteral("Body"), Rule(ScrambleRule::Mask));
        tables.emplace(QStringLiteral("dbo.Document"),
                       TableScramble{std::make_shared<const TableScramble::ColumnMap>(std::move(documentColumns))});
        ScrambleOptions options = ShopOptions();
        options.Tables = std::make_shared<const ScrambleOptions::TableMap>(std::move(tables));
        options.BatchSize = 500;
        return options;
    }

    // Scrambles and stops once `event` holds, or at the progress line `line`; gives the message
    // the run ended with and the seconds from the Stop to its end.
    std::pair<QString, double> ScrambleAndStop(const std::function<bool()>& event, const QString& line = {}) {
        std::stop_source stop;
        std::atomic<Clock::rep> stoppedAt{Clock::time_point::max().time_since_epoch().count()};
        auto stopNow = [&] {
            stoppedAt = Clock::now().time_since_epoch().count();
            stop.request_stop();
        };
        std::atomic<bool> ended{false};
        std::thread stopper([&] {
            if (!event) return;
            while (!ended && !event()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (!ended) stopNow();
        });
        QString message;
        try {
            ObscuronService service(sql);
            service.ScrambleAsync(
                Target(), DocumentOptions(), Today,
                [&](const QString& reported) {
                    if (reported == line) stopNow();
                },
                stop.get_token());
            ADD_FAILURE() << "the scramble went through";
        } catch (const ObscuronException& e) {
            message = e.Message();
        }
        const auto end = Clock::now();
        ended = true;
        stopper.join();
        return {message, std::chrono::duration<double>(end - Clock::time_point(Clock::duration(stoppedAt.load()))).count()};
    }

    // Once the server has seen the connection go, dbo.Document is as it was (titles included)
    // and dbo.Address stays scrambled.
    void ExpectOnlyAddressChanged() {
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (server->OpenConnections() > 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(Rows(QStringLiteral("Document")), documentsBefore);
        EXPECT_NE(Rows(QStringLiteral("Address")), before.at(QStringLiteral("Address")));
        EXPECT_EQ(Rows(QStringLiteral("Person")), before.at(QStringLiteral("Person")));
    }

    static constexpr double Bound = 1.0;
    const QString stopped = QStringLiteral("Stopped. dbo.Document was left as it was. 1 table was scrambled before it: dbo.Address.");
    std::map<QString, std::vector<Row>> before;
    std::vector<Row> documentsBefore;
};

// 20 MB of text in one page, far more than the sockets between client and server hold: once the
// server has stopped reading its first bytes, the client waits on a send that cannot finish.
TEST_F(ObscuronServiceStop, AStopWhileTheServerStoppedReadingABulkLoadEndsItAndTellsWhatWasChanged) {
    AddDocuments(50000);
    server->StopReadingAtBulkLoad(1);  // the one page of dbo.Address goes
    const auto [message, seconds] = ScrambleAndStop([this] { return server->StalledBulkLoads() > 0; });
    EXPECT_EQ(message, stopped);
    EXPECT_EQ(server->StalledBulkLoads(), 1);
    EXPECT_LT(seconds, Bound) << seconds << " s after the stop";
    ExpectOnlyAddressChanged();
}

// A page that the sockets hold whole: the client has sent all of it and waits on the answer when
// the Stop comes, and the server, which stopped reading, never takes the attention.
TEST_F(ObscuronServiceStop, AStopWhileABulkLoadTheServerStoppedReadingAwaitsItsAnswerEndsWithinASecond) {
    AddDocuments(100);
    server->StopReadingAtBulkLoad(1);
    const auto [message, seconds] = ScrambleAndStop([this] { return server->StalledBulkLoads() > 0; });
    EXPECT_EQ(message, stopped);
    EXPECT_LT(seconds, Bound) << seconds << " s after the stop";
    ExpectOnlyAddressChanged();
}

// The Stop comes between statements, and the server answers nothing from the rollback on.
TEST_F(ObscuronServiceStop, AStopBeforeARollbackThatTheServerNeverAnswersEndsWithinASecond) {
    AddDocuments(100);
    server->StopAnsweringAtRollback();
    const auto [message, seconds] = ScrambleAndStop({}, QStringLiteral("Writing dbo.Document"));
    EXPECT_EQ(message, stopped);
    EXPECT_EQ(server->StalledRollbacks(), 1);
    EXPECT_LT(seconds, Bound) << seconds << " s after the stop";
    ExpectOnlyAddressChanged();
}

// A failure that leaves the transaction open (a compile error, even under XACT_ABORT) is rolled
// back by the client; the server takes the rollback and answers nothing, and the Stop comes then.
TEST_F(ObscuronServiceStop, AStopWhileAFailedTableWaitsOnItsRollbackEndsWithinASecond) {
    AddDocuments(100);
    server->FailStatements(QRegularExpression(QStringLiteral("^UPDATE t SET .*\\[Document\\]")), 207, 16,
                           QStringLiteral("Invalid column name 'Body'."));
    server->StopAnsweringAtRollback();
    const auto [message, seconds] = ScrambleAndStop([this] { return server->StalledRollbacks() > 0; });
    EXPECT_EQ(message, QStringLiteral("Scrambling dbo.Document failed: Invalid column name 'Body'. dbo.Document was left "
                                      "as it was. 1 table was scrambled before it: dbo.Address."));
    EXPECT_LT(seconds, Bound) << seconds << " s after the stop";
    ExpectOnlyAddressChanged();
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Testing
