/*
 * Answers the assistant's tool calls on the scramble on show, and builds the text lines that
 * describe that scramble to the model. A call enters through RunAsync, which requires a picked
 * scramble with a schema, settles its plan, parses the arguments and starts the tool found by
 * name. The tools find their table by name, turn down changes while a scramble is under way, act
 * through the view models' own commands and setters, and answer in plain text, refusals included.
 * Failures that came from SQL Server are told by error number, while other failures keep the app's
 * own wording.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/ObscuronActions.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/MainViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/RuleChoiceViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleColumnViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScramblePreviewViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "assistant/Providers/ProviderJson.h"
#include "assistant/SchemaObjects.h"
#include "base/Text.h"
#include "base/Wording.h"
#include "scrambler/ObscuronException.h"
#include "tds/TdsErrors.h"

#include <QObject>
#include <QStringList>

#include <algorithm>
#include <memory>

// The tools' work on the scramble on show, and the lines of the assistant's context.
namespace Tarvelin::Obscuron::Desktop::ViewModels {

using Assistant::AssistantCall;
using Assistant::SchemaObjects;
using Assistant::Providers::ProviderJson;

namespace {

// The text promises that nothing was changed, so a tool must return it before it touches the
// scramble, its selection or its filter.
const QString kBusy = QStringLiteral(
    "Nothing was changed: the scramble on show is busy scrambling or waiting in the Scramble window. Try again "
    "when it has finished.");

// A scramble without a summary gives empty text here, so a sentence ending in "Plan: " simply
// stops there. PlanLine words the same case as "not planned yet".
QString Summary(const ScrambleViewModel& scramble) { return scramble.Summary().value_or(QString()); }

}  // namespace

// The runner keeps the main view model through a QPointer and does not own it. A call that comes
// after the view model is destroyed finds null and is answered as if no scramble were picked.
Assistant::AssistantActions ObscuronActions::Create(MainViewModel& main, Services::ObscuronServices&) {
    QPointer<MainViewModel> owner(&main);
    Assistant::AssistantActions actions;
    actions.Offered = Offered();
    actions.Run = std::make_shared<const Assistant::AssistantActionRunner>(
        [owner](AssistantCall call, std::stop_token) { return RunAsync(owner, std::move(call)); });
    return actions;
}

// The parameters are taken by value because this is a coroutine: a reference could dangle once it
// has suspended. The scramble is held weakly for the same reason, as it may be destroyed while a
// tool waits.
QCoro::Task<QString> ObscuronActions::RunAsync(QPointer<MainViewModel> main, AssistantCall call) {
    QPointer<ScrambleViewModel> scramble(main ? main->Current() : nullptr);
    if (!scramble) co_return QStringLiteral("No scramble is picked. Ask the user to pick one in the Scrambles list first.");
    // This check is a precondition of the tools: Show dereferences the schema without testing it
    // again. With an error at hand the answer reads "The database has not been read yet: ", then
    // the error, then the advice to read again.
    if (!scramble->Schema()) {
        QString text = QStringLiteral("The database has not been read yet");
        if (scramble->Error()) text += QStringLiteral(": ") + ErrorForModel(*scramble);
        co_return text + QStringLiteral(". Ask the user to press Read again first.");
    }

    // Every tool reads or acts on the plan: the plan of the options in effect, never the one before.
    scramble->SettlePlan();
    // Blank arguments are read as an empty object, so a tool called without any still has an
    // object to look in, and the parser is not handed an empty text.
    const QByteArray json =
        Tarvelin::Text::IsNullOrWhiteSpace(call.Arguments) ? QByteArrayLiteral("{}") : call.Arguments.toUtf8();
    const ProviderJson parsed = ProviderJson::Parse(json);
    // Anything but an object counts as an empty one.
    const Json arguments = parsed.Root().IsObject() ? parsed.Root() : ProviderJson::Parse("{}").Root();

    // Names match exactly: the model is told them as they are.
    const Tool* tool = FindTool(call.Name);
    // An unknown name is answered in text, which lets the model correct itself, where an exception
    // would end the call.
    if (!tool) co_return QStringLiteral("There is no action called ") + call.Name + QStringLiteral(".");
    // The task gets a name before it is awaited, so the co_await expression does not rest on a
    // temporary made within it.
    QCoro::Task<QString> running = tool->Start(scramble, arguments);
    co_return co_await std::move(running);
}

// Either flag is enough, matching the two cases kBusy names: rows being scrambled, or the command
// still open in its window. Tools that change something ask this just before they do.
bool ObscuronActions::IsBusy(ScrambleViewModel& scramble) {
    return scramble.isScrambling() || scramble.scrambleCommand()->isRunning();
}

// Matches a full name or the tail after a dot, ignoring case, and returns null when nothing fits.
// With "dbo.Orders" in the list, "orders" has 6 characters of 10, the character at 10 - 6 - 1 = 3
// is the dot, and the tails agree; "ders" finds an "r" at position 5 and fails. If several schemas
// hold an Orders table, the first row in the list's order wins.
ScrambleTableViewModel* ObscuronActions::Find(const ScrambleViewModel& scramble, const QString& name) {
    QString key = Tarvelin::Text::Trim(name);
    // Brackets are dropped wherever they stand, so "[dbo].[Orders]" is looked up as "dbo.Orders".
    key.remove(u'[').remove(u']');
    for (ScrambleTableViewModel* row : scramble.Tables()) {
        const QString& full = row->Name();
        if (Tarvelin::Text::EqualsOrdinalIgnoreCase(full, key)) return row;
        // The length test must come first: for a key as long as the name the index would be -1.
        if (full.size() > key.size() && full[full.size() - key.size() - 1] == u'.' &&
            Tarvelin::Text::EqualsOrdinalIgnoreCase(QStringView(full).right(key.size()), key)) {
            return row;
        }
    }
    return nullptr;
}

// Repeats the name as the caller gave it, without outer blanks, and points the model to the tool
// that lists the real names.
QString ObscuronActions::NotFound(const ScrambleViewModel& scramble, const QString& name) {
    return QStringLiteral("There is no table called ") + Tarvelin::Text::Trim(name) + QStringLiteral(" in ") +
           scramble.Scramble().Target.Database + QStringLiteral(". Use list_tables to see its tables.");
}

// --- The tools -------------------------------------------------------------------------------

QString ObscuronActions::PlanLine(const ScrambleViewModel& scramble) {
    QString line = QStringLiteral("Plan: ") + scramble.Summary().value_or(QStringLiteral("not planned yet"));
    if (scramble.Suggested()) line += u' ' + *scramble.Suggested();
    return line;
}

// A missing or blank filter lists all the tables; otherwise a table is listed when its full name,
// schema included, holds the filter text.
QString ObscuronActions::List(ScrambleViewModel& scramble, const std::optional<QString>& filter) {
    const QString wanted = Tarvelin::Text::Trim(filter.value_or(QString()));
    QStringList lines;
    for (const ScrambleTableViewModel* row : scramble.Tables()) {
        // Both sides are put in upper case because the containment test itself compares ordinally:
        // "ord" then finds "dbo.Orders".
        if (wanted.isEmpty() || Tarvelin::Text::ContainsOrdinal(Tarvelin::Text::ToUpperInvariant(row->Name()),
                                                                Tarvelin::Text::ToUpperInvariant(wanted))) {
            lines << TableLine(*row);
        }
    }
    if (lines.isEmpty()) {
        if (!wanted.isEmpty()) return QStringLiteral("No table's name holds ") + wanted + QStringLiteral(".");
        return scramble.Scramble().Target.Database + QStringLiteral(" has no tables.");
    }
    // The plan line goes in front last, so that the emptiness test above counts tables alone.
    lines.prepend(PlanLine(scramble));
    return Cut(lines.join(u'\n'));
}

// Answers with the table's line, its description from the schema, and then what the scramble does
// to its columns.
QString ObscuronActions::Show(ScrambleViewModel& scramble, const QString& name) {
    ScrambleTableViewModel* row = Find(scramble, name);
    if (!row) return NotFound(scramble, name);
    QString description;
    // A row the schema lookup does not find leaves the description empty, and the answer still
    // tells the table's state and columns.
    if (const std::optional<QString> full = SchemaObjects::Find(*scramble.Schema(), row->Name())) {
        description = SchemaObjects::Describe(*scramble.Schema(), *full, 6000) + u'\n';
    }
    // Building the columns of a ticked table picks it, which a running scramble must not see.
    if (row->IsChecked() && row->Columns().empty() && scramble.SelectedTable() != row && !IsBusy(scramble)) {
        // This moves the user's own selection, so it is done just when ColumnLines would otherwise
        // have no columns to tell. While a scramble runs the step is skipped, and ColumnLines then
        // says that the table is ticked but not planned.
        scramble.SetSelectedTable(row);
    }
    return Cut(TableLine(*row) + u'\n' + description + ColumnLines(*row));
}

// Changes one table's tick and answers with the plan that results. The refusals all come before
// SetIsChecked, so a refused call leaves the row as it was.
QString ObscuronActions::Tick(ScrambleViewModel& scramble, const QString& name, std::optional<bool> ticked) {
    ScrambleTableViewModel* row = Find(scramble, name);
    if (!row) return NotFound(scramble, name);
    // A missing flag is refused, not read as false, which would clear a tick nobody asked to
    // clear.
    if (!ticked) return QStringLiteral("Not changed: say whether to tick the table or clear it.");
    if (IsBusy(scramble)) return kBusy;
    row->SetIsChecked(*ticked);
    scramble.SettlePlan();  // the answer tells the plan of the tick
    if (!*ticked) {
        return QStringLiteral("Cleared ") + row->Name() + QStringLiteral(", so the scramble leaves it as it is. Plan: ") +
               Summary(scramble);
    }
    // Problems that stop the scramble are joined into one tail, so the model learns at once that
    // the tick alone does not make the scramble ready. Without problems the tail is empty.
    const QString stops = scramble.problems().isEmpty()
                              ? QString()
                              : Wording::Fill(Wording::kStopsTail, {scramble.problems().join(u' ')});
    return Wording::Fill(Wording::kTicked, {row->Name(), TableLine(*row), Summary(scramble), stops});
}

// Busy is tested before the command, since a command that cannot execute is read below as having
// nothing left to tick.
QString ObscuronActions::TickSuggested(ScrambleViewModel& scramble) {
    if (IsBusy(scramble)) return kBusy;
    if (!scramble.tickSuggestedCommand()->canExecute()) {
        return QStringLiteral("Nothing to tick: every table that looks personal is ticked. Plan: ") + Summary(scramble);
    }
    // The names are copied before the command runs: ticking the tables makes a new plan, whose
    // suggestions need not name them any more.
    QStringList names;
    if (scramble.Plan()) {
        for (const QString& table : scramble.Plan()->Suggested) names << table;
    }
    scramble.tickSuggestedCommand()->execute();
    // Settled before the summary is read, so that the answer tells the plan with the new ticks in
    // it.
    scramble.SettlePlan();
    return QStringLiteral("Ticked ") + names.join(QStringLiteral(", ")) + QStringLiteral(". Plan: ") + Summary(scramble);
}

// Shows a table to the user without changing what is scrambled. It still waits for a running
// scramble, which must not see the selection move.
QString ObscuronActions::Select(ScrambleViewModel& scramble, const QString& name) {
    ScrambleTableViewModel* row = Find(scramble, name);
    if (!row) return NotFound(scramble, name);
    if (IsBusy(scramble)) return kBusy;
    // A row hidden by the list's filter would be picked out of sight, so the filter is cleared,
    // but just in that case, to leave a filter that already shows the row alone.
    if (!row->IsShown()) scramble.TableList().SetFilter(QString());
    scramble.SetSelectedTable(row);
    scramble.setDetailTab(ScrambleViewModel::ColumnsTab);
    return QStringLiteral("Picked ") + row->Name() + QStringLiteral(" in the list.");
}

// The scramble must be alive on entry, as it is dereferenced at once. After the wait it is tested
// again before any use.
QCoro::Task<QString> ObscuronActions::PreviewAsync(QPointer<ScrambleViewModel> scramble, QString name) {
    QPointer<ScrambleTableViewModel> row(Find(*scramble, name));
    if (!row) co_return NotFound(*scramble, name);
    if (IsBusy(*scramble)) co_return kBusy;
    // The name is copied because the answer needs it after the wait, when the row may be gone.
    const QString table = row->Name();
    // The preview command takes no table, so the row has to be selected before the command is
    // asked whether it can execute.
    scramble->SetSelectedTable(row);
    Tarvelin::Desktop::AsyncCommand* command = scramble->previewCommand();
    if (!command->canExecute()) {
        // A preview that cannot run has two explanations here: a ticked table has nothing to
        // change, with the reason it is skipped if one is known, or the table is not ticked at
        // all.
        if (row->IsChecked()) {
            const QString why = row->SkippedWhy() ? Wording::Fill(Wording::kSkipTail, {*row->SkippedWhy()}) : QString();
            co_return Wording::Fill(Wording::kNotPreviewedNothingChanges, {table, why});
        }
        co_return QStringLiteral("Not previewed: ") + table +
            QStringLiteral(" is not ticked. Use tick_table to tick it first.");
    }
    // Remembered to tell a new preview from the old one afterwards. The QPointer turns null if the
    // old preview is deleted, so a new one built at the same address is not mistaken for it.
    const QPointer<ScramblePreviewViewModel> before(scramble->Preview());
    QCoro::Task<> previewing = command->ExecuteAsync();
    co_await std::move(previewing);
    // The view model may have been dropped while the rows were read.
    if (!scramble) co_return QStringLiteral("Not previewed: the user picked another scramble meanwhile.");
    // The failure is worded by ErrorForModel, which keeps a server message out of the answer and
    // gives its number instead.
    if (scramble->Error()) co_return QStringLiteral("Not previewed: ") + ErrorForModel(*scramble);
    ScramblePreviewViewModel* preview = scramble->Preview();
    if (scramble->LastPreview() == ViewModels::PreviewOutcome::Dropped) {
        co_return QStringLiteral(
            "Not previewed: the table on show or the scramble's settings changed while the rows "
            "were read, so the preview was dropped. Preview it again to see it as it is now.");
    }
    if (scramble->LastPreview() == ViewModels::PreviewOutcome::Failed && scramble->Message()) {
        co_return QStringLiteral("Not previewed: ") + *scramble->Message();
    }
    // Compared last, because the old preview may still be on show after an error or a dropped read
    // too, and those have answers of their own above.
    if (!preview || preview == before) co_return QStringLiteral("Not previewed: no password was given.");
    co_return PreviewText(table, *preview);
}

// Opens the scramble through the view model and reports how it ended. The command's own canExecute
// decides whether it may start, and the code below works out which reason to give when it may not.
QCoro::Task<QString> ObscuronActions::ScrambleAsync(QPointer<ScrambleViewModel> scramble) {
    Tarvelin::Desktop::AsyncCommand* command = scramble->scrambleCommand();
    if (!command->canExecute()) {
        // The reasons are tried in order: problems that stop the scramble, then no changes to
        // make, and busy as what remains.
        if (!scramble->problems().isEmpty()) {
            co_return Wording::Fill(Wording::kNotScrambled, {scramble->problems().join(u' ')});
        }
        bool changes = false;
        if (scramble->Plan()) {
            // One planned table with a changed column is enough. Without a plan the flag stays
            // false, and the answer asks for tables to be ticked.
            for (const TablePlan& table : scramble->Plan()->Tables) changes = changes || !table.Changed().empty();
        }
        if (!changes) {
            co_return QStringLiteral("Not scrambled: no ticked table changes. Use tick_table to tick the tables first.");
        }
        co_return QStringLiteral("Not scrambled: the scramble is busy.");
    }
    QCoro::Task<ScrambleResult> scrambling = scramble->ExecuteScrambleAsync();
    // The result is a value of this coroutine, so it can still be read when the scramble view
    // model has gone during the wait.
    const ScrambleResult result = co_await std::move(scrambling);
    // With the view model gone its Failure() cannot be read, so the answer tells just whether the
    // scramble went past its window and leaves the details to the screen.
    if (!scramble) {
        co_return Started(result) ? QStringLiteral(
                                        "The scramble ended while the user moved to another scramble; its "
                                        "outcome is on the screen.")
                                  : QStringLiteral("The Scramble window was closed without scrambling.");
    }
    co_return ScrambleResultText(result, scramble->Failure());
}

// Outcomes such as NoPassword and Cancelled count as started too: the two left out are those in
// which the window closed without a confirmed plan.
bool ObscuronActions::Started(const ScrambleResult& result) {
    return result.Outcome != ScrambleOutcome::NotPlanned && result.Outcome != ScrambleOutcome::NotConfirmed;
}

// Walks from the outermost failure inwards by rethrowing each one, until it meets a SQL Server
// error. A failure naming "dbo.Orders" that wraps a SqlError 547 gives number 547 with that table.
// A null failure, or a chain without a server error, gives nothing.
std::optional<ObscuronActions::ServerFailure> ObscuronActions::FindServerFailure(const std::exception_ptr& failure) {
    std::optional<QString> table;
    std::exception_ptr at = failure;
    // A chain is a few failures deep; the bound only guards against a loop.
    for (int depth = 0; at && depth < 32; ++depth) {
        // The specific types are caught before Tarvelin::Error, since a handler for a base class
        // would take them first and lose the number or the table.
        try {
            std::rethrow_exception(at);
        } catch (const Tds::SqlError& e) {
            return ServerFailure{e.Number(), table};
        } catch (const ObscuronException& e) {
            // The outermost table name is kept; a deeper failure fills it in just when none has
            // been found yet.
            if (!table) table = e.Failed();
            // Replacing the pointer here does not end the life of e: the exception being handled
            // lives until its handler is left.
            at = e.Inner();
        } catch (const Tarvelin::Error& e) {
            at = e.Inner();
        } catch (...) {
            // An exception of another type offers no inner failure to follow, so the search ends,
            // even if a table was already found.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Builds the text from the number alone. For 547 it reads "SQL Server error 547 (a conflict with a
// check or foreign key constraint).", then the advice, then the pointer to the screen.
QString ObscuronActions::ServerFailureText(std::int32_t number) {
    struct Known {
        std::initializer_list<std::int32_t> Numbers;
        const char* Meaning;
        const char* Advice;
    };
    // Each number stands in one entry, so the order of entries does not matter. An
    // initializer_list does not own its numbers; they live as long as this static table does.
    static const Known known[] = {
        {{2627, 2601}, "a duplicate key: the new values repeat in a unique key or index", "Give the key's columns a rule that makes unique values, or clear the table's tick."},
        {{2628, 8152}, "a value too long for its column", "Give the table's text columns a rule that makes shorter values, or clear the table's tick."},
        {{245, 8114, 241, 242, 295, 248, 296}, "a value that does not convert to its column's type", "Check the rules of the table's columns against their types."},
        {{220, 232, 8115}, "an arithmetic overflow: a number too large for its type", "Give the table's number columns a rule that keeps their range."},
        {{547}, "a conflict with a check or foreign key constraint", "Give the constrained columns rules that keep the constraint, or clear the table's tick."},
        {{515}, "a NULL where the column does not allow one", "Give the column a rule that never makes NULL."},
        {{3609, 3616}, "the transaction ended in a trigger", "Turn off letting triggers fire, or ask the database's owner about the trigger."},
        {{1205}, "a deadlock with other work on the database", "Scramble again when the database is quieter."},
        {{229, 230, 262, 297, 300, 916}, "a missing permission", "Sign in with a login that may change the table."},
        {{9002, 1105}, "a full transaction log or file group", "Free space in the database or its log, and scramble again."},
        {{18456}, "a refused login", "Check the login and its password."},
        {{4060}, "a database that cannot be opened", "Check the database's name, and that the login may open it."},
    };
    QString text = QStringLiteral("SQL Server error ") + QString::number(number);
    QString advice;
    // SQL Server leaves numbers from 50000 up to errors raised by user code, so their meaning
    // cannot be looked up in the table.
    if (number >= 50000) {
        text += QStringLiteral(" (raised by the database's own code, such as a trigger)");
        advice = QStringLiteral("Turn off letting triggers fire, or ask the database's owner about that code.");
    } else {
        for (const Known& k : known) {
            // A number not in the table, say 102, leaves the advice empty and gives "SQL Server
            // error 102." followed by the last sentence.
            if (std::find(k.Numbers.begin(), k.Numbers.end(), number) == k.Numbers.end()) continue;
            text += QStringLiteral(" (") + QString::fromUtf8(k.Meaning) + u')';
            advice = QString::fromUtf8(k.Advice);
            break;
        }
    }
    text += u'.';
    if (!advice.isEmpty()) text += u' ' + advice;
    // The server's words may quote row values, so they stay with the user.
    return text + QStringLiteral(" The full message is on the screen for the user to read.");
}

// Prefers the server's number to the error text on show. A table goes in front, as in "in
// dbo.Orders, SQL Server error 547", which fits after a caller's "Not previewed: ".
QString ObscuronActions::ErrorForModel(const ScrambleViewModel& scramble) {
    const std::optional<ServerFailure> server = FindServerFailure(scramble.Failure());
    if (!server) return scramble.Error().value_or(QString());
    QString text = ServerFailureText(server->Number);
    if (server->Table) text = QStringLiteral("in ") + *server->Table + QStringLiteral(", ") + text;
    return text;
}

// Words each outcome for the model. The failure is passed apart from the result because the error
// number has to be dug out of the exception chain.
QString ObscuronActions::ScrambleResultText(const ScrambleResult& result, const std::exception_ptr& failure) {
    switch (result.Outcome) {
        case ScrambleOutcome::NotPlanned:
        case ScrambleOutcome::NotConfirmed:
            return QStringLiteral("The Scramble window was closed without scrambling.");
        case ScrambleOutcome::NoPassword:
            return QStringLiteral("Not scrambled: no password was given.");
        case ScrambleOutcome::Cancelled:
            return result.Text;
        case ScrambleOutcome::Failed: {
            // Tables done before the failure stay scrambled, and a table whose commit went unanswered
            // may be: the model must not hear "not scrambled" then.
            const QString start = result.Scrambled.empty() && !result.Uncertain ? QStringLiteral("Not scrambled: ")
                                                                                : QStringLiteral("The scramble stopped: ");
            const std::optional<ServerFailure> server = FindServerFailure(failure);
            // A lost commit is told in the app's own words: the table may or may not be scrambled.
            if (!server || result.Uncertain) return start + result.Text;
            // From here the server's refusal is certain, so the text can say that the table was
            // left as it was. With a table it reads "refused the changes to dbo.Orders, so that
            // table was left as it was."
            QString text = start + QStringLiteral("SQL Server refused the changes");
            if (server->Table) text += QStringLiteral(" to ") + *server->Table;
            text += QStringLiteral(", so ") + (server->Table ? QStringLiteral("that table") : QStringLiteral("it")) +
                    QStringLiteral(" was left as it was. ");
            if (result.Scrambled.empty()) {
                text += QStringLiteral("No table was changed before it. ");
            } else {
                QStringList names;
                for (const QString& name : result.Scrambled) names << name;
                text += QStringLiteral("Scrambled before it, and staying so: ") + names.join(QStringLiteral(", ")) +
                        QStringLiteral(". ");
            }
            text += ServerFailureText(server->Number);
            // The backup file is the app's own, not row data: the model may need it to advise.
            if (result.Backup) text += QStringLiteral(" The database was backed up first to ") + *result.Backup + u'.';
            return text;
        }
        case ScrambleOutcome::Done:
            // Scrambled: the outcome, and a failure of the reading after it on its own.
            if (result.ReadError) {
                const std::optional<ServerFailure> server = FindServerFailure(failure);
                // ReadError is quoted just when no server number is found, for then the words are
                // not the server's.
                return result.Text + QStringLiteral(" Reading the database again afterwards failed: ") +
                       (server ? ServerFailureText(server->Number) : *result.ReadError);
            }
            return result.Text;
    }
    // Reached by an outcome that no case names; its text is then passed on as it is.
    return result.Text;
}

// --- Lines for results and the context -------------------------------------------------------

QString ObscuronActions::TableLine(const ScrambleTableViewModel& row) {
    // An unknown row count has its own wording, so the model does not take it for an empty table.
    const QString rows = row.Rows() ? Wording::Fill(Wording::kRowsNow, {Count(*row.Rows(), QStringLiteral("row"), QStringLiteral("rows"))})
                                    : Wording::Fill(Wording::kRowsNowUnknown, {});
    QString state;
    if (row.IsChecked()) {
        const QString& changes = row.ChangesText();
        // Empty text means that the tick has not been planned yet. The words "nothing changes" are
        // compared exactly, so rewording them where ChangesText is made would send such a table to
        // the last branch as if it changed.
        if (changes.isEmpty()) state = Wording::Fill(Wording::kTickedNotPlanned, {});
        else if (changes == u"nothing changes") state = Wording::Fill(Wording::kTickedNothingChanges, {});
        else state = Wording::Fill(Wording::kTickedChanges, {changes});
    } else {
        // Personal looks are mentioned just for an unticked table, where they are a reason to tick
        // it.
        state = Wording::Fill(row.LooksPersonal() ? Wording::kNotTickedPersonal : Wording::kNotTicked, {});
    }
    QString tail;
    // The reason a table is left out takes the place of its notes. Otherwise at most three notes
    // are told: of five the first three, of two both.
    if (row.SkippedWhy()) {
        tail = Wording::Fill(Wording::kLeftOut, {*row.SkippedWhy()});
    } else if (!row.Notes().isEmpty()) {
        tail = Wording::Fill(Wording::kTableNotes, {row.Notes().mid(0, 3).join(QStringLiteral("; "))});
    }
    return Wording::Fill(Wording::kTableLine, {row.Name(), rows, state, tail});
}

// Columns are told for a ticked table that has them; an unticked or unplanned table gets one
// sentence instead.
QString ObscuronActions::ColumnLines(const ScrambleTableViewModel& row) {
    if (!row.IsChecked()) return row.Name() + QStringLiteral(" is not ticked, so the scramble leaves it as it is.");
    if (row.Columns().empty()) {
        QString text = row.Name() + QStringLiteral(" is ticked but not planned");
        if (row.SkippedWhy()) text += QStringLiteral(": ") + *row.SkippedWhy();
        return text + u'.';
    }
    QStringList lines{QStringLiteral("How the scramble changes ") + row.Name() + u':'};
    for (const ScrambleColumnViewModel* column : row.Columns()) {
        QString change;
        // A column that cannot be chosen is kept. A selected choice that carries a rule is the
        // user's own; one without a rule falls through to the first choice in the list, whose
        // label then tells the change.
        if (!column->CanChoose()) {
            change = QStringLiteral("Kept");
        } else if (column->SelectedRule() && column->SelectedRule()->Rule()) {
            change = column->SelectedRule()->Label() + QStringLiteral(" (chosen by the user)");
        } else if (!column->RuleChoices().empty()) {
            change = column->RuleChoices().front()->Label();
        }
        QString line = column->Name() + u' ' + column->TypeText() + QStringLiteral(": ") + change;
        if (!column->AutomaticSetting().isEmpty()) line += QStringLiteral(", ") + column->AutomaticSetting();
        lines << line + QStringLiteral("; ") + column->Why();
    }
    return lines.join(u'\n');
}

// Gives nothing while the schema is unread, which is different from a database read and found to
// have no tables.
std::optional<QString> ObscuronActions::PlanLines(const ScrambleViewModel& scramble) {
    const std::vector<ScrambleTableViewModel*> tables = scramble.Tables();
    if (tables.empty()) {
        if (!scramble.Schema()) return std::nullopt;
        return QStringLiteral("The database has no tables.");
    }
    QStringList lines{PlanLine(scramble)};
    // Bounds the lines put in the context. If the bound were 40, a database of 55 tables would
    // give 40 lines and a note of 15 more.
    const std::size_t shown = std::min<std::size_t>(tables.size(), MaxPlanTables);
    for (std::size_t i = 0; i < shown; ++i) lines << TableLine(*tables[i]);
    if (tables.size() > shown) {
        lines << u'(' + QString::number(tables.size() - shown) +
                     QStringLiteral(" more tables are not listed; use list_tables with a filter)");
    }
    return lines.join(u'\n');
}

QString ObscuronActions::SettingsLines(const ScrambleViewModel& scramble) {
    const ScrambleOptions& options = scramble.Scramble().Options;
    // A missing seed is told as "new each run", so the model knows that two runs will differ.
    QStringList lines{QStringLiteral("Seed ") +
                      (options.Seed ? QString::number(*options.Seed) : QStringLiteral("new each run")) +
                      QStringLiteral(", language ") + options.Locale + QStringLiteral(", ") +
                      Tarvelin::Text::FormatCount(options.BatchSize) +
                      QStringLiteral(" rows at a time, let triggers fire ") +
                      (options.FireTriggers ? QStringLiteral("on") : QStringLiteral("off")) + u'.'};
    // Here each problem gets a line of its own, where Tick joins them into one tail.
    for (const QString& problem : scramble.problems()) lines << Wording::Fill(Wording::kStops, {problem});
    return lines.join(u'\n');
}

// Gives nothing without a selected row or a schema. The selected row may be unticked, and
// ColumnLines then says so.
std::optional<QString> ObscuronActions::PickedTable(const ScrambleViewModel& scramble) {
    const ScrambleTableViewModel* row = scramble.SelectedTable();
    if (!row || !scramble.Schema()) return std::nullopt;
    QString text;
    if (const std::optional<QString> full = SchemaObjects::Find(*scramble.Schema(), row->Name())) {
        QString described = SchemaObjects::Describe(*scramble.Schema(), *full, 6000);
        // The length is checked again after Describe: a text of 6500 characters keeps its first
        // 6000 and gets the note after them, so the result can run a little over 6000.
        if (described.size() > 6000) described = described.left(6000) + CutNote();
        text = described + QStringLiteral("\r\n");
    }
    return Tarvelin::Text::Trim(text + ColumnLines(*row));
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
