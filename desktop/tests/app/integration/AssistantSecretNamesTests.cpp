// The assistant on a database whose tables and columns are named like secrets: what the program
// writes about them from its own records reaches the provider whole, a secret the user types does
// not.
#include "MainFixture.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ObscuronActions.h"
#include "Tarvelin.Obscuron.Desktop/Services/SavedScramble.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "assistant-views/AssistantMessageViewModel.h"
#include "sql-server-stand-in/SqlType.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace Tarvelin::Obscuron::Desktop::Testing {
namespace {

using Assistant::AssistantCall;
using ViewModels::ObscuronActions;

// Every text a request body carries (message texts, tool results, tool arguments), each as the
// provider reads it, one after another.
QString SentTexts(const QByteArray& body) {
    // A body that does not parse as JSON, or has no messages, gives an empty string here, so a
    // check that something is absent holds for it without proving anything.
    QString texts;
    // The walk calls itself for nested values, so it needs a named std::function that captures
    // itself by reference; a plain auto lambda can not name itself.
    const std::function<void(const QJsonValue&)> walk = [&](const QJsonValue& value) {
        // toString gives the text with its JSON escapes undone, so a tool result of several lines
        // has real line breaks here. The break added after each text lets a search for a line with
        // a break on both sides also match the last line of a text.
        if (value.isString()) texts += value.toString() + u'\n';
        if (value.isArray()) {
            for (const QJsonValue& item : value.toArray()) walk(item);
        }
        // Only the values of an object are walked, not its keys. Short fields such as a message's
        // role land in the result as well, each on a line of its own.
        if (value.isObject()) {
            for (const QJsonValue& item : value.toObject()) walk(item);
        }
    };
    walk(QJsonDocument::fromJson(body).object().value(QStringLiteral("messages")));
    return texts;
}

// Each table here has a name or a column that reads like a credential, while the cells hold only
// made-up words. A mask that goes by names alone would damage the program's own lines about them.
class AssistantSecretNames : public MainFixture {
protected:
    void SetUp() override {
        MainFixture::SetUp();
        server->Database().CreateDatabase(QStringLiteral("Vault"));
        // The row counts 7, 3, 4, 5 and 2 all differ, so a line about one table can not pass for
        // that of another. The expected lines in the first test repeat these numbers; change both
        // together.
        Add("auth", "reset_token", {{"Id", "int"}, {"token", "char(32)"}, {"UserPassword", "nvarchar(100)"}}, 7);
        Add("oauth", "access_token", {{"Id", "int"}, {"Token", "varchar(200)"}}, 3);
        Add("dbo", "ApiKey", {{"Id", "int"}, {"ApiKey", "varchar(64)"}, {"Owner", "nvarchar(80)"}}, 4);
        Add("dbo", "Password", {{"Id", "int"}, {"Password", "nvarchar(100)"}, {"Email", "nvarchar(80)"}}, 5);
        Add("events", "boarding_pass", {{"Id", "int"}, {"PassengerName", "nvarchar(80)"}, {"boarding_pass", "varchar(40)"}}, 2);
        AddToList(Target(QStringLiteral("Vault")));
        main = MakeMain();
    }

    // A table with the key Id and text columns filled with made-up words.
    void Add(const char* schema, const char* name, std::vector<std::pair<const char*, const char*>> columns, int rows) {
        // The first column passed must be Id: the key is built on that name, and the row loop puts
        // its number in the first cell.
        StandIn::TableDef def;
        def.Schema = QString::fromLatin1(schema);
        def.Name = QString::fromLatin1(name);
        for (const auto& [column, type] : columns) {
            // The parsed type is dereferenced unchecked, so the type text must be one that
            // SqlType::Parse knows. The string_view makes the comparison with Id go by characters;
            // two const char pointers would be compared by address.
            def.Columns.push_back({QString::fromLatin1(column), *StandIn::SqlType::Parse(QString::fromLatin1(type)),
                                   std::string_view(column) != "Id"});
        }
        // The key is named after the table, PK_reset_token for example. It is also what makes Id a
        // key column, which the second test needs for its refused Mask.
        def.Keys = {{QStringLiteral("PK_") + def.Name, StandIn::KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
        std::vector<StandIn::Row> filled;
        // Row 2 of dbo.Password becomes 2, Wuvelith2x1, Wuvelith2x2: the row number first, then
        // the column's position. A text cell is therefore unique within its table, but the same
        // words come back in other tables.
        for (int i = 1; i <= rows; ++i) {
            StandIn::Row row{std::int32_t(i)};
            for (std::size_t c = 1; c < columns.size(); ++c) row.push_back(QStringLiteral("Wuvelith%1x%2").arg(i).arg(c));
            filled.push_back(row);
        }
        server->Database().CreateTable(QStringLiteral("Vault"), def);
        server->Database().InsertRows(QStringLiteral("Vault"), def.Schema, def.Name, filled);
    }

    // The arguments stay raw JSON text, as a model would send them; nothing is parsed here.
    static AssistantCall Call(const char* id, const char* name, const char* arguments) {
        return AssistantCall{QString::fromLatin1(id), QString::fromLatin1(name), QString::fromLatin1(arguments)};
    }
};

TEST_F(AssistantSecretNames, TheProgramsLinesReachTheModelWholeAndTheUsersSecretDoesNot) {
    SelectAndRead(QStringLiteral("Vault"));
    // The replies are handed out one per request. Calls a to d answer the first request and e and
    // f the second, so the preview and the table's columns are asked for after the ticks have been
    // made.
    provider->ThenCalls({Call("a", "tick_table", R"({"table":"auth.reset_token","ticked":true})"),
                         Call("b", "tick_table", R"({"table":"dbo.Password","ticked":true})"),
                         Call("c", "tick_table", R"({"table":"events.boarding_pass","ticked":true})"),
                         Call("d", "list_tables", "{}")});
    provider->ThenCalls({Call("e", "preview_table", R"({"name":"dbo.Password"})"),
                         Call("f", "show_table", R"({"name":"auth.reset_token"})")});
    // Token = @p0 looks like a secret being assigned, yet it is only a column and a parameter in
    // the model's own statement, so it has to survive.
    const QString statement = QStringLiteral("UPDATE dbo.Password SET user_password = NULL, Token = @p0 WHERE Id = @p1;");
    provider->ThenAnswer(QStringLiteral("To clear them yourself:\n```sql\n") + statement + QStringLiteral("\n```"));

    Assistant::AssistantViewModel& assistant = *main->assistant();
    // The first question holds the same password in two forms, a connection string and a -P
    // switch. The second question is there so that one more request goes out, carrying the first
    // answer and its statement back as history.
    for (const QString& question :
         {QStringLiteral("Tick the secret tables and preview dbo.Password. I sign in with "
                         "Server=db01;User ID=sa;Password=Hunter2!x and -P Hunter2!x"),
          QStringLiteral("And oauth.access_token?")}) {
        assistant.setInput(question);
        assistant.askCommand()->execute();
        // Executing the command only starts the turn; the tool rounds and the answer arrive
        // through the event loop, so the bodies are complete only once the assistant is idle.
        ASSERT_TRUE(WaitFor([&] { return !assistant.isBusy(); }));
        ASSERT_FALSE(assistant.hasError()) << assistant.errorText().toStdString();
    }
    const std::vector<QByteArray> bodies = provider->Bodies();
    // The first question takes three requests, two that bring back calls and one that brings the
    // answer, and the second takes one: 3 + 1 = 4.
    ASSERT_EQ(bodies.size(), 4u);
    const QString last = SentTexts(bodies.back());

    // The context's table lines, with the rows now, the tick and the changes of each table.
    ViewModels::ScrambleViewModel& scramble = *main->Current();
    const struct {
        const char* table;
        const char* starts;
    } expected[] = {
        {"auth.reset_token", "auth.reset_token: 7 rows now, ticked, "},
        {"oauth.access_token", "oauth.access_token: 3 rows now, not ticked"},
        {"dbo.ApiKey", "dbo.ApiKey: 4 rows now, not ticked"},
        {"dbo.Password", "dbo.Password: 5 rows now, ticked, "},
        {"events.boarding_pass", "events.boarding_pass: 2 rows now, ticked, "},
    };
    // Two checks work together. The prefix proves that the line built now says the right thing,
    // and the search with a break on each side proves that the request held this same line from
    // start to end.
    for (const auto& e : expected) {
        const ViewModels::ScrambleTableViewModel* row = ObscuronActions::Find(scramble, QString::fromLatin1(e.table));
        ASSERT_NE(row, nullptr) << e.table;
        const QString line = ObscuronActions::TableLine(*row);
        EXPECT_TRUE(line.startsWith(QString::fromLatin1(e.starts))) << line.toStdString();
        EXPECT_TRUE(last.contains(u'\n' + line + u'\n')) << line.toStdString();
    }
    // This pattern does not rely on TableLine. It wants a count that is not zero and allows both
    // "1 column change" and "2 columns change".
    EXPECT_TRUE(last.contains(QRegularExpression(QStringLiteral("\ndbo\\.Password: 5 rows now, ticked, [1-9]\\d* columns? change\n"))))
        << last.toStdString();

    // The tools' results, each line of them as the program wrote it: ticks, the list, the
    // preview's counts per column and the table's columns.
    QStringList results;
    for (int i = 0; i < assistant.messages()->count(); ++i) {
        // Only actions count, not questions and answers, so the results stand in the order of the
        // calls: 0 to 2 the ticks, 3 the list, 4 the preview, 5 the table's columns.
        if (assistant.MessageAt(i)->isAction()) results << assistant.MessageAt(i)->resultText();
    }
    ASSERT_EQ(results.size(), 6);
    EXPECT_TRUE(results[0].startsWith(QStringLiteral("Ticked auth.reset_token: auth.reset_token: 7 rows now, ticked, ")))
        << results[0].toStdString();
    EXPECT_TRUE(results[4].startsWith(QStringLiteral("Previewed dbo.Password: read the first 5 rows"))) << results[4].toStdString();
    // One digit is enough for each count, as the table has only five rows.
    EXPECT_TRUE(results[4].contains(QRegularExpression(QStringLiteral("\nPassword: \\d change, \\d stay as they were, \\d are NULL after\\."))))
        << results[4].toStdString();
    EXPECT_TRUE(results[5].contains(QStringLiteral("How the scramble changes auth.reset_token:\n"))) << results[5].toStdString();
    for (const QString& result : results) {
        for (const QString& line : result.split(u'\n')) EXPECT_TRUE(last.contains(line)) << line.toStdString();
    }
    // The model's own statement comes back to it as it wrote it.
    EXPECT_TRUE(last.contains(statement)) << last.toStdString();

    // The user's secret is masked in every request, the question around it kept.
    for (const QByteArray& body : bodies) {
        const QString sent = SentTexts(body);
        // The search leaves out the end of the password, so a mask that let its first part through
        // would fail too.
        EXPECT_FALSE(sent.contains(QStringLiteral("Hunter2"))) << sent.toStdString();
    }
    EXPECT_TRUE(last.contains(QStringLiteral("Server=db01;User ID=sa;Password=***")));
}

// What stops a scramble names the column in full, schema, table and column: each of the planner's
// wordings reaches the model whole, in the context and in a tool's answer (a tick tells what stops
// the scramble), as the scramble view shows it.
TEST_F(AssistantSecretNames, TheProblemsWithSecretNamedColumnsReachTheModelWhole) {
    // Only the rule and the generator are set. Fixed therefore arrives without a value, which is
    // the very problem expected of it.
    const auto choice = [](ScrambleRule rule, std::optional<QString> generator = std::nullopt) {
        ColumnScramble c;
        c.Rule = rule;
        c.Generator = std::move(generator);
        return c;
    };
    ScrambleOptions options;
    for (const char* table : {"dbo.Password", "auth.reset_token"}) {
        options = ViewModels::ScrambleViewModel::WithTable(options, QString::fromLatin1(table), true, false);
    }
    // Each choice is unfit for its column in another way: no value, a number rule on text, a key
    // column, a date rule on text and an unknown generator.
    const struct {
        const char* table;
        const char* column;
        ColumnScramble choice;
        const char* problem;
    } chosen[] = {
        {"dbo.Password", "Password", choice(ScrambleRule::Fixed), "dbo.Password.Password: Fixed needs the value to set."},
        {"dbo.Password", "Email", choice(ScrambleRule::Noise),
         "dbo.Password.Email: Noise moves numbers, and the column is nvarchar(80)."},
        {"dbo.Password", "Id", choice(ScrambleRule::Mask), "dbo.Password.Id is part of a key, so it can not be scrambled."},
        {"auth.reset_token", "token", choice(ScrambleRule::DateShift),
         "auth.reset_token.token: Date shift moves dates, and the column is char(32)."},
        {"auth.reset_token", "UserPassword", choice(ScrambleRule::Fake, QStringLiteral("NoSuchGenerator")),
         "auth.reset_token.UserPassword: there is no generator called NoSuchGenerator that fakes values on its own."},
    };
    for (const auto& c : chosen) {
        options = ViewModels::ScrambleViewModel::WithColumn(options, QString::fromLatin1(c.table), QString::fromLatin1(c.column),
                                                            c.choice);
    }
    // The choices go in through the store, so they must be saved before LoadScrambles and loaded
    // before the database is selected and read.
    store->Save(Services::SavedScramble(Target(QStringLiteral("Vault")), options));
    main->LoadScrambles();
    SelectAndRead(QStringLiteral("Vault"));
    ASSERT_TRUE(Settled(*main->Current()));
    const QStringList problems = main->Current()->problems();
    for (const auto& c : chosen) EXPECT_TRUE(problems.contains(QString::fromLatin1(c.problem))) << c.problem;

    provider->ThenCalls({Call("a", "tick_table", R"({"table":"dbo.Password","ticked":true})")});
    provider->ThenAnswer(QStringLiteral("Fix the rules first."));
    Assistant::AssistantViewModel& assistant = *main->assistant();
    assistant.setInput(QStringLiteral("Why can it not scramble?"));
    assistant.askCommand()->execute();
    ASSERT_TRUE(WaitFor([&] { return !assistant.isBusy(); }));
    ASSERT_FALSE(assistant.hasError()) << assistant.errorText().toStdString();
    const std::vector<QByteArray> bodies = provider->Bodies();
    ASSERT_EQ(bodies.size(), 2u);
    const QString sent = SentTexts(bodies.back());
    // The context puts each problem on its own line, hence the break in front. The tool's answer
    // joins them all with spaces after one heading, which the last check looks for with a space in
    // front. The two forms show that both places carry the problems.
    for (const QString& problem : problems) {
        EXPECT_TRUE(sent.contains(QStringLiteral("\nStops the scramble: ") + problem + u'\n')) << problem.toStdString();
    }
    EXPECT_TRUE(sent.contains(QStringLiteral(" Stops the scramble: ") + problems.join(u' ') + u'\n')) << sent.toStdString();
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::Testing
