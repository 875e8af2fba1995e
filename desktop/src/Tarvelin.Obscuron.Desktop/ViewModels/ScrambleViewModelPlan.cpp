// The scramble view model's rows, ticks and plans: the picked table, the edits of options by
// ticks and column choices, the rows of a schema just read, and plans made here or on a worker.
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleColumnViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTexts.h"
#include "base/DateTime.h"
#include "base/Text.h"
#include "desktop-shell/ErrorText.h"
#include "desktop-shell/Guard.h"
#include "desktop-shell/Worker.h"
#include "scrambler/ObscuronException.h"
#include "scrambler/ObscuronService.h"
#include "scrambler/ScramblePlanner.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <utility>

namespace Tarvelin::Obscuron::Desktop::ViewModels {
namespace {

using Sql::Schema::DatabaseSchema;
using Tarvelin::Desktop::ErrorText;
using Tarvelin::Desktop::Guard;
using Tarvelin::Desktop::Worker;

// Keeps the rows on screen, the options and the plan in step. An edit builds a new options value
// from the current one and hands it to Change. A plan is made at once on the calling thread by
// PlanAgain, or by one looping coroutine on a worker after RequestPlan; both ways end in ShowPlan,
// which fills the rows, the texts and the columns. planGeneration_ tells the newest plan from a
// stale one, and planPending_ says that plan_ is behind the options, so TickSuggested settles the
// plan before reading it. The lookups built here match names by their upper-case form.
QString Key(const QString& name) { return Text::ToUpperInvariant(name); }

}  // namespace

// --- Selection, ticks and edits --------------------------------------------------------------

void ScrambleViewModel::SetSelectedTable(ScrambleTableViewModel* row) {
    // Read before the selection changes, so the hint's signal goes out only when its value really
    // flips.
    const bool hinted = showsPickHint();
    if (!SetProperty(selected_, row, &ScrambleViewModel::selectedTableChanged)) return;
    if (hinted != showsPickHint()) emit showsPickHintChanged();
    // The preview belongs to the table left behind, so it goes before the new table's columns are
    // shown.
    SetPreview(nullptr);
    ShowColumns(true);
    previewCommand_->RaiseCanExecuteChanged();
    resetColumns_->RaiseCanExecuteChanged();
}

void ScrambleViewModel::OnTableChanged(ScrambleTableViewModel& row) {
    // No reset is asked for, so a table that already has an entry keeps its column choices.
    // Unticking erases the entry, and the choices in it go too.
    Change(WithTable(scramble_.Options, row.Name(), row.IsChecked(), false));
    tableList_->RefreshTickState();
}

void ScrambleViewModel::OnTablesTicked(const std::vector<ScrambleTableViewModel*>& rows, bool ticked) {
    // One new table map for all the rows (as WithTable folded row by row), not one copy per row:
    // thousands of rows would copy thousands of entries each.
    ScrambleOptions::TableMap tables = *scramble_.Options.Tables;
    for (const ScrambleTableViewModel* row : rows) {
        if (ticked) {
            // try_emplace leaves an existing entry alone, so ticking a group does not wipe the
            // choices of tables that were already ticked.
            tables.try_emplace(row->Name(), TableScramble{});
        } else {
            tables.erase(row->Name());
        }
    }
    ScrambleOptions options = scramble_.Options;
    options.Tables = std::make_shared<const ScrambleOptions::TableMap>(std::move(tables));
    // Change is called once for the whole group, not once per row.
    Change(options);
}

void ScrambleViewModel::OnColumnChanged(ScrambleColumnViewModel& column) {
    if (!selected_) return;
    // The column's settings are stored under the selected table; an empty optional removes the
    // stored choice (see WithColumn).
    Change(WithColumn(scramble_.Options, selected_->Name(), column.Name(), column.Settings()));
}

void ScrambleViewModel::TickSuggested() {
    SettlePlan();  // the suggestion of the options in effect, not of the ones before
    if (!plan_) return;
    QHash<QString, ScrambleTableViewModel*> byName;
    for (ScrambleTableViewModel* row : Tables()) {
        // The first row wins when two names differ only in case; a plain insert would let the last
        // one replace it.
        if (!byName.contains(Key(row->Name()))) byName.insert(Key(row->Name()), row);
    }
    ScrambleOptions options = scramble_.Options;
    for (const QString& name : plan_->Suggested) {
        // value() gives null for a name without a row. Such a name is still ticked in the options
        // below.
        if (ScrambleTableViewModel* row = byName.value(Key(name))) row->SetIsCheckedQuietly(true);
        options = WithTable(options, name, true, false);
    }
    Change(options);
    tableList_->RefreshTickState();
}

void ScrambleViewModel::ResetColumns() {
    if (!selected_ || !selected_->IsChecked()) return;
    Change(WithTable(scramble_.Options, selected_->Name(), true, true));
    // The columns show no choice now and again when the plan of the reset options lands.
    if (planPending_) rebuildPending_ = true;
    ShowColumns(true);
}

// Returns a copy of the options with one table ticked, unticked or reset; the options passed in
// stay as they were. The table map is shared and const, so an edit copies the map and swaps the
// pointer. That lets a worker go on reading the options it was given while the screen moves on to
// new ones.
ScrambleOptions ScrambleViewModel::WithTable(const ScrambleOptions& options, const QString& table, bool ticked,
                                             bool reset) {
    ScrambleOptions::TableMap tables = *options.Tables;
    if (!ticked) {
        tables.erase(table);
    } else if (reset) {
        // Reset overwrites the entry. With {A: {Email: x}}, a reset of A gives {A: {}}, while a
        // plain tick of A leaves the Email choice in place.
        tables[table] = TableScramble{};
    } else {
        tables.try_emplace(table, TableScramble{});
    }
    ScrambleOptions copy = options;
    copy.Tables = std::make_shared<const ScrambleOptions::TableMap>(std::move(tables));
    return copy;
}

// Sets one column's choice, or removes it when the choice is empty. Both levels of the map are
// copied, since the table map and the column map inside it are shared and const.
ScrambleOptions ScrambleViewModel::WithColumn(const ScrambleOptions& options, const QString& table,
                                              const QString& column, const std::optional<ColumnScramble>& choice) {
    const auto entry = options.Tables->find(table);
    // A table that is not ticked has no entry to hold choices, so the options come back unchanged
    // and the table does not become ticked by a column edit.
    if (entry == options.Tables->end()) return options;
    TableScramble::ColumnMap columns = *entry->second.Columns;
    if (choice) {
        columns[column] = *choice;
    } else {
        columns.erase(column);
    }
    ScrambleOptions::TableMap tables = *options.Tables;
    // Stored under the key already in the map, not under the name passed in, so the entry keeps
    // its spelling.
    tables[entry->first] = TableScramble{std::make_shared<const TableScramble::ColumnMap>(std::move(columns))};
    ScrambleOptions copy = options;
    copy.Tables = std::make_shared<const ScrambleOptions::TableMap>(std::move(tables));
    return copy;
}

// --- Showing the schema and the plan ---------------------------------------------------------

void ScrambleViewModel::ShowTables(std::optional<Planned> planned) {
    if (!schema_) return;
    // Copied as text, because the selection may be cleared and the rows replaced further down.
    const QString remembered = selected_ ? selected_->Name() : QString();
    const ScrambleOptions& options = scramble_.Options;
    const auto onTable = [this](ScrambleTableViewModel& row) { OnTableChanged(row); };

    std::vector<const Sql::Schema::TableInfo*> ordered;
    ordered.reserve(schema_->Tables.size());
    for (const Sql::Schema::TableInfo& table : schema_->Tables) ordered.push_back(&table);
    // Pointers are sorted, so the table records are neither copied nor moved; schema_ must stay
    // unchanged while they are in use.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
        return Text::CompareOrdinalIgnoreCase(a->FullName(), b->FullName()) < 0;
    });

    // What the list shows: each table's name, count and tick; ticked tables the database no
    // longer has stay listed, last, without a count.
    struct Listed {
        QString Name;
        std::optional<std::int64_t> Rows;
        bool Ticked;
    };
    std::vector<Listed> listed;
    listed.reserve(ordered.size());
    QSet<QString> named;
    for (const Sql::Schema::TableInfo* table : ordered) {
        QString name = table->FullName();
        const bool ticked = options.Tables->count(name) > 0;
        named.insert(Key(name));
        listed.push_back({std::move(name), table->Space ? std::optional<std::int64_t>(table->Space->Rows) : std::nullopt, ticked});
    }
    for (const auto& [name, choices] : *options.Tables) {
        // Tables of the schema are already in the set, so this pass adds just the ticked ones that
        // are gone. A name is added to the set as it is listed, so two spellings of it give one
        // row.
        if (named.contains(Key(name))) continue;
        named.insert(Key(name));
        listed.push_back({name, std::nullopt, true});
    }

    // The old plan may describe the schema before this one; PlanAgain at the end puts a new one in
    // its place.
    plan_.reset();
    std::vector<ScrambleTableViewModel*> rows = tableList_->Rows();
    // The four-iterator form also compares lengths, so an added or dropped table counts as a
    // difference. Names are compared with their case here, so a table renamed from Orders to
    // ORDERS gets a new list.
    const bool sameTables = std::equal(rows.begin(), rows.end(), listed.begin(), listed.end(),
                                       [](const ScrambleTableViewModel* row, const Listed& table) { return row->Name() == table.Name; });
    if (sameTables) {
        // The tables already listed (Read again, the read after a scramble): their rows stay, so
        // the list on screen is not built again for thousands of tables.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i]->SetRows(listed[i].Rows);
            rows[i]->SetIsCheckedQuietly(listed[i].Ticked);
        }
        tableList_->RefreshTickState();
    } else {
        // The selection is cleared before the list is replaced, so selected_ does not point at a
        // row of the old list while the new rows go in.
        SetProperty(selected_, static_cast<ScrambleTableViewModel*>(nullptr), &ScrambleViewModel::selectedTableChanged);
        rows.clear();
        rows.reserve(listed.size());
        for (const Listed& table : listed) {
            auto* row = new ScrambleTableViewModel(onTable, table.Name, tableList_);
            row->SetRows(table.Rows);
            row->SetIsCheckedQuietly(table.Ticked);
            rows.push_back(row);
        }
        tableList_->Replace(rows);
    }

    // The selection is chosen in three steps: the table selected before, else the first ticked
    // one, else the first in the list. With nothing selected before and rows A, B (ticked), C, the
    // pick is B. An empty list leaves it null.
    ScrambleTableViewModel* pick = nullptr;
    for (ScrambleTableViewModel* row : rows) {
        if (!remembered.isEmpty() && Text::EqualsOrdinalIgnoreCase(row->Name(), remembered)) {
            pick = row;
            break;
        }
    }
    if (!pick) {
        const auto ticked = std::find_if(rows.begin(), rows.end(), [](auto* row) { return row->IsChecked(); });
        if (ticked != rows.end()) pick = *ticked;
    }
    if (!pick && !rows.empty()) pick = rows.front();
    // Selected without its own column pass: the plan below shows the columns.
    SetProperty(selected_, pick, &ScrambleViewModel::selectedTableChanged);
    emit showsPickHintChanged();
    PlanAgain(true, std::move(planned));
}

// Makes a plan and turns every failure into Problems, so callers always get something to show. It
// touches no member, which is what lets the worker run it on its own copies. The options travel
// with the result, so PlanAgain can tell whether the plan still fits.
ScrambleViewModel::Planned ScrambleViewModel::MakePlan(const DatabaseSchema& schema, const ScrambleOptions& options) {
    Planned planned{options, std::nullopt, {}};
    try {
        // The result is not used; if the call throws, the handlers below turn that into a problem
        // before any planning is done.
        ObscuronService::Locale(options);
        planned.Plan = ScramblePlanner::Plan(schema, options, DateTime::Now().Date());
        planned.Problems = QStringList(planned.Plan->Problems.begin(), planned.Plan->Problems.end());
    } catch (const ObscuronException& error) {
        planned.Plan.reset();
        planned.Problems = {error.Message()};
    } catch (...) {
        // Any other failure is shown the same way: a plan that cannot be made must not leave the
        // screen waiting for one (ErrorText logs it).
        planned.Plan.reset();
        planned.Problems = {ErrorText::Short(std::current_exception())};
    }
    return planned;
}

// Plans without waiting for the worker. The new generation makes a plan still running there stale:
// if the worker started at 5, this call moves to 6 and the worker's result is dropped when it
// lands.
void ScrambleViewModel::PlanAgain(bool rebuild, std::optional<Planned> planned) {
    if (!schema_) return;
    ++planGeneration_;
    // A ready plan is used only when it was made for exactly the options in effect. If the user
    // ticked something while the database was being read, the plan is made again here.
    if (!planned || !(planned->Options == scramble_.Options)) planned = MakePlan(*schema_, scramble_.Options);
    ShowPlan(std::move(*planned), rebuild || std::exchange(rebuildPending_, false));
}

// Called before plan_ is relied on. It costs nothing when no plan is pending; otherwise it blocks
// the caller for as long as the planning takes.
void ScrambleViewModel::SettlePlan() {
    if (planPending_) PlanAgain(false);
}

// Marks the plan as out of date and makes sure one worker loop is running. Several quick edits do
// not start several workers: the later ones raise the generation, and the loop goes round again
// with the newest options.
void ScrambleViewModel::RequestPlan(bool rebuild) {
    if (!schema_ || !planSchema_) return;
    ++planGeneration_;
    // Kept until a plan is shown, so a request that needs new column rows is not lost when a later
    // one without that need overtakes it.
    rebuildPending_ = rebuildPending_ || rebuild;
    // A preview made with the options before is not what a scramble would do now.
    SetPreview(nullptr);
    SetPlanPending(true);
    if (!planRunning_) Guard::Detach(PlanOnWorkerAsync());
}

QCoro::Task<> ScrambleViewModel::PlanOnWorkerAsync() {
    // The view model can be destroyed while the worker is planning, so self is checked after the
    // wait, before any member is touched.
    const QPointer<ScrambleViewModel> self(this);
    planRunning_ = true;
    while (planPending_) {
        // Generation and options are taken together with no wait between them, so the number
        // stands for exactly these options.
        const std::uint64_t generation = planGeneration_;
        const ScrambleOptions options = scramble_.Options;
        std::optional<Planned> planned;
        try {
            // The shared pointer keeps this schema alive on the worker even if a new read replaces
            // planSchema_ meanwhile.
            auto work = [schema = planSchema_, options] { return MakePlan(*schema, options); };
            auto planning = Worker::Run(std::move(work));
            planned = co_await planning;
        } catch (...) {
            // MakePlan shows its own failures; this is the worker's (no memory, no thread).
            if (!self) co_return;
            planned = Planned{options, std::nullopt, {ErrorText::Short(std::current_exception())}};
        }
        if (!self) co_return;
        // Only the plan of the newest request is shown; an older one loops for the newest.
        if (generation == planGeneration_) ShowPlan(std::move(*planned), std::exchange(rebuildPending_, false));
    }
    // There is no wait between the loop's last test and this line. A request made while ShowPlan
    // sends its signals still finds the loop running and sets planPending_, which takes it round
    // again.
    planRunning_ = false;
}

void ScrambleViewModel::SetPlanPending(bool value) {
    SetProperty(planPending_, value, &ScrambleViewModel::planPendingChanged);
}

// The one place where a plan reaches the screen. A plan that could not be made comes with an empty
// plan_, which clears the rows' plan data and leaves the problems to be read.
void ScrambleViewModel::ShowPlan(Planned planned, bool rebuild) {
    plan_ = std::move(planned.Plan);
    SetProblems(std::move(planned.Problems));

    // Looked up by name once per plan, so thousands of rows cost one pass.
    QHash<QString, const TablePlan*> tablePlans;
    // The values are pointers into plan_, so these lookups hold only while plan_ is not replaced.
    QHash<QString, const SkippedTable*> skipped;
    QSet<QString> suggested;
    if (plan_) {
        for (const TablePlan& table : plan_->Tables) tablePlans.insert(Key(table.FullName()), &table);
        for (const SkippedTable& table : plan_->Skipped) {
            if (!skipped.contains(Key(table.Table))) skipped.insert(Key(table.Table), &table);
        }
        for (const QString& name : plan_->Suggested) suggested.insert(Key(name));
    }
    for (ScrambleTableViewModel* row : tableList_->Rows()) {
        const QString key = Key(row->Name());
        // A row the plan does not mention gets null for both pointers, which also clears what an
        // earlier plan had put there.
        row->ApplyPlan(tablePlans.value(key), skipped.value(key), suggested.contains(key));
    }

    SetSummary(plan_ ? std::optional<QString>(ScrambleTexts::PlanText(*plan_)) : std::nullopt);
    SetSuggested(plan_ ? ScrambleTexts::Suggestion(*plan_) : std::nullopt);
    SetProperty(suggestedTip_, plan_ ? ScrambleTexts::SuggestionTip(*plan_) : QString(),
                &ScrambleViewModel::suggestedTipChanged);
    SetProperty(tickSuggestedText_, ScrambleTexts::TickSuggestedText(plan_ ? &*plan_ : nullptr),
                &ScrambleViewModel::tickSuggestedTextChanged);
    SetPreview(nullptr);
    ShowColumns(rebuild);
    tableList_->RefreshTickState();
    // Cleared before the two notices below, so whoever reacts to them sees a settled plan and does
    // not plan again.
    SetPlanPending(false);
    NotifyWriteChanged();
    emit planSettled();
}

// Shows the columns of the selected table and empties the other rows. With rebuild the column rows
// are made anew from the stored choices; without it they are kept where possible and only get the
// new plan.
void ScrambleViewModel::ShowColumns(bool rebuild) {
    for (ScrambleTableViewModel* row : tableList_->Rows()) {
        if (row != selected_ && row->HasColumns()) row->SetColumns({});
    }
    if (!selected_) return;
    // Without a tick or without a plan there are no columns to show, and the table's list is
    // emptied.
    const TablePlan* table = selected_->IsChecked() && plan_ ? plan_->Find(selected_->Name()) : nullptr;
    if (!table) {
        selected_->SetColumns({});
        return;
    }
    const std::vector<ScrambleColumnViewModel*>& rows = selected_->Columns();
    // Rows are reused only if each name matches at its position. For Id, Email against Email, Id
    // the counts agree but the first pair does not, so the rows are built again; otherwise a row
    // would get another column's plan.
    if (!rebuild && rows.size() == table->Columns.size()) {
        bool pairs = true;
        for (std::size_t i = 0; i < rows.size() && pairs; ++i) {
            pairs = Text::EqualsOrdinalIgnoreCase(rows[i]->Name(), table->Columns[i].Name());
        }
        if (pairs) {
            for (std::size_t i = 0; i < rows.size(); ++i) rows[i]->Apply(table->Columns[i]);
            return;
        }
    }
    const auto entry = scramble_.Options.Tables->find(selected_->Name());
    // A table without an entry gets an empty map, so the loop below needs no special case.
    const std::shared_ptr<const TableScramble::ColumnMap> choices =
        entry != scramble_.Options.Tables->end() ? entry->second.Columns
                                                 : std::make_shared<const TableScramble::ColumnMap>();
    const auto onColumn = [this](ScrambleColumnViewModel& column) { OnColumnChanged(column); };
    std::vector<ScrambleColumnViewModel*> columns;
    columns.reserve(table->Columns.size());
    for (const ColumnPlan& column : table->Columns) {
        const auto saved = choices->find(column.Name());
        // A column without a stored choice gets an empty optional, which keeps "nothing chosen"
        // apart from a chosen setting.
        columns.push_back(new ScrambleColumnViewModel(
            column, ScramblePlanner::Choices(*table, column),
            saved != choices->end() ? std::optional<ColumnScramble>(saved->second) : std::nullopt, onColumn));
    }
    selected_->SetColumns(std::move(columns));
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
