#include "ShopFixture.h"

#include "base/Decimal.h"
#include "sql-server-stand-in/SqlType.h"

namespace Tarvelin::Obscuron::Testing {

using namespace StandIn;

// The function-local static generates the certificates on the first call and hands the same set to
// later callers, so the generation cost is paid once per process.
const TestCertificates& Certificates() {
    static const TestCertificates certificates = TestCertificates::Generate();
    return certificates;
}

namespace {

const QString Shop = QStringLiteral("Shop");
const QString User = QStringLiteral("app");
const QString Password = QStringLiteral("S3cret!pw");

// The parse result is dereferenced unchecked, so the text must be a type name that SqlType::Parse
// accepts.
SqlType TypeOf(const char* text) { return *SqlType::Parse(QString::fromLatin1(text)); }

ColumnDef Col(const char* name, const char* type, bool nullable = true, bool identity = false) {
    ColumnDef c;
    c.Name = QString::fromLatin1(name);
    c.Type = TypeOf(type);
    c.Nullable = nullable;
    c.Identity = identity;
    return c;
}

// The same number gives the same address, which is what links rows across tables; different
// numbers give different addresses, as the unique constraint on Person.Email needs.
QString Email(int i) { return QStringLiteral("person%1@original.test").arg(i); }

}  // namespace

ColumnScramble Rule(ScrambleRule rule) { return ColumnScramble{.Rule = rule}; }
ColumnScramble Fake(const QString& generator) { return ColumnScramble{.Rule = ScrambleRule::Fake, .Generator = generator}; }

void ShopFixture::SetUp() {
    // The current default has to be captured before the next line replaces it, or TearDown() would
    // restore the wrong locale.
    previousLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    StandInOptions options;
    options.Certificate = Certificates().Trusted;
    // Target() and the stored password use these same constants, so the login and the client side
    // stay in step.
    options.Logins = {{User, Password, Shop}};
    server = std::make_unique<StandInServer>(options);
    server->Database().CreateDatabase(Shop);

    TableDef person;
    person.Name = QStringLiteral("Person");
    person.Columns = {Col("Id", "int", false, true), Col("FirstName", "nvarchar(40)", false),
                      Col("Email", "nvarchar(80)", false), Col("Phone", "varchar(20)"), Col("Born", "date"),
                      Col("Salary", "decimal(10,2)"), Col("Nickname", "nvarchar(40)"), Col("Notes", "nvarchar(200)"),
                      Col("Status", "nvarchar(10)")};
    person.Keys = {{QStringLiteral("PK_Person"), KeyKind::PrimaryKey, {QStringLiteral("Id")}},
                   {QStringLiteral("UQ_Person_Email"), KeyKind::UniqueConstraint, {QStringLiteral("Email")}}};
    // Gives Person a trigger, so the fireTriggers choice in ShopOptions() has something to act on.
    person.Triggers = {{QStringLiteral("AuditPerson"), true}};
    std::vector<Row> people;
    for (int i = 1; i <= People; ++i) {
        // Values follow the column order above, including an explicit Id although that column is
        // an identity. The modulo terms keep months in 1-12 and days in 1-28, valid in any month.
        // For i = 3 the row has phone ending 1003, born 1973-04-04 and salary 33000.50.
        people.push_back({std::int32_t(i), QStringLiteral("Qzorbith%1").arg(i), Email(i),
                          QStringLiteral("+44 20 7946 %1").arg(1000 + i), DateTime::FromParts(1970 + i, 1 + i % 12, 1 + i % 28),
                          *Decimal::Parse(QStringLiteral("%1.50").arg(30000 + i * 1000)), QStringLiteral("nick%1").arg(i),
                          QStringLiteral("note %1").arg(i), QStringLiteral("new")});
    }
    server->Database().CreateTable(Shop, person);
    server->Database().InsertRows(Shop, QStringLiteral("dbo"), QStringLiteral("Person"), people);

    TableDef address;
    address.Name = QStringLiteral("Address");
    address.Columns = {Col("PersonId", "int", false), Col("Line", "int", false), Col("Street", "nvarchar(80)"),
                       Col("City", "nvarchar(40)"), Col("PostCode", "varchar(10)"), Col("Contact", "nvarchar(80)")};
    address.Keys = {{QStringLiteral("PK_Address"), KeyKind::PrimaryKey, {QStringLiteral("PersonId"), QStringLiteral("Line")}}};
    std::vector<Row> addresses;
    for (int i = 1; i <= 12; ++i) {
        for (int line = 1; line <= 2; ++line) {
            addresses.push_back({std::int32_t(i), std::int32_t(line), QStringLiteral("%1 Vrellmoor Lane").arg(i * 10 + line),
                                 QStringLiteral("Quendhaven%1").arg(i), QStringLiteral("ZX%1 9QQ").arg(i), Email(i)});
        }
    }
    server->Database().CreateTable(Shop, address);
    server->Database().InsertRows(Shop, QStringLiteral("dbo"), QStringLiteral("Address"), addresses);

    TableDef orders;
    orders.Name = QStringLiteral("Orders");
    orders.Columns = {Col("Id", "int", false), Col("CustomerEmail", "nvarchar(80)"), Col("Total", "decimal(10,2)"),
                      Col("Placed", "datetime2")};
    orders.Keys = {{QStringLiteral("PK_Orders"), KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
    std::vector<Row> orderRows;
    for (int i = 1; i <= 40; ++i) {
        // The modulo wraps customers into 1 to People, so each order belongs to an existing
        // person; i = People gives Email(1). Ids run from 101 to 140.
        orderRows.push_back({std::int32_t(100 + i), Email(1 + i % People), *Decimal::Parse(QStringLiteral("%1.25").arg(i)),
                             DateTime::FromParts(2024, 1 + i % 12, 1 + i % 28, 10, i % 60)});
    }
    server->Database().CreateTable(Shop, orders);
    server->Database().InsertRows(Shop, QStringLiteral("dbo"), QStringLiteral("Orders"), orderRows);

    // This table has no key, unlike the other three, so its rows can't be addressed by one.
    TableDef log;
    log.Name = QStringLiteral("Log");
    log.Columns = {Col("Message", "nvarchar(200)"), Col("Source", "nvarchar(20)"), Col("Level", "int")};
    std::vector<Row> logRows;
    for (int i = 1; i <= 15; ++i) {
        // The address sits inside a longer sentence here instead of filling the column. Level
        // cycles through 1, 2, 0.
        logRows.push_back({QStringLiteral("user %1 signed in").arg(Email(i)), QStringLiteral("web"), std::int32_t(i % 3)});
    }
    server->Database().CreateTable(Shop, log);
    server->Database().InsertRows(Shop, QStringLiteral("dbo"), QStringLiteral("Log"), logRows);

    // The tables are filled before the server starts, and the start comes before Target() is first
    // called below, because Target() reads the port.
    server->Start();

    passwords = std::make_unique<Sql::SqlPasswords>(store);
    // Stored under the same server string and user name that Target() gives to Open().
    passwords->Set(Target().Server, User, Password, false);
    sql = std::make_shared<Sql::SqlService>(nullptr, *passwords);
}

void ShopFixture::TearDown() {
    // The pointer is still null if SetUp() ended before creating the server.
    if (server) server->Stop();
    QLocale::setDefault(previousLocale);
}

// Creates the table in def.Schema, whereas Rows() reads only from dbo, so a table in another
// schema can't be read back through it. An empty row list leaves the table empty.
void ShopFixture::AddTable(const TableDef& def, const std::vector<Row>& rows) {
    server->Database().CreateTable(Shop, def);
    if (!rows.empty()) server->Database().InsertRows(Shop, def.Schema, def.Name, rows);
}

std::vector<Row> ShopFixture::Rows(const QString& table) const {
    return server->Database().Rows(Shop, QStringLiteral("dbo"), table);
}

Sql::SqlTarget ShopFixture::Target() const {
    Sql::SqlTarget target;
    target.Server = QStringLiteral("127.0.0.1,") + QString::number(server->Port());
    target.Database = Shop;
    target.SignIn = Sql::SqlSignIn::SqlLogin;
    target.TrustServerCertificate = true;
    target.UserName = User;
    return target;
}

std::unique_ptr<Tds::Connection> ShopFixture::Open() { return sql->OpenAsync(Target(), {}); }

ScrambleOptions::TableMap ShopFixture::ShopTables() {
    // The pair's const key matches the map's own element type, so the list goes straight to the
    // map constructor. Each table's rules end up in a shared, read-only map.
    auto table = [](std::initializer_list<std::pair<const QString, ColumnScramble>> columns) {
        return TableScramble{std::make_shared<const TableScramble::ColumnMap>(columns)};
    };
    // Tables are keyed by schema and name together. The primary key columns Id, PersonId and Line
    // have no entry, while Person.Email is listed despite its unique constraint, so its
    // replacements must stay distinct.
    ScrambleOptions::TableMap tables;
    tables.emplace(QStringLiteral("dbo.Person"),
                   table({{QStringLiteral("FirstName"), Fake(QStringLiteral("first-name"))},
                          {QStringLiteral("Email"), Fake(QStringLiteral("email"))},
                          {QStringLiteral("Phone"), ColumnScramble{.Rule = ScrambleRule::Mask, .Keep = 4}},
                          {QStringLiteral("Born"), ColumnScramble{.Rule = ScrambleRule::DateShift, .Days = 30}},
                          {QStringLiteral("Salary"), ColumnScramble{.Rule = ScrambleRule::Noise, .Percent = 10}},
                          {QStringLiteral("Nickname"), Rule(ScrambleRule::Shuffle)},
                          {QStringLiteral("Notes"), Rule(ScrambleRule::Null)},
                          {QStringLiteral("Status"), ColumnScramble{.Rule = ScrambleRule::Fixed, .Value = QStringLiteral("active")}}}));
    tables.emplace(QStringLiteral("dbo.Address"),
                   table({{QStringLiteral("Street"), Fake(QStringLiteral("street"))},
                          {QStringLiteral("City"), Fake(QStringLiteral("city"))},
                          {QStringLiteral("PostCode"), ColumnScramble{.Rule = ScrambleRule::Mask, .Keep = 0}},
                          {QStringLiteral("Contact"), Fake(QStringLiteral("email"))}}));
    tables.emplace(QStringLiteral("dbo.Orders"),
                   table({{QStringLiteral("CustomerEmail"), Fake(QStringLiteral("email"))},
                          {QStringLiteral("Total"), Rule(ScrambleRule::Keep)},
                          {QStringLiteral("Placed"), Rule(ScrambleRule::Keep)}}));
    tables.emplace(QStringLiteral("dbo.Log"),
                   table({{QStringLiteral("Message"), Rule(ScrambleRule::Null)},
                          {QStringLiteral("Source"), ColumnScramble{.Rule = ScrambleRule::Fixed, .Value = QStringLiteral("scrubbed")}},
                          {QStringLiteral("Level"), Rule(ScrambleRule::Keep)}}));
    return tables;
}

// Builds a fresh rule map on each call, so options from separate calls share no table state. A
// seed of nullopt is passed on as it is.
ScrambleOptions ShopFixture::ShopOptions(std::optional<std::int32_t> seed, bool fireTriggers) {
    ScrambleOptions options;
    options.Tables = std::make_shared<const ScrambleOptions::TableMap>(ShopTables());
    options.Seed = seed;
    options.FireTriggers = fireTriggers;
    return options;
}

}  // namespace Tarvelin::Obscuron::Testing
