#include "WorkflowFixture.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "sql-server-stand-in/SqlType.h"
#include "sql/SqlService.h"

#include "base/Decimal.h"

#include <QThreadPool>

namespace Tarvelin::Obscuron::Desktop::Testing {

const QString WorkflowFixture::User = QStringLiteral("app");
const QString WorkflowFixture::Password = QStringLiteral("S3cret!pw");

QCoro::Task<std::optional<Services::SqlPasswordAnswer>> FakeWindows::AskPasswordAsync(QString server, QString userName,
                                                                                      std::optional<QString> problem) {
    // Recorded before anything is awaited, so a test can see the request while the window is still
    // open.
    asked.push_back({server, userName, problem});
    if (answering) {
        // A lambda's captures live in `answering` itself, so a test must not replace it while this
        // task is suspended.
        QCoro::Task<> open = answering();
        co_await std::move(open);
    }
    // Read only after `answering` has ended, so that it may still queue the answer. An empty queue
    // and a queued nullopt look the same to the caller: cancelled.
    if (answers.empty()) co_return std::nullopt;
    std::optional<Services::SqlPasswordAnswer> answer = answers.front();
    answers.pop_front();
    co_return answer;
}

QCoro::Task<> FakeWindows::ShowScrambleAsync(ViewModels::ScrambleChoicesViewModel& model) {
    // Counted even when no onScramble is set; the model then goes back just as the caller made it.
    ++scrambleWindows;
    if (onScramble) onScramble(model);
    co_return;
}

void WorkflowFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    // Must be read before the next line replaces the default, since TearDown puts this value back.
    previousLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    StandIn::StandInOptions options;
    options.Certificate = StandIn::TestCertificates::Shared().Trusted;
    options.Logins = {{User, Password, QStringLiteral("master")}};
    // The options are passed at construction, so the certificate and login have to be filled in
    // above.
    server = std::make_unique<StandIn::StandInServer>(options);
    for (const char* name : {"Shop", "Crm", "Archive"}) server->Database().CreateDatabase(QString::fromLatin1(name));
    server->Database().CreateDatabase(QStringLiteral("Offline"), false);
    server->Start();

    // The order counts: the bundle built last takes a reference to the passwords and plain
    // pointers to all three of these objects.
    passwords = std::make_unique<Sql::SqlPasswords>(secrets);
    settings = std::make_unique<Tarvelin::Desktop::SettingsStore>(dir.filePath(QStringLiteral("desktop.json")));
    store = std::make_unique<Services::ScrambleStore>(dir.filePath(QStringLiteral("obscuron-desktop.json")));
    services = ServicesWith(Services::ObscuronServices::SqlServices(*passwords));
}

std::unique_ptr<Services::ObscuronServices> WorkflowFixture::ServicesWith(
    Services::ObscuronServices::SqlServiceFactory factory) {
    // Ownership stays with the fixture; a test may ask for a second bundle, which then shares the
    // same stores, fakes and passwords. The credential is null, so there is no token to sign in
    // with.
    return std::make_unique<Services::ObscuronServices>(Services::ObscuronServices::Parts{
        .SqlFactory = std::move(factory),
        .Credential = [](std::stop_token) -> std::shared_ptr<Core::Identity::TokenCredential> { return nullptr; },
        .Settings = settings.get(),
        .Store = store.get(),
        .Dialogs = &dialogs,
        .Windows = &windows,
        .Passwords = passwords.get(),
    });
}

void WorkflowFixture::TearDown() {
    // Null when SetUp stopped at its first assertion, because TearDown runs even then.
    if (server) server->Stop();
    // A worker still running (the plan of a last tick, say) ends, and the coroutine awaiting it
    // resumes and finishes, before the test's objects go: none is left suspended at the end.
    QThreadPool::globalInstance()->waitForDone(10000);
    // Has to follow the wait: events that workers post while finishing would be missed if the
    // queue were emptied first.
    QCoreApplication::processEvents();
    // The default locale belongs to the whole process, so later tests would inherit it.
    QLocale::setDefault(previousLocale);
}

QString WorkflowFixture::Server() const { return QStringLiteral("127.0.0.1,") + QString::number(server->Port()); }

Sql::SqlTarget WorkflowFixture::Target(const QString& database) const {
    return Sql::SqlTarget{Server(), database, Sql::SqlSignIn::SqlLogin, true, User};
}

// Uses the same server text and login that Target puts in its result, so the two name the same
// account.
void WorkflowFixture::CachePassword() { passwords->Set(Server(), User, Password, false); }

void WorkflowFixture::FillShop(int people) {
    using StandIn::ColumnDef;
    using StandIn::KeyKind;
    using StandIn::Row;
    using StandIn::SqlType;
    using StandIn::TableDef;
    // The type must be one SqlType::Parse accepts, as the result is dereferenced unchecked.
    const auto col = [](const char* name, const char* type, bool nullable = true) {
        return ColumnDef{QString::fromLatin1(name), *SqlType::Parse(QString::fromLatin1(type)), nullable};
    };
    const QString shop = QStringLiteral("Shop");

    TableDef customer;
    customer.Name = QStringLiteral("Customer");
    customer.Columns = {col("Id", "int", false), col("Name", "nvarchar(60)"), col("Email", "nvarchar(80)")};
    customer.Keys = {{QStringLiteral("PK_Customer"), KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
    std::vector<Row> customers;
    for (int i = 1; i <= 10; ++i) {
        customers.push_back({std::int32_t(i), QStringLiteral("Yorvane Quill%1").arg(i), QStringLiteral("c%1@original.test").arg(i)});
    }
    server->Database().CreateTable(shop, customer);
    server->Database().InsertRows(shop, QStringLiteral("dbo"), customer.Name, customers);

    TableDef person;
    person.Name = QStringLiteral("Person");
    person.Columns = {col("Id", "int", false), col("FirstName", "nvarchar(40)"), col("Email", "nvarchar(80)"),
                      col("Phone", "varchar(20)")};
    person.Keys = {{QStringLiteral("PK_Person"), KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
    std::vector<Row> persons;
    for (int i = 1; i <= people; ++i) {
        // Phone numbers count up from 1001, so row 20 holds "+44 20 7946 1020": 16 characters,
        // within the column's 20.
        persons.push_back({std::int32_t(i), QStringLiteral("Qzorbith%1").arg(i), QStringLiteral("p%1@original.test").arg(i),
                           QStringLiteral("+44 20 7946 %1").arg(1000 + i)});
    }
    server->Database().CreateTable(shop, person);
    server->Database().InsertRows(shop, QStringLiteral("dbo"), person.Name, persons);

    TableDef orders;
    orders.Name = QStringLiteral("Orders");
    orders.Columns = {col("Id", "int", false), col("Total", "decimal(10,2)")};
    orders.Keys = {{QStringLiteral("PK_Orders"), KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
    std::vector<Row> orderRows;
    // Gives 1.25, 2.25 and so on to 5.25, exact in decimal(10,2).
    for (int i = 1; i <= 5; ++i) orderRows.push_back({std::int32_t(i), *Decimal::Parse(QStringLiteral("%1.25").arg(i))});
    server->Database().CreateTable(shop, orders);
    server->Database().InsertRows(shop, QStringLiteral("dbo"), orders.Name, orderRows);
}

std::vector<QString> WorkflowFixture::FillMany(int tables, int rows) {
    using StandIn::ColumnDef;
    using StandIn::KeyKind;
    using StandIn::Row;
    using StandIn::SqlType;
    using StandIn::TableDef;
    const QString crm = QStringLiteral("Crm");
    std::vector<QString> names;
    for (int t = 1; t <= tables; ++t) {
        TableDef table;
        // Pads to four digits, so table 7 is CustomerContact0007 and names sort in creation order
        // up to 9999.
        table.Name = QStringLiteral("CustomerContact%1").arg(t, 4, 10, QLatin1Char('0'));
        table.Columns = {ColumnDef{QStringLiteral("Id"), *SqlType::Parse(QStringLiteral("int")), false},
                         ColumnDef{QStringLiteral("Email"), *SqlType::Parse(QStringLiteral("nvarchar(80)")), true},
                         ColumnDef{QStringLiteral("Phone"), *SqlType::Parse(QStringLiteral("varchar(20)")), true}};
        table.Keys = {{QStringLiteral("PK_") + table.Name, KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
        std::vector<Row> values;
        for (int i = 1; i <= rows; ++i) {
            values.push_back({std::int32_t(i), QStringLiteral("c%1.%2@original.test").arg(t).arg(i),
                              QStringLiteral("+44 20 7946 %1").arg(1000 + i)});
        }
        server->Database().CreateTable(crm, table);
        server->Database().InsertRows(crm, QStringLiteral("dbo"), table.Name, values);
        names.push_back(QStringLiteral("dbo.") + table.Name);
    }
    return names;
}

std::vector<StandIn::Row> WorkflowFixture::Rows(const QString& table) const {
    return server->Database().Rows(QStringLiteral("Shop"), QStringLiteral("dbo"), table);
}

bool WorkflowFixture::WaitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    // Tested before the clock, so a condition that already holds returns true without handling an
    // event, and one met by the last events still counts.
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Yields the processor between rounds when no events are waiting.
        QThread::msleep(1);
    }
    return true;
}

bool WorkflowFixture::Settled(const ViewModels::ScrambleViewModel& model) {
    // Returns at once when no plan is pending, so call it after the change that calls for a new
    // plan.
    return WaitFor([&model] { return !model.planPending(); });
}

}  // namespace Tarvelin::Obscuron::Desktop::Testing
