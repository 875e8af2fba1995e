// The scramble view model against the stand-in: reading with progress and passwords, the
// options and ticks that are saved and planned at once, the preview, and back-up and scramble
// through a fake confirmation window.
#include "WorkflowFixture.h"

#include "ReadOnlyFolder.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTexts.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "common/QtPrinters.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QThreadPool>

namespace Tarvelin::Obscuron::Desktop::Testing {
namespace {

using Services::SavedScramble;
using ViewModels::ScrambleChoicesViewModel;
using ViewModels::ScrambleOutcome;
using ViewModels::ScrambleResult;
using ViewModels::ScrambleTableViewModel;
using ViewModels::ScrambleViewModel;

// Gives the string held by a cell, or an empty string when the cell holds some other alternative.
// Two cells without text therefore compare equal, so the "value has changed" checks below fail on
// them instead of passing by accident.
QString Text(const CellValue& value) {
    const auto* text = std::get_if<QString>(&value);
    return text ? *text : QString();
}

// Shared ground for the tests: a filled Shop database with Customer, Orders and Person, helpers
// that build a model before or after its first read, and a fake user who answers the confirmation
// window through windows.onScramble.
class Scramble : public WorkflowFixture {
protected:
    // GoogleTest calls just the most derived SetUp, so the base one has to be called by hand, and
    // before Shop is filled.
    void SetUp() override {
        WorkflowFixture::SetUp();
        FillShop();
    }

    // Customer and Person ticked, with a fixed seed.
    static ScrambleOptions Ticked(std::optional<std::int32_t> seed = 7) {
        ScrambleOptions options;
        // WithTable hands back changed options, so each result is fed into the next call; passing
        // the original again would lose the earlier tick.
        options = ScrambleViewModel::WithTable(options, QStringLiteral("dbo.Customer"), true, false);
        options = ScrambleViewModel::WithTable(options, QStringLiteral("dbo.Person"), true, false);
        options.Seed = seed;
        return options;
    }

    // Builds a model that has not read anything yet, for tests that watch or disturb the first
    // read. Most others start from ReadModel. The options go straight into the SavedScramble, so
    // the ticks a model starts with do not depend on what an earlier model saved.
    std::unique_ptr<ScrambleViewModel> Model(const ScrambleOptions& options = Ticked()) {
        return std::make_unique<ScrambleViewModel>(*services, SavedScramble(Target(), options));
    }

    // A model that has read Shop with the cached password.
    std::unique_ptr<ScrambleViewModel> ReadModel(const ScrambleOptions& options = Ticked()) {
        // The password has to be cached before the read, or the read would ask for one through the
        // fake windows.
        CachePassword();
        auto model = Model(options);
        Await(model->ReadAsync({}));
        // An EXPECT rather than an ASSERT, because the fatal form returns without a value and does
        // not compile in a function that returns one.
        EXPECT_EQ(model->Error(), std::nullopt);
        return model;
    }

    // Keeps the order of the rows, so comparing two results checks the sorting as well as the
    // membership.
    static QStringList Names(const std::vector<ScrambleTableViewModel*>& rows) {
        QStringList names;
        for (const ScrambleTableViewModel* row : rows) names << row->Name();
        return names;
    }

    // Finds a row by its full name, such as dbo.Person. The pointer belongs to the model: look it
    // up again after a read that may rebuild the rows, and do not use it after the model is gone.
    static ScrambleTableViewModel* Row(const ScrambleViewModel& model, const QString& name) {
        for (ScrambleTableViewModel* row : model.Tables()) {
            if (row->Name() == name) return row;
        }
        // Reached when no table has that name; most callers dereference the result at once, so the
        // name must be one the model lists.
        return nullptr;
    }

    // The confirmation as the user fills it in.
    void Confirm(bool backUp, bool readAfter) {
        // The two flags are captured by value because the handler runs long after Confirm has
        // returned. It stays in place for later confirmations too, until a test assigns another.
        // The typed " shop " differs from Shop in case and in its spaces, and the tests that use
        // it still reach Done, so the match has to ignore both.
        windows.onScramble = [backUp, readAfter](ScrambleChoicesViewModel& choices) {
            choices.setBackUp(backUp);
            choices.setReadAfter(readAfter);
            choices.setTyped(QStringLiteral(" shop "));
            choices.setConfirmed(true);
        };
    }
};

// Follows one successful read from outside: the progress while it runs, then the rows, the
// selection, the plan and the commands it leaves behind.
TEST_F(Scramble, ReadsWithProgressAndShowsTheTablesPlannedWithTheFirstTickedSelected) {
    CachePassword();
    auto model = Model();
    QStringList steps;
    // Connected before the read starts, or the first step would be missed. Progress is cleared
    // again when the read ends; that change carries no value and is left out of the steps.
    QObject::connect(model.get(), &ScrambleViewModel::progressChanged, [&] {
        if (model->Progress()) steps << *model->Progress();
    });
    Await(model->ReadAsync({}));

    EXPECT_EQ(model->Error(), std::nullopt);
    EXPECT_EQ(steps, QStringList{QStringLiteral("Reading Shop")});
    EXPECT_EQ(model->Progress(), std::nullopt);
    EXPECT_FALSE(model->isBusy());
    // Orders is not ticked but is listed all the same: the rows come from the database, the ticks
    // from the options.
    EXPECT_EQ(Names(model->Tables()), (QStringList{"dbo.Customer", "dbo.Orders", "dbo.Person"}));
    EXPECT_EQ(Names(model->ShownTables()), Names(model->Tables()));
    EXPECT_EQ(model->SelectedTable(), Row(*model, QStringLiteral("dbo.Customer")));
    EXPECT_TRUE(model->SelectedTable()->HasColumns());
    EXPECT_EQ(Row(*model, QStringLiteral("dbo.Person"))->Rows(), 20);
    ASSERT_TRUE(model->Plan());
    // Person accounts for three of the columns (ticked alone it gives "1 table, 3 columns change."
    // further down) and Customer for the other two.
    EXPECT_EQ(model->Summary(), QStringLiteral("2 tables, 5 columns change."));
    // No value means a mixed state: two of the three rows are ticked.
    EXPECT_EQ(model->AllTicked(), std::nullopt);
    EXPECT_TRUE(model->scrambleCommand()->canExecute());
    EXPECT_TRUE(model->previewCommand()->canExecute());
}

TEST_F(Scramble, ACancelledReadKeepsThePreviousRowsAndSaysSo) {
    auto model = ReadModel();
    const std::vector<ScrambleTableViewModel*> before = model->Tables();
    // Holds back the statement that mentions sys.database_files, so the read is still under way
    // when the cancel arrives.
    server->StallStatements(QRegularExpression(QStringLiteral("sys\\.database_files")), std::chrono::seconds(20));
    model->readCommand()->execute();
    // Waiting for progress makes sure that the read has really begun; a cancel sent earlier could
    // find nothing to stop.
    ASSERT_TRUE(WaitFor([&] { return model->Progress().has_value(); }));
    model->readCancelCommand()->execute();
    ASSERT_TRUE(WaitFor([&] { return !model->readCommand()->isRunning(); }));

    EXPECT_EQ(model->Message(), QStringLiteral("Cancelled. The database was not read."));
    EXPECT_EQ(model->Error(), std::nullopt);
    // Compares pointers, so the very same row objects must still be there, not equal ones built
    // again.
    EXPECT_EQ(model->Tables(), before);
    EXPECT_TRUE(model->Plan());
    EXPECT_FALSE(model->isBusy());
}

// Three reads on one model, each with different answers to the password prompt. A read asks at
// most twice: the first prompt has no problem to show, and the second carries the refusal of the
// first.
TEST_F(Scramble, ARefusedLoginAsksOnceMoreWithTheRefusalAndASecondRefusalEndsInAnError) {
    windows.answers = {Services::SqlPasswordAnswer{QStringLiteral("wrong"), false},
                       Services::SqlPasswordAnswer{QStringLiteral("wrong again"), false}};
    auto model = Model();
    Await(model->ReadAsync({}));
    ASSERT_EQ(windows.asked.size(), 2u);
    EXPECT_EQ(windows.asked[0].Problem, std::nullopt);
    ASSERT_TRUE(windows.asked[1].Problem);
    ASSERT_TRUE(model->Error());
    EXPECT_TRUE(model->Tables().empty());

    // Emptied so that the count below covers this read alone. The prompts appear again because a
    // refused password is not kept for the next read.
    windows.asked.clear();
    windows.answers = {Services::SqlPasswordAnswer{QStringLiteral("wrong"), false},
                       Services::SqlPasswordAnswer{Password, false}};
    Await(model->ReadAsync({}));
    EXPECT_EQ(windows.asked.size(), 2u);
    EXPECT_EQ(model->Error(), std::nullopt);
    EXPECT_EQ(model->Tables().size(), 3u);

    // The read above succeeded and left its password cached. Without forgetting it, the next read
    // would log in quietly and no prompt would appear to dismiss.
    passwords->Forget(Server(), User);
    windows.asked.clear();
    Await(model->ReadAsync({}));  // the prompt is dismissed
    EXPECT_EQ(model->Error(), QStringLiteral("No password was given, so the database was not read."));
    // A read that ends without a password leaves the rows of the last good read in place.
    EXPECT_EQ(model->Tables().size(), 3u);
}

// Makes one preview that is shown, then two that are overtaken while they run: first by a change
// of the options, then by a change of the selection.
TEST_F(Scramble, PreviewsTheSelectedTableAndDropsAPreviewMadeForOtherChoices) {
    auto model = ReadModel();
    Await(model->PreviewAsync({}));
    ASSERT_NE(model->Preview(), nullptr);
    EXPECT_EQ(model->detailTab(), ScrambleViewModel::PreviewTab);
    EXPECT_EQ(model->Error(), std::nullopt);

    // Moves away from the preview tab, which a successful preview selects by itself. Staying on
    // the columns tab then shows that the dropped preview did not pull the user over.
    model->setDetailTab(ScrambleViewModel::ColumnsTab);
    model->previewCommand()->execute();  // runs until its worker
    model->SetSeed(99.0);                // an edit while it runs
    ASSERT_TRUE(WaitFor([&] { return !model->previewCommand()->isRunning(); }));
    // The result was made for seed 7 while the options now say 99, so it is discarded; the preview
    // shown before the edit is gone as well.
    EXPECT_EQ(model->Preview(), nullptr);
    EXPECT_EQ(model->detailTab(), ScrambleViewModel::ColumnsTab);

    // The new seed left a plan pending. Letting it settle first means that the selection is the
    // one thing that changes during the second preview.
    ASSERT_TRUE(Settled(*model));
    ASSERT_TRUE(model->previewCommand()->canExecute());
    model->previewCommand()->execute();
    model->SetSelectedTable(Row(*model, QStringLiteral("dbo.Person")));  // another table meanwhile
    ASSERT_TRUE(WaitFor([&] { return !model->previewCommand()->isRunning(); }));
    EXPECT_EQ(model->Preview(), nullptr);
    EXPECT_EQ(model->detailTab(), ScrambleViewModel::ColumnsTab);
}

// The full path with both choices on: confirm, back up, scramble, read again, report.
TEST_F(Scramble, BacksUpThenScramblesAndNamesTheBackupInTheOutcome) {
    auto model = ReadModel();
    Confirm(true, true);
    const auto before = Rows(QStringLiteral("Person"));
    const ScrambleResult result = Await(model->ScrambleAsync({}));

    EXPECT_EQ(result.Outcome, ScrambleOutcome::Done);
    ASSERT_EQ(server->Backups().size(), 1u);
    ASSERT_TRUE(model->Message());
    // Person has 20 rows, so Customer brings the other 10 of the 30. Only the start is compared,
    // because the name of the backup follows it.
    EXPECT_TRUE(model->Message()->startsWith(QStringLiteral("Scrambled Shop: 30 rows in 2 tables. Backed it up first to ")))
        << model->Message()->toStdString();
    EXPECT_EQ(result.Text, *model->Message());
    EXPECT_EQ(model->Error(), std::nullopt);
    EXPECT_FALSE(model->isScrambling());
    EXPECT_FALSE(model->isBusy());
    const auto after = Rows(QStringLiteral("Person"));
    ASSERT_EQ(after.size(), before.size());
    // Column 0 is the numeric Id and column 1 the first text column. Every row is checked, so one
    // that the scramble skipped would show.
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_NE(Text(after[i][1]), Text(before[i][1]));
    // The choices made in the window are stored as the defaults for the next one: backing up
    // first, then reading afterwards.
    EXPECT_EQ(services->Store().Defaults(), (Services::ScrambleDefaults{true, true}));
}

TEST_F(Scramble, WithReadAfterOffTheOutcomeAsksForARead) {
    auto model = ReadModel();
    Confirm(false, false);
    const ScrambleResult result = Await(model->ScrambleAsync({}));
    EXPECT_EQ(result.Outcome, ScrambleOutcome::Done);
    EXPECT_EQ(model->Message(), QStringLiteral("Scrambled Shop: 30 rows in 2 tables. Read the database again to see it now."));
    EXPECT_TRUE(server->Backups().empty());
}

// Breaks the scramble half-way. Tables are done one after another, Customer before Person, so the
// error has to tell the user what has already changed and where the backup is.
TEST_F(Scramble, AFailureInTheSecondTableNamesTheFirstAndTheBackupAndTheFirstStaysScrambled) {
    auto model = ReadModel();
    Confirm(true, true);
    // [\s\S] also matches line breaks, which a plain dot does not, so the pattern catches an
    // UPDATE that names [Person] on a later line. Customer's statements do not match and go
    // through.
    server->FailStatements(QRegularExpression(QStringLiteral("UPDATE[\\s\\S]*\\[Person\\]")), 50000, 16,
                           QStringLiteral("Injected failure."));
    const auto customersBefore = Rows(QStringLiteral("Customer"));
    const ScrambleResult result = Await(model->ScrambleAsync({}));

    EXPECT_EQ(result.Outcome, ScrambleOutcome::Failed);
    ASSERT_TRUE(model->Error());
    EXPECT_TRUE(model->Error()->contains(QStringLiteral("dbo.Customer"))) << model->Error()->toStdString();
    ASSERT_EQ(server->Backups().size(), 1u);
    EXPECT_TRUE(model->Error()->contains(QStringLiteral(" The database was backed up first to "))) << model->Error()->toStdString();
    EXPECT_EQ(result.Text, *model->Error());
    // Lists the finished tables only; Person failed and is not among them.
    EXPECT_EQ(result.Scrambled, std::vector<QString>{QStringLiteral("dbo.Customer")});
    EXPECT_EQ(model->Message(), std::nullopt);
    EXPECT_FALSE(model->isScrambling());
    const auto customersAfter = Rows(QStringLiteral("Customer"));
    for (std::size_t i = 0; i < customersAfter.size(); ++i) EXPECT_NE(Text(customersAfter[i][1]), Text(customersBefore[i][1]));
    // The first Person row still has the name it was filled with, so the failed table was left as
    // it was.
    EXPECT_EQ(Text(Rows(QStringLiteral("Person"))[0][1]), QStringLiteral("Qzorbith1"));
}

// The first scramble succeeds just to leave a message behind; the second is turned down and must
// clear it.
TEST_F(Scramble, ACancelledConfirmationLeavesNoEarlierOutcomeBehind) {
    auto model = ReadModel();
    Confirm(false, false);
    Await(model->ScrambleAsync({}));
    ASSERT_TRUE(model->Message());

    // Types the right name but does not confirm. Typing alone is not consent, so the outcome is
    // NotConfirmed with an empty text.
    windows.onScramble = [](ScrambleChoicesViewModel& choices) { choices.setTyped(QStringLiteral("Shop")); };
    const ScrambleResult result = Await(model->ScrambleAsync({}));
    EXPECT_EQ(result, (ScrambleResult{ScrambleOutcome::NotConfirmed, {}}));
    EXPECT_EQ(model->Message(), std::nullopt);
    EXPECT_EQ(model->Error(), std::nullopt);
}

// The options are fixed when the scramble starts, so what runs is what the confirmation text
// described, even if the main window is edited meanwhile.
TEST_F(Scramble, TheScrambleRunsTheOptionsShownWhenItStartedNotATickMadeDuringTheConfirmation) {
    auto model = ReadModel();
    windows.onScramble = [&](ScrambleChoicesViewModel& choices) {
        // The same sums as in the summary and the outcome: 2 + 3 columns and 10 + 20 rows.
        EXPECT_TRUE(choices.detail().startsWith(QStringLiteral("This changes 5 columns in 2 tables of Shop, about 30 rows,")))
            << choices.detail().toStdString();
        // The user unticks Person while the window is open.
        Row(*model, QStringLiteral("dbo.Person"))->SetIsChecked(false);
        choices.setTyped(QStringLiteral("Shop"));
        choices.setConfirmed(true);
    };
    const ScrambleResult result = Await(model->ScrambleAsync({}));
    EXPECT_EQ(result.Outcome, ScrambleOutcome::Done);
    // Person was scrambled although it was unticked by then, because it was ticked when the
    // scramble started.
    EXPECT_NE(Text(Rows(QStringLiteral("Person"))[0][1]), QStringLiteral("Qzorbith1"));
}

// Where no backup can be offered, its being off in the window is not the user's choice, so it must
// not overwrite the remembered one.
TEST_F(Scramble, AServerThatCannotBackUpKeepsTheRememberedBackUpChoice) {
    StandIn::ServerProperties azure;
    // SQL Server reports engine edition 5 for Azure SQL Database.
    azure.EngineEdition = 5;
    server->SetProperties(azure);
    services->Store().SaveScrambleDefaults({true, true});
    auto model = ReadModel();
    QString note;
    // Starts as true so that the check below also fails if the window is never opened.
    bool backUpOffered = true;
    windows.onScramble = [&](ScrambleChoicesViewModel& choices) {
        note = choices.backUpNote();
        backUpOffered = choices.canBackUp() || choices.backUp();
        choices.setTyped(QStringLiteral("Shop"));
        // Differs from the stored default on purpose: the second default turning false shows that
        // the defaults were saved, while the first staying true shows that the backup choice was
        // left out of that.
        choices.setReadAfter(false);
        choices.setConfirmed(true);
    };
    Await(model->ScrambleAsync({}));
    EXPECT_FALSE(backUpOffered);
    EXPECT_EQ(note, QStringLiteral("Azure SQL keeps its own point-in-time backups, so Tarvelin does not back it up."));
    EXPECT_TRUE(server->Backups().empty());
    EXPECT_EQ(services->Store().Defaults(), (Services::ScrambleDefaults{true, false}));
}

// Starts with nothing ticked, narrows the list with a filter, and checks that the header tick
// looks at and changes the shown rows alone.
TEST_F(Scramble, TicksAreSavedAndPlannedAndTheHeaderTickTouchesOnlyTheRowsOnShow) {
    auto model = ReadModel(ScrambleOptions{});
    EXPECT_EQ(model->AllTicked(), false);
    EXPECT_EQ(model->Summary(), QStringLiteral("Tick the tables to scramble."));

    model->TableList().SetFilter(QStringLiteral(" o "));  // Customer, Orders, Person all hold an o
    model->TableList().SetFilter(QStringLiteral("RS"));   // Orders, Person
    EXPECT_EQ(Names(model->ShownTables()), (QStringList{"dbo.Orders", "dbo.Person"}));
    Row(*model, QStringLiteral("dbo.Person"))->SetIsChecked(true);
    // One of the two shown rows is ticked, so the header is mixed.
    EXPECT_EQ(model->AllTicked(), std::nullopt);
    model->SetAllTicked(false);  // mixed: ticks them all
    // True even though Customer is not ticked: the filter hides it, and hidden rows do not count.
    EXPECT_EQ(model->AllTicked(), true);
    EXPECT_TRUE(Row(*model, QStringLiteral("dbo.Orders"))->IsChecked());
    EXPECT_FALSE(Row(*model, QStringLiteral("dbo.Customer"))->IsChecked());

    // A second store on the same path reads what is on disk, which shows that the ticks were
    // written out and not just held in memory.
    Services::ScrambleStore reread(services->Store().Path());
    ASSERT_EQ(reread.Scrambles().size(), 1u);
    EXPECT_EQ(reread.Scrambles()[0].Options.Tables->size(), 2u);
    ASSERT_TRUE(Settled(*model));
    // Orders counts as a table but adds no column; the three all belong to Person.
    EXPECT_EQ(model->Summary(), QStringLiteral("2 tables, 3 columns change."));
}

// A read of the tables already listed (Read again, the read after a scramble) keeps their rows, so
// the list on screen is not built again; their counts and ticks follow the new read. A table
// that comes or goes builds the rows anew.
TEST_F(Scramble, ReadingTheSameTablesAgainKeepsTheirRowsWithTheNewCountsAndANewTableBuildsThemAnew) {
    auto model = ReadModel();
    // Kept as pointers so that the comparison after the read tells kept rows from rebuilt ones.
    const std::vector<ScrambleTableViewModel*> before = model->Tables();
    model->SetSelectedTable(Row(*model, QStringLiteral("dbo.Person")));
    // One more row takes Person from 20 to 21, a change of the count without a change of the table
    // list.
    server->Database().InsertRows(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Person"),
                                  {{std::int32_t(100), QStringLiteral("Late"), QStringLiteral("late@original.test"),
                                    QStringLiteral("+44 20 7946 9999")}});
    Await(model->ReadAsync({}));
    ASSERT_EQ(model->Error(), std::nullopt);
    EXPECT_EQ(model->Tables(), before);
    EXPECT_EQ(Row(*model, QStringLiteral("dbo.Person"))->Rows(), 21);
    EXPECT_EQ(model->SelectedTable(), Row(*model, QStringLiteral("dbo.Person")));
    EXPECT_EQ(Names(model->ShownTables()), Names(before));
    ASSERT_TRUE(model->Plan());

    // A fourth table changes the list itself, so this time the rows are rebuilt. One column is
    // enough for it to be listed.
    StandIn::TableDef late;
    late.Name = QStringLiteral("Address");
    late.Columns = {StandIn::ColumnDef{QStringLiteral("Id"), *StandIn::SqlType::Parse(QStringLiteral("int")), false}};
    server->Database().CreateTable(QStringLiteral("Shop"), late);
    Await(model->ReadAsync({}));
    EXPECT_EQ(Names(model->Tables()), (QStringList{"dbo.Address", "dbo.Customer", "dbo.Orders", "dbo.Person"}));
    EXPECT_EQ(Names(model->ShownTables()), Names(model->Tables()));
    // Looked up again because the rows are new objects: the selection has to follow the table by
    // name, not by the old pointer.
    EXPECT_EQ(model->SelectedTable(), Row(*model, QStringLiteral("dbo.Person")));
}

// A saved tick may outlive its table. The row stays so that the user can see the tick and clear
// it.
TEST_F(Scramble, ATickedTableTheDatabaseNoLongerHasIsListedLastWithoutACount) {
    ScrambleOptions options = Ticked();
    options = ScrambleViewModel::WithTable(options, QStringLiteral("dbo.Gone"), true, false);
    auto model = ReadModel(options);
    // By name dbo.Gone would stand between Customer and Orders; the missing table goes after the
    // real ones instead.
    EXPECT_EQ(Names(model->Tables()), (QStringList{"dbo.Customer", "dbo.Orders", "dbo.Person", "dbo.Gone"}));
    ScrambleTableViewModel* gone = Row(*model, QStringLiteral("dbo.Gone"));
    EXPECT_TRUE(gone->IsChecked());
    // No value rather than 0, which would claim that the table exists and is empty.
    EXPECT_EQ(gone->Rows(), std::nullopt);
    EXPECT_EQ(gone->RowsNowText(), QString());
}

// A tick that cannot be written is still applied: the error reports the save, while the plan and
// the options in memory follow the tick.
TEST_F(Scramble, AFailedSaveShowsItsErrorWhileTheNewPlanShows) {
    auto model = ReadModel(ScrambleOptions{});
    // Made read-only after the read, so the tick is the first save to fail. The object has to stay
    // in scope for the rest of the test.
    ReadOnlyFolder readOnly(dir.path());
    // On some accounts and file systems the folder stays writable; the save would then succeed and
    // the checks below would mean nothing.
    if (!readOnly.Active()) GTEST_SKIP() << "The folder could not be made read-only.";
    Row(*model, QStringLiteral("dbo.Person"))->SetIsChecked(true);
    ASSERT_TRUE(model->Error());
    EXPECT_TRUE(model->Error()->startsWith(QStringLiteral("Could not save the scramble: "))) << model->Error()->toStdString();
    ASSERT_TRUE(Settled(*model));
    EXPECT_EQ(model->Summary(), QStringLiteral("1 table, 3 columns change."));
    EXPECT_EQ(model->Scramble().Options.Tables->size(), 1u);
}

// Separates the two halves of an edit: saving, which is finished when SetIsChecked returns, and
// planning, whose result arrives later through the event loop.
TEST_F(Scramble, ATickIsSavedAtOnceAndItsPlanFollowsFromAWorker) {
    auto model = ReadModel(ScrambleOptions{});
    // Created before the tick so that no signal can slip past it.
    QSignalSpy settled(model.get(), &ScrambleViewModel::planSettled);
    Row(*model, QStringLiteral("dbo.Person"))->SetIsChecked(true);

    // Answered before the plan: the tick is saved, and nothing acts on the plan before it.
    EXPECT_TRUE(model->planPending());
    Services::ScrambleStore reread(services->Store().Path());
    ASSERT_EQ(reread.Scrambles().size(), 1u);
    EXPECT_EQ(reread.Scrambles()[0].Options.Tables->count(QStringLiteral("dbo.Person")), 1u);
    // The old plan stays on show until the new one arrives. It has no tables, which is also why
    // the scramble command is still disabled.
    EXPECT_EQ(model->Summary(), QStringLiteral("Tick the tables to scramble."));
    EXPECT_FALSE(model->scrambleCommand()->canExecute());
    EXPECT_EQ(settled.count(), 0);

    ASSERT_TRUE(Settled(*model));
    EXPECT_EQ(settled.count(), 1);
    EXPECT_EQ(model->Summary(), QStringLiteral("1 table, 3 columns change."));
    EXPECT_EQ(Row(*model, QStringLiteral("dbo.Person"))->SkippedWhy(), std::nullopt);
    EXPECT_TRUE(model->scrambleCommand()->canExecute());
}

// Four edits follow each other without the event loop running in between. Plans made for the
// earlier ones must not appear, not even briefly.
TEST_F(Scramble, EditsMadeWhileAPlanIsMadeShowOnlyThePlanOfTheLastOne) {
    auto model = ReadModel(ScrambleOptions{});
    QStringList summaries;
    // Records each summary as it is shown, so a stale plan that appeared for a moment would leave
    // an extra entry.
    QObject::connect(model.get(), &ScrambleViewModel::summaryChanged,
                     [&] { summaries << model->Summary().value_or(QString()); });
    QSignalSpy settled(model.get(), &ScrambleViewModel::planSettled);
    Row(*model, QStringLiteral("dbo.Person"))->SetIsChecked(true);
    Row(*model, QStringLiteral("dbo.Customer"))->SetIsChecked(true);
    model->SetSeed(3.0);
    Row(*model, QStringLiteral("dbo.Person"))->SetIsChecked(false);

    ASSERT_TRUE(Settled(*model));
    // One settling for four edits: the signal marks the end of the pending state, not each plan
    // made.
    EXPECT_EQ(settled.count(), 1);
    ASSERT_TRUE(model->Plan());
    ASSERT_EQ(model->Plan()->Tables.size(), 1u);
    EXPECT_EQ(model->Plan()->Tables[0].FullName(), QStringLiteral("dbo.Customer"));
    EXPECT_EQ(summaries, QStringList{ViewModels::ScrambleTexts::PlanText(*model->Plan())});
    // The seed is edited as a floating-point number and stored as a whole one: 3.0 becomes 3.
    EXPECT_EQ(model->Scramble().Options.Seed, 3);
}

// Calls the methods directly while a tick's plan is still pending. They cannot work from the
// outdated plan, so they make the new one on the spot, and the worker's copy must then have no
// effect when it comes back.
TEST_F(Scramble, CommandsThatNeedThePlanMakeThePendingOneAtOnce) {
    struct Case {
        const char* name;
        std::function<void(ScrambleViewModel&)> act;
        std::function<void(ScrambleViewModel&)> check;
    };
    // The cases share one server and its data. The scramble therefore comes last, as it changes
    // the Person rows for good.
    const std::vector<Case> cases{
        {"the preview of a table just ticked",
         [](ScrambleViewModel& model) {
             Row(model, QStringLiteral("dbo.Person"))->SetIsChecked(true);
             // The read selected no Person row by a tick, so the table is selected here for the
             // preview to work on it.
             model.SetSelectedTable(Row(model, QStringLiteral("dbo.Person")));
             Await(model.PreviewAsync({}));
         },
         [](ScrambleViewModel& model) {
             EXPECT_EQ(model.LastPreview(), ViewModels::PreviewOutcome::Shown);
             EXPECT_NE(model.Preview(), nullptr);
         }},
        {"ticking the suggested tables after a tick",
         [](ScrambleViewModel& model) {
             Row(model, QStringLiteral("dbo.Person"))->SetIsChecked(true);
             // With the outdated plan the suggestion would not take the tick on Person into
             // account.
             model.TickSuggested();
         },
         [](ScrambleViewModel& model) {
             // Customer was the one left to suggest once Person was ticked.
             EXPECT_TRUE(Row(model, QStringLiteral("dbo.Customer"))->IsChecked());
             EXPECT_FALSE(Row(model, QStringLiteral("dbo.Orders"))->IsChecked());
         }},
        {"the scramble of a table just ticked (last: it changes the rows)",
         [this](ScrambleViewModel& model) {
             Confirm(false, false);
             Row(model, QStringLiteral("dbo.Person"))->SetIsChecked(true);
             const ScrambleResult result = Await(model.ExecuteScrambleAsync());
             EXPECT_EQ(result.Outcome, ScrambleOutcome::Done) << result.ToString().toStdString();
         },
         [this](ScrambleViewModel&) { EXPECT_NE(Text(Rows(QStringLiteral("Person"))[0][1]), QStringLiteral("Qzorbith1")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model per case, starting without ticks whatever the case before it saved.
        auto model = ReadModel(ScrambleOptions{});
        c.act(*model);
        c.check(*model);
        ASSERT_TRUE(Settled(*model));
        // The plan made on the worker for the tick comes back after it was made here: dropped.
        const QString summary = model->Summary().value_or(QString());
        // Created after the plan has settled, so anything it counts comes from the late worker
        // result.
        QSignalSpy settled(model.get(), &ScrambleViewModel::planSettled);
        // Waits until the worker has finished, then delivers what it queued for this thread.
        // Without these three steps the test could end before the late plan had a chance to do
        // harm.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(settled.count(), 0);
        EXPECT_EQ(model->Summary(), summary);
    }
}

// The SQL service of the stand-in, except that the schema it reads has no type for dbo.Person's
// last column (Phone): the planner then fails with an error of its own kind, not the engine's,
// and only when it plans Person's columns (the suggestion stops at Person's first personal one).
class TypelessPhone : public Sql::ISqlService {
public:
    explicit TypelessPhone(std::shared_ptr<Sql::ISqlService> inner) : inner_(std::move(inner)) {}

    // This and the next three calls pass straight through; the schema read is the one that is
    // altered.
    std::vector<Sql::SqlDatabaseInfo> GetAzureDatabasesAsync(const std::optional<QString>& tenantId,
                                                             std::stop_token stop) override {
        return inner_->GetAzureDatabasesAsync(tenantId, stop);
    }
    std::vector<QString> GetServerDatabasesAsync(const Sql::SqlTarget& target, std::stop_token stop) override {
        return inner_->GetServerDatabasesAsync(target, stop);
    }
    Sql::SqlConnectionReport TestAsync(const Sql::SqlTarget& target, std::stop_token stop) override {
        return inner_->TestAsync(target, stop);
    }
    std::unique_ptr<Tds::Connection> OpenAsync(const Sql::SqlTarget& target, std::stop_token stop) override {
        return inner_->OpenAsync(target, stop);
    }
    Sql::Schema::DatabaseSchema ReadSchemaAsync(const Sql::SqlTarget& target, std::stop_token stop) override {
        Sql::Schema::DatabaseSchema schema = inner_->ReadSchemaAsync(target, stop);
        // Works on copies of the lists and wraps them anew below, because a shared list may be
        // held elsewhere and is not to be changed in place.
        std::vector<Sql::Schema::TableInfo> tables = schema.Tables.Items();
        for (Sql::Schema::TableInfo& table : tables) {
            if (table.FullName() != QStringLiteral("dbo.Person")) continue;
            std::vector<Sql::Schema::ColumnInfo> columns = table.Columns.Items();
            // Both names of the type are cleared, so the planner has neither to fall back on.
            columns.back().Type = QString();
            columns.back().BaseType = QString();
            table.Columns = Sql::Schema::SharedList<Sql::Schema::ColumnInfo>(std::move(columns));
        }
        schema.Tables = Sql::Schema::SharedList<Sql::Schema::TableInfo>(std::move(tables));
        return schema;
    }

private:
    std::shared_ptr<Sql::ISqlService> inner_;
};

// Lets the planner fail at each of the places where a plan is made: with the read, on the worker,
// and at once for a command. The result must look the same each time.
TEST_F(Scramble, APlannerFailureOfAnyKindEndsThePendingPlanAndShowsAsTheProblem) {
    const Services::ObscuronServices::SqlServiceFactory real = Services::ObscuronServices::SqlServices(*passwords);
    // Replaces the services before any model is made, as a model is built on the services of that
    // moment. The real factory is still used and its service wrapped.
    services = ServicesWith([real](std::shared_ptr<Core::Identity::TokenCredential> credential) {
        return std::make_shared<TypelessPhone>(real(std::move(credential)));
    });
    struct Case {
        const char* name;
        ScrambleOptions options;
        std::function<void(ScrambleViewModel&)> act;
    };
    // Customer alone can be planned, so the last two cases begin with a good plan and fail when
    // Person is ticked.
    const ScrambleOptions customer = ScrambleViewModel::WithTable({}, QStringLiteral("dbo.Customer"), true, false);
    const std::vector<Case> cases{
        {"the plan made with the read",
         ScrambleViewModel::WithTable(customer, QStringLiteral("dbo.Person"), true, false),
         [](ScrambleViewModel&) {}},
        {"the plan of a tick, made on a worker", customer,
         [](ScrambleViewModel& model) {
             Row(model, QStringLiteral("dbo.Person"))->SetIsChecked(true);
             EXPECT_TRUE(model.planPending());
         }},
        {"the plan of a tick, made at once for a command", customer,
         [](ScrambleViewModel& model) {
             Row(model, QStringLiteral("dbo.Person"))->SetIsChecked(true);
             Await(model.PreviewAsync({}));
             // Without a plan there is nothing to preview, so the preview reports that it did not
             // run.
             EXPECT_EQ(model.LastPreview(), ViewModels::PreviewOutcome::NotRun);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ReadModel also expects no error here: the read itself succeeded, and a planner failure
        // belongs among the problems instead.
        auto model = ReadModel(c.options);
        ASSERT_EQ(Names(model->Tables()), (QStringList{"dbo.Customer", "dbo.Orders", "dbo.Person"}));
        c.act(*model);
        ASSERT_TRUE(Settled(*model));
        EXPECT_EQ(model->problems(), QStringList{QStringLiteral("A column type is required.")});
        // The earlier plan for Customer is removed too; leaving it would show, and allow,
        // something other than the current ticks.
        EXPECT_EQ(model->Plan(), std::nullopt);
        EXPECT_EQ(model->Summary(), std::nullopt);
        EXPECT_EQ(model->Error(), std::nullopt);
        EXPECT_FALSE(model->scrambleCommand()->canExecute());
        EXPECT_FALSE(model->previewCommand()->canExecute());
    }
}

// Presses the commands as the user would, just after an edit. The button is still enabled by the
// plan on show, but the action must wait for the newest plan and may then find nothing to do.
TEST_F(Scramble, APressWhileAPlanIsPendingActsOnceThePlanIsSettledOnTheNewestPlan) {
    struct Case {
        const char* name;
        std::function<void(ScrambleViewModel&)> edit;
        // A pointer to the getter rather than to a command, because each case gets its own model
        // and the command exists only once that model does.
        Tarvelin::Desktop::AsyncCommand* (ScrambleViewModel::*command)() const;
        std::function<void(ScrambleViewModel&)> check;
    };
    const std::vector<Case> cases{
        {"Preview after a new seed", [](ScrambleViewModel& model) { model.SetSeed(8.0); },
         &ScrambleViewModel::previewCommand,
         [](ScrambleViewModel& model) {
             EXPECT_EQ(model.LastPreview(), ViewModels::PreviewOutcome::Shown);
             ASSERT_NE(model.Preview(), nullptr);
             EXPECT_EQ(model.Preview()->Table(), QStringLiteral("dbo.Customer"));
         }},
        {"Scramble after the only tick was cleared",
         [](ScrambleViewModel& model) { Row(model, QStringLiteral("dbo.Customer"))->SetIsChecked(false); },
         &ScrambleViewModel::scrambleCommand,
         [this](ScrambleViewModel& model) {
             // The press was accepted, yet no confirmation opened: with its one tick cleared, the
             // newest plan is empty.
             EXPECT_EQ(windows.scrambleWindows, 0) << "the newest plan has nothing to scramble";
             EXPECT_EQ(model.Message(), std::nullopt);
             EXPECT_EQ(Text(Rows(QStringLiteral("Customer"))[0][1]), QStringLiteral("Yorvane Quill1"));
         }},
        {"Scramble after a tick (last: it changes the rows)",
         [](ScrambleViewModel& model) { Row(model, QStringLiteral("dbo.Person"))->SetIsChecked(true); },
         &ScrambleViewModel::scrambleCommand,
         [this](ScrambleViewModel& model) {
             EXPECT_EQ(windows.scrambleWindows, 1);
             EXPECT_TRUE(model.Message().value_or(QString()).startsWith(QStringLiteral("Scrambled Shop: ")))
                 << model.Message().value_or(model.Error().value_or(QString())).toStdString();
             // The tick made just before the press is scrambled too.
             EXPECT_NE(Text(Rows(QStringLiteral("Person"))[0][1]), QStringLiteral("Qzorbith1"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter lives in the fixture and would otherwise carry over from the case before.
        windows.scrambleWindows = 0;
        Confirm(false, false);
        auto model = ReadModel(ScrambleViewModel::WithTable({}, QStringLiteral("dbo.Customer"), true, false));
        // The preview case relies on this selection, which the read makes from the first ticked
        // table.
        ASSERT_EQ(model->SelectedTable(), Row(*model, QStringLiteral("dbo.Customer")));
        c.edit(*model);
        ASSERT_TRUE(model->planPending());
        // Calls the getter through the member pointer to obtain this model's command.
        Tarvelin::Desktop::AsyncCommand* command = ((*model).*c.command)();
        EXPECT_TRUE(command->canExecute()) << "the plan on show allows it";
        command->execute();  // as a click, a menu item or a key does
        ASSERT_TRUE(WaitFor([&] { return !command->isRunning(); }, 30000));
        EXPECT_FALSE(model->planPending());
        c.check(*model);
    }
}

// The worker outlives the view model here. Its result must not reach the destroyed object, and the
// tick saved before that must remain.
TEST_F(Scramble, AViewModelDroppedWhileItsPlanIsMadeIsLeftAloneWhenThePlanComesBack) {
    auto model = ReadModel(ScrambleOptions{});
    Row(*model, QStringLiteral("dbo.Person"))->SetIsChecked(true);
    ASSERT_TRUE(model->planPending());
    model.reset();
    // Lets the worker finish and then delivers its queued result, so a callback that still used
    // the model would run inside this test.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    Services::ScrambleStore reread(services->Store().Path());
    ASSERT_EQ(reread.Scrambles().size(), 1u);
    EXPECT_EQ(reread.Scrambles()[0].Options.Tables->size(), 1u);
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::Testing
