// The assistant's tools as the model sees them: the offered list, the reading of arguments, the
// invariant counts, the cut of long results and the preview told without a value.
#include "common/QtPrinters.h"
#include "common/ReaderCharacters.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ObscuronActions.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScramblePreviewViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "assistant/AssistantPrompt.h"
#include "assistant/Providers/AnthropicProvider.h"
#include "assistant/Providers/ProviderJson.h"
#include "base/Error.h"
#include "scrambler/ObscuronException.h"
#include "tds/TdsErrors.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace Tarvelin::Obscuron::Desktop::ViewModels {
namespace {

using Assistant::AssistantAction;
using Assistant::Providers::ProviderJson;
using Texts = Sql::Schema::SharedList<std::optional<QString>>;
using Sql::Schema::SharedList;

// The expected list is a second full copy of the offered one, so a change to a name, a
// description, a schema, the order or the closing flag has to be made in both places. The flag is
// true for scramble_database alone, the one tool here whose description says it changes tables in
// place.
TEST(ObscuronActions, OffersTheSevenToolsExactlyAsWritten) {
    const std::vector<AssistantAction> expected = {
        {"list_tables",
         "Lists every table in the database of the scramble on show, with its rows now, what changes when it is ticked, "
         "whether it looks personal, and why it is left out when it is, or those whose names hold a filter.",
         R"({"type":"object","properties":{"filter":{"type":"string","description":"Part of a name, to narrow the list."}}})",
         false},
        {"show_table",
         "Shows one table: its columns, keys and constraints, and, when it is ticked, how each column is scrambled and "
         "why.",
         R"({"type":"object","properties":{"name":{"type":"string","description":"The table, schema qualified, such as dbo.Person."}},"required":["name"]})",
         false},
        {"tick_table",
         "Ticks a table so the scramble changes it, or clears it, and plans the scramble again. Nothing is written to "
         "the database.",
         R"({"type":"object","properties":{"table":{"type":"string","description":"The table, schema qualified."},"ticked":{"type":"boolean","description":"True to tick it, false to clear it."}},"required":["table","ticked"]})",
         false},
        {"tick_suggested", "Ticks every table that is not ticked and looks personal, as the Tick them button does.",
         R"({"type":"object","properties":{}})", false},
        {"preview_table",
         "Reads the first rows of a ticked table and shows them to the user before and after scrambling, on the "
         "Preview tab. You get no value of them, only the columns and how many shown rows each column changes, keeps "
         "or sets to NULL. Nothing is written.",
         R"({"type":"object","properties":{"name":{"type":"string","description":"The table, schema qualified."}},"required":["name"]})",
         false},
        {"scramble_database",
         "Scrambles every ticked table in place, one table at a time, through the app's Scramble window, which asks "
         "about a backup and for the database's name first.",
         R"({"type":"object","properties":{}})", true},
        {"select_table", "Picks a table in the list, so the user sees its columns.",
         R"({"type":"object","properties":{"name":{"type":"string","description":"The table, schema qualified."}},"required":["name"]})",
         false},
    };
    const auto& offered = ObscuronActions::Offered();
    // The loop below indexes the offered list by the expected count, so a size mismatch has to end
    // the test here; with a shorter list it would read past the end.
    ASSERT_EQ(offered.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(offered[i], expected[i]) << i;
        // Parameters is plain text, so the comparison above would accept a broken schema that is
        // typed the same way twice. Parsing it shows that it is JSON with an object at its root.
        EXPECT_TRUE(ProviderJson::Parse(offered[i].Parameters.toUtf8()).Root().IsObject()) << offered[i].Name.toStdString();
    }
    // Equal addresses show that each call refers to one shared list, so the reference taken at the
    // start of the test and iterators from separate calls belong to the same container.
    EXPECT_EQ(&ObscuronActions::Offered(), &offered) << "made once";
}

TEST(ObscuronActions, TheSystemPromptNamesTheOfferedToolsInTheirOrder) {
    QStringList offered;
    for (const AssistantAction& action : ObscuronActions::Offered()) offered << action.Name;
    // List equality depends on order as well as content, so a tool that is added, renamed or moved
    // in the offered list fails here until the prompt names it in the same place.
    EXPECT_EQ(Assistant::AssistantPrompt::ActionNames(), offered);
    // The prompt promises what the preview tool keeps: the values stay on the user's screen.
    EXPECT_TRUE(Assistant::AssistantPrompt::SystemPrompt().contains(
        QStringLiteral("preview_table shows the user rows before and after on the Preview tab without writing, and "
                       "tells you only how many values change, never the values;")));
}

TEST(ObscuronActions, TheToolsTravelToTheProviderInTheRequestBodyAsWritten) {
    // The two iterators come from separate calls, which is valid because Offered returns a
    // reference to the same list each time. If it returned a list by value, they would belong to
    // two different containers.
    const std::vector<AssistantAction> tools(ObscuronActions::Offered().begin(), ObscuronActions::Offered().end());
    const auto request = Assistant::Providers::AnthropicProvider::MessagesRequest(
        Assistant::AssistantSettings{Assistant::AssistantProvider::Anthropic, std::nullopt, QStringLiteral("m-1")},
        QStringLiteral("sk-test"), QStringLiteral("prompt"),
        {Assistant::AssistantMessage{Assistant::AssistantRole::User, QStringLiteral("hi")}}, tools);
    const QByteArray body = request.Body;
    for (const AssistantAction& tool : tools) {
        // The schema is searched for as raw bytes, so the request has to embed it unchanged;
        // writing the parsed JSON again with other spacing or member order would fail. The
        // description is searched for without JSON escapes, so this works as long as no
        // description holds a double quote, a backslash or a line break.
        EXPECT_TRUE(body.contains(tool.Parameters.toUtf8())) << tool.Name.toStdString();
        EXPECT_TRUE(body.contains(tool.Description.toUtf8())) << tool.Name.toStdString();
    }
}

TEST(ObscuronActions, ReadsStringAndYesNoArgumentsStrictly) {
    // The object holds both "name" and "Name", with different values, so that a lookup that
    // ignores case would be noticed when the table below asks for "NAME".
    const ProviderJson json = ProviderJson::Parse(
        R"({"name":"  dbo.Person ","blank":"  ","number":1,"flagTrue":true,"flagFalse":false,"capital":" TRUE ",
            "lower":"false","yes":"yes","one":1,"nul":null,"obj":{},"Name":"other"})");
    const auto root = json.Root();
    // Text trims what it finds, so "  dbo.Person " gives "dbo.Person", and text of blanks alone
    // counts as missing. A number, a null or an object is not turned into text, and member names
    // match by exact case, so "NAME" finds nothing.
    const std::pair<const char*, std::optional<QString>> texts[] = {
        {"name", QStringLiteral("dbo.Person")},
        {"blank", std::nullopt},
        {"number", std::nullopt},
        {"missing", std::nullopt},
        {"nul", std::nullopt},
        {"obj", std::nullopt},
        {"NAME", std::nullopt},
    };
    for (const auto& [member, expected] : texts) EXPECT_EQ(ObscuronActions::Text(root, member), expected) << member;

    // Flag takes a JSON boolean, or the words true and false as text with case and outer blanks
    // ignored. Anything else, such as "yes" or the number 1, gives nullopt and not false, so a
    // caller can tell an unreadable answer from a clear no.
    const std::pair<const char*, std::optional<bool>> flags[] = {
        {"flagTrue", true},
        {"flagFalse", false},
        {"capital", true},
        {"lower", false},
        {"yes", std::nullopt},
        {"one", std::nullopt},
        {"nul", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& [member, expected] : flags) EXPECT_EQ(ObscuronActions::Flag(root, member), expected) << member;
}

TEST(ObscuronActions, CountsUseInvariantGroupingWhateverTheCulture) {
    // A default constructed QLocale takes the default of that moment, so this has to run before
    // setDefault for the earlier locale to be put back at the end.
    const QLocale previous;
    // German groups digits with a dot, so a Count that followed the default locale would give
    // "1.234 rows" for 1234 and fail the first check.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto count = [](std::int64_t n) { return ObscuronActions::Count(n, QStringLiteral("row"), QStringLiteral("rows")); };
    EXPECT_EQ(count(1234), QStringLiteral("1,234 rows"));
    // The singular is for exactly 1; zero takes the plural, as the next check shows.
    EXPECT_EQ(count(1), QStringLiteral("1 row"));
    EXPECT_EQ(count(0), QStringLiteral("0 rows"));
    EXPECT_EQ(count(12345678), QStringLiteral("12,345,678 rows"));
    // The default locale belongs to the whole process, so leaving German set would reach later
    // tests. The checks above are EXPECT and not ASSERT, so a failed one still lets the test get
    // to this line.
    QLocale::setDefault(previous);
}

TEST(ObscuronActions, CutsALongResultAfterExactly16384Characters) {
    // A text of exactly the limit comes back unchanged and without the note; the cut starts at one
    // character more.
    const QString fits(16384, u'a');
    EXPECT_EQ(ObscuronActions::Cut(fits), fits);
    const QString longer = QString(16384, u'a') + QStringLiteral("bc");
    const QString cut = ObscuronActions::Cut(longer);
    // The limit counts the text that is kept, not the whole answer: 16386 characters lose the
    // final "bc", and the note is then added after the 16384 that stay, so the result is longer
    // than the limit.
    EXPECT_EQ(cut, QString(16384, u'a') + QStringLiteral("\n(cut here, as it was too long)"));
}

TEST(ObscuronActions, CutsALongResultBeforeACharacterTheLimitWouldSplit) {
    // QString counts UTF-16 units, so a character of two units can lie across the limit, for
    // instance with its first unit as the last one that fits. Each case puts such a character
    // after cut.Kept letters and expects it to be dropped whole, so that no half of it is left
    // before the note.
    for (const Testing::CutAcross& cut : Testing::CutsAcross(ObscuronActions::MaxResult)) {
        const QString head(cut.Kept, u'a');
        EXPECT_EQ(ObscuronActions::Cut(head + cut.Character + QStringLiteral("bc")), head + ObscuronActions::CutNote()) << cut.Name;
    }
}

// A preview of rows holding values that must never reach the model.
ScramblePreview PersonPreview(int rows) {
    ScramblePreview preview;
    preview.Table = QStringLiteral("dbo.Person");
    // Names and values are matched by position: the first value of a row's key belongs to the
    // first key column, and the values before and after follow the order of Columns. A column
    // added here needs a value in both lists of each row.
    preview.Key = SharedList<QString>({QStringLiteral("Id")});
    preview.Columns = SharedList<QString>({QStringLiteral("FirstName"), QStringLiteral("Email"), QStringLiteral("Note")});
    std::vector<ScramblePreviewRow> list;
    for (int i = 1; i <= rows; ++i) {
        // The number is padded to three digits, so row 1 has the id 7001 and row 13 has 7013. A
        // bare "1" or "13" would also turn up in the counts of the told text and make the search
        // for leaked values fail without a leak.
        const QString id = QStringLiteral("7%1").arg(i, 3, 10, QLatin1Char('0'));
        // Email changes in every row; the first name stays in every third; the note becomes NULL
        // in the odd rows and stays NULL in the even ones.
        const QString name = QStringLiteral("Qzorbith%1").arg(i);
        // The three lists are the key, the values before and the values after. Row 3 keeps
        // Qzorbith3 as its name, and its note goes from secret3 to NULL; row 4 goes from Qzorbith4
        // to Fakename4, and its note is NULL on both sides.
        list.push_back(ScramblePreviewRow{
            Texts({id}),
            Texts({name, QStringLiteral("p%1@original.test").arg(i), i % 2 ? std::optional(QStringLiteral("secret%1").arg(i)) : std::nullopt}),
            Texts({i % 3 == 0 ? name : QStringLiteral("Fakename%1").arg(i), QStringLiteral("x%1@example.com").arg(i), std::nullopt}),
        });
    }
    // With rows at 0 this list is empty, while the key, the columns and the notes are still filled
    // in. The test of an empty table depends on that.
    preview.Rows = SharedList<ScramblePreviewRow>(std::move(list));
    preview.Notes = SharedList<QString>({QStringLiteral("With no seed, every run makes other values.")});
    return preview;
}

TEST(ObscuronActions, APreviewIsToldByItsCountsWithoutASingleValue) {
    // Among 13 rows, 3, 6, 9 and 12 keep their first name, which gives 4 kept and 9 changed. The
    // note is cleared in the 7 odd rows and was NULL already in the 6 even ones; all 13 count as
    // NULL after and none as changed or kept, so each column's counts add up to 13.
    const ScramblePreview preview = PersonPreview(13);
    const ScramblePreviewViewModel model(preview);
    const QString text = ObscuronActions::PreviewText(QStringLiteral("dbo.Person"), model);
    EXPECT_EQ(text,
              QStringLiteral("Previewed dbo.Person: read the first 13 rows, which the user sees before and after on the "
                             "Preview tab. Their values are not given here, and nothing was written.\n"
                             "Key columns: Id\n"
                             "Changing columns: FirstName, Email, Note\n"
                             "FirstName: 9 change, 4 stay as they were, 0 are NULL after.\n"
                             "Email: 13 change, 0 stay as they were, 0 are NULL after.\n"
                             "Note: 0 change, 0 stay as they were, 13 are NULL after.\n"
                             "With no seed, every run makes other values."));
    // Exact equality above already fixes the text, but this search holds the rule by itself: if
    // the wording and its expected copy are changed together, a value that slips into both is
    // still caught here.
    for (const ScramblePreviewRow& row : preview.Rows) {
        for (const auto* texts : {&row.Key, &row.Before, &row.After}) {
            for (const std::optional<QString>& value : *texts) {
                // A NULL has no text to search for, and reading an empty optional is undefined, so
                // it is skipped.
                if (value) {
                    EXPECT_FALSE(text.contains(*value)) << value->toStdString();
                }
            }
        }
    }
}

TEST(ObscuronActions, APreviewOfAnEmptyTableSaysSo) {
    const ScramblePreviewViewModel model(PersonPreview(0));
    // With no rows the counts per column are left out altogether instead of being given as zeros,
    // but the key, the changing columns and the notes are still told.
    EXPECT_EQ(ObscuronActions::PreviewText(QStringLiteral("dbo.Person"), model),
              QStringLiteral("Previewed dbo.Person: the table has no rows, so there is nothing to show.\n"
                             "Key columns: Id\nChanging columns: FirstName, Email, Note\n"
                             "With no seed, every run makes other values."));
}

TEST(ObscuronActions, TheScrambleToolTellsARunFromItsResultNotFromTheWordsOfItsError) {
    const QString closed = QStringLiteral("The Scramble window was closed without scrambling.");
    const QString firstFailed = QStringLiteral(
        "Scrambling dbo.A failed: Injected failure. dbo.A was left as it was. Nothing was changed.");
    const QString secondFailed = QStringLiteral(
        "Scrambling dbo.B failed: Injected failure. dbo.B was left as it was. 1 table was scrambled before it: dbo.A.");
    const QString firstLost = QStringLiteral(
        "Scrambling dbo.A failed: the connection was lost while it was being committed, so it may or may not have been "
        "scrambled. No other table was changed.");
    const QString secondLost = QStringLiteral(
        "Stopped while dbo.B was being committed, so it may or may not have been scrambled. 1 table was scrambled before "
        "it: dbo.A.");
    const QString done = QStringLiteral("Scrambled Shop: 12 rows in 1 table.");
    // This is the list of tables scrambled before the failure. Together with the table whose
    // commit is in doubt, it decides how a failure is introduced.
    const std::vector<QString> a{QStringLiteral("dbo.A")};
    // The results below are filled by position: outcome, message, tables already scrambled, the
    // table whose commit is in doubt, and the message of a failed reading afterwards. A member
    // inserted among these would shift the values after it.
    const struct {
        ScrambleResult Result;
        QString Told;
    } cases[] = {
        {{ScrambleOutcome::NotPlanned, {}}, closed},
        {{ScrambleOutcome::NotConfirmed, {}}, closed},
        {{ScrambleOutcome::NoPassword, {}}, QStringLiteral("Not scrambled: no password was given.")},
        {{ScrambleOutcome::Cancelled, QStringLiteral("Cancelled. Nothing was changed.")},
         QStringLiteral("Cancelled. Nothing was changed.")},
        {{ScrambleOutcome::Failed, firstFailed}, QStringLiteral("Not scrambled: ") + firstFailed},
        {{ScrambleOutcome::Failed, secondFailed, a}, QStringLiteral("The scramble stopped: ") + secondFailed},
        // The tables the result names decide, whatever the error's wording.
        {{ScrambleOutcome::Failed, QStringLiteral("The run broke off after dbo.A."), a},
         QStringLiteral("The scramble stopped: The run broke off after dbo.A.")},
        {{ScrambleOutcome::Failed, QStringLiteral("A sentence that says 1 table was scrambled before it: dbo.A.")},
         QStringLiteral("Not scrambled: A sentence that says 1 table was scrambled before it: dbo.A.")},
        // A lost commit may have scrambled its table, even when no other table was.
        {{ScrambleOutcome::Failed, firstLost, {}, QStringLiteral("dbo.A")}, QStringLiteral("The scramble stopped: ") + firstLost},
        {{ScrambleOutcome::Failed, secondLost, a, QStringLiteral("dbo.B")}, QStringLiteral("The scramble stopped: ") + secondLost},
        {{ScrambleOutcome::Done, done}, done},
        {{ScrambleOutcome::Done, done, {}, {}, QStringLiteral("No password was given, so the database was not read.")},
         done + QStringLiteral(" Reading the database again afterwards failed: No password was given, so the database "
                               "was not read.")},
    };
    // A failure is told as "Not scrambled" when no table was scrambled and no commit is in doubt;
    // either of the two turns it into "The scramble stopped", since the database may then have
    // changed. NotPlanned and NotConfirmed share one sentence, Cancelled passes its own message
    // on, and Done adds the reading's failure when there is one.
    for (const auto& c : cases) {
        EXPECT_EQ(ObscuronActions::ScrambleResultText(c.Result), c.Told) << c.Result.ToString().toStdString();
    }
}

TEST(ObscuronActions, EachKnownServerErrorIsToldByItsNumberMeaningAndRemedy) {
    // ServerFailureText gets a number and nothing else, so it cannot repeat the server's message,
    // which may quote data; this closing sentence sends the reader to the screen instead. It
    // starts with a blank because it is joined straight to the remedy.
    const QString screen = QStringLiteral(" The full message is on the screen for the user to read.");
    // Numbers with the same cause share one explanation, as 2627 and 2601 do, and 2628 and 8152.
    // Numbers from 50000 up are raised by code in the database, so 60123 is told like 50000
    // without an entry of its own. A number with no explanation, here 208, is told bare.
    const struct {
        std::int32_t Number;
        QString Told;
    } cases[] = {
        {2627,
         "SQL Server error 2627 (a duplicate key: the new values repeat in a unique key or index). Give the key's "
         "columns a rule that makes unique values, or clear the table's tick."},
        {2601,
         "SQL Server error 2601 (a duplicate key: the new values repeat in a unique key or index). Give the key's "
         "columns a rule that makes unique values, or clear the table's tick."},
        {2628,
         "SQL Server error 2628 (a value too long for its column). Give the table's text columns a rule that makes "
         "shorter values, or clear the table's tick."},
        {8152,
         "SQL Server error 8152 (a value too long for its column). Give the table's text columns a rule that makes "
         "shorter values, or clear the table's tick."},
        {245,
         "SQL Server error 245 (a value that does not convert to its column's type). Check the rules of the table's "
         "columns against their types."},
        {8115,
         "SQL Server error 8115 (an arithmetic overflow: a number too large for its type). Give the table's number "
         "columns a rule that keeps their range."},
        {547,
         "SQL Server error 547 (a conflict with a check or foreign key constraint). Give the constrained columns "
         "rules that keep the constraint, or clear the table's tick."},
        {515,
         "SQL Server error 515 (a NULL where the column does not allow one). Give the column a rule that never makes "
         "NULL."},
        {3609,
         "SQL Server error 3609 (the transaction ended in a trigger). Turn off letting triggers fire, or ask the "
         "database's owner about the trigger."},
        {1205,
         "SQL Server error 1205 (a deadlock with other work on the database). Scramble again when the database is "
         "quieter."},
        {229, "SQL Server error 229 (a missing permission). Sign in with a login that may change the table."},
        {9002,
         "SQL Server error 9002 (a full transaction log or file group). Free space in the database or its log, and "
         "scramble again."},
        {50000,
         "SQL Server error 50000 (raised by the database's own code, such as a trigger). Turn off letting "
         "triggers fire, or ask the database's owner about that code."},
        {60123,
         "SQL Server error 60123 (raised by the database's own code, such as a trigger). Turn off letting "
         "triggers fire, or ask the database's owner about that code."},
        {4060,
         "SQL Server error 4060 (a database that cannot be opened). Check the database's name, and that the login "
         "may open it."},
        {208, "SQL Server error 208."},
    };
    for (const auto& c : cases) EXPECT_EQ(ObscuronActions::ServerFailureText(c.Number), c.Told + screen) << c.Number;
}

TEST(ObscuronActions, AServerFailureIsFoundInsideTheFailuresThatCarryIt) {
    // The error is wrapped as an exception_ptr without being thrown, in the form in which a failed
    // run carries its cause. It holds a list with a single error, whose number is what the search
    // has to bring back.
    const auto sqlError = [](std::int32_t number, const char* message) {
        Tds::SqlErrorInfo info;
        info.Number = number;
        info.Class = 16;
        info.Message = QString::fromUtf8(message);
        return std::make_exception_ptr(Tds::SqlError({info}));
    };
    // The message quotes a value in brackets, as the server does for a duplicate key. It is there
    // so that the later check can show that the told text leaves it out.
    const std::exception_ptr server = sqlError(2627, "Der doppelte Schl\u00fcsselwert ist (Amalie).");
    // The nesting is built from the inside out: the server error is the cause of the
    // ObscuronException, which also names the table, and that one is the cause of the
    // InvalidOperationError with the backup sentence. FindServerFailure has to follow the causes
    // inward through both wrappers.
    const std::exception_ptr inRun = std::make_exception_ptr(
        ObscuronException(QStringLiteral("Scrambling dbo.Person failed: ..."), {}, std::nullopt, QStringLiteral("dbo.Person"), server));
    const std::exception_ptr withBackup =
        std::make_exception_ptr(InvalidOperationError(QStringLiteral("... The database was backed up first to x."), inRun));
    using Found = std::optional<ObscuronActions::ServerFailure>;
    // The number comes from the innermost error and the table from the ObscuronException around
    // it, so a bare server error is found without a table. The outermost wrapper adds nothing, and
    // the third check expects the same answer as the second.
    EXPECT_EQ(ObscuronActions::FindServerFailure(server), (Found{{2627, std::nullopt}}));
    EXPECT_EQ(ObscuronActions::FindServerFailure(inRun), (Found{{2627, QStringLiteral("dbo.Person")}}));
    EXPECT_EQ(ObscuronActions::FindServerFailure(withBackup), (Found{{2627, QStringLiteral("dbo.Person")}}));
    // A failure with no server error inside gives none, and so does a null pointer, so the caller
    // can pass on whatever it holds without checking first.
    EXPECT_EQ(ObscuronActions::FindServerFailure(std::make_exception_ptr(InvalidOperationError(QStringLiteral("No.")))),
              std::nullopt);
    EXPECT_EQ(ObscuronActions::FindServerFailure(nullptr), std::nullopt);

    // The result names the failing table, the tables before it and the backup made first, never the
    // server's words.
    const QString backup = QStringLiteral("/var/opt/mssql/data/Shop-20261217-2301.bak");
    // The message carries the server's own words, the quoted value and the backup path, so a text
    // built from it would repeat them all. The backup is also given by itself as the last member,
    // and that is where the told text has to take it from.
    const ScrambleResult failed{ScrambleOutcome::Failed,
                                QStringLiteral("Scrambling dbo.Person failed: Der doppelte Schl\u00fcsselwert ist (Amalie). "
                                               "The database was backed up first to ") +
                                    backup + u'.',
                                {QStringLiteral("dbo.A"), QStringLiteral("dbo.B")},
                                std::nullopt,
                                std::nullopt,
                                backup};
    // With the error passed along, the text is put together from the number, the failing table,
    // the list of tables and the backup, and the result's own message is set aside. Without a
    // server error to go by, the message itself is told, as the cases of the earlier test show.
    const QString told = ObscuronActions::ScrambleResultText(failed, withBackup);
    EXPECT_EQ(told, QStringLiteral("The scramble stopped: SQL Server refused the changes to dbo.Person, so that table was "
                                   "left as it was. Scrambled before it, and staying so: dbo.A, dbo.B. ") +
                        ObscuronActions::ServerFailureText(2627) +
                        QStringLiteral(" The database was backed up first to ") + backup + u'.');
    EXPECT_FALSE(told.contains(QStringLiteral("Amalie")));
    // Without a backup nothing is said of one.
    ScrambleResult withoutBackup = failed;
    // The copy's message still says that the database was backed up, so the next check also shows
    // that the backup sentence depends on this member and not on the words of the message.
    withoutBackup.Backup.reset();
    EXPECT_FALSE(ObscuronActions::ScrambleResultText(withoutBackup, withBackup).contains(QStringLiteral("backed up")));
    // A read after a scramble that failed on the server is told the same way.
    const ScrambleResult readFailed{ScrambleOutcome::Done, QStringLiteral("Scrambled Shop: 1 row in 1 table."), {}, {}, QStringLiteral("Arithmetic overflow ..., value = 987654.")};
    // The outcome is Done, so its sentence stays, and the error passed in is taken as the
    // reading's. Its message and the one kept in the result both hold a value; the text replaces
    // them with the explanation of 8115.
    EXPECT_EQ(ObscuronActions::ScrambleResultText(readFailed, sqlError(8115, "value = 987654.")),
              QStringLiteral("Scrambled Shop: 1 row in 1 table. Reading the database again afterwards failed: ") +
                  ObscuronActions::ServerFailureText(8115));
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
