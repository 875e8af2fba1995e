// The scramble view model's option boxes, texts and table lists, and the confirmation model.
#include "WorkflowFixture.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTexts.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "common/QtPrinters.h"
#include "desktop-shell/ApplicationStop.h"

#include <QRegularExpression>
#include <limits>
#include <QSignalSpy>

namespace Tarvelin::Obscuron::Desktop::Testing {
namespace {

using Services::SavedScramble;
using ViewModels::ScrambleChoicesViewModel;
using ViewModels::ScrambleTableViewModel;
using ViewModels::ScrambleViewModel;
namespace ScrambleTexts = ViewModels::ScrambleTexts;

// Checks that a changed option goes from its box through the view model to the store's file at
// once, and that the screen's texts and lists follow the same values. Option tests set a value and
// read it back with Saved. Text tests hand plans or summaries built in place to the ScrambleTexts
// functions, with no server involved. Tests that need a plan from the database fill Shop and cache
// its password before they read.
class ScrambleOptionsTest : public WorkflowFixture {
protected:
    // The scramble is handed over without being stored, so the file appears only when a setter
    // changes an option.
    std::unique_ptr<ScrambleViewModel> Model(const ScrambleOptions& options = {}) {
        return std::make_unique<ScrambleViewModel>(*services, SavedScramble(Target(), options));
    }

    // The options the store holds for Shop, as read from the file.
    ScrambleOptions Saved() {
        // A second store on the same path reads what is really on disk; the live store could
        // answer from memory.
        Services::ScrambleStore reread(services->Store().Path());
        // Saving again must replace the entry for Shop, not add another one.
        EXPECT_EQ(reread.Scrambles().size(), 1u);
        // A failed EXPECT does not stop the test, so the empty case is handled here to keep the
        // index in range.
        return reread.Scrambles().empty() ? ScrambleOptions{} : reread.Scrambles()[0].Options;
    }
};

TEST_F(ScrambleOptionsTest, AnUnknownLanguageIsListedLastAndSelectedAndTheBoxesShowTheOptions) {
    ScrambleOptions options;
    options.Locale = QStringLiteral("tlh");
    options.Seed = 42;
    options.BatchSize = 700;
    options.FireTriggers = true;
    auto model = Model(options);
    ASSERT_EQ(model->Locales().size(), ViewModels::LocaleChoice::All().size() + 1);
    // An unknown language has no label of its own, so its key stands in for one.
    EXPECT_EQ(model->Locales().back(), (ViewModels::LocaleChoice{QStringLiteral("tlh"), QStringLiteral("tlh")}));
    EXPECT_EQ(model->SelectedLocaleChoice().Key, QStringLiteral("tlh"));
    // The boxes hold doubles while the options hold whole numbers, hence 42.0 for 42.
    EXPECT_EQ(model->Seed(), 42.0);
    EXPECT_EQ(model->BatchSize(), 700.0);
    EXPECT_TRUE(model->fireTriggers());
    EXPECT_FALSE(QFile::exists(services->Store().Path()));  // nothing saved by the constructor

    // A known language adds no extra entry to the list.
    auto english = Model();
    EXPECT_EQ(english->Locales().size(), ViewModels::LocaleChoice::All().size());
    EXPECT_EQ(english->SelectedLocaleChoice().Label, QStringLiteral("English"));
}

TEST_F(ScrambleOptionsTest, EachOptionBoxIsSavedAtOnceAndRoundedHalfToEven) {
    auto model = Model();
    // Halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14, where rounding halves up
    // would give 13 and 14.
    model->SetSeed(12.5);
    EXPECT_EQ(Saved().Seed, 12);
    model->SetSeed(13.5);
    EXPECT_EQ(Saved().Seed, 14);
    // Too large for a 32-bit integer, so the largest one is saved instead.
    model->SetSeed(1e12);
    EXPECT_EQ(Saved().Seed, 2147483647);
    // An empty seed is a valid choice and is saved as no seed, unlike the batch size below, which
    // cannot be empty.
    model->SetSeed(std::nullopt);
    EXPECT_EQ(Saved().Seed, std::nullopt);

    model->SetBatchSize(std::nullopt);  // cleared: 5000 comes back and is saved
    EXPECT_EQ(model->BatchSize(), 5000.0);
    EXPECT_EQ(Saved().BatchSize, 5000);
    model->SetBatchSize(250.5);
    EXPECT_EQ(Saved().BatchSize, 250);
    // Zero is not raised to the nearest usable size; it brings back 5000, just as clearing the box
    // does.
    model->SetBatchSize(0);
    EXPECT_EQ(model->BatchSize(), 5000.0);
    EXPECT_EQ(Saved().BatchSize, 5000);

    // Model() uses a known language, so row 8 of the box is also entry 8 of All().
    model->setSelectedLocale(8);
    EXPECT_EQ(Saved().Locale, ViewModels::LocaleChoice::All()[8].Key);
    model->setFireTriggers(true);
    EXPECT_TRUE(Saved().FireTriggers);
    EXPECT_EQ(model->Error(), std::nullopt);
}

TEST_F(ScrambleOptionsTest, TheBoxesShowTheWholeNumbersThatAreUsed) {
    auto model = Model();
    // An invalid QVariant in shown stands for an empty box.
    struct Case {
        std::optional<double> typed;
        QVariant shown;
        std::optional<std::int32_t> saved;
    };
    // Infinity must be capped before it is turned into an integer, because C++ leaves that
    // conversion undefined. The empty seed comes last, so it also has to clear the value set
    // before it.
    for (const Case& c : {Case{12.5, 12.0, 12}, Case{13.5, 14.0, 14}, Case{1e12, 2147483647.0, 2147483647},
                          Case{std::numeric_limits<double>::infinity(), 2147483647.0, 2147483647},
                          Case{std::nullopt, QVariant(), std::nullopt}}) {
        model->SetSeed(c.typed);
        // Read through the Qt property, as a bound view would read it. The -1 only labels the
        // empty case in a failure message.
        EXPECT_EQ(model->property("seed"), c.shown) << c.typed.value_or(-1);
        EXPECT_EQ(Saved().Seed, c.saved) << c.typed.value_or(-1);
        // What the confirmation says follows what the box shows.
        const bool saysNoSeed = ScrambleTexts::ConfirmText(ScramblePlan{}, model->Scramble().Options, QStringLiteral("Shop"))
                                    .contains(QStringLiteral("With no seed"));
        // The sentence about a missing seed appears exactly when the box is empty. An empty plan
        // is enough here, as the sentence depends only on the options.
        EXPECT_EQ(saysNoSeed, !c.shown.isValid());
    }
    // A half again goes to the even side, 2.5 to 2, and the box shows the 2 that was saved and not
    // what was typed.
    model->SetBatchSize(2.5);
    EXPECT_EQ(model->property("batchSize"), QVariant(2.0));
    EXPECT_EQ(Saved().BatchSize, 2);
    model->SetBatchSize(1e12);
    EXPECT_EQ(model->property("batchSize"), QVariant(2147483647.0));
    EXPECT_EQ(Saved().BatchSize, 2147483647);
}

TEST_F(ScrambleOptionsTest, TheSuggestionNamesAFewTablesAndCountsTheRestAndItsTooltipNamesUpToAHundred) {
    const auto names = [](int count) {
        std::vector<QString> all;
        for (int i = 1; i <= count; ++i) all.push_back(QStringLiteral("dbo.T%1").arg(i));
        return all;
    };
    // Builds the expected list of names for the tooltips, as a hundred of them are too many to
    // write out.
    const auto listed = [&](int count) {
        QStringList all;
        for (const QString& name : names(count)) all << name;
        return all.join(QStringLiteral(", "));
    };
    struct Case {
        int count;
        std::optional<QString> text;
        QString tip;
    };
    // The counts sit at the limits of five names in the text and a hundred in the tooltip. For 101
    // tables the text leaves out 96 (101 - 5) and the tooltip 1 (101 - 100); for 2000 they leave
    // out 1,995 and 1,900. With no tables the text has no value, while the tooltip is an empty
    // string.
    for (const Case& c : {
             Case{0, std::nullopt, QString()},
             Case{1, QStringLiteral("dbo.T1 is not ticked, and it looks personal."),
                  QStringLiteral("dbo.T1 is not ticked, and it looks personal.")},
             Case{5, QStringLiteral("5 tables not ticked look personal: dbo.T1, dbo.T2, dbo.T3, dbo.T4, dbo.T5."),
                  QStringLiteral("5 tables not ticked look personal: dbo.T1, dbo.T2, dbo.T3, dbo.T4, dbo.T5.")},
             Case{6, QStringLiteral("6 tables not ticked look personal: dbo.T1, dbo.T2, dbo.T3, dbo.T4, dbo.T5 and 1 more."),
                  QStringLiteral("6 tables not ticked look personal: dbo.T1, dbo.T2, dbo.T3, dbo.T4, dbo.T5, dbo.T6.")},
             Case{100, QStringLiteral("100 tables not ticked look personal: dbo.T1, dbo.T2, dbo.T3, dbo.T4, dbo.T5 and 95 more."),
                  QStringLiteral("100 tables not ticked look personal: ") + listed(100) + u'.'},
             Case{101, QStringLiteral("101 tables not ticked look personal: dbo.T1, dbo.T2, dbo.T3, dbo.T4, dbo.T5 and 96 more."),
                  QStringLiteral("101 tables not ticked look personal: ") + listed(100) + QStringLiteral(" and 1 more.")},
             Case{2000, QStringLiteral("2,000 tables not ticked look personal: dbo.T1, dbo.T2, dbo.T3, dbo.T4, dbo.T5 "
                                       "and 1,995 more."),
                  QStringLiteral("2,000 tables not ticked look personal: ") + listed(100) + QStringLiteral(" and 1,900 more.")},
         }) {
        ScramblePlan plan;
        // Only the suggested tables are filled in, as both texts are made from that list alone.
        plan.Suggested = SharedList<QString>(names(c.count));
        EXPECT_EQ(ScrambleTexts::Suggestion(plan), c.text) << c.count;
        EXPECT_EQ(ScrambleTexts::SuggestionTip(plan), c.tip) << c.count;
    }
}

TEST_F(ScrambleOptionsTest, AFilterKeystrokeMovesOnlyTheRowsThatComeOrGo) {
    FillShop();
    CachePassword();
    auto model = Model();
    Await(model->ReadAsync({}));
    // Keeps the row pointers from before any filter, in the order Customer, Orders, Person.
    // Comparing with them later proves that the same row objects survive.
    const std::vector<ScrambleTableViewModel*> rows = model->Tables();
    // The spies are attached after the read, so the rows it added are not counted. Three of them
    // watch the filtered list, and tableChanges watches the full one.
    QSignalSpy resets(model->TableList().ShownList(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(model->TableList().ShownList(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model->TableList().ShownList(), &QAbstractItemModel::rowsInserted);
    QSignalSpy tableChanges(model->TableList().RowList(), &QAbstractItemModel::rowsRemoved);

    model->TableList().SetFilter(QStringLiteral("c"));  // Customer only
    // The lower-case filter finds Customer, so letter case does not matter.
    EXPECT_EQ(model->ShownTables(), std::vector<ScrambleTableViewModel*>{rows[0]});
    // Orders and Person are neighbours, so one removal signal covers both; removing row by row
    // would give two.
    EXPECT_EQ(removed.count(), 1);                      // Orders and Person as one range
    model->TableList().SetFilter(QStringLiteral("p"));  // Person only
    EXPECT_EQ(model->ShownTables(), std::vector<ScrambleTableViewModel*>{rows[2]});
    model->TableList().SetFilter(QString());
    // Clearing the filter puts Customer and Orders back at their old places before Person, not at
    // the end.
    EXPECT_EQ(model->ShownTables(), rows);
    EXPECT_TRUE(rows[1]->IsShown());
    // A reset would make an attached view drop its selection and rebuild all its rows at each
    // keystroke.
    EXPECT_EQ(resets.count(), 0);
    // Filtering hides rows only in the shown list; the full list keeps every table.
    EXPECT_EQ(tableChanges.count(), 0);
    EXPECT_EQ(model->Tables(), rows);
    EXPECT_GT(inserted.count(), 0);
}

TEST_F(ScrambleOptionsTest, TheOutcomeShowsThreeDistinctNotesAndCountsTheRest) {
    ScrambleSummary summary;
    // Each table counts one row, so the three tables add up to the three rows expected below.
    const auto table = [](const char* name, std::vector<QString> notes) {
        ScrambledTable t;
        t.Table = QString::fromLatin1(name);
        t.Rows = 1;
        t.Notes = Sql::Schema::SharedList<QString>(std::make_shared<const std::vector<QString>>(std::move(notes)));
        return t;
    };
    summary.Tables = Sql::Schema::SharedList<ScrambledTable>(std::make_shared<const std::vector<ScrambledTable>>(
        std::vector<ScrambledTable>{table("dbo.A", {"One.", "Two."}), table("dbo.B", {"Two.", "Three.", "Four."}),
                                    table("dbo.C", {"Five."})}));
    // The tables carry six notes, but "Two." occurs twice, which leaves five: three are shown in
    // order of first appearance and two are counted. The leading space lets the text follow
    // another sentence.
    EXPECT_EQ(ScrambleTexts::NotesText(summary), QStringLiteral(" One. Two. Three. And 2 more."));
    EXPECT_EQ(ScrambleTexts::Done(summary), QStringLiteral("3 rows in 3 tables"));
    EXPECT_EQ(ScrambleTexts::NotesText(ScrambleSummary{}), QString());
}

TEST_F(ScrambleOptionsTest, NamesAndCountsForTheScreen) {
    // Each of the nine reserved characters and the control character becomes one underscore. The
    // \x01 escape ends before k because k is not a hex digit; a letter from a to f there would be
    // read as part of the number.
    EXPECT_EQ(ScrambleTexts::SafeName(QStringLiteral("a/b\\c:d*e?f\"g<h>i|j\x01k")), QStringLiteral("a_b_c_d_e_f_g_h_i_j_k"));
    EXPECT_EQ(ScrambleTexts::Count(1, QStringLiteral("table"), QStringLiteral("tables")), QStringLiteral("1 table"));
    EXPECT_EQ(ScrambleTexts::Count(1204, QStringLiteral("table"), QStringLiteral("tables")), QStringLiteral("1,204 tables"));
    EXPECT_EQ(ScrambleTexts::Count(0, QStringLiteral("table"), QStringLiteral("tables")), QStringLiteral("0 tables"));
}

TEST_F(ScrambleOptionsTest, TheConfirmationWantsTheNameInAnyCaseAndSaysWhyThereIsNoBackUp) {
    ScrambleChoicesViewModel::Setup setup;
    setup.Database = QStringLiteral("Shop");
    setup.CanBackUp = false;
    // The first default asks for a backup and the second leaves out reading afterwards. The same
    // setup serves both models, so only CanBackUp decides whether that first default takes effect.
    setup.Defaults = {true, false};
    ScrambleChoicesViewModel onPremises(setup);
    EXPECT_FALSE(onPremises.backUp());
    // The setter must refuse as well, or a bound check box could turn on a backup that the server
    // cannot make.
    onPremises.setBackUp(true);
    EXPECT_FALSE(onPremises.backUp());
    EXPECT_FALSE(onPremises.readAfter());
    EXPECT_EQ(onPremises.backUpNote(),
              QStringLiteral("This server's edition cannot make a copy-only backup, so Tarvelin does not back it up."));
    EXPECT_EQ(onPremises.typePrompt(), QStringLiteral("Type Shop to confirm. Its personal data is changed for good."));
    // Spaces around the name and letter case are forgiven.
    for (const char* typed : {"shop", "  SHOP ", "Shop"}) {
        onPremises.setTyped(QString::fromLatin1(typed));
        EXPECT_TRUE(onPremises.canScramble()) << typed;
    }
    // The name has to match whole: a longer name, an empty box and a space inside the name all
    // fail. They come after a match, so the permission given by that match must also be withdrawn.
    for (const char* typed : {"Shops", "", "S hop"}) {
        onPremises.setTyped(QString::fromLatin1(typed));
        EXPECT_FALSE(onPremises.canScramble()) << typed;
        // Confirming is refused while the name does not match, so the model cannot be confirmed by
        // setting the flag directly.
        onPremises.setConfirmed(true);
        EXPECT_FALSE(onPremises.confirmed()) << typed;
    }

    setup.CanBackUp = true;
    ScrambleChoicesViewModel backedUp(setup);
    EXPECT_TRUE(backedUp.backUp());
    EXPECT_TRUE(backedUp.backUpNote().startsWith(QStringLiteral("A copy-only backup")));
}

TEST_F(ScrambleOptionsTest, WithoutASeedTheConfirmationSaysThePreviewWillNotMatch) {
    FillShop();
    CachePassword();
    // Ticks dbo.Person on otherwise default options, so no seed is set and the text must include
    // the sentence about the preview.
    ScrambleOptions options = ScrambleViewModel::WithTable({}, QStringLiteral("dbo.Person"), true, false);
    options.FireTriggers = true;
    auto model = Model(options);
    Await(model->ReadAsync({}));
    // Stops here if the read gave no plan, because the next check dereferences it.
    ASSERT_TRUE(model->Plan());
    // The columns and the row count come from the plan just read, while the last two sentences
    // come from the options: no seed, and triggers on.
    EXPECT_EQ(ScrambleTexts::ConfirmText(*model->Plan(), options, QStringLiteral("Shop")),
              QStringLiteral("This changes 3 columns in 1 table of Shop, about 20 rows, in place, one table at a time; each "
                             "table is scrambled whole or left as it was. It can not be undone, so only scramble a test or "
                             "dev copy, never the live database. The database is read again first, so the scramble fits it "
                             "as it is now. With no seed, the values will not match the preview. The tables' triggers fire "
                             "as rows change."));
}

// Quitting signals the one application-wide stop, which ends a read stalled on the server; run
// in a child process, since the stop stays signalled for the rest of the process. The child ends
// with _Exit, as the stand-in's threads still run.
TEST_F(ScrambleOptionsTest, QuittingStopsARunningRead) {
    // In this style GoogleTest starts the test program afresh for the child and runs this test
    // again up to the exit statement. The child thus builds its own fixture and is not forked from
    // a process with running threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells which step failed: 2 if the read never got busy, 3 if it was still
    // running 5 seconds after the stop, 4 if it ended with another message. The stall of 30
    // seconds outlasts that wait, so only the stop can end the read in time.
    EXPECT_EXIT(
        {
            FillShop();
            CachePassword();
            server->StallStatements(QRegularExpression(QStringLiteral("sys\\.database_files")), std::chrono::seconds(30));
            auto model = Model();
            model->readCommand()->execute();
            if (!WaitFor([&] { return model->isBusy(); })) std::_Exit(2);
            Tarvelin::Desktop::ApplicationStop::Request();
            if (!WaitFor([&] { return !model->readCommand()->isRunning(); }, 5000)) std::_Exit(3);
            std::_Exit(model->Message() == QStringLiteral("Cancelled. The database was not read.") ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::Testing
