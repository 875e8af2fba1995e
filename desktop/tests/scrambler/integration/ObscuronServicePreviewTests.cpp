// Preview and backup through the scramble service against the stand-in.
#include "ShopFixture.h"

#include "scrambler/ObscuronException.h"
#include "scrambler/ObscuronService.h"
#include "scrambler/ScramblePlanner.h"
#include "sql-server-stand-in/SqlType.h"

#include <QThread>

namespace Tarvelin::Obscuron::Testing {
namespace {

using namespace StandIn;

// A fixed day goes to both the planner and the preview, so the results do not depend on when the
// tests run.
const DateTime Today = DateTime::FromParts(2026, 12, 16);

// Adds a Customer table to the Shop database and previews it through a real ObscuronService. The
// schema read in SetUp is the one that each preview plans against.
class ObscuronServicePreview : public ShopFixture {
protected:
    void SetUp() override {
        ShopFixture::SetUp();
        TableDef customer;
        customer.Name = QStringLiteral("Customer");
        customer.Columns = {{QStringLiteral("Id"), SqlType::Of(SqlTypeKind::Int), false},
                            {QStringLiteral("Name"), *SqlType::Parse(QStringLiteral("nvarchar(40)"))},
                            {QStringLiteral("Email"), *SqlType::Parse(QStringLiteral("nvarchar(80)"))}};
        customer.Keys = {{QStringLiteral("PK_Customer"), KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
        std::vector<Row> rows;
        // Sixty rows are ten more than the default preview of 50, so a preview that ignored its
        // limit would show.
        for (int i = 1; i <= 60; ++i) {
            rows.push_back({std::int32_t(i), QStringLiteral("Yorvane%1").arg(i), QStringLiteral("c%1@original.test").arg(i)});
        }
        AddTable(customer, rows);
        // The schema must be read after AddTable, or the planner would not find Customer in it.
        schema = sql->ReadSchemaAsync(Target(), {});
    }

    // Customer gets two faked columns, while every listed column of Orders is kept, which gives
    // one table with changes and one without.
    ScrambleOptions WithCustomer(std::optional<std::int32_t> seed) const {
        auto tables = ShopTables();
        tables.emplace(QStringLiteral("dbo.Customer"),
                       TableScramble{std::make_shared<const TableScramble::ColumnMap>(TableScramble::ColumnMap{
                           {QStringLiteral("Name"), Fake(QStringLiteral("first-name"))},
                           {QStringLiteral("Email"), Fake(QStringLiteral("email"))}})});
        // Assigning through the index replaces an entry that ShopTables already holds for Orders;
        // emplace would leave the old one standing.
        tables[QStringLiteral("dbo.Orders")] = TableScramble{std::make_shared<const TableScramble::ColumnMap>(TableScramble::ColumnMap{
            {QStringLiteral("CustomerEmail"), Rule(ScrambleRule::Keep)},
            {QStringLiteral("Total"), Rule(ScrambleRule::Keep)},
            {QStringLiteral("Placed"), Rule(ScrambleRule::Keep)}})};
        ScrambleOptions options;
        options.Tables = std::make_shared<const ScrambleOptions::TableMap>(std::move(tables));
        options.Seed = seed;
        return options;
    }

    // The same options go to the planner and to the service, so the plan and the seed cannot
    // disagree within one preview.
    ScramblePreview Preview(const ScrambleOptions& options, const QString& table, std::int32_t rows = 50) {
        ObscuronService service(sql);
        return service.PreviewAsync(Target(), ScramblePlanner::Plan(schema, options, Today), options, table, rows, Today, {});
    }

    // The server notices a closed connection a moment later.
    bool AllConnectionsClosed() const {
        // Up to 100 looks, 20 ms apart, give the server about two seconds before the answer is
        // false.
        for (int i = 0; i < 100; ++i) {
            if (server->OpenConnections() == 0) return true;
            QThread::msleep(20);
        }
        return false;
    }

    Sql::Schema::DatabaseSchema schema;
};

TEST_F(ObscuronServicePreview, ShowsFiftyRowsBeforeAndAfterAndWritesNothing) {
    const auto before = Rows(QStringLiteral("Customer"));
    // Clears what SetUp and the row read above sent, so the requests checked below belong to the
    // preview alone.
    server->ClearRecords();
    // The name is given in other capitals on purpose: it must still find the table, and the
    // preview must answer with the plan's spelling, dbo.Customer.
    const ScramblePreview preview = Preview(WithCustomer(5), QStringLiteral("DBO.customer"));

    EXPECT_EQ(preview.Table, QStringLiteral("dbo.Customer"));
    EXPECT_EQ(preview.Key.Items(), std::vector<QString>{QStringLiteral("Id")});
    EXPECT_EQ(preview.Columns.Items(), (std::vector<QString>{QStringLiteral("Name"), QStringLiteral("Email")}));
    EXPECT_TRUE(preview.Notes.empty());
    ASSERT_EQ(preview.Rows.size(), 50u);
    for (std::size_t i = 0; i < preview.Rows.size(); ++i) {
        const ScramblePreviewRow& row = preview.Rows[i];
        ASSERT_EQ(row.Key.size(), 1u);
        EXPECT_EQ(row.Key[0], QString::number(i + 1));
        ASSERT_EQ(row.Before.size(), 2u);
        ASSERT_EQ(row.After.size(), 2u);
        EXPECT_EQ(row.Before[0], QStringLiteral("Yorvane%1").arg(i + 1));
        EXPECT_EQ(row.Before[1], QStringLiteral("c%1@original.test").arg(i + 1));
        EXPECT_NE(row.After[0], row.Before[0]);
        EXPECT_NE(row.After[1], row.Before[1]);
        // The cell texts are optional, with no value standing for null, so presence is tested
        // before the text is read.
        EXPECT_TRUE(row.After[1] && row.After[1]->contains(QLatin1Char('@')));
    }

    EXPECT_EQ(Rows(QStringLiteral("Customer")), before);
    for (const RequestRecord& r : server->Requests()) {
        EXPECT_NE(r.K, RequestRecord::TransactionManager);
        EXPECT_NE(r.K, RequestRecord::BulkLoad);
        // A descriptor of 0 marks a request sent outside any transaction, so the preview holds
        // none open while it reads.
        EXPECT_EQ(r.TransactionDescriptor, 0u);
    }
    EXPECT_EQ(server->Statements(),
              QStringList{QStringLiteral("SELECT TOP (@rows) [Id], [Name], [Email] FROM [dbo].[Customer] ORDER BY [Id];")});
    EXPECT_TRUE(AllConnectionsClosed());
}

TEST_F(ObscuronServicePreview, ASeedRepeatsThePreviewAndNoSeedSaysSo) {
    const ScramblePreview first = Preview(WithCustomer(9), QStringLiteral("dbo.Customer"), 5);
    const ScramblePreview second = Preview(WithCustomer(9), QStringLiteral("dbo.Customer"), 5);
    ASSERT_EQ(first.Rows.size(), 5u);
    for (std::size_t i = 0; i < first.Rows.size(); ++i) EXPECT_EQ(first.Rows[i].After.Items(), second.Rows[i].After.Items());

    const ScramblePreview unseeded = Preview(WithCustomer(std::nullopt), QStringLiteral("dbo.Customer"), 5);
    // The note is the whole list, so a preview without a seed must add this one sentence and
    // nothing else.
    EXPECT_EQ(unseeded.Notes.Items(),
              std::vector<QString>{QStringLiteral("With no seed, every run makes other values, so a scramble will not match "
                                                  "these exactly.")});
}

TEST_F(ObscuronServicePreview, AskingForNoRowsReadsOne) {
    // Both 0 and a negative count are raised to 1, so the preview never asks the server for TOP
    // (0) or less.
    EXPECT_EQ(Preview(WithCustomer(1), QStringLiteral("dbo.Customer"), 0).Rows.size(), 1u);
    EXPECT_EQ(Preview(WithCustomer(1), QStringLiteral("dbo.Customer"), -3).Rows.size(), 1u);
}

TEST_F(ObscuronServicePreview, ATableThatKeepsEverythingOpensNoConnection) {
    // SetUp has already logged in to read the schema, so the test compares with this count and not
    // with zero.
    const int logins = server->LoginCount();
    const ScramblePreview preview = Preview(WithCustomer(std::nullopt), QStringLiteral("dbo.Orders"));
    EXPECT_EQ(server->LoginCount(), logins);
    EXPECT_EQ(preview.Table, QStringLiteral("dbo.Orders"));
    EXPECT_EQ(preview.Key.Items(), std::vector<QString>{QStringLiteral("Id")});
    EXPECT_TRUE(preview.Columns.empty());
    EXPECT_TRUE(preview.Rows.empty());
    EXPECT_EQ(preview.Notes.Items(), std::vector<QString>{QStringLiteral("Nothing in dbo.Orders changes.")});
}

TEST_F(ObscuronServicePreview, ATableWithoutAKeyShowsNoKeyTexts) {
    const ScramblePreview preview = Preview(WithCustomer(3), QStringLiteral("dbo.Log"), 4);
    EXPECT_TRUE(preview.Key.empty());
    EXPECT_EQ(preview.Columns.Items(), (std::vector<QString>{QStringLiteral("Message"), QStringLiteral("Source")}));
    ASSERT_EQ(preview.Rows.size(), 4u);
    for (const ScramblePreviewRow& row : preview.Rows) {
        EXPECT_TRUE(row.Key.empty());
        // Index 1 is Source and index 0 is Message, in the order of preview.Columns. Message is
        // set to null, which shows as an empty optional and not as an empty text.
        EXPECT_EQ(row.Before[1], QStringLiteral("web"));
        EXPECT_EQ(row.After[0], std::nullopt);
        EXPECT_EQ(row.After[1], QStringLiteral("scrubbed"));
    }
}

TEST_F(ObscuronServicePreview, ATableNotInThePlanIsNamedAsGiven) {
    try {
        // No planned table has this name, so there is no stored spelling to use and the message
        // repeats the caller's "Dbo.Nowhere" unchanged.
        Preview(WithCustomer(1), QStringLiteral("Dbo.Nowhere"));
        ADD_FAILURE() << "previewed a table that is not ticked";
    } catch (const ObscuronException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Dbo.Nowhere is not being scrambled."));
    }
}

TEST_F(ObscuronServicePreview, BacksUpOnTheServer) {
    ObscuronService service(sql);
    const DateTimeOffset stamp = DateTimeOffset::FromUtc(DateTime::FromParts(2026, 12, 16, 22, 5, 9), 60);
    const QString path = service.BackUpAsync(Target(), schema, stamp, {});
    const auto backups = server->Backups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].Database, QStringLiteral("Shop"));
    // The returned path must be the one the server was told to write, since the caller has no
    // other way to learn where the backup is.
    EXPECT_EQ(backups[0].Path, path);
    EXPECT_TRUE(path.endsWith(QStringLiteral(".bak")));
    EXPECT_TRUE(AllConnectionsClosed());
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Testing
