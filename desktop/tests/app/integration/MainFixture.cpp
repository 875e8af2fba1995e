#include "MainFixture.h"

#include "assistant/AssistantSecrets.h"
#include "assistant/AssistantSettingsStore.h"
#include "assistant/Providers/AnthropicProvider.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/PickDatabaseViewModel.h"
#include "base/Decimal.h"
#include "sql-server-stand-in/SqlType.h"

namespace Tarvelin::Obscuron::Desktop::Testing {

using Assistant::AssistantReply;

// Nothing is sent: the body comes from the Anthropic client's own request builder, and the reply
// comes from the script. The body is built before the lock is taken, so the mutex guards just the
// two lists. The text callback and the stop token are ignored, so a reply comes whole.
AssistantReply RecordingProvider::AskAsync(const Assistant::AssistantSettings& settings, const QString& key,
                                           const QString& systemPrompt,
                                           const std::vector<Assistant::AssistantMessage>& messages,
                                           const std::vector<Assistant::AssistantAction>& actions,
                                           const Assistant::AssistantTextCallback&, std::stop_token) {
    const QByteArray body =
        Assistant::Providers::AnthropicProvider::MessagesRequest(settings, key, systemPrompt, messages, actions).Body;
    std::lock_guard lock(mutex_);
    bodies_.push_back(body);
    // Replies go out oldest first. After one ThenCalls and one ThenAnswer, the first request gets
    // the calls, the second the text, and a third this plain "Done." without calls.
    if (replies_.empty()) return AssistantReply{QStringLiteral("Done."), QStringLiteral("fake-model")};
    AssistantReply reply = replies_.front();
    replies_.erase(replies_.begin());
    return reply;
}

void RecordingProvider::ThenCalls(std::vector<Assistant::AssistantCall> calls) {
    AssistantReply reply{QStringLiteral("Working on it."), QStringLiteral("fake-model")};
    // The stop reason Anthropic gives when the model wants tools run, so the reply reads as a
    // request for calls and not as a final answer.
    reply.StopReason = QStringLiteral("tool_use");
    reply.Calls = Assistant::SharedList<Assistant::AssistantCall>(std::move(calls));
    std::lock_guard lock(mutex_);
    replies_.push_back(reply);
}

void RecordingProvider::ThenAnswer(const QString& text) {
    std::lock_guard lock(mutex_);
    replies_.push_back(AssistantReply{text, QStringLiteral("fake-model")});
}

// Returns a copy made under the lock, so a caller can go through it while a request on another
// thread adds a body.
std::vector<QByteArray> RecordingProvider::Bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
}

QCoro::Task<> PickingWindows::ShowPickDatabaseAsync(ViewModels::PickDatabaseViewModel& model) {
    // Taken before anything is filled in, so it shows what the model offered when the picker
    // opened. An Azure model adds an empty entry, which keeps one entry for each opening.
    prefills.push_back(model.isAzure() ? std::nullopt : std::optional(model.ServerTarget(QString())));
    // A test's own script takes over completely: pick, server and user are then not used.
    if (showing) {
        QCoro::Task<> shown = showing(model);
        co_await std::move(shown);
        co_return;
    }
    if (!pick) co_return;
    model.setIsAzure(false);
    model.setServerName(server);
    model.setUseSqlLogin(true);
    model.setUserName(user);
    model.setTrustServerCertificate(true);
    model.setDatabaseName(*pick);
    QCoro::Task<> picking = model.PickAsync({});
    co_await std::move(picking);
}

void MainFixture::SetUp() {
    WorkflowFixture::SetUp();
    using StandIn::ColumnDef;
    using StandIn::KeyKind;
    using StandIn::Row;
    using StandIn::SqlType;
    using StandIn::TableDef;
    // The parsed type is dereferenced at once, so the text has to be one SqlType can parse.
    // Columns allow null unless told otherwise.
    const auto col = [](const char* name, const char* type, bool nullable = true) {
        return ColumnDef{QString::fromLatin1(name), *SqlType::Parse(QString::fromLatin1(type)), nullable};
    };
    // Creates a table in Shop and fills it. The primary key is put on Id, so each column list
    // needs an Id column. Both Person tables get a key named PK_Person, one in each schema.
    const auto table = [&](const char* schema, const char* name, std::vector<ColumnDef> columns, std::vector<Row> rows) {
        TableDef def;
        def.Schema = QString::fromLatin1(schema);
        def.Name = QString::fromLatin1(name);
        def.Columns = std::move(columns);
        def.Keys = {{QStringLiteral("PK_") + def.Name, KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
        server->Database().CreateTable(QStringLiteral("Shop"), def);
        server->Database().InsertRows(QStringLiteral("Shop"), def.Schema, def.Name, rows);
    };
    std::vector<Row> people;
    for (int i = 1; i <= 12; ++i) {
        people.push_back({std::int32_t(i), QStringLiteral("Qzorbith%1").arg(i), QStringLiteral("Vantrelle%1").arg(i),
                          QStringLiteral("qzorbith%1@original.test").arg(i)});
    }
    table("dbo", "Person",
          {col("Id", "int", false), col("FirstName", "nvarchar(40)"), col("LastName", "nvarchar(40)"),
           col("Email", "nvarchar(80)")},
          people);
    // Same table name as in dbo but other surnames and fewer columns, so a mix-up of the two
    // schemas shows.
    std::vector<Row> staff;
    for (int i = 1; i <= 4; ++i) staff.push_back({std::int32_t(i), QStringLiteral("Ulmquist%1").arg(i)});
    table("sales", "Person", {col("Id", "int", false), col("LastName", "nvarchar(40)")}, staff);
    std::vector<Row> orders;
    for (int i = 1; i <= 6; ++i) {
        // The row number lands inside the amount: row 3 gives 973.47, which fits decimal(10,2).
        orders.push_back({std::int32_t(i), std::int32_t(i), *Decimal::Parse(QStringLiteral("97%1.47").arg(i))});
    }
    table("dbo", "Orders", {col("Id", "int", false), col("PersonId", "int", false), col("Total", "decimal(10,2)")},
          orders);
    std::vector<Row> big;
    for (int i = 1; i <= 1234; ++i) big.push_back({std::int32_t(i), QStringLiteral("Bigrow%1").arg(i)});
    table("dbo", "Big", {col("Id", "int", false), col("Code", "varchar(20)")}, big);

    // The settings file and the secrets are filled here and then read by the service through
    // separate objects, so both sides have to name the same file and the same secrets.
    Assistant::AssistantSettingsStore(dir.filePath(QStringLiteral("assistant.json")))
        .Save(Assistant::AssistantSettings{Assistant::AssistantProvider::Anthropic, std::nullopt, QStringLiteral("m-1")});
    Assistant::AssistantSecrets(secrets).Set(Assistant::AssistantProvider::Anthropic, QStringLiteral("sk-test-key"));
    assistant = std::make_unique<Assistant::AssistantService>(
        Assistant::AssistantSettingsStore(dir.filePath(QStringLiteral("assistant.json"))),
        Assistant::AssistantSecrets(secrets), provider);
    // The services get plain pointers to these members, so the members have to stay alive as long
    // as a model built on the services does.
    mainServices = std::make_unique<Services::ObscuronServices>(Services::ObscuronServices::Parts{
        .SqlFactory = Services::ObscuronServices::SqlServices(*passwords),
        .Credential = [](std::stop_token) -> std::shared_ptr<Core::Identity::TokenCredential> { return nullptr; },
        .Assistant = assistant.get(),
        .Settings = settings.get(),
        .Store = store.get(),
        .Dialogs = &dialogs,
        .Windows = &mainWindows,
        .Passwords = passwords.get(),
    });
    mainWindows.server = Server();
    mainWindows.user = User;
    CachePassword();
}

void MainFixture::TearDown() {
    // A test may have let the model go itself; then there is nothing to wait for.
    if (main) {
        // Let running commands end before the model goes.
        // Scrambles no longer on show go once their read has wound down; the model takes them along.
        WaitFor([this] {
            if (main->IsBusy()) return false;
            // findChildren goes through the whole object tree, so it also finds scrambles that
            // Current no longer returns.
            for (const auto* scramble : main->findChildren<ViewModels::ScrambleViewModel*>()) {
                if (scramble->IsBusy()) return false;
            }
            return true;
        });
        main.reset();
    }
    WorkflowFixture::TearDown();
}

std::unique_ptr<ViewModels::MainViewModel> MainFixture::MakeMain() {
    return std::make_unique<ViewModels::MainViewModel>(*mainServices);
}

// Decimal amounts are added as text too, while integers such as Id are left out. The tables are
// named here one by one, so a table added in SetUp has to be added here as well.
QStringList MainFixture::CellTexts() const {
    QStringList texts;
    for (const auto& [schema, name] : {std::pair{"dbo", "Person"}, {"sales", "Person"}, {"dbo", "Orders"}, {"dbo", "Big"}}) {
        for (const StandIn::Row& row :
             server->Database().Rows(QStringLiteral("Shop"), QString::fromLatin1(schema), QString::fromLatin1(name))) {
            for (const CellValue& cell : row) {
                if (const auto* text = std::get_if<QString>(&cell)) texts << *text;
                if (const auto* number = std::get_if<Decimal>(&cell)) texts << number->ToString();
            }
        }
    }
    return texts;
}

// The match is exact, with case and blanks: "shop" does not find Shop. Gives null when no row
// matches, and needs main to be set.
ViewModels::ScrambleItemViewModel* MainFixture::Row(const QString& database) const {
    for (ViewModels::ScrambleItemViewModel* row : main->Scrambles()) {
        if (row->Name() == database) return row;
    }
    return nullptr;
}

// Also works before main exists; a model made later then finds the target in the store.
void MainFixture::AddToList(const Sql::SqlTarget& target) {
    store->Save(Services::SavedScramble(target));
    if (main) main->LoadScrambles();
}

void MainFixture::SelectAndRead(const QString& database) {
    ASSERT_NE(Row(database), nullptr) << database.toStdString();
    main->SetSelected(Row(database));
    ASSERT_NE(main->Current(), nullptr);
    // A schema alone could be there while work still goes on, and an idle scramble without one has
    // not been read, so both are waited for. A failed assertion leaves this helper but not the
    // test that called it.
    ASSERT_TRUE(WaitFor([this] { return main->Current()->Schema().has_value() && !main->Current()->isBusy(); }));
}

}  // namespace Tarvelin::Obscuron::Desktop::Testing
