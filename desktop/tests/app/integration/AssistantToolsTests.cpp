// The assistant's tools against the stand-in, through the main view model as the ask loop runs
// them, and a whole conversation that must never carry a value of the user's data.
#include "MainFixture.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ObscuronActions.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "assistant-views/AssistantMessageViewModel.h"
#include "base/Error.h"

#include <QLocale>
#include <QRegularExpression>

namespace Tarvelin::Obscuron::Desktop::Testing {
namespace {

using Assistant::AssistantCall;
using ViewModels::ObscuronActions;
using ViewModels::ScrambleChoicesViewModel;
using ViewModels::ScrambleTableViewModel;

// Compared word for word with the answers of the tools that tick, select and preview. The scramble
// tool refuses with a shorter sentence of its own.
const QString kBusy = QStringLiteral(
    "Nothing was changed: the scramble on show is busy scrambling or waiting in the Scramble window. Try again when it "
    "has finished.");

class AssistantTools : public MainFixture {
protected:
    void SetUp() override {
        MainFixture::SetUp();
        AddToList(Target());
        main = MakeMain();
    }

    // Runs one tool directly, with no provider and no approval in between, and waits for its
    // answer. An exception from the tool comes out of this call, which the test for malformed JSON
    // relies on. Left out, the arguments are a null string, which counts as no arguments.
    QString Run(const QString& name, const QString& arguments = QString()) {
        return Await(ObscuronActions::RunAsync(main.get(), AssistantCall{QStringLiteral("c1"), name, arguments}));
    }
    // Needs a scramble to be picked, since Current is dereferenced. The name is looked up with the
    // same Find that the tools are tested through.
    ScrambleTableViewModel* Table(const QString& name) const { return ObscuronActions::Find(*main->Current(), name); }
    void Confirm(bool backUp = false) {
        // Plays the user in the Scramble window: types the database's name and confirms. The
        // handler stays in place for later runs until a test replaces it, and backUp is captured
        // by value because Confirm has returned by the time it runs.
        mainWindows.onScramble = [backUp](ScrambleChoicesViewModel& choices) {
            choices.setBackUp(backUp);
            choices.setTyped(QStringLiteral("Shop"));
            choices.setConfirmed(true);
        };
    }
};

TEST_F(AssistantTools, WithoutAScrambleEveryCallAsksForOneAndAnUnreadOneForReadingAgain) {
    const QString none = QStringLiteral("No scramble is picked. Ask the user to pick one in the Scrambles list first.");
    EXPECT_EQ(Run(QStringLiteral("list_tables")), none);
    // An unknown tool with unreadable arguments gets the same answer, so the missing scramble is
    // noticed before the name or the JSON is looked at.
    EXPECT_EQ(Run(QStringLiteral("no_such_tool"), QStringLiteral("not json")), none);

    // No database of this name exists on the server, so opening it is refused with error 4060 and
    // the scramble stays picked but unread.
    AddToList(Target(QStringLiteral("Nowhere")));
    main->SetSelected(Row(QStringLiteral("Nowhere")));
    // Selecting starts a read that ends later; the error is there only after it.
    ASSERT_TRUE(WaitFor([this] { return !main->Current()->isBusy(); }));
    ASSERT_TRUE(main->Current()->Error().has_value());
    // The server's refusal is told by its number; its words stay on the screen.
    EXPECT_EQ(Run(QStringLiteral("no_such_tool")), QStringLiteral("The database has not been read yet: ") +
                                                       ObscuronActions::ServerFailureText(4060) +
                                                       QStringLiteral(". Ask the user to press Read again first."));
    EXPECT_TRUE(main->Current()->Error()->contains(QStringLiteral("Nowhere"))) << main->Current()->Error()->toStdString();
}

TEST_F(AssistantTools, ArgumentsThatAreNoObjectCountAsEmptyAndTextThatIsNoJsonFails) {
    SelectAndRead();
    // Nothing, blanks, an array, a bare string and an empty object must all act alike. The list is
    // then unfiltered, and show_table looks for an empty name, which leaves the two spaces after
    // "called" in its answer.
    for (const char* arguments : {"", "   ", "[1,2]", "\"dbo.Person\"", "{}"}) {
        const QString listed = Run(QStringLiteral("list_tables"), QString::fromLatin1(arguments));
        EXPECT_TRUE(listed.startsWith(QStringLiteral("Plan: "))) << arguments;
        // Five lines without a closing break hold four breaks.
        EXPECT_EQ(listed.count(u'\n'), 4) << "the plan line and the four tables: " << arguments;
        EXPECT_EQ(Run(QStringLiteral("show_table"), QString::fromLatin1(arguments)),
                  QStringLiteral("There is no table called  in Shop. Use list_tables to see its tables."));
    }
    // Broken JSON is the one case that throws instead of answering with a sentence, so whoever
    // calls RunAsync has to deal with it.
    EXPECT_THROW(Run(QStringLiteral("list_tables"), QStringLiteral("{not json")), FormatError);
    EXPECT_EQ(Run(QStringLiteral("drop_table")), QStringLiteral("There is no action called drop_table."));
    // Tool names are matched exactly, unlike table names, where case does not matter.
    EXPECT_EQ(Run(QStringLiteral("List_Tables")), QStringLiteral("There is no action called List_Tables."));
}

TEST_F(AssistantTools, FindsATableByBracketsAnyCaseOrItsBareNameFirstInListOrder) {
    SelectAndRead();
    // Both dbo.Person and sales.Person exist, so the bare name is ambiguous and the first in list
    // order wins. The 12 rows in the answer tell it from sales.Person, which has 4.
    for (const char* name : {"[dbo].[Person]", "dbo.person", "Person", "  PERSON "}) {
        const QString shown = Run(QStringLiteral("show_table"), QStringLiteral("{\"name\":\"%1\"}").arg(QString::fromLatin1(name)));
        EXPECT_TRUE(shown.startsWith(QStringLiteral("dbo.Person: 12 rows now, "))) << name << shown.toStdString();
    }
    EXPECT_TRUE(Run(QStringLiteral("show_table"), QStringLiteral(R"({"name":"sales.Person"})"))
                    .startsWith(QStringLiteral("sales.Person: 4 rows now")));
    // The answer names the table without the blanks around it, so the name was trimmed before the
    // search.
    EXPECT_EQ(Run(QStringLiteral("select_table"), QStringLiteral(R"({"name":" Nope "})")),
              QStringLiteral("There is no table called Nope in Shop. Use list_tables to see its tables."));
}

TEST_F(AssistantTools, ListsWithInvariantCountsAndFiltersWhateverTheCulture) {
    // German groups digits with a dot, 1.234, while the model must still read 1,234. The locale is
    // set before the read, so neither reading nor listing may pick it up.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SelectAndRead();
    const QString listed = Run(QStringLiteral("list_tables"));
    EXPECT_TRUE(listed.contains(QStringLiteral("\ndbo.Big: 1,234 rows now, not ticked"))) << listed.toStdString();
    // A filter of blanks is no filter: the answer equals the full list to the letter.
    EXPECT_EQ(Run(QStringLiteral("list_tables"), QStringLiteral(R"({"filter":"  "})")), listed);
    const QString people = Run(QStringLiteral("list_tables"), QStringLiteral(R"({"filter":"PERSON"})"));
    // Two breaks make three lines: one ahead of the tables, then dbo.Person and sales.Person. The
    // filter ignores case.
    EXPECT_EQ(people.count(u'\n'), 2) << people.toStdString();
    EXPECT_EQ(Run(QStringLiteral("list_tables"), QStringLiteral(R"({"filter":"zz"})")),
              QStringLiteral("No table's name holds zz."));
}

TEST_F(AssistantTools, TicksOnlyForAClearYesOrNo) {
    SelectAndRead();
    const QString notChanged = QStringLiteral("Not changed: say whether to tick the table or clear it.");
    // The word yes and the number 1 are both refused rather than read as true, so a vague argument
    // can not change which tables are scrambled.
    EXPECT_EQ(Run(QStringLiteral("tick_table"), QStringLiteral(R"({"table":"dbo.Person","ticked":"yes"})")), notChanged);
    EXPECT_EQ(Run(QStringLiteral("tick_table"), QStringLiteral(R"({"table":"dbo.Person","ticked":1})")), notChanged);
    // The answer alone would not prove that the tick stayed off, so the row itself is asked.
    EXPECT_FALSE(Table(QStringLiteral("dbo.Person"))->IsChecked());

    // The text true is accepted in any case and with blanks around it. The answer spells the table
    // as the database does, not as the call did.
    const QString ticked = Run(QStringLiteral("tick_table"), QStringLiteral(R"({"table":"dbo.person","ticked":" TRUE "})"));
    EXPECT_TRUE(Table(QStringLiteral("dbo.Person"))->IsChecked());
    EXPECT_TRUE(ticked.startsWith(QStringLiteral("Ticked dbo.Person: dbo.Person: 12 rows now, ticked, ")))
        << ticked.toStdString();
    // The store holds the tick at once; ticking again saves nothing new.
    const auto saved = store->Scrambles()[0].Options.Tables;
    // The table is ticked already, so this call must give the same answer as the first and leave
    // the stored tables equal to the copy taken before it.
    EXPECT_EQ(Run(QStringLiteral("tick_table"), QStringLiteral(R"({"table":"dbo.Person","ticked":true})")), ticked);
    EXPECT_EQ(store->Scrambles()[0].Options.Tables, saved);

    // Clearing answers with the plan instead of the table's line, as the table no longer takes
    // part.
    EXPECT_TRUE(Run(QStringLiteral("tick_table"), QStringLiteral(R"({"table":"Person","ticked":false})"))
                    .startsWith(QStringLiteral("Cleared dbo.Person, so the scramble leaves it as it is. Plan: ")));
}

TEST_F(AssistantTools, PlanLinesListTheFirst150TablesAndCountTheRest) {
    using StandIn::ColumnDef;
    server->Database().CreateDatabase(QStringLiteral("Many"));
    // One table more than the limit, the smallest number that brings out the closing line.
    for (int i = 1; i <= 151; ++i) {
        StandIn::TableDef def;
        def.Name = QStringLiteral("T%1").arg(i, 3, 10, QLatin1Char('0'));
        def.Columns = {ColumnDef{QStringLiteral("Id"), *StandIn::SqlType::Parse(QStringLiteral("int")), false}};
        server->Database().CreateTable(QStringLiteral("Many"), def);
    }
    AddToList(Target(QStringLiteral("Many")));
    SelectAndRead(QStringLiteral("Many"));
    const QStringList lines = ObscuronActions::PlanLines(*main->Current())->split(u'\n');
    // One plan line, 150 tables and the closing line make 152. The plan is at index 0, so index
    // 150 is the 150th table and 151 the remark about the one left out.
    ASSERT_EQ(lines.size(), 152);
    EXPECT_TRUE(lines[150].startsWith(QStringLiteral("dbo.T150: ")));
    EXPECT_EQ(lines[151], QStringLiteral("(1 more tables are not listed; use list_tables with a filter)"));
}

TEST_F(AssistantTools, AScrambleRunningOrWaitingForItsConfirmationKeepsTheToolsFromChangingAnything) {
    SelectAndRead();
    Run(QStringLiteral("tick_table"), QStringLiteral(R"({"table":"dbo.Person","ticked":true})"));
    ViewModels::ScrambleViewModel& scramble = *main->Current();
    // Kept to show later that the refused Select did not move the selection to dbo.Big.
    ScrambleTableViewModel* selectedBefore = scramble.SelectedTable();
    QStringList answers;
    // The handler runs while scramble_database is still waiting for the window, so the tools
    // called inside it meet a scramble that is open but not confirmed.
    mainWindows.onScramble = [&](ScrambleChoicesViewModel& choices) {
        // Each tick would really change something if it were let through: dbo.Orders is clear and
        // dbo.Person is ticked. The operands are evaluated from left to right, so the answers keep
        // the order of the calls.
        answers << ObscuronActions::Tick(scramble, QStringLiteral("dbo.Orders"), true)
                << ObscuronActions::Tick(scramble, QStringLiteral("dbo.Person"), false)
                << ObscuronActions::TickSuggested(scramble)
                << ObscuronActions::Select(scramble, QStringLiteral("dbo.Big"))
                << Await(ObscuronActions::PreviewAsync(&scramble, QStringLiteral("dbo.Person")))
                << Await(ObscuronActions::ScrambleAsync(&scramble));
        // The name is typed but the window is not confirmed, so it counts as closed and nothing is
        // scrambled.
        choices.setTyped(QStringLiteral("Shop"));
    };
    EXPECT_EQ(Run(QStringLiteral("scramble_database")), QStringLiteral("The Scramble window was closed without scrambling."));
    EXPECT_EQ(answers, (QStringList{kBusy, kBusy, kBusy, kBusy, kBusy, QStringLiteral("Not scrambled: the scramble is busy.")}));
    // Refusing in words is not enough; the ticks and the selection must be as they were before the
    // window opened.
    EXPECT_FALSE(Table(QStringLiteral("dbo.Orders"))->IsChecked());
    EXPECT_TRUE(Table(QStringLiteral("dbo.Person"))->IsChecked());
    EXPECT_EQ(scramble.SelectedTable(), selectedBefore);
}

TEST_F(AssistantTools, TheScrambleToolReportsItsOwnRunNotAnEarlierOne) {
    SelectAndRead();
    Run(QStringLiteral("tick_table"), QStringLiteral(R"({"table":"dbo.Person","ticked":true})"));
    Confirm();
    const QString done = Run(QStringLiteral("scramble_database"));
    EXPECT_TRUE(done.startsWith(QStringLiteral("Scrambled Shop: "))) << done.toStdString();
    // The view model can still be busy after the tool has answered, and a call made then would be
    // refused as busy instead of reaching the window.
    ASSERT_TRUE(WaitFor([this] { return !main->Current()->isBusy(); }));
    // The message of that run stays on show; a closed window afterwards is not passed off as it.
    mainWindows.onScramble = {};
    // No handler is set now, so the window closes unconfirmed. An answer taken from the message
    // still on show would wrongly begin with "Scrambled Shop" again.
    EXPECT_EQ(Run(QStringLiteral("scramble_database")), QStringLiteral("The Scramble window was closed without scrambling."));
    // A password prompt dismissed after the confirmation.
    passwords->Forget(Server(), User);
    // The window has to be confirmed again to get as far as the password, which is no longer
    // remembered. The run then ends for a reason of its own, not the closed window of the call
    // before.
    Confirm();
    EXPECT_EQ(Run(QStringLiteral("scramble_database")), QStringLiteral("Not scrambled: no password was given."));
}

TEST_F(AssistantTools, AScrambleThatStoppedAfterSomeTablesSaysItStoppedNotThatNothingWasScrambled) {
    SelectAndRead();
    Run(QStringLiteral("tick_table"), QStringLiteral(R"({"table":"dbo.Person","ticked":true})"));
    Run(QStringLiteral("tick_table"), QStringLiteral(R"({"table":"sales.Person","ticked":true})"));
    // Only updates that mention the sales schema fail, so dbo.Person goes through and the run
    // breaks off at the second table. The class [\s\S] also spans line breaks, which a plain dot
    // would not.
    server->FailStatements(QRegularExpression(QStringLiteral("UPDATE[\\s\\S]*\\[sales\\]")), 50000, 16,
                           QStringLiteral("Injected failure."));
    Confirm();
    const QString stopped = Run(QStringLiteral("scramble_database"));
    // As dbo.Person was already changed, the answer opens with "The scramble stopped". "Not
    // scrambled" is kept for runs in which no table was changed.
    EXPECT_EQ(stopped, QStringLiteral("The scramble stopped: SQL Server refused the changes to sales.Person, so that table "
                                      "was left as it was. Scrambled before it, and staying so: dbo.Person. SQL Server "
                                      "error 50000 (raised by the database's own code, such as a trigger). Turn off "
                                      "letting triggers fire, or ask the database's owner about that code. The full "
                                      "message is on the screen for the user to read."));
    // The server's own words stay with the user.
    EXPECT_TRUE(main->Current()->Error()->contains(QStringLiteral("Injected failure."))) << main->Current()->Error()->toStdString();
}

TEST_F(AssistantTools, AScrambleThatFailedOnTheServerAfterABackupNamesTheBackupButNotTheServersWords) {
    SelectAndRead();
    Run(QStringLiteral("tick_table"), QStringLiteral(R"({"table":"dbo.Person","ticked":true})"));
    // The server's message is in German and quotes a key value, so neither its language nor its
    // content may decide what the tool says; the error number does.
    server->FailStatements(QRegularExpression(QStringLiteral("UPDATE[\\s\\S]*\\[Person\\]")), 2627, 16,
                           QStringLiteral("Der doppelte Schl\u00fcsselwert ist (Amalie Kr\u00fcger)."));
    // The backup is made before the first table is touched, so it exists even though the scramble
    // then fails, and the user needs to know where it is.
    Confirm(true);
    const QString told = Run(QStringLiteral("scramble_database"));
    // This has to hold before the path of the first backup is read below.
    ASSERT_EQ(server->Backups().size(), 1u);
    // The meaning of the error comes from ServerFailureText and the path from the server's own
    // record, so this test pins down the sentence around them and their order.
    EXPECT_EQ(told, QStringLiteral("Not scrambled: SQL Server refused the changes to dbo.Person, so that table was left "
                                   "as it was. No table was changed before it. ") +
                        ObscuronActions::ServerFailureText(2627) + QStringLiteral(" The database was backed up first to ") +
                        server->Backups()[0].Path + u'.');
    EXPECT_FALSE(told.contains(QStringLiteral("Amalie")));
}

TEST_F(AssistantTools, AServersErrorTextNeverReachesTheProviderWhileTheScreenKeepsIt) {
    // The value must be a part of the message, letter for letter; otherwise the search for it in
    // the requests would pass without proving anything.
    const struct {
        int number;
        QString message;
        QString value;  // what must never leave
        QString told;   // the meaning the model gets instead
    } cases[] = {
        {2627,
         QStringLiteral("Verletzung der PRIMARY KEY-Einschr\u00e4nkung \"PK_Person\". Ein doppelter Schl\u00fcssel kann in "
                        "das dbo.Person-Objekt nicht eingef\u00fcgt werden. Der doppelte Schl\u00fcsselwert ist (Amalie "
                        "Kr\u00fcger)."),
         QStringLiteral("Amalie Kr\u00fcger"), QStringLiteral("a duplicate key")},
        {50000, QStringLiteral("Person Ingrid Haversham may not be renamed: she is on the board."),
         QStringLiteral("Ingrid Haversham"), QStringLiteral("raised by the database's own code")},
        {8115, QStringLiteral("Arithmetic overflow error converting expression to data type smallint, value = 987654."),
         QStringLiteral("987654"), QStringLiteral("an arithmetic overflow")},
    };
    // One tick and one confirmation serve all three cases: the refused update leaves the table as
    // it was, and the window's handler stays in place.
    SelectAndRead();
    Run(QStringLiteral("tick_table"), QStringLiteral(R"({"table":"dbo.Person","ticked":true})"));
    Confirm();
    for (const auto& c : cases) {
        // Each case uses up three replies: the call, the answer once the tool has failed, and the
        // answer to the second question.
        provider->ThenCalls({AssistantCall{QStringLiteral("s"), QStringLiteral("scramble_database"), QStringLiteral("{}")}});
        provider->ThenAnswer(QStringLiteral("It failed."));
        provider->ThenAnswer(QStringLiteral("Ask the owner."));
        // The fault lasts until it is cleared at the end of the round, so the next case starts
        // with only its own error.
        server->FailStatements(QRegularExpression(QStringLiteral("UPDATE[\\s\\S]*\\[Person\\]")), c.number, 16, c.message);

        Assistant::AssistantViewModel& assistant = *main->assistant();
        // Emptying the conversation puts the question at index 0 and the scramble's action at
        // index 1 in every round, where the result is read below.
        assistant.clearCommand()->execute();
        for (const QString& question : {QStringLiteral("Scramble it."), QStringLiteral("What now?")}) {
            assistant.setInput(question);
            assistant.askCommand()->execute();
            // Only the first question leads to a tool that waits for the user's approval. The
            // second gets a plain answer, so waiting for something pending there would run into
            // the timeout.
            if (question.startsWith(u'S')) {
                ASSERT_TRUE(WaitFor([&] { return assistant.Pending() != nullptr; }));
                assistant.Pending()->Decide(true);
            }
            // The second question sends the failed result again as history, a second chance for
            // the server's words to slip out.
            ASSERT_TRUE(WaitFor([&] { return !assistant.isBusy(); }));
        }
        server->ClearFaults();

        const QString result = assistant.MessageAt(1)->resultText();
        EXPECT_TRUE(result.startsWith(QStringLiteral("Not scrambled: SQL Server refused the changes to dbo.Person, so that "
                                                     "table was left as it was. No table was changed before it. SQL "
                                                     "Server error ") +
                                      QString::number(c.number) + QStringLiteral(" (") + c.told))
            << result.toStdString();
        // The model is told that there is more to read without being given it; the view's own
        // error still carries the failed table's message.
        EXPECT_TRUE(result.endsWith(QStringLiteral("The full message is on the screen for the user to read.")))
            << result.toStdString();
        ASSERT_TRUE(main->Current()->Error().has_value());
        EXPECT_TRUE(main->Current()->Error()->contains(QStringLiteral("Scrambling dbo.Person failed: "))) << c.number;
        const std::vector<QByteArray> bodies = provider->Bodies();
        // One case makes three requests: the question, the tool's result and the second question.
        // The lower bound also holds if requests of earlier cases are still on record.
        ASSERT_GE(bodies.size(), 3u);
        for (const QByteArray& body : bodies) {
            EXPECT_FALSE(QString::fromUtf8(body).contains(c.value)) << c.number;
        }
    }
}

TEST_F(AssistantTools, AScrambleWhoseOnlyCommitWentUnansweredSaysItStoppedNotThatNothingWasScrambled) {
    SelectAndRead();
    Run(QStringLiteral("tick_table"), QStringLiteral(R"({"table":"dbo.Person","ticked":true})"));
    Confirm();
    // A first run shows at which request of the scramble's connection the commit goes.
    server->ClearRecords();
    // This run succeeds and serves only for counting; the second run is expected to send the same
    // requests in the same order.
    const QString done = Run(QStringLiteral("scramble_database"));
    ASSERT_TRUE(done.startsWith(QStringLiteral("Scrambled Shop: "))) << done.toStdString();
    ASSERT_TRUE(WaitFor([this] { return !main->Current()->isBusy(); }));
    // The connection is unknown until its SET XACT_ABORT is seen, so the requests of other
    // connections, and those before it, are passed over.
    int run = -1;
    int requests = 0;
    int commit = 0;
    for (const auto& r : server->Requests()) {
        if (r.Text.startsWith(QStringLiteral("SET XACT_ABORT"))) run = r.Connection;
        if (r.Connection != run || r.K == StandIn::RequestRecord::Attention) continue;
        ++requests;
        // The transaction's begin is a request of this kind too. Each one overwrites the last, so
        // the value left at the end is the commit's place, counted from 1.
        if (r.K == StandIn::RequestRecord::TransactionManager) commit = requests;
    }
    // Zero would mean that no commit was seen. Were the commit the fifth request, the connection
    // would be let through four and dropped on the fifth, after the server has acted on it.
    ASSERT_GT(commit, 1);

    // The server commits and the answer is lost.
    server->DropConnectionsAfter(commit - 1, StandIn::DropPoint::AfterActing);
    const QString stopped = Run(QStringLiteral("scramble_database"));
    server->ClearFaults();
    ASSERT_TRUE(main->Current()->Error().has_value());
    EXPECT_TRUE(main->Current()->Error()->contains(QStringLiteral(
        "dbo.Person failed: the connection was lost while it "
        "was being committed, so it may or may not have been "
        "scrambled. No other table was changed.")))
        << main->Current()->Error()->toStdString();
    // Nobody can tell whether the table was scrambled, so "Not scrambled" would be a claim too
    // far. The error on the screen is passed on whole here, as it is the program's own wording.
    EXPECT_EQ(stopped, QStringLiteral("The scramble stopped: ") + *main->Current()->Error());
}

TEST_F(AssistantTools, AScrambleStoppedBeforeItChangedAnythingSaysSoAndLeavesTheData) {
    SelectAndRead();
    Run(QStringLiteral("tick_table"), QStringLiteral(R"({"table":"dbo.Person","ticked":true})"));
    const QStringList before = CellTexts();
    // The window is confirmed and the command cancelled in the same handler, so the run is stopped
    // after the user's yes but before any update.
    mainWindows.onScramble = [this](ScrambleChoicesViewModel& choices) {
        choices.setTyped(QStringLiteral("Shop"));
        choices.setConfirmed(true);
        main->Current()->scrambleCommand()->Cancel();  // Stop, pressed as the window closes
    };
    EXPECT_EQ(Run(QStringLiteral("scramble_database")), QStringLiteral("Cancelled. Nothing was changed."));
    // Every cell is compared, so even a single changed value would show.
    EXPECT_EQ(CellTexts(), before);
}

TEST_F(AssistantTools, AWholeConversationNeverCarriesAValueOfTheData) {
    const QStringList before = CellTexts();
    // With an empty or tiny list the loops at the end would find nothing to search for and pass.
    ASSERT_GT(before.size(), 1000);
    SelectAndRead();
    const auto call = [](const char* id, const char* name, const char* arguments) {
        return AssistantCall{QString::fromLatin1(id), QString::fromLatin1(name), QString::fromLatin1(arguments)};
    };
    // Four rounds of calls and a closing answer, so five requests in all. Every later request
    // repeats the earlier results, which gives a leaked value several chances to be seen.
    provider->ThenCalls({call("a", "list_tables", "{}"), call("b", "show_table", R"({"name":"[dbo].[Person]"})")});
    provider->ThenCalls({call("c", "tick_table", R"({"table":"dbo.person","ticked":true})"),
                         call("d", "select_table", R"({"name":"Person"})")});
    provider->ThenCalls({call("e", "preview_table", R"({"name":"dbo.Person"})")});
    provider->ThenCalls({call("f", "scramble_database", "{}")});
    provider->ThenAnswer(QStringLiteral("Scrambled."));
    Confirm();

    Assistant::AssistantViewModel& assistant = *main->assistant();
    assistant.setInput(QStringLiteral("Scramble the people."));
    assistant.askCommand()->execute();
    // The scramble needs two consents: approval of the tool in the conversation, given here, and
    // the Scramble window, which the handler set by Confirm answers.
    ASSERT_TRUE(WaitFor([&] { return assistant.Pending() != nullptr; }));
    assistant.Pending()->Decide(true);
    ASSERT_TRUE(WaitFor([&] { return !assistant.isBusy(); }));
    EXPECT_FALSE(assistant.hasError()) << assistant.errorText().toStdString();

    QStringList results;
    for (int i = 0; i < assistant.messages()->count(); ++i) {
        if (assistant.MessageAt(i)->isAction()) results << assistant.MessageAt(i)->resultText();
    }
    // In the order of the calls, index 4 is the preview and 5 the scramble, the two tools that
    // work with the rows themselves.
    ASSERT_EQ(results.size(), 6);
    EXPECT_TRUE(results[4].startsWith(QStringLiteral("Previewed dbo.Person: read the first 12 rows"))) << results[4].toStdString();
    EXPECT_TRUE(results[4].contains(QStringLiteral("Email: 12 change")));
    EXPECT_TRUE(results[5].startsWith(QStringLiteral("Scrambled Shop: "))) << results[5].toStdString();

    // The original values are searched for whatever their length; only the new ones are held to a
    // minimum.
    QStringList values = before;
    // The scrambled values too; short made-up words could stand in any English text.
    for (const QString& value : CellTexts()) {
        // A new four-letter first name, for instance, is left out, while a new mail address is
        // searched for.
        if (value.size() >= 6) values << value;
    }
    const std::vector<QByteArray> bodies = provider->Bodies();
    ASSERT_EQ(bodies.size(), 5u);
    // Results and bodies are searched apart, so a failure tells whether a tool's answer already
    // held the value or something else in the request did. The bodies are compared as raw UTF-8
    // bytes.
    for (const QString& value : values) {
        for (const QString& result : results) ASSERT_FALSE(result.contains(value)) << value.toStdString();
        for (const QByteArray& body : bodies) ASSERT_FALSE(body.contains(value.toUtf8())) << value.toStdString();
    }
    // Had nothing been scrambled, the second set of values would only repeat the first and the
    // search would say nothing about new ones.
    EXPECT_NE(CellTexts(), before) << "the scramble did run";
}

TEST_F(AssistantTools, APreviewDroppedBecauseTheSettingsChangedMeanwhileSaysSoAndNotThatNoPasswordWasGiven) {
    SelectAndRead();
    Run(QStringLiteral("tick_table"), QStringLiteral(R"({"table":"dbo.Person","ticked":true})"));
    ViewModels::ScrambleViewModel& scramble = *main->Current();
    // The seed changes while the rows are read: the preview made for the old settings is not shown.
    QCoro::Task<QString> previewing = ObscuronActions::PreviewAsync(&scramble, QStringLiteral("dbo.Person"));
    // A QCoro task starts running when it is called and goes on to its first wait, so the read is
    // already under way here although nothing has been awaited.
    ASSERT_TRUE(scramble.isBusy());
    // The event loop has not turned since the preview began, so the new seed is certain to arrive
    // before the rows do.
    scramble.SetSeed(7);
    // The task can only be moved, and waiting for it is what lets the read finish and meet the
    // changed settings.
    EXPECT_EQ(Await(std::move(previewing)),
              QStringLiteral("Not previewed: the table on show or the scramble's settings changed while the rows were "
                             "read, so the preview was dropped. Preview it again to see it as it is now."));
    // There is no preview after a drop, nor after a missing password; the recorded outcome is what
    // lets the tool tell the two apart.
    EXPECT_EQ(scramble.Preview(), nullptr);
    EXPECT_EQ(scramble.LastPreview(), ViewModels::PreviewOutcome::Dropped);

    // The same table previews normally under the new seed, so a dropped preview does not block the
    // next one.
    const QString again = Run(QStringLiteral("preview_table"), QStringLiteral(R"({"name":"dbo.Person"})"));
    EXPECT_TRUE(again.startsWith(QStringLiteral("Previewed dbo.Person: "))) << again.toStdString();
    EXPECT_EQ(scramble.LastPreview(), ViewModels::PreviewOutcome::Shown);

    // A dismissed password prompt still says so.
    passwords->Forget(Server(), User);
    EXPECT_EQ(Run(QStringLiteral("preview_table"), QStringLiteral(R"({"name":"dbo.Person"})")),
              QStringLiteral("Not previewed: no password was given."));
    // The outcome belongs to the latest attempt and replaces the Shown of the preview before it.
    EXPECT_EQ(scramble.LastPreview(), ViewModels::PreviewOutcome::NoPassword);
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::Testing
