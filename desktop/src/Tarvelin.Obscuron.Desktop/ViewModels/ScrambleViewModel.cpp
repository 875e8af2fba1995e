#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/CultureNumbers.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleColumnViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScramblePreviewViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "base/DateTime.h"
#include "base/Error.h"
#include "base/RecordText.h"
#include "base/Text.h"
#include "desktop-shell/ErrorText.h"
#include "desktop-shell/Guard.h"
#include "desktop-shell/IDialogService.h"
#include "desktop-shell/Worker.h"
#include "scrambler/ObscuronException.h"
#include "scrambler/ObscuronService.h"
#include "scrambler/ScramblePlanner.h"
#include "scrambler/ScrambleProgress.h"
#include "sql/AzureSqlDnsSuffix.h"
#include "sql/SqlBackup.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace Tarvelin::Obscuron::Desktop::ViewModels {
namespace {

using Sql::Schema::DatabaseSchema;
using Sql::SqlTarget;
using Tarvelin::Desktop::AsyncCommand;
using Tarvelin::Desktop::Command;
using Tarvelin::Desktop::ErrorText;
using Tarvelin::Desktop::Guard;
using Tarvelin::Desktop::Worker;

constexpr std::int32_t PreviewRows = 50;
// The suggestion line names at most this many tables.
constexpr std::size_t SuggestedNamed = 5;

// Halves to the even neighbour (the default rounding mode), then held to the range.
std::int32_t RoundToInt32(double value, double low, double high) {
    const double rounded = std::nearbyint(value);
    if (std::isnan(rounded)) return static_cast<std::int32_t>(low);
    return static_cast<std::int32_t>(std::clamp(rounded, low, high));
}

QString Key(const QString& name) { return Text::ToUpperInvariant(name); }

// The local time now with its offset from UTC, for the backup's file name.
DateTimeOffset LocalNow() {
    const int offsetMinutes = QDateTime::currentDateTime().offsetFromUtc() / 60;
    return DateTimeOffset::FromUtc(DateTime::UtcNow(), offsetMinutes);
}

}  // namespace

QString ScrambleResult::ToString() const {
    static const char* const names[] = {"NotPlanned", "NotConfirmed", "NoPassword", "Cancelled", "Failed", "Done"};
    return RecordText(u"ScrambleResult")
        .Field(u"Outcome", QString::fromLatin1(names[static_cast<int>(Outcome)]))
        .Field(u"Text", Text)
        .Items(u"Scrambled", u"String", Scrambled.size())
        .Field(u"Uncertain", Uncertain)
        .Field(u"ReadError", ReadError)
        .Done();
}

// --- Construction ----------------------------------------------------------------------------

ScrambleViewModel::ScrambleViewModel(Services::ObscuronServices& services, Services::SavedScramble scramble,
                                     QObject* parent)
    : ViewModelBase(parent),
      services_(services),
      scramble_(std::move(scramble)),
      tables_(new Tarvelin::Desktop::ViewModelList(this)),
      shownTables_(new Tarvelin::Desktop::ViewModelList(this)) {
    loading_ = true;
    const ScrambleOptions& options = scramble_.Options;
    if (options.Seed) seed_ = *options.Seed;
    locales_ = LocaleChoice::All();
    const auto known = std::find_if(locales_.begin(), locales_.end(),
                                    [&](const LocaleChoice& choice) { return choice.Key == options.Locale; });
    if (known == locales_.end()) locales_.push_back(LocaleChoice{options.Locale, options.Locale});
    for (std::size_t i = 0; i < locales_.size(); ++i) {
        if (locales_[i].Key == options.Locale) {
            selectedLocale_ = static_cast<int>(i);
            break;
        }
    }
    batchSize_ = options.BatchSize;
    fireTriggers_ = options.FireTriggers;
    loading_ = false;
}

ScrambleViewModel::~ScrambleViewModel() = default;

// --- Plain setters ---------------------------------------------------------------------------

void ScrambleViewModel::SetScramble(Services::SavedScramble scramble) {
    SetProperty(scramble_, std::move(scramble), &ScrambleViewModel::scrambleChanged, "scramble");
}

void ScrambleViewModel::SetError(std::optional<QString> value) {
    failure_ = nullptr;
    SetProperty(error_, std::move(value), &ScrambleViewModel::errorChanged, "error");
}

void ScrambleViewModel::SetMessage(std::optional<QString> value) {
    SetProperty(message_, std::move(value), &ScrambleViewModel::messageChanged, "message");
}

void ScrambleViewModel::SetProgress(std::optional<QString> value) {
    SetProperty(progress_, std::move(value), &ScrambleViewModel::progressChanged, "progress");
}

void ScrambleViewModel::SetBusy(bool value) {
    if (!SetProperty(busy_, value, &ScrambleViewModel::isBusyChanged, "isBusy")) return;
    NotifyWriteChanged();
    if (tickSuggested_) tickSuggested_->RaiseCanExecuteChanged();
}

void ScrambleViewModel::SetScrambling(bool value) {
    SetProperty(scrambling_, value, &ScrambleViewModel::isScramblingChanged, "isScrambling");
}

void ScrambleViewModel::SetPreview(ScramblePreviewViewModel* preview) {
    if (preview_ == preview) return;
    ScramblePreviewViewModel* old = preview_;
    SetProperty(preview_, preview, &ScrambleViewModel::previewChanged, "preview");
    if (old) old->deleteLater();
}

void ScrambleViewModel::SetSummary(std::optional<QString> value) {
    SetProperty(summary_, std::move(value), &ScrambleViewModel::summaryChanged, "summary");
}

void ScrambleViewModel::SetSuggested(std::optional<QString> value) {
    if (!SetProperty(suggested_, std::move(value), &ScrambleViewModel::suggestedChanged, "suggested")) return;
    if (tickSuggested_) tickSuggested_->RaiseCanExecuteChanged();
}

void ScrambleViewModel::SetProblems(QStringList value) {
    SetProperty(problems_, std::move(value), &ScrambleViewModel::problemsChanged, "problems");
}

void ScrambleViewModel::ShowStep(const QString& text) { SetProgress(text); }

void ScrambleViewModel::setDetailTab(int tab) {
    SetProperty(detailTab_, tab, &ScrambleViewModel::detailTabChanged, "detailTab");
}

QObject* ScrambleViewModel::previewObject() const { return preview_; }

// --- Options ---------------------------------------------------------------------------------

QVariant ScrambleViewModel::seedValue() const {
    // The box shows the whole number in use, not a fraction or a number past the range.
    return seed_ ? QVariant(static_cast<double>(RoundToInt32(*seed_, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max())))
                 : QVariant();
}

void ScrambleViewModel::setSeedValue(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    SetSeed(value.isValid() && !value.isNull() && ok ? std::optional<double>(number) : std::nullopt);
}

void ScrambleViewModel::SetSeed(std::optional<double> seed) {
    if (SetProperty(seed_, seed, &ScrambleViewModel::seedChanged, "seed")) OnSeedChanged();
}

void ScrambleViewModel::OnSeedChanged() {
    if (loading_) return;
    ScrambleOptions options = scramble_.Options;
    options.Seed = seed_ ? std::optional<std::int32_t>(RoundToInt32(*seed_, std::numeric_limits<std::int32_t>::min(),
                                                                     std::numeric_limits<std::int32_t>::max()))
                         : std::nullopt;
    Change(options);
}

QStringList ScrambleViewModel::localeLabels() const {
    QStringList labels;
    for (const LocaleChoice& choice : locales_) labels << choice.Label;
    return labels;
}

void ScrambleViewModel::setSelectedLocale(int index) {
    if (index < 0 || index >= static_cast<int>(locales_.size())) return;  // no pick does nothing
    if (SetProperty(selectedLocale_, index, &ScrambleViewModel::selectedLocaleChanged, "selectedLocale")) {
        OnSelectedLocaleChanged();
    }
}

void ScrambleViewModel::OnSelectedLocaleChanged() {
    if (loading_) return;
    ScrambleOptions options = scramble_.Options;
    options.Locale = SelectedLocale().Key;
    Change(options);
}

QVariant ScrambleViewModel::batchSizeValue() const {
    if (!batchSize_) return {};
    if (!(*batchSize_ >= 1)) return QVariant(*batchSize_);  // about to become 5000
    return QVariant(static_cast<double>(RoundToInt32(*batchSize_, 1, std::numeric_limits<std::int32_t>::max())));
}

void ScrambleViewModel::setBatchSizeValue(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    SetBatchSize(value.isValid() && !value.isNull() && ok ? std::optional<double>(number) : std::nullopt);
}

void ScrambleViewModel::SetBatchSize(std::optional<double> batchSize) {
    if (SetProperty(batchSize_, batchSize, &ScrambleViewModel::batchSizeChanged, "batchSize")) OnBatchSizeChanged();
}

void ScrambleViewModel::OnBatchSizeChanged() {
    if (loading_) return;
    if (!batchSize_ || !(*batchSize_ >= 1)) {
        // Runs this handler again with 5000, which saves it.
        SetBatchSize(static_cast<double>(ScrambleOptions::DefaultBatchSize));
        return;
    }
    ScrambleOptions options = scramble_.Options;
    options.BatchSize = RoundToInt32(*batchSize_, 1, std::numeric_limits<std::int32_t>::max());
    Change(options);
}

void ScrambleViewModel::setFireTriggers(bool value) {
    if (SetProperty(fireTriggers_, value, &ScrambleViewModel::fireTriggersChanged, "fireTriggers")) {
        OnFireTriggersChanged();
    }
}

void ScrambleViewModel::OnFireTriggersChanged() {
    if (loading_) return;
    ScrambleOptions options = scramble_.Options;
    options.FireTriggers = fireTriggers_;
    Change(options);
}

void ScrambleViewModel::Change(const ScrambleOptions& options) {
    SetScramble(Services::SavedScramble(scramble_.Target, options));
    SetMessage(std::nullopt);
    try {
        services_.Store().Save(scramble_);
    } catch (const IoError& error) {
        // The new options stay in effect and are planned; the file keeps the old ones.
        SetError(QStringLiteral("Could not save the scramble: ") + ErrorText::Short(error));
    }
    RequestPlan(false);
}

// --- Tables ----------------------------------------------------------------------------------

std::vector<ScrambleTableViewModel*> ScrambleViewModel::Tables() const {
    std::vector<ScrambleTableViewModel*> rows;
    rows.reserve(tables_->Items().size());
    for (QObject* item : tables_->Items()) rows.push_back(static_cast<ScrambleTableViewModel*>(item));
    return rows;
}

std::vector<ScrambleTableViewModel*> ScrambleViewModel::ShownTables() const {
    std::vector<ScrambleTableViewModel*> rows;
    rows.reserve(shownTables_->Items().size());
    for (QObject* item : shownTables_->Items()) rows.push_back(static_cast<ScrambleTableViewModel*>(item));
    return rows;
}

void ScrambleViewModel::setFilter(const QString& value) {
    if (filter_ == value) return;
    filter_ = value;
    ApplyFilter();
    emit filterChanged();
}

void ScrambleViewModel::ApplyFilter() {
    const QString wanted = Key(Text::Trim(filter_));
    std::vector<QObject*> shown;
    shown.reserve(tables_->Items().size());
    for (QObject* item : tables_->Items()) {
        auto* row = static_cast<ScrambleTableViewModel*>(item);
        const bool show = wanted.isEmpty() || Text::ContainsOrdinal(Key(row->Name()), wanted);
        row->SetIsShown(show);
        if (show) shown.push_back(row);
    }
    // Only the rows that come or go are inserted or removed; the view keeps the others.
    shownTables_->ReplaceOrdered(shown, tables_->Items());
    AnnounceAllTicked();
}

QObject* ScrambleViewModel::selectedTableObject() const { return selected_; }

void ScrambleViewModel::setSelectedTableObject(QObject* row) {
    SetSelectedTable(qobject_cast<ScrambleTableViewModel*>(row));
}

void ScrambleViewModel::SetSelectedTable(ScrambleTableViewModel* row) {
    const bool hinted = showsPickHint();
    if (!SetProperty(selected_, row, &ScrambleViewModel::selectedTableChanged, "selectedTable")) return;
    if (hinted != showsPickHint()) emit showsPickHintChanged();
    SetPreview(nullptr);
    ShowColumns(true);
    if (previewCommand_) previewCommand_->RaiseCanExecuteChanged();
    if (resetColumns_) resetColumns_->RaiseCanExecuteChanged();
}

bool ScrambleViewModel::showsPickHint() const { return tables_->count() > 0 && !selected_; }

std::optional<bool> ScrambleViewModel::AllTicked() const {
    bool any = false;
    bool all = true;
    for (QObject* item : shownTables_->Items()) {
        const bool ticked = static_cast<ScrambleTableViewModel*>(item)->IsChecked();
        any = any || ticked;
        all = all && ticked;
    }
    if (!any) return false;
    if (all) return true;
    return std::nullopt;
}

void ScrambleViewModel::SetAllTicked(std::optional<bool> ticked) {
    const std::optional<bool> now = AllTicked();
    const bool tick = !now ? true : ticked.value_or(false);
    // One new table map for all the rows (as WithTable folded row by row), not one copy per row:
    // thousands of rows would copy thousands of entries each.
    ScrambleOptions::TableMap tables = *scramble_.Options.Tables;
    for (QObject* item : shownTables_->Items()) {
        auto* row = static_cast<ScrambleTableViewModel*>(item);
        row->SetIsCheckedQuietly(tick);
        if (tick) {
            tables.try_emplace(row->Name(), TableScramble{});
        } else {
            tables.erase(row->Name());
        }
    }
    ScrambleOptions options = scramble_.Options;
    options.Tables = std::make_shared<const ScrambleOptions::TableMap>(std::move(tables));
    Change(options);
    AnnounceAllTicked();
}

QVariant ScrambleViewModel::allTickedValue() const {
    const std::optional<bool> ticked = AllTicked();
    return ticked ? QVariant(*ticked) : QVariant();
}

void ScrambleViewModel::setAllTickedValue(const QVariant& value) {
    SetAllTicked(value.isValid() && !value.isNull() ? std::optional<bool>(value.toBool()) : std::nullopt);
}

void ScrambleViewModel::AnnounceAllTicked() { emit allTickedChanged(); }

void ScrambleViewModel::OnTableChanged(ScrambleTableViewModel& row) {
    Change(WithTable(scramble_.Options, row.Name(), row.IsChecked(), false));
    AnnounceAllTicked();
}

void ScrambleViewModel::OnColumnChanged(ScrambleColumnViewModel& column) {
    if (!selected_) return;
    Change(WithColumn(scramble_.Options, selected_->Name(), column.Name(), column.Settings()));
}

void ScrambleViewModel::TickSuggested() {
    SettlePlan();  // the suggestion of the options in effect, not of the ones before
    if (!plan_) return;
    QHash<QString, ScrambleTableViewModel*> byName;
    for (ScrambleTableViewModel* row : Tables()) {
        if (!byName.contains(Key(row->Name()))) byName.insert(Key(row->Name()), row);
    }
    ScrambleOptions options = scramble_.Options;
    for (const QString& name : plan_->Suggested) {
        if (ScrambleTableViewModel* row = byName.value(Key(name))) row->SetIsCheckedQuietly(true);
        options = WithTable(options, name, true, false);
    }
    Change(options);
    AnnounceAllTicked();
}

void ScrambleViewModel::ResetColumns() {
    if (!selected_ || !selected_->IsChecked()) return;
    Change(WithTable(scramble_.Options, selected_->Name(), true, true));
    // The columns show no choice now and again when the plan of the reset options lands.
    if (planPending_) rebuildPending_ = true;
    ShowColumns(true);
}

ScrambleOptions ScrambleViewModel::WithTable(const ScrambleOptions& options, const QString& table, bool ticked,
                                             bool reset) {
    ScrambleOptions::TableMap tables = *options.Tables;
    if (!ticked) {
        tables.erase(table);
    } else if (reset) {
        tables[table] = TableScramble{};
    } else {
        tables.try_emplace(table, TableScramble{});
    }
    ScrambleOptions copy = options;
    copy.Tables = std::make_shared<const ScrambleOptions::TableMap>(std::move(tables));
    return copy;
}

ScrambleOptions ScrambleViewModel::WithColumn(const ScrambleOptions& options, const QString& table,
                                              const QString& column, const std::optional<ColumnScramble>& choice) {
    const auto entry = options.Tables->find(table);
    if (entry == options.Tables->end()) return options;
    TableScramble::ColumnMap columns = *entry->second.Columns;
    if (choice) {
        columns[column] = *choice;
    } else {
        columns.erase(column);
    }
    ScrambleOptions::TableMap tables = *options.Tables;
    tables[entry->first] = TableScramble{std::make_shared<const TableScramble::ColumnMap>(std::move(columns))};
    ScrambleOptions copy = options;
    copy.Tables = std::make_shared<const ScrambleOptions::TableMap>(std::move(tables));
    return copy;
}

// --- Showing the schema and the plan ---------------------------------------------------------

void ScrambleViewModel::ShowTables(std::optional<Planned> planned) {
    if (!schema_) return;
    const QString remembered = selected_ ? selected_->Name() : QString();
    const ScrambleOptions& options = scramble_.Options;
    const auto onTable = [this](ScrambleTableViewModel& row) { OnTableChanged(row); };

    std::vector<const Sql::Schema::TableInfo*> ordered;
    ordered.reserve(schema_->Tables.size());
    for (const Sql::Schema::TableInfo& table : schema_->Tables) ordered.push_back(&table);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
        return Text::CompareOrdinalIgnoreCase(a->FullName(), b->FullName()) < 0;
    });

    std::vector<QObject*> rows;
    rows.reserve(ordered.size());
    QSet<QString> named;
    for (const Sql::Schema::TableInfo* table : ordered) {
        auto* row = new ScrambleTableViewModel(onTable, table->FullName(), this);
        row->SetRows(table->Space ? std::optional<std::int64_t>(table->Space->Rows) : std::nullopt);
        row->SetIsCheckedQuietly(options.Tables->count(row->Name()) > 0);
        named.insert(Key(row->Name()));
        rows.push_back(row);
    }
    // Ticked tables the database no longer has stay listed, last, without a count.
    for (const auto& [name, choices] : *options.Tables) {
        if (named.contains(Key(name))) continue;
        auto* row = new ScrambleTableViewModel(onTable, name, this);
        row->SetIsCheckedQuietly(true);
        named.insert(Key(name));
        rows.push_back(row);
    }

    plan_.reset();
    SetProperty(selected_, static_cast<ScrambleTableViewModel*>(nullptr), &ScrambleViewModel::selectedTableChanged,
                "selectedTable");
    const std::vector<QObject*> old = tables_->Items();
    shownTables_->Clear();
    tables_->Clear();
    for (QObject* row : old) row->deleteLater();
    tables_->Insert(0, rows);
    ApplyFilter();

    ScrambleTableViewModel* pick = nullptr;
    for (QObject* item : rows) {
        auto* row = static_cast<ScrambleTableViewModel*>(item);
        if (!remembered.isEmpty() && Text::EqualsOrdinalIgnoreCase(row->Name(), remembered)) {
            pick = row;
            break;
        }
    }
    if (!pick) {
        for (QObject* item : rows) {
            if (static_cast<ScrambleTableViewModel*>(item)->IsChecked()) {
                pick = static_cast<ScrambleTableViewModel*>(item);
                break;
            }
        }
    }
    if (!pick && !rows.empty()) pick = static_cast<ScrambleTableViewModel*>(rows.front());
    // Selected without its own column pass: the plan below shows the columns.
    SetProperty(selected_, pick, &ScrambleViewModel::selectedTableChanged, "selectedTable");
    emit showsPickHintChanged();
    PlanAgain(true, std::move(planned));
}

ScrambleViewModel::Planned ScrambleViewModel::MakePlan(const DatabaseSchema& schema, const ScrambleOptions& options) {
    Planned planned{options, std::nullopt, {}};
    try {
        ObscuronService::Locale(options);
        planned.Plan = ScramblePlanner::Plan(schema, options, DateTime::Now().Date());
        planned.Problems = QStringList(planned.Plan->Problems.begin(), planned.Plan->Problems.end());
    } catch (const ObscuronException& error) {
        planned.Plan.reset();
        planned.Problems = {error.Message()};
    }
    return planned;
}

void ScrambleViewModel::PlanAgain(bool rebuild, std::optional<Planned> planned) {
    if (!schema_) return;
    ++planGeneration_;
    if (!planned || !(planned->Options == scramble_.Options)) planned = MakePlan(*schema_, scramble_.Options);
    ShowPlan(std::move(*planned), rebuild || std::exchange(rebuildPending_, false));
}

void ScrambleViewModel::SettlePlan() {
    if (planPending_) PlanAgain(false);
}

void ScrambleViewModel::RequestPlan(bool rebuild) {
    if (!schema_ || !planSchema_) return;
    ++planGeneration_;
    rebuildPending_ = rebuildPending_ || rebuild;
    // A preview made with the options before is not what a scramble would do now.
    SetPreview(nullptr);
    SetPlanPending(true);
    if (!planRunning_) Guard::Detach(PlanOnWorkerAsync());
}

QCoro::Task<> ScrambleViewModel::PlanOnWorkerAsync() {
    const QPointer<ScrambleViewModel> self(this);
    planRunning_ = true;
    try {
        while (planPending_) {
            const std::uint64_t generation = planGeneration_;
            auto work = [schema = planSchema_, options = scramble_.Options] { return MakePlan(*schema, options); };
            auto planning = Worker::Run(std::move(work));
            Planned planned = co_await planning;
            if (!self) co_return;
            // Only the plan of the newest request is shown; an older one loops for the newest.
            if (generation == planGeneration_) ShowPlan(std::move(planned), std::exchange(rebuildPending_, false));
        }
    } catch (...) {
        if (self) planRunning_ = false;
        throw;
    }
    planRunning_ = false;
}

void ScrambleViewModel::SetPlanPending(bool value) {
    if (!SetProperty(planPending_, value, &ScrambleViewModel::planPendingChanged, "planPending")) return;
    NotifyWriteChanged();
}

void ScrambleViewModel::ShowPlan(Planned planned, bool rebuild) {
    plan_ = std::move(planned.Plan);
    SetProblems(std::move(planned.Problems));

    // Looked up by name once per plan, so thousands of rows cost one pass.
    QHash<QString, const TablePlan*> tablePlans;
    QHash<QString, const SkippedTable*> skipped;
    QSet<QString> suggested;
    if (plan_) {
        for (const TablePlan& table : plan_->Tables) tablePlans.insert(Key(table.FullName()), &table);
        for (const SkippedTable& table : plan_->Skipped) {
            if (!skipped.contains(Key(table.Table))) skipped.insert(Key(table.Table), &table);
        }
        for (const QString& name : plan_->Suggested) suggested.insert(Key(name));
    }
    for (QObject* item : tables_->Items()) {
        auto* row = static_cast<ScrambleTableViewModel*>(item);
        const QString key = Key(row->Name());
        row->ApplyPlan(tablePlans.value(key), skipped.value(key), suggested.contains(key));
    }

    SetSummary(plan_ ? std::optional<QString>(PlanText(*plan_)) : std::nullopt);
    SetSuggested(plan_ ? SuggestedText(*plan_) : std::nullopt);
    const QString tickText = plan_ && plan_->Suggested.size() == 1 ? QStringLiteral("Tick it") : QStringLiteral("Tick them");
    SetProperty(tickSuggestedText_, tickText, &ScrambleViewModel::tickSuggestedTextChanged, "tickSuggestedText");
    SetPreview(nullptr);
    ShowColumns(rebuild);
    AnnounceAllTicked();
    SetPlanPending(false);
    NotifyWriteChanged();
    emit planSettled();
}

void ScrambleViewModel::ShowColumns(bool rebuild) {
    for (QObject* item : tables_->Items()) {
        auto* row = static_cast<ScrambleTableViewModel*>(item);
        if (row != selected_ && row->HasColumns()) row->SetColumns({});
    }
    if (!selected_) return;
    const TablePlan* table = selected_->IsChecked() && plan_ ? plan_->Find(selected_->Name()) : nullptr;
    if (!table) {
        selected_->SetColumns({});
        return;
    }
    const std::vector<ScrambleColumnViewModel*>& rows = selected_->Columns();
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
    const std::shared_ptr<const TableScramble::ColumnMap> choices =
        entry != scramble_.Options.Tables->end() ? entry->second.Columns
                                                 : std::make_shared<const TableScramble::ColumnMap>();
    const auto onColumn = [this](ScrambleColumnViewModel& column) { OnColumnChanged(column); };
    std::vector<ScrambleColumnViewModel*> columns;
    columns.reserve(table->Columns.size());
    for (const ColumnPlan& column : table->Columns) {
        const auto saved = choices->find(column.Name());
        columns.push_back(new ScrambleColumnViewModel(
            column, ScramblePlanner::Choices(*table, column),
            saved != choices->end() ? std::optional<ColumnScramble>(saved->second) : std::nullopt, onColumn));
    }
    selected_->SetColumns(std::move(columns));
}

// --- Commands --------------------------------------------------------------------------------

AsyncCommand* ScrambleViewModel::readCommand() {
    if (!read_) read_ = new AsyncCommand([this](std::stop_token stop) { return ReadAsync(std::move(stop)); }, {}, this);
    return read_;
}

Command* ScrambleViewModel::readCancelCommand() { return readCommand()->cancelCommand(); }

AsyncCommand* ScrambleViewModel::previewCommand() {
    if (!previewCommand_) {
        previewCommand_ = new AsyncCommand([this](std::stop_token stop) { return RunPreviewCommand(std::move(stop)); },
                                           [this] { return CanPreview(); }, this);
    }
    return previewCommand_;
}

AsyncCommand* ScrambleViewModel::scrambleCommand() {
    if (!scrambleCommand_) {
        scrambleCommand_ = new AsyncCommand(
            [this](std::stop_token stop) { return RunScrambleCommand(std::move(stop)); }, [this] { return CanScramble(); },
            this);
    }
    return scrambleCommand_;
}

Command* ScrambleViewModel::resetColumnsCommand() {
    if (!resetColumns_) resetColumns_ = new Command([this] { ResetColumns(); }, [this] { return CanResetColumns(); }, this);
    return resetColumns_;
}

Command* ScrambleViewModel::tickSuggestedCommand() {
    if (!tickSuggested_) {
        tickSuggested_ = new Command([this] { TickSuggested(); }, [this] { return CanTickSuggested(); }, this);
    }
    return tickSuggested_;
}

bool ScrambleViewModel::CanPreview() const {
    if (busy_ || planPending_ || !selected_ || !plan_) return false;
    const TablePlan* table = plan_->Find(selected_->Name());
    return table && !table->Changed().empty();
}

bool ScrambleViewModel::CanScramble() const { return !busy_ && !planPending_ && plan_ && plan_->CanScramble(); }

bool ScrambleViewModel::CanResetColumns() const {
    if (busy_ || !selected_) return false;
    const auto entry = scramble_.Options.Tables->find(selected_->Name());
    return entry != scramble_.Options.Tables->end() && !entry->second.Columns->empty();
}

bool ScrambleViewModel::CanTickSuggested() const { return !busy_ && suggested_.has_value(); }

void ScrambleViewModel::NotifyWriteChanged() {
    if (previewCommand_) previewCommand_->RaiseCanExecuteChanged();
    if (scrambleCommand_) scrambleCommand_->RaiseCanExecuteChanged();
    if (resetColumns_) resetColumns_->RaiseCanExecuteChanged();
}

// --- Database work ---------------------------------------------------------------------------

template <typename T>
QCoro::Task<std::optional<T>> ScrambleViewModel::WithPasswordsAsync(std::function<QCoro::Task<T>()> work) {
    const std::vector<SqlTarget> targets{scramble_.Target};
    QCoro::Task<Services::EnsuredPasswords> asking = services_.EnsurePasswordsAsync(targets, std::nullopt);
    const Services::EnsuredPasswords given = co_await std::move(asking);
    if (!given.Given) co_return std::nullopt;
    std::optional<QString> refusal;
    try {
        QCoro::Task<T> first = work();
        co_return co_await std::move(first);
    } catch (const Sql::SqlPasswordRequiredException& error) {
        refusal = error.Message();
    }
    // Asked once more with the server's refusal shown; the second run's end is final.
    QCoro::Task<Services::EnsuredPasswords> again = services_.EnsurePasswordsAsync(targets, refusal);
    const Services::EnsuredPasswords givenAgain = co_await std::move(again);
    if (!givenAgain.Given) co_return std::nullopt;
    QCoro::Task<T> second = work();
    co_return co_await std::move(second);
}

QCoro::Task<> ScrambleViewModel::ReadAsync(std::stop_token stop) {
    SetBusy(true);
    SetError(std::nullopt);
    const SqlTarget target = scramble_.Target;
    const ScrambleOptions options = scramble_.Options;
    QPointer<ScrambleViewModel> self(this);
    std::function<QCoro::Task<ReadResult>()> read = [this, self, target, options, stop]() -> QCoro::Task<ReadResult> {
        QCoro::Task<std::shared_ptr<ObscuronService>> making = services_.CreateScramblerAsync(target, stop);
        const std::shared_ptr<ObscuronService> scrambler = co_await std::move(making);
        if (self) ShowStep(QStringLiteral("Reading ") + target.Database);
        auto reading = Worker::Run([scrambler, target, options, stop] {
            DatabaseSchema schema = scrambler->Sql().ReadSchemaAsync(target, stop);
            Planned planned = MakePlan(schema, options);
            auto shared = std::make_shared<const DatabaseSchema>(schema);
            return ReadResult{std::move(schema), std::move(shared), std::move(planned)};
        });
        co_return co_await reading;
    };
    try {
        QCoro::Task<std::optional<ReadResult>> running = WithPasswordsAsync(read);
        std::optional<ReadResult> result = co_await std::move(running);
        if (!result) {
            SetError(QStringLiteral("No password was given, so the database was not read."));
        } else {
            schema_ = std::move(result->Schema);
            planSchema_ = std::move(result->Shared);
            ShowTables(std::move(result->Plan));
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (ErrorText::IsCancellation(failure)) {
            SetMessage(QStringLiteral("Cancelled. The database was not read."));
        } else {
            SetError(ErrorText::Short(failure));
            failure_ = failure;
        }
    }
    SetBusy(false);
    SetProgress(std::nullopt);
}

QCoro::Task<bool> ScrambleViewModel::RunAsync(QString busyText, std::function<QCoro::Task<>()> work) {
    SetBusy(true);
    SetError(std::nullopt);
    SetMessage(std::nullopt);
    SetProgress(busyText);
    bool worked = false;
    try {
        QCoro::Task<> running = work();
        co_await std::move(running);
        worked = true;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (ErrorText::IsCancellation(failure)) {
            SetMessage(QStringLiteral("Cancelled. Nothing was changed."));
        } else {
            SetError(ErrorText::Short(failure));
            failure_ = failure;
        }
    }
    SetBusy(false);
    SetProgress(std::nullopt);
    co_return worked;
}

QCoro::Task<> ScrambleViewModel::RunPreviewCommand(std::stop_token stop) { return PreviewAsync(std::move(stop)); }

QCoro::Task<> ScrambleViewModel::PreviewAsync(std::stop_token stop) {
    lastPreview_ = PreviewOutcome::NotRun;
    SettlePlan();
    if (!plan_ || !selected_) co_return;
    const SqlTarget target = scramble_.Target;
    const ScramblePlan plan = *plan_;
    const ScrambleOptions options = scramble_.Options;
    const QString table = selected_->Name();

    auto preview = std::make_shared<std::optional<ScramblePreview>>();
    std::function<QCoro::Task<ScramblePreview>()> make = [this, target, plan, options, table,
                                                         stop]() -> QCoro::Task<ScramblePreview> {
        QCoro::Task<std::shared_ptr<ObscuronService>> making = services_.CreateScramblerAsync(target, stop);
        const std::shared_ptr<ObscuronService> scrambler = co_await std::move(making);
        auto reading = Worker::Run([scrambler, target, plan, options, table, stop] {
            return scrambler->PreviewAsync(target, plan, options, table, PreviewRows, DateTime::Now().Date(), stop);
        });
        co_return co_await reading;
    };
    std::function<QCoro::Task<>()> work = [this, make, preview]() -> QCoro::Task<> {
        QCoro::Task<std::optional<ScramblePreview>> running = WithPasswordsAsync(make);
        *preview = co_await std::move(running);
    };
    QCoro::Task<bool> wrapped = RunAsync(QStringLiteral("Reading ") + table, work);
    const bool worked = co_await std::move(wrapped);
    if (!worked) {
        lastPreview_ = PreviewOutcome::Failed;
        co_return;
    }
    if (!*preview) {
        lastPreview_ = PreviewOutcome::NoPassword;
        co_return;
    }
    // A preview made for another table or for other choices would show the wrong thing.
    if (!selected_ || !Text::EqualsOrdinalIgnoreCase(selected_->Name(), table) || !(scramble_.Options == options)) {
        lastPreview_ = PreviewOutcome::Dropped;
        co_return;
    }
    lastPreview_ = PreviewOutcome::Shown;
    SetPreview(new ScramblePreviewViewModel(**preview, this));
    setDetailTab(1);
}

QCoro::Task<> ScrambleViewModel::RunScrambleCommand(std::stop_token stop) {
    // Taken at once, so a later run (a click) never writes into this run's caller's result.
    const std::shared_ptr<ScrambleResult> caller = std::exchange(scrambleResult_, nullptr);
    QCoro::Task<ScrambleResult> running = ScrambleAsync(std::move(stop));
    ScrambleResult result = co_await std::move(running);
    if (caller) *caller = std::move(result);
}

QCoro::Task<ScrambleResult> ScrambleViewModel::ExecuteScrambleAsync() {
    SettlePlan();  // asked at once: whether it can run depends on the plan of the options in effect
    Tarvelin::Desktop::AsyncCommand* command = scrambleCommand();
    if (!command->canExecute()) co_return ScrambleResult{};
    auto result = std::make_shared<ScrambleResult>();
    scrambleResult_ = result;
    // Tasks start at once: the run has taken its slot by the time ExecuteAsync returns.
    QCoro::Task<> running = command->ExecuteAsync();
    if (scrambleResult_ == result) scrambleResult_.reset();
    co_await std::move(running);
    co_return *result;
}

QCoro::Task<ScrambleResult> ScrambleViewModel::ScrambleAsync(std::stop_token stop) {
    SettlePlan();
    if (!plan_ || !schema_) co_return ScrambleResult{};
    // What runs is what the confirmation shows: plan, schema and options as they are now.
    const ScramblePlan plan = *plan_;
    const DatabaseSchema schema = *schema_;
    const ScrambleOptions options = scramble_.Options;
    const SqlTarget target = scramble_.Target;

    // A result left from an earlier command must not pass for this one's.
    SetError(std::nullopt);
    SetMessage(std::nullopt);

    ScrambleChoicesViewModel::Setup setup;
    setup.Title = QStringLiteral("Scramble ") + target.Database + QStringLiteral(" on ") + target.Server + u'?';
    setup.Detail = ConfirmText(plan, options, target.Database);
    setup.Database = target.Database;
    setup.CanBackUp = Sql::SqlBackup::CanBackUp(target, schema.ServerInfo);
    setup.IsAzure = Sql::IsAzureSqlServer(target.Server) ||
                    (schema.ServerInfo && (schema.ServerInfo->EngineEdition == 5 || schema.ServerInfo->EngineEdition == 8));
    setup.Defaults = services_.Store().Defaults();
    auto choices = std::make_unique<ScrambleChoicesViewModel>(setup);
    QCoro::Task<> showing = services_.Windows().ShowScrambleAsync(*choices);
    co_await std::move(showing);
    if (!choices->confirmed()) co_return ScrambleResult{ScrambleOutcome::NotConfirmed, {}};

    Services::ScrambleDefaults defaults = choices->Defaults();
    // With no back-up possible the box said nothing about the user's wish; keep the remembered one.
    if (!setup.CanBackUp) defaults.BackUp = services_.Store().Defaults().BackUp;
    try {
        services_.Store().SaveScrambleDefaults(defaults);
    } catch (const IoError&) {
        // The choices are remembered for this run; the file only misses them.
    }

    SetScrambling(true);
    ScrambleResult result;
    try {
        QCoro::Task<ScrambleResult> running = RunScrambleAsync(*choices, options, schema, stop);
        result = co_await std::move(running);
    } catch (...) {
        SetScrambling(false);
        throw;
    }
    SetScrambling(false);
    co_return result;
}

QCoro::Task<ScrambleResult> ScrambleViewModel::RunScrambleAsync(const ScrambleChoicesViewModel& choices,
                                                                ScrambleOptions options, DatabaseSchema schema,
                                                                std::stop_token stop) {
    const SqlTarget target = scramble_.Target;
    const bool backUp = choices.backUp();
    const bool readAfter = choices.readAfter();
    const QString busyText = (backUp ? QStringLiteral("Backing up ") : QStringLiteral("Scrambling ")) + target.Database;

    // Where the backup went, also when the scramble after it fails.
    auto backup = std::make_shared<std::optional<QString>>();
    auto summary = std::make_shared<std::optional<ScrambleSummary>>();
    // The tables a failing scramble had already done, and the one it may or may not have done,
    // as the engine names them.
    auto scrambled = std::make_shared<std::vector<QString>>();
    auto uncertain = std::make_shared<std::optional<QString>>();
    const ScrambleProgress progress = PostedTo(this, [this](const QString& step) { ShowStep(step); });
    std::function<QCoro::Task<ScrambleSummary>()> scramble =
        [this, target, schema, options, backUp, backup, progress, stop]() -> QCoro::Task<ScrambleSummary> {
        QCoro::Task<std::shared_ptr<ObscuronService>> making = services_.CreateScramblerAsync(target, stop);
        const std::shared_ptr<ObscuronService> scrambler = co_await std::move(making);
        auto running = Worker::Run([scrambler, target, schema, options, backUp, backup, progress, stop] {
            if (backUp) *backup = scrambler->BackUpAsync(target, schema, LocalNow(), stop);
            ScrambleSummary done = scrambler->ScrambleAsync(target, options, DateTime::Now().Date(), progress, stop);
            done.Backup = *backup;
            return done;
        });
        co_return co_await running;
    };
    std::function<QCoro::Task<>()> work = [this, scramble, summary, backup, scrambled, uncertain]() -> QCoro::Task<> {
        try {
            QCoro::Task<std::optional<ScrambleSummary>> running = WithPasswordsAsync(scramble);
            *summary = co_await std::move(running);
        } catch (const OperationCancelledError&) {
            throw;
        } catch (const Tarvelin::Error& error) {
            if (const auto* stopped = dynamic_cast<const ObscuronException*>(&error)) {
                *scrambled = stopped->Scrambled();
                *uncertain = stopped->Uncertain();
            }
            if (!*backup) throw;
            // The user needs the backup most when the scramble after it failed.
            throw InvalidOperationError(error.Message() + QStringLiteral(" The database was backed up first to ") +
                                            **backup + u'.',
                                        std::current_exception());
        }
    };
    QCoro::Task<bool> wrapped = RunAsync(busyText, work);
    const bool worked = co_await std::move(wrapped);
    if (!worked) {
        // RunAsync shows a failure as the Error and a cancellation as the Message.
        if (error_) co_return ScrambleResult{ScrambleOutcome::Failed, *error_, *scrambled, *uncertain};
        co_return ScrambleResult{ScrambleOutcome::Cancelled, message_.value_or(QString())};
    }
    if (!*summary) co_return ScrambleResult{ScrambleOutcome::NoPassword, {}};

    const ScrambleSummary& done = **summary;
    QString outcome = QStringLiteral("Scrambled ") + target.Database + QStringLiteral(": ") + Done(done) + u'.';
    if (done.Backup) outcome += QStringLiteral(" Backed it up first to ") + *done.Backup + u'.';
    outcome += NotesText(done);
    std::optional<QString> readError;
    if (readAfter) {
        QCoro::Task<> reading = ReadAsync(stop);
        co_await std::move(reading);
        readError = error_;
        SetMessage(outcome);
    } else {
        SetMessage(outcome + QStringLiteral(" Read the database again to see it now."));
    }
    co_return ScrambleResult{ScrambleOutcome::Done, *message_, {}, {}, readError};
}

// --- Texts -----------------------------------------------------------------------------------

QString ScrambleViewModel::SafeName(const QString& name) {
    QString safe = name;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'\\' || u == u'/' || u == u':' || u == u'*' || u == u'?' || u == u'"' || u == u'<' ||
            u == u'>' || u == u'|') {
            c = u'_';
        }
    }
    return safe;
}

QString ScrambleViewModel::Count(std::int64_t number, const QString& one, const QString& many) {
    return CultureNumbers::Counted(number, one, many);
}

QString ScrambleViewModel::PlanText(const ScramblePlan& plan) {
    if (plan.Tables.size() == 0) return QStringLiteral("Tick the tables to scramble.");
    std::int64_t changed = 0;
    for (const TablePlan& table : plan.Tables) changed += static_cast<std::int64_t>(table.Changed().size());
    QString text = Count(static_cast<std::int64_t>(plan.Tables.size()), QStringLiteral("table"), QStringLiteral("tables")) +
                   QStringLiteral(", ") + Count(changed, QStringLiteral("column changes"), QStringLiteral("columns change"));
    if (plan.Skipped.size() > 0) {
        text += QStringLiteral(", ") + CultureNumbers::Grouped(static_cast<std::int64_t>(plan.Skipped.size())) +
                QStringLiteral(" left out");
    }
    return text + u'.';
}

std::optional<QString> ScrambleViewModel::SuggestedText(const ScramblePlan& plan) {
    if (plan.Suggested.size() == 0) return std::nullopt;
    if (plan.Suggested.size() == 1) return plan.Suggested[0] + QStringLiteral(" is not ticked, and it looks personal.");
    // Thousands of names would fill the view: a few name the kind, the count says the rest.
    const std::size_t named = std::min(plan.Suggested.size(), SuggestedNamed);
    QStringList names;
    for (std::size_t i = 0; i < named; ++i) names << plan.Suggested[i];
    QString text = CultureNumbers::Grouped(static_cast<std::int64_t>(plan.Suggested.size())) +
                   QStringLiteral(" tables not ticked look personal: ") + names.join(QStringLiteral(", "));
    if (named < plan.Suggested.size()) {
        text += QStringLiteral(" and ") +
                CultureNumbers::Grouped(static_cast<std::int64_t>(plan.Suggested.size() - named)) +
                QStringLiteral(" more");
    }
    return text + u'.';
}

QString ScrambleViewModel::ConfirmText(const ScramblePlan& plan, const ScrambleOptions& options,
                                       const QString& database) {
    std::int64_t tables = 0;
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    bool anyCount = false;
    for (const TablePlan& table : plan.Tables) {
        const std::size_t changed = table.Changed().size();
        if (changed == 0) continue;
        ++tables;
        columns += static_cast<std::int64_t>(changed);
        if (table.Table.Space) {
            rows += table.Table.Space->Rows;
            anyCount = true;
        }
    }
    const QString rowPart = anyCount ? QStringLiteral(", about ") + CultureNumbers::Grouped(rows) + u' ' +
                                           (rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
                                     : QString();
    QStringList sentences{
        QStringLiteral("This changes ") + Count(columns, QStringLiteral("column"), QStringLiteral("columns")) +
        QStringLiteral(" in ") + Count(tables, QStringLiteral("table"), QStringLiteral("tables")) + QStringLiteral(" of ") +
        database + rowPart +
        QStringLiteral(", in place, one table at a time; each table is scrambled whole or left as it was. It can not be "
                       "undone, so only scramble a test or dev copy, never the live database. The database is read "
                       "again first, so the scramble fits it as it is now.")};
    if (!options.Seed) sentences << QStringLiteral("With no seed, the values will not match the preview.");
    if (options.FireTriggers) sentences << QStringLiteral("The tables' triggers fire as rows change.");
    return sentences.join(u' ');
}

QString ScrambleViewModel::Done(const ScrambleSummary& summary) {
    return Count(summary.Rows(), QStringLiteral("row"), QStringLiteral("rows")) + QStringLiteral(" in ") +
           Count(static_cast<std::int64_t>(summary.Tables.size()), QStringLiteral("table"), QStringLiteral("tables"));
}

QString ScrambleViewModel::NotesText(const ScrambleSummary& summary) {
    QStringList notes;
    for (const ScrambledTable& table : summary.Tables) {
        for (const QString& note : table.Notes) {
            if (!notes.contains(note)) notes << note;
        }
    }
    if (notes.isEmpty()) return {};
    QString text = u' ' + notes.mid(0, 3).join(u' ');
    if (notes.size() > 3) text += QStringLiteral(" And ") + QString::number(notes.size() - 3) + QStringLiteral(" more.");
    return text;
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
