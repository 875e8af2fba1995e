#pragma once

#include "Tarvelin.Obscuron.Desktop/Services/ObscuronServices.h"
#include "Tarvelin.Obscuron.Desktop/Services/SavedScramble.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/LocaleChoice.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScramblePreviewViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableListViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "desktop-shell/AsyncCommand.h"
#include "desktop-shell/Command.h"
#include "desktop-shell/ViewModelBase.h"
#include "scrambler/ScrambleOptions.h"
#include "scrambler/ScramblePlan.h"
#include "scrambler/ScrambleSummary.h"
#include "sql/Schema/DatabaseSchema.h"
#include "sql/SqlPasswordRequiredException.h"

#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

class ScrambleChoicesViewModel;
class ScrambleColumnViewModel;

// How a scramble command ended, for callers that report it (the assistant's tool).
enum class ScrambleOutcome {
    NotPlanned,    // nothing read, or a plan that cannot scramble: nothing was asked
    NotConfirmed,  // the confirmation closed without the typed name
    NoPassword,    // a password prompt was dismissed
    Cancelled,     // stopped before anything was changed; Message says so
    Failed,        // the back-up or the scramble failed or was stopped part-way; Error says how
    Done,          // scrambled; Message holds the outcome
};

struct ScrambleResult {
    ScrambleOutcome Outcome = ScrambleOutcome::NotPlanned;
    QString Text;  // what the command showed (Message or Error); empty when it showed nothing
    // Failed: the tables scrambled before the failure, in order; they stay scrambled.
    std::vector<QString> Scrambled;
    // Failed: the table whose commit went unanswered, so it may or may not have been scrambled;
    // none when no commit was lost.
    std::optional<QString> Uncertain;
    // Done: why reading the database again afterwards failed; none when it worked or was not asked.
    std::optional<QString> ReadError;
    // Failed: the backup file made before the failure; none when no back-up was made.
    std::optional<QString> Backup;

    QString ToString() const;
    friend bool operator==(const ScrambleResult&, const ScrambleResult&) = default;
};

// How the last preview command ended, for callers that report it (the assistant's tool).
enum class PreviewOutcome {
    NotRun,      // no preview has run, or nothing was planned or picked
    Shown,       // the preview is on the Preview tab
    NoPassword,  // a password prompt was dismissed
    Dropped,     // read, but the picked table or the choices changed meanwhile, so not shown
    Failed,      // failed or cancelled; Error or Message says so
};

// The scramble on show: one saved scramble. Reads its database's schema, shows the tables as rows
// to tick (TableList) and the columns of the selected one, turns every edit into new options that
// are saved at once and planned again on a worker (the newest options win), previews a table, and
// backs up and scrambles after a typed confirmation.
// Lives on the UI thread; the database work runs on workers against the snapshots it is given.
// Its definitions are split by concern: ScrambleViewModel.cpp (state, options, commands),
// ScrambleViewModelPlan.cpp (rows, ticks and plans), ScrambleViewModelWork.cpp (database work).
class ScrambleViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY scrambleChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY scrambleChanged)
    Q_PROPERTY(QVariant seed READ seedValue WRITE setSeedValue NOTIFY seedChanged)
    Q_PROPERTY(QStringList locales READ localeLabels CONSTANT)
    Q_PROPERTY(int selectedLocale READ selectedLocale WRITE setSelectedLocale NOTIFY selectedLocaleChanged)
    Q_PROPERTY(QVariant batchSize READ batchSizeValue WRITE setBatchSizeValue NOTIFY batchSizeChanged)
    Q_PROPERTY(bool fireTriggers READ fireTriggers WRITE setFireTriggers NOTIFY fireTriggersChanged)
    Q_PROPERTY(Tarvelin::Obscuron::Desktop::ViewModels::ScrambleTableListViewModel* tableList READ tableList CONSTANT)
    Q_PROPERTY(Tarvelin::Obscuron::Desktop::ViewModels::ScrambleTableViewModel* selectedTable READ SelectedTable WRITE
                   SetSelectedTable NOTIFY selectedTableChanged)
    Q_PROPERTY(bool showsPickHint READ showsPickHint NOTIFY showsPickHintChanged)
    Q_PROPERTY(QString summary READ summaryText NOTIFY summaryChanged)
    Q_PROPERTY(QString suggested READ suggestedOrEmpty NOTIFY suggestedChanged)
    Q_PROPERTY(bool hasSuggested READ hasSuggested NOTIFY suggestedChanged)
    // The suggestion naming every table (up to a hundred), for its tooltip.
    Q_PROPERTY(QString suggestedTip READ suggestedTip NOTIFY suggestedTipChanged)
    Q_PROPERTY(QString tickSuggestedText READ tickSuggestedText NOTIFY tickSuggestedTextChanged)
    Q_PROPERTY(QStringList problems READ problems NOTIFY problemsChanged)
    Q_PROPERTY(bool hasProblems READ hasProblems NOTIFY problemsChanged)
    Q_PROPERTY(bool planPending READ planPending NOTIFY planPendingChanged)
    Q_PROPERTY(Tarvelin::Obscuron::Desktop::ViewModels::ScramblePreviewViewModel* preview READ Preview NOTIFY
                   previewChanged)
    Q_PROPERTY(DetailTab detailTab READ detailTab WRITE setDetailTab NOTIFY detailTabChanged)
    Q_PROPERTY(QString progress READ progressText NOTIFY progressChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY messageChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool isScrambling READ isScrambling NOTIFY isScramblingChanged)
    Q_PROPERTY(Tarvelin::Desktop::Command* readCommand READ readCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* readCancelCommand READ readCancelCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* previewCommand READ previewCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* scrambleCommand READ scrambleCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* resetColumnsCommand READ resetColumnsCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* tickSuggestedCommand READ tickSuggestedCommand CONSTANT)

public:
    // The picked table's pages, in the order of their tabs.
    enum DetailTab { ColumnsTab,
                     PreviewTab };
    Q_ENUM(DetailTab)

    // Fills the option boxes from the saved scramble and builds the commands; reads, saves and
    // plans nothing.
    ScrambleViewModel(Services::ObscuronServices& services, Services::SavedScramble scramble, QObject* parent = nullptr);
    ~ScrambleViewModel() override;

    // --- The scramble and its options -------------------------------------------------------
    const Services::SavedScramble& Scramble() const { return scramble_; }
    QString title() const { return scramble_.Target.Database; }
    QString detail() const { return Services::ObscuronServices::Describe(scramble_.Target); }

    const std::optional<double>& Seed() const { return seed_; }
    // Empty: a new seed per run; a number is rounded half to even and held to 32 bits.
    void SetSeed(std::optional<double> seed);
    const std::vector<LocaleChoice>& Locales() const { return locales_; }
    const LocaleChoice& SelectedLocaleChoice() const { return locales_[static_cast<std::size_t>(selectedLocale_)]; }
    int selectedLocale() const { return selectedLocale_; }
    void setSelectedLocale(int index);
    const std::optional<double>& BatchSize() const { return batchSize_; }
    // Empty or below 1 puts 5000 back (and saves it); else rounded half to even, at most 2^31-1.
    void SetBatchSize(std::optional<double> batchSize);
    bool fireTriggers() const { return fireTriggers_; }
    void setFireTriggers(bool value);

    // --- Tables -------------------------------------------------------------------------------
    ScrambleTableListViewModel& TableList() const { return *tableList_; }
    ScrambleTableListViewModel* tableList() const { return tableList_; }
    // Every row in display order, and the rows the filter lets through.
    std::vector<ScrambleTableViewModel*> Tables() const { return tableList_->Rows(); }
    std::vector<ScrambleTableViewModel*> ShownTables() const { return tableList_->ShownRows(); }
    ScrambleTableViewModel* SelectedTable() const { return selected_; }
    void SetSelectedTable(ScrambleTableViewModel* row);
    bool showsPickHint() const { return !tableList_->IsEmpty() && !selected_; }
    // The header tick over the shown rows (see ScrambleTableListViewModel).
    std::optional<bool> AllTicked() const { return tableList_->AllTicked(); }
    void SetAllTicked(std::optional<bool> ticked) { tableList_->SetAllTicked(ticked); }

    // --- Plan ---------------------------------------------------------------------------------
    const std::optional<Sql::Schema::DatabaseSchema>& Schema() const { return schema_; }
    const std::optional<ScramblePlan>& Plan() const { return plan_; }
    const std::optional<QString>& Summary() const { return summary_; }
    const std::optional<QString>& Suggested() const { return suggested_; }
    bool hasSuggested() const { return suggested_.has_value(); }
    const QString& suggestedTip() const { return suggestedTip_; }
    QString tickSuggestedText() const { return tickSuggestedText_; }
    QStringList problems() const { return problems_; }
    bool hasProblems() const { return !problems_.isEmpty(); }
    // A plan for the options in effect is being made on a worker: Plan and the rows, summary,
    // suggestion, problems and the commands' states still show the one before; preview and
    // scramble, when run, first make the pending plan here and act on it. planSettled is emitted
    // when the plan of the options in effect is on show, also when it could not be made.
    bool planPending() const { return planPending_; }
    // Makes the pending plan here, at once, for callers that read the plan straight after an
    // edit; nothing when none is pending. The plan still on its way is then dropped.
    void SettlePlan();
    ScramblePreviewViewModel* Preview() const { return preview_; }
    DetailTab detailTab() const { return detailTab_; }
    void setDetailTab(DetailTab tab);

    // --- State --------------------------------------------------------------------------------
    const std::optional<QString>& Progress() const { return progress_; }
    const std::optional<QString>& Error() const { return error_; }
    // The failure behind Error when a command failed, kept whole so that the assistant's tools can
    // tell the model its kind without the server's words; none otherwise.
    const std::exception_ptr& Failure() const { return failure_; }
    const std::optional<QString>& Message() const { return message_; }
    bool isBusy() const { return busy_; }
    bool isScrambling() const { return scrambling_; }

    // --- Commands -----------------------------------------------------------------------------
    Tarvelin::Desktop::AsyncCommand* readCommand() const { return read_; }
    Tarvelin::Desktop::Command* readCancelCommand() const { return read_->cancelCommand(); }
    Tarvelin::Desktop::AsyncCommand* previewCommand() const { return previewCommand_; }
    Tarvelin::Desktop::AsyncCommand* scrambleCommand() const { return scrambleCommand_; }
    Tarvelin::Desktop::Command* resetColumnsCommand() const { return resetColumns_; }
    Tarvelin::Desktop::Command* tickSuggestedCommand() const { return tickSuggested_; }
    bool CanPreview() const;
    bool CanScramble() const;
    bool CanResetColumns() const;
    bool CanTickSuggested() const;
    // What the plan on show says, busy or not: the selected table has a column that changes, and
    // the plan can scramble.
    bool PlanChangesSelected() const;
    bool PlanCanScramble() const;

    // Reads the schema (with progress) and shows its tables; a failed or cancelled read keeps the
    // previous schema, rows and plan.
    QCoro::Task<> ReadAsync(std::stop_token stop);
    // The first 50 rows of the selected table, before and after; shown only when table and
    // options are still those it was made for.
    QCoro::Task<> PreviewAsync(std::stop_token stop);
    PreviewOutcome LastPreview() const { return lastPreview_; }
    // Confirms, optionally backs up, scrambles the plan and options as they were when it started,
    // and says how it ended.
    QCoro::Task<ScrambleResult> ScrambleAsync(std::stop_token stop);
    // Runs the scramble command as a click does (busy state, Stop and the application's stop
    // apply) and says how that run ended; NotPlanned when the command cannot execute now.
    QCoro::Task<ScrambleResult> ExecuteScrambleAsync();

    // Applies and saves new options at once and plans them on a worker; every edit goes through here.
    void Change(const ScrambleOptions& options);
    void TickSuggested();
    void ResetColumns();

    // Pure edits of options: tick or untick a table (reset: its column choices are dropped), and
    // set or remove one column's choice of a ticked table.
    static ScrambleOptions WithTable(const ScrambleOptions& options, const QString& table, bool ticked, bool reset);
    static ScrambleOptions WithColumn(const ScrambleOptions& options, const QString& table, const QString& column,
                                      const std::optional<ColumnScramble>& choice);

signals:
    void scrambleChanged();
    void seedChanged();
    void selectedLocaleChanged();
    void batchSizeChanged();
    void fireTriggersChanged();
    void selectedTableChanged();
    void showsPickHintChanged();
    void summaryChanged();
    void suggestedChanged();
    void suggestedTipChanged();
    void tickSuggestedTextChanged();
    void problemsChanged();
    void planPendingChanged();
    void planSettled();
    void previewChanged();
    void detailTabChanged();
    void progressChanged();
    void errorChanged();
    void messageChanged();
    void isBusyChanged();
    void isScramblingChanged();

private:
    QVariant seedValue() const;
    void setSeedValue(const QVariant& value);
    QStringList localeLabels() const;
    QVariant batchSizeValue() const;
    void setBatchSizeValue(const QVariant& value);
    QString summaryText() const { return summary_.value_or(QString()); }
    QString suggestedOrEmpty() const { return suggested_.value_or(QString()); }
    QString progressText() const { return progress_.value_or(QString()); }
    QString errorText() const { return error_.value_or(QString()); }
    QString messageText() const { return message_.value_or(QString()); }

    void SetScramble(Services::SavedScramble scramble);
    void SetError(std::optional<QString> value);
    void SetMessage(std::optional<QString> value);
    void SetProgress(std::optional<QString> value);
    void SetBusy(bool value);
    void SetScrambling(bool value);
    void SetPreview(ScramblePreviewViewModel* preview);
    void SetSummary(std::optional<QString> value);
    void SetSuggested(std::optional<QString> value);
    void SetProblems(QStringList value);
    void ShowStep(const QString& text);

    void OnSeedChanged();
    void OnSelectedLocaleChanged();
    void OnBatchSizeChanged();
    void OnFireTriggersChanged();
    void OnTableChanged(ScrambleTableViewModel& row);
    void OnTablesTicked(const std::vector<ScrambleTableViewModel*>& rows, bool ticked);
    void OnColumnChanged(ScrambleColumnViewModel& column);

    // A plan made for the schema with some options, anywhere: the plan, or the one problem that
    // kept it from being made.
    struct Planned {
        ScrambleOptions Options;
        std::optional<ScramblePlan> Plan;
        QStringList Problems;
    };
    static Planned MakePlan(const Sql::Schema::DatabaseSchema& schema, const ScrambleOptions& options);
    struct ReadResult {
        Sql::Schema::DatabaseSchema Schema;
        // A copy the plans on workers share, made on the worker so the screen does not copy it.
        std::shared_ptr<const Sql::Schema::DatabaseSchema> Shared;
        Planned Plan;  // made on the worker, so a large schema does not hold up the screen
    };

    // Shows the rows of the schema just read; a plan made with the options still in effect is
    // used as it is.
    void ShowTables(std::optional<Planned> planned = std::nullopt);
    void ShowColumns(bool rebuild);
    // Plans here and now (a plan still on its way is dropped) and shows it.
    void PlanAgain(bool rebuild, std::optional<Planned> planned = std::nullopt);
    // Marks the plan pending and has a worker make it; requests made while one runs coalesce into
    // one more plan for the newest options.
    void RequestPlan(bool rebuild);
    QCoro::Task<> PlanOnWorkerAsync();
    // Shows a plan made for the options in effect: rows, texts, columns, commands.
    void ShowPlan(Planned planned, bool rebuild);
    void SetPlanPending(bool value);
    void NotifyWriteChanged();

    QCoro::Task<> RunPreviewCommand(std::stop_token stop);
    QCoro::Task<> RunScrambleCommand(std::stop_token stop);
    // The password step around one database operation: asks for missing SQL-login passwords,
    // runs the work, and after a refused login asks once more with the refusal shown and runs it
    // again. None when the user dismissed a prompt.
    template <typename T>
    QCoro::Task<std::optional<T>> WithPasswordsAsync(std::function<QCoro::Task<T>()> work);
    // The busy wrapper of preview and scramble: shows failures, resets the busy state; false when
    // the work failed or was cancelled.
    QCoro::Task<bool> RunAsync(QString busyText, std::function<QCoro::Task<>()> work);
    // A failed read or work item: a cancellation shows `cancelled` as a message, anything else
    // shows as the error and is kept for its details.
    void ShowFailure(const std::exception_ptr& failure, const QString& cancelled);
    QCoro::Task<ScrambleResult> RunScrambleAsync(const ScrambleChoicesViewModel& choices, ScrambleOptions options,
                                                 Sql::Schema::DatabaseSchema schema, std::stop_token stop);

    Services::ObscuronServices& services_;
    Services::SavedScramble scramble_;
    bool loading_ = false;

    std::optional<double> seed_;
    std::vector<LocaleChoice> locales_;
    int selectedLocale_ = 0;
    std::optional<double> batchSize_;
    bool fireTriggers_ = false;

    ScrambleTableListViewModel* tableList_;
    ScrambleTableViewModel* selected_ = nullptr;

    std::optional<Sql::Schema::DatabaseSchema> schema_;
    std::shared_ptr<const Sql::Schema::DatabaseSchema> planSchema_;  // schema_, shared with workers
    // Counts plan requests: a plan made for an older count is for options since changed.
    std::uint64_t planGeneration_ = 0;
    bool planPending_ = false;
    bool planRunning_ = false;     // a worker is making a plan
    bool rebuildPending_ = false;  // the pending plan rebuilds the selected table's columns
    std::optional<ScramblePlan> plan_;
    std::optional<QString> summary_;
    std::optional<QString> suggested_;
    QString suggestedTip_;
    QString tickSuggestedText_ = QStringLiteral("Tick them");
    QStringList problems_;
    ScramblePreviewViewModel* preview_ = nullptr;
    DetailTab detailTab_ = ColumnsTab;
    PreviewOutcome lastPreview_ = PreviewOutcome::NotRun;

    std::optional<QString> progress_;
    std::optional<QString> error_;
    std::exception_ptr failure_;
    std::optional<QString> message_;
    bool busy_ = false;
    bool scrambling_ = false;

    Tarvelin::Desktop::AsyncCommand* read_;
    Tarvelin::Desktop::AsyncCommand* previewCommand_;
    Tarvelin::Desktop::AsyncCommand* scrambleCommand_;
    // Where the next run of the scramble command puts how it ended, for ExecuteScrambleAsync.
    std::shared_ptr<ScrambleResult> scrambleResult_;
    Tarvelin::Desktop::Command* resetColumns_;
    Tarvelin::Desktop::Command* tickSuggested_;
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
