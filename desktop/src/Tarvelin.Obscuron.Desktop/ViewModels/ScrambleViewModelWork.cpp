// The scramble view model's database work: the password step, reading the schema, the preview,
// and backing up and scrambling after the confirmation.
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTexts.h"
#include "base/Wording.h"
#include "base/DateTime.h"
#include "base/Error.h"
#include "base/Text.h"
#include "desktop-shell/ErrorText.h"
#include "desktop-shell/Worker.h"
#include "scrambler/ObscuronException.h"
#include "scrambler/ObscuronService.h"
#include "scrambler/ScrambleProgress.h"
#include "sql/AzureSqlDnsSuffix.h"
#include "sql/SqlBackup.h"

#include <QDateTime>
#include <QPointer>

#include <memory>
#include <utility>

namespace Tarvelin::Obscuron::Desktop::ViewModels {
namespace {

using Sql::SqlTarget;
using Sql::Schema::DatabaseSchema;
using Tarvelin::Desktop::ErrorText;
using Tarvelin::Desktop::Worker;

// Runs the work that needs the database: reading the schema, previewing a table, and backing up
// and scrambling. Each job copies what it needs from the view model, gets its passwords through
// WithPasswordsAsync, does the slow part on a worker and then shows the outcome. The preview and
// the scramble also go through RunAsync, which handles the busy state and turns exceptions into an
// error or a message. A scramble settles the plan, asks for confirmation, runs, and may then call
// ReadAsync to refresh the tables. Because the user can act during a wait, values are copied
// before it and the preview is checked again after it.
constexpr std::int32_t PreviewRows = 50;

// The local time now with its offset from UTC, for the backup's file name.
DateTimeOffset LocalNow() {
    // Qt gives the offset in seconds and FromUtc is handed minutes: for UTC+05:30, 19800 / 60 =
    // 330. Zones west of UTC give a negative number.
    const int offsetMinutes = QDateTime::currentDateTime().offsetFromUtc() / 60;
    return DateTimeOffset::FromUtc(DateTime::UtcNow(), offsetMinutes);
}

}  // namespace

// Runs the work once the target's passwords are there, and a second time if the server still asks
// for one. An empty result means that no password was given; other failures pass through as
// exceptions. The work may therefore run twice and must be able to start over. It is taken by
// value, so it lives in this coroutine's frame: a lambda coroutine reads its captures from the
// lambda object, which must outlast the run.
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
        // Only the text is kept here, since C++ does not allow co_await inside a catch block; the
        // second question is asked after it.
        refusal = error.Message();
    }
    // Asked once more with the server's refusal shown; the second run's end is final.
    QCoro::Task<Services::EnsuredPasswords> again = services_.EnsurePasswordsAsync(targets, refusal);
    const Services::EnsuredPasswords givenAgain = co_await std::move(again);
    if (!givenAgain.Given) co_return std::nullopt;
    // Outside any try, so a second refusal reaches the caller as an exception instead of a third
    // question.
    QCoro::Task<T> second = work();
    co_return co_await std::move(second);
}

// Reads the schema and makes its first plan in one trip to the worker, then replaces the table
// list. Failures end up on the screen and are not thrown, so a caller learns of them from error_.
QCoro::Task<> ScrambleViewModel::ReadAsync(std::stop_token stop) {
    SetBusy(true);
    SetError(std::nullopt);
    const SqlTarget target = scramble_.Target;
    // The plan is made for these options. If they change during the read, PlanAgain notices the
    // difference and makes the plan again.
    const ScrambleOptions options = scramble_.Options;
    QPointer<ScrambleViewModel> self(this);
    std::function<QCoro::Task<ReadResult>()> read = [this, self, target, options, stop]() -> QCoro::Task<ReadResult> {
        QCoro::Task<std::shared_ptr<ObscuronService>> making = services_.CreateScramblerAsync(target, stop);
        const std::shared_ptr<ObscuronService> scrambler = co_await std::move(making);
        if (self) ShowStep(QStringLiteral("Reading ") + target.Database);
        auto reading = Worker::Run([scrambler, target, options, stop] {
            DatabaseSchema schema = scrambler->Sql().ReadSchemaAsync(target, stop);
            Planned planned = MakePlan(schema, options);
            // The schema is copied before it is moved into the result. One copy becomes schema_
            // for the screen, the other planSchema_, which is shared with the planning worker.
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
            // Both copies are replaced before ShowTables, so the screen and later worker plans use
            // the same schema. A read that fails or gets no password does not come here, and the
            // earlier tables stay.
            schema_ = std::move(result->Schema);
            planSchema_ = std::move(result->Shared);
            ShowTables(std::move(result->Plan));
        }
    } catch (...) {
        ShowFailure(std::current_exception(), QStringLiteral("Cancelled. The database was not read."));
    }
    SetBusy(false);
    SetProgress(std::nullopt);
}

// Splits the two ways a job can stop: a cancellation becomes the message, anything else the error.
// RunScrambleAsync relies on this split to tell them apart.
void ScrambleViewModel::ShowFailure(const std::exception_ptr& failure, const QString& cancelled) {
    if (ErrorText::IsCancellation(failure)) {
        SetMessage(cancelled);
    } else {
        SetError(ErrorText::Short(failure));
        failure_ = failure;
    }
}

// Wraps a job with the busy state and clears the results of the one before. It returns false for a
// failure and for a cancellation alike; the caller looks at error_ to know which.
QCoro::Task<bool> ScrambleViewModel::RunAsync(QString busyText, std::function<QCoro::Task<>()> work) {
    SetBusy(true);
    SetError(std::nullopt);
    SetMessage(std::nullopt);
    SetProgress(busyText);
    bool worked = false;
    try {
        QCoro::Task<> running = work();
        co_await std::move(running);
        // Reached also when the user gave no password, because that is an empty result and not an
        // exception. Callers must check for it themselves.
        worked = true;
    } catch (...) {
        ShowFailure(std::current_exception(), QStringLiteral("Cancelled. Nothing was changed."));
    }
    SetBusy(false);
    SetProgress(std::nullopt);
    co_return worked;
}

QCoro::Task<> ScrambleViewModel::RunPreviewCommand(std::stop_token stop) { return PreviewAsync(std::move(stop)); }

QCoro::Task<> ScrambleViewModel::PreviewAsync(std::stop_token stop) {
    // Set first, so a return before the job starts does not leave the outcome of an earlier
    // preview.
    lastPreview_ = PreviewOutcome::NotRun;
    SettlePlan();  // a press while a plan was pending previews with the newest one
    // The copies below dereference plan_ and selected_, so this check has to come before them and
    // after SettlePlan, which can replace the plan.
    if (!PlanChangesSelected()) co_return;
    const SqlTarget target = scramble_.Target;
    const ScramblePlan plan = *plan_;
    const ScrambleOptions options = scramble_.Options;
    const QString table = selected_->Name();

    // RunAsync's work returns nothing, so the preview comes back through this shared slot. It
    // stays empty when no password was given.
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
    // The job ended without an exception but the slot is empty: the password question was turned
    // down.
    if (!*preview) {
        lastPreview_ = PreviewOutcome::NoPassword;
        co_return;
    }
    // A preview made for another table or for other choices would show the wrong thing.
    if (!selected_ || !Text::EqualsOrdinalIgnoreCase(selected_->Name(), table) || !(scramble_.Options == options)) {
        // The preview was read correctly but no longer fits the screen, for example when another
        // table was selected during the wait.
        lastPreview_ = PreviewOutcome::Dropped;
        co_return;
    }
    lastPreview_ = PreviewOutcome::Shown;
    // The view model is passed as the parent.
    SetPreview(new ScramblePreviewViewModel(**preview, this));
    setDetailTab(PreviewTab);
}

// Connects the command, which returns no value, with ExecuteScrambleAsync, which needs the result.
// A run started by a click finds no waiting caller, and its result is seen only on the screen.
QCoro::Task<> ScrambleViewModel::RunScrambleCommand(std::stop_token stop) {
    // Taken at once, so a later run (a click) never writes into this run's caller's result.
    const std::shared_ptr<ScrambleResult> caller = std::exchange(scrambleResult_, nullptr);
    QCoro::Task<ScrambleResult> running = ScrambleAsync(std::move(stop));
    ScrambleResult result = co_await std::move(running);
    if (caller) *caller = std::move(result);
}

// Runs the scramble through its command, so the command's own rules apply, and still returns a
// result. The result travels through scrambleResult_, which RunScrambleCommand takes as soon as it
// starts.
QCoro::Task<ScrambleResult> ScrambleViewModel::ExecuteScrambleAsync() {
    SettlePlan();  // asked at once: whether it can run depends on the plan of the options in effect
    if (!scrambleCommand_->canExecute()) co_return ScrambleResult{};
    auto result = std::make_shared<ScrambleResult>();
    scrambleResult_ = result;
    // Tasks start at once: the run has taken its slot by the time ExecuteAsync returns.
    QCoro::Task<> running = scrambleCommand_->ExecuteAsync();
    // Still set only if the command did not start a run. It is cleared then, so a later click does
    // not write into this call's result.
    if (scrambleResult_ == result) scrambleResult_.reset();
    co_await std::move(running);
    co_return *result;
}

// Asks for confirmation, remembers the choices made there and runs the scramble. Without a plan
// that can scramble, or without a schema, it returns an empty result before any window opens.
QCoro::Task<ScrambleResult> ScrambleViewModel::ScrambleAsync(std::stop_token stop) {
    SettlePlan();  // a press while a plan was pending scrambles with the newest one
    if (!PlanCanScramble() || !schema_) co_return ScrambleResult{};
    // What runs is what the confirmation shows: plan, schema and options as they are now.
    const ScramblePlan plan = *plan_;
    // Copies, because the confirmation and the run both wait, and an edit or a new read in between
    // must not change what was confirmed.
    const DatabaseSchema schema = *schema_;
    const ScrambleOptions options = scramble_.Options;
    const SqlTarget target = scramble_.Target;

    // A result left from an earlier command must not pass for this one's.
    SetError(std::nullopt);
    SetMessage(std::nullopt);

    ScrambleChoicesViewModel::Setup setup;
    setup.Title = QStringLiteral("Scramble ") + target.Database + QStringLiteral(" on ") + target.Server + u'?';
    setup.Detail = ScrambleTexts::ConfirmText(plan, options, target.Database);
    setup.Database = target.Database;
    setup.CanBackUp = Sql::SqlBackup::CanBackUp(target, schema.ServerInfo);
    // Either sign is enough: the server's name, or what the server reported when the schema was
    // read. ServerInfo can be absent, so it is tested first.
    setup.IsAzure = Sql::IsAzureSqlServer(target.Server) || (schema.ServerInfo && schema.ServerInfo->IsAzureSqlDatabaseOrManagedInstance());
    setup.Defaults = services_.Store().Defaults();
    // Owned here, because the window and then RunScrambleAsync use it by reference until they are
    // done.
    auto choices = std::make_unique<ScrambleChoicesViewModel>(setup);
    QCoro::Task<> showing = services_.Windows().ShowScrambleAsync(*choices);
    co_await std::move(showing);
    // Leaves before the defaults are saved, so choices made in a box that was not confirmed are
    // not remembered.
    if (!choices->confirmed()) co_return ScrambleResult{ScrambleOutcome::NotConfirmed, {}};

    Services::ScrambleDefaults defaults = choices->Defaults();
    // With no back-up possible the box said nothing about the user's wish; keep the remembered one.
    if (!setup.CanBackUp) defaults.BackUp = services_.Store().Defaults().BackUp;
    try {
        services_.Store().SaveScrambleDefaults(defaults);
    } catch (const IoError&) {
        // The choices are remembered for this run; the file only misses them.
    }

    // Stays on for the whole run, including the read after it, and is cleared on both ways out
    // below.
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

// Runs the confirmed scramble and turns its end into a ScrambleResult. Options and schema are
// taken by value, so they live in the coroutine's frame; choices is a reference, and its owner
// must keep it until this ends.
QCoro::Task<ScrambleResult> ScrambleViewModel::RunScrambleAsync(const ScrambleChoicesViewModel& choices,
                                                                ScrambleOptions options, DatabaseSchema schema,
                                                                std::stop_token stop) {
    const SqlTarget target = scramble_.Target;
    const bool backUp = choices.backUp();
    const bool readAfter = choices.readAfter();
    const QString busyText = (backUp ? QStringLiteral("Backing up ") : QStringLiteral("Scrambling ")) + target.Database;

    // Where the backup went, also when the scramble after it fails.
    auto backup = std::make_shared<std::optional<QString>>();
    // Shared slots carry values out of the nested lambdas and the worker, also when an exception
    // means that nothing is returned.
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
            // The backup comes first and its place is noted at once. If it throws, the scramble is
            // not started and the slot stays empty.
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
            // Passed on unchanged, ahead of the general handler, so that ShowFailure still
            // recognises a cancellation and does not show it as an error.
            throw;
        } catch (const Tarvelin::Error& error) {
            // Only this exception type knows how far the scramble got; for other errors both slots
            // stay empty.
            if (const auto* stopped = dynamic_cast<const ObscuronException*>(&error)) {
                *scrambled = stopped->Scrambled();
                *uncertain = stopped->Uncertain();
            }
            // Without a backup there is nothing to add, so the first exception goes on as it is.
            // With one, the new error carries the old as its cause and its text says where the
            // backup is.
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
        if (error_) co_return ScrambleResult{ScrambleOutcome::Failed, *error_, *scrambled, *uncertain, std::nullopt, *backup};
        // error_ was cleared when RunAsync began, so an empty one here means that this run was
        // cancelled.
        co_return ScrambleResult{ScrambleOutcome::Cancelled, message_.value_or(QString())};
    }
    // The work ended normally without a summary, which happens when no password was given.
    if (!*summary) co_return ScrambleResult{ScrambleOutcome::NoPassword, {}};

    const ScrambleSummary& done = **summary;
    // An empty text when no backup was made, so the sentence below has no gap to fill.
    const QString backedUp = done.Backup ? Wording::Fill(Wording::kBackedUpFirst, {*done.Backup}) : QString();
    const QString outcome =
        Wording::Fill(Wording::kScrambled, {target.Database, ScrambleTexts::Done(done), backedUp + ScrambleTexts::NotesText(done)});
    std::optional<QString> readError;
    if (readAfter) {
        QCoro::Task<> reading = ReadAsync(stop);
        co_await std::move(reading);
        // ReadAsync clears the error when it starts, so what stands here comes from that read. It
        // is returned beside the Done outcome, because a failed read does not undo the scramble.
        readError = error_;
        // Set after the read, since a cancelled read writes its own message, which would hide that
        // the scramble was done.
        SetMessage(outcome);
    } else {
        SetMessage(outcome + QStringLiteral(" Read the database again to see it now."));
    }
    // Both branches above have just set the message, so the result carries the same text as the
    // screen.
    co_return ScrambleResult{ScrambleOutcome::Done, *message_, {}, {}, readError};
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
