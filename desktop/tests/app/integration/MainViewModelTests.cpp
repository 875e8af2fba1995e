// The main window's model against the stand-in: the list, the scramble on show, project files,
// the commands while a scramble runs, and what the assistant is told.
#include "MainFixture.h"

#include "common/FailingFileCalls.h"
#include "common/QtPrinters.h"
#include "common/SilentServer.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ObscuronActions.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/PickDatabaseViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "scrambler/ObscuronProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace Tarvelin::Obscuron::Desktop::Testing {
namespace {

using Services::SavedScramble;
using ViewModels::ScrambleChoicesViewModel;

// Options without a choice of tables count as 0, the same as an empty choice.
std::size_t Ticked(const ScrambleOptions& options) { return options.Tables ? options.Tables->size() : 0; }

class MainViewModelTest : public MainFixture {
protected:
    // Both targets go into the store while main is still null, so the model meets them as it is
    // built and not through a reload.
    void SetUp() override {
        MainFixture::SetUp();
        AddToList(Target());
        AddToList(Target(QStringLiteral("Crm")));
        main = MakeMain();
    }
    // Reads the store and not the model, so it shows what was really saved. Case is ignored, so
    // "Shop" also finds an entry now spelled "shop". An unlisted database gives default options,
    // for which Ticked returns 0.
    ScrambleOptions OptionsOf(const QString& database) const {
        for (const SavedScramble& saved : store->Scrambles()) {
            if (saved.Target.Database.compare(database, Qt::CaseInsensitive) == 0) return saved.Options;
        }
        return {};
    }
    // Needs a scramble on show whose tables have been read, so SelectAndRead comes first. The full
    // name is compared, which keeps sales.Person out.
    void TickPerson() {
        ViewModels::ScrambleTableViewModel* person = nullptr;
        for (auto* row : main->Current()->Tables()) {
            if (row->Name() == u"dbo.Person") person = row;
        }
        ASSERT_NE(person, nullptr);
        person->SetIsChecked(true);
        // The plan of the tick follows from a worker; the scramble waits for it.
        ASSERT_TRUE(Settled(*main->Current()));
    }
};

TEST_F(MainViewModelTest, StartsWithTheStoresRowsAndNothingOnShow) {
    ASSERT_EQ(main->Scrambles().size(), 2u);
    // Shop was saved first and still comes second, so the list is not in the order of saving.
    EXPECT_EQ(main->Scrambles()[0]->Name(), QStringLiteral("Crm"));
    EXPECT_EQ(main->Scrambles()[1]->Description(), QStringLiteral("127.0.0.1,") + QString::number(server->Port()) +
                                                       QStringLiteral(", SQL login app, trusts its certificate"));
    EXPECT_EQ(main->Current(), nullptr);
    EXPECT_FALSE(main->isEmpty());
    // Saving a project needs a scramble on show; starting a new one does not.
    EXPECT_FALSE(main->saveProjectCommand()->canExecute());
    EXPECT_TRUE(main->newScrambleCommand()->canExecute());
}

TEST_F(MainViewModelTest, ReselectingTheDatabaseOnShowReadsNothingAgainEvenWithOtherCaseOrBlanks) {
    SelectAndRead();
    ViewModels::ScrambleViewModel* shown = main->Current();
    EXPECT_TRUE(main->isSqlLogin());
    // The same server and database, written with other case and extra blanks. The reload has to
    // see it as the database already selected, or the selection would be lost.
    Sql::SqlTarget other = Target(QStringLiteral(" SHOP "));
    other.Server = QStringLiteral("  ") + other.Server;
    store->Save(SavedScramble(other));
    main->LoadScrambles();
    ASSERT_NE(main->Selected(), nullptr) << "the same database stays selected";
    main->SetSelected(nullptr);
    EXPECT_EQ(main->Current(), nullptr);
    main->SetSelected(Row(QStringLiteral(" SHOP ")));
    ASSERT_NE(main->Current(), nullptr);
    // A new selection after none is read afresh; selecting its row again is not.
    ASSERT_TRUE(WaitFor([this] { return main->Current()->Schema().has_value() && !main->Current()->isBusy(); }));
    // Taken again, since clearing the selection ended the first scramble's time on show and the
    // old pointer no longer stands for what Current returns.
    shown = main->Current();
    main->LoadScrambles();
    main->SetSelected(Row(QStringLiteral(" SHOP ")));
    // The same pointer means that no new scramble was made for the row, and so no new read was
    // started.
    EXPECT_EQ(main->Current(), shown);
    EXPECT_FALSE(shown->isBusy()) << "no second read";
}

TEST_F(MainViewModelTest, ANewScrambleOfAListedDatabaseKeepsItsChoicesAndShowsIt) {
    SelectAndRead();
    TickPerson();
    const ScrambleOptions ticked = OptionsOf(QStringLiteral("Shop"));
    ASSERT_EQ(Ticked(ticked), 1u);
    // Moves away first, so New scramble has to bring the picked database back on show and cannot
    // pass by leaving the selection as it was.
    main->SetSelected(Row(QStringLiteral("Crm")));

    // The same database as Shop in another spelling: the list has to stay at two rows, take over
    // the new spelling and keep the tick saved under the old one.
    mainWindows.pick = QStringLiteral("shop");
    Await(main->NewScrambleAsync());
    ASSERT_EQ(main->Scrambles().size(), 2u);
    ASSERT_NE(main->Selected(), nullptr);
    EXPECT_EQ(main->Selected()->Name(), QStringLiteral("shop")) << "the picked target replaces the old one";
    EXPECT_EQ(Ticked(OptionsOf(QStringLiteral("Shop"))), 1u) << "its choices stay";
    ASSERT_NE(main->Current(), nullptr);
    EXPECT_EQ(main->Current()->Scramble().Target.Database, QStringLiteral("shop"));

    mainWindows.pick = std::nullopt;
    Await(main->NewScrambleAsync());
    EXPECT_EQ(main->Scrambles().size(), 2u) << "a closed picker changes nothing";
}

// Unlike New scramble, this replaces the entry on show: Shop goes, Archive takes its place with
// the one ticked table, and Crm is left alone, so there are still two rows.
TEST_F(MainViewModelTest, ChangingTheDatabaseCarriesTheChoicesOverAndDropsTheOldEntry) {
    SelectAndRead();
    TickPerson();
    mainWindows.pick = QStringLiteral("Archive");
    Await(main->ChangeDatabaseAsync());
    // One entry means the picker opened once. Its value was recorded before the picker filled in
    // Archive, so it is what the model itself offered.
    ASSERT_EQ(mainWindows.prefills.size(), 1u);
    ASSERT_TRUE(mainWindows.prefills[0].has_value()) << "the picker starts from the old server";
    EXPECT_EQ(mainWindows.prefills[0]->Server, Server());
    QStringList names;
    for (auto* row : main->Scrambles()) names << row->Name();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Archive"), QStringLiteral("Crm")}));
    EXPECT_EQ(Ticked(OptionsOf(QStringLiteral("Archive"))), 1u);
    EXPECT_EQ(main->Selected()->Name(), QStringLiteral("Archive"));
}

TEST_F(MainViewModelTest, SavingNextToAProjectFileOfTheSuffixedNameAsksBeforeReplacingIt) {
    main->SetSelected(Row(QStringLiteral("Crm")));
    const QString plain = dir.filePath(QStringLiteral("x.json"));
    const QString project = dir.filePath(QStringLiteral("x.obscuron.json"));
    {
        // Written before the save, so the name the model arrives at is already taken by a file
        // with known content.
        QFile existing(project);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("old");
    }
    // The user chooses x.json, which does not exist, so a save picker would have had nothing to
    // ask. The model turns it into x.obscuron.json, which does exist, and so has to ask itself.
    mainWindows.savePath = plain;
    dialogs.answers = {false};
    Await(main->SaveProjectAsync({}));
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].first, QStringLiteral("Replace x.obscuron.json?"));
    EXPECT_EQ(dialogs.questions[0].second,
              QStringLiteral("A project file with that name is already there. Replacing it loses what it held."));
    EXPECT_EQ(mainWindows.suggestions, (std::vector<QString>{QStringLiteral("Crm.obscuron.json")}));
    // Reads the file back to show that a "no" left its content untouched, and not merely that no
    // message came.
    QFile kept(project);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    kept.close();

    dialogs.answers = {true};
    Await(main->SaveProjectAsync({}));
    EXPECT_EQ(main->messageText(), QStringLiteral("Saved the scramble to ") + project + u'.') << main->messageText().toStdString();
    // Loaded from the suffixed path, which proves the save went there and not to x.json.
    EXPECT_EQ(ObscuronProject::LoadAsync(project).Target.Database, QStringLiteral("Crm"));

    // A path that already ends in the suffix was asked about by the save picker.
    mainWindows.savePath = project;
    Await(main->SaveProjectAsync({}));
    // Still the two questions from before, the refused one and the accepted one.
    EXPECT_EQ(dialogs.questions.size(), 2u);

    // Opening it shows it; a broken file becomes the error line.
    mainWindows.openPath = project;
    // Clears the selection first; otherwise Crm would still be selected and opening the project
    // would prove nothing.
    main->SetSelected(nullptr);
    Await(main->OpenProjectAsync({}));
    ASSERT_NE(main->Selected(), nullptr);
    EXPECT_EQ(main->Selected()->Name(), QStringLiteral("Crm"));
    mainWindows.openPath = dir.filePath(QStringLiteral("missing.obscuron.json"));
    Await(main->OpenProjectAsync({}));
    EXPECT_TRUE(main->hasError());
}

// Each round first saves the project so that the "Saved" message is on show, then makes one action
// fail. The message has to go, and the error has to show in the pane that the action belongs to.
TEST_F(MainViewModelTest, AFailureAfterASavedProjectNeverLeavesSavedOnShow) {
    using TestSupport::FailingFileCalls;
    SelectAndRead();
    // Project files get a folder of their own, so a fault can be aimed at them or at the store's
    // folder.
    const QString projects = dir.filePath(QStringLiteral("projects"));
    ASSERT_TRUE(QDir().mkpath(projects));
    const QString project = projects + QStringLiteral("/Shop.obscuron.json");
    const QString storeFolder = QFileInfo(store->Path()).absolutePath();
    // The system's own text for a full disk, taken at run time because its wording differs between
    // platforms and languages.
    const QString full = QString::fromLocal8Bit(std::strerror(ENOSPC));
    struct Case {
        const char* what;
        QString failing;  // the folder whose files cannot be flushed, as on a full disk
        std::function<void()> act;
        std::function<std::optional<QString>()> pane;  // the error line the failure shows in
        QString error;
    };
    const auto mainError = [this] { return main->Error(); };
    // The cases share one model and run in this order. A failed open and a failed removal both
    // have to leave Shop on show, because the next round saves it again and the last one ticks a
    // table of it.
    const std::vector<Case> cases = {
        {"saving the project again", projects, [this] { Await(main->SaveProjectAsync({})); }, mainError,
         QStringLiteral("The project file ") + project + QStringLiteral(" could not be written: ") + full + u'.'},
        {"opening a project file that is gone", QString(),
         [this, projects] {
             mainWindows.openPath = projects + QStringLiteral("/gone.obscuron.json");
             Await(main->OpenProjectAsync({}));
         },
         mainError, QStringLiteral("Project file not found: ") + projects + QStringLiteral("/gone.obscuron.json")},
        {"removing the row from the list", storeFolder,
         [this] {
             dialogs.answers = {true};
             Await(main->RemoveAsync());
         },
         mainError, QStringLiteral("Could not save the list of scrambles: ")},
        {"ticking a table of the scramble on show", storeFolder, [this] { TickPerson(); },
         [this] { return main->Current()->Error(); }, QStringLiteral("Could not save the scramble: ")},
    };
    mainWindows.savePath = project;
    for (const Case& c : cases) {
        // Done without a fault in place. The path already ends in the project suffix, so saving
        // over the file in later rounds asks nothing.
        Await(main->SaveProjectAsync({}));
        ASSERT_EQ(main->Message(), QStringLiteral("Saved the scramble to ") + project + u'.') << c.what;
        {
            // The fault lasts just for this block, so the checks and the next round's save work
            // with normal files again. A case without a folder, such as the missing project file,
            // fails on its own and needs no fault.
            std::optional<FailingFileCalls> fault;
            if (!c.failing.isEmpty()) fault.emplace(c.failing, FailingFileCalls::Call::Sync, ENOSPC);
            c.act();
        }
        EXPECT_EQ(main->Message(), std::nullopt) << c.what;
        const std::optional<QString> shown = c.pane();
        ASSERT_TRUE(shown.has_value()) << c.what;
        // Just the start is compared, since the store's errors go on with more detail; the
        // full-disk reason is looked for separately below.
        EXPECT_TRUE(shown->startsWith(c.error)) << c.what << ": " << shown->toStdString();
        if (!c.failing.isEmpty()) {
            EXPECT_TRUE(shown->contains(full)) << c.what << ": " << shown->toStdString();
        }
    }
}

TEST_F(MainViewModelTest, WhileAScrambleRunsTheListCannotChangeEvenWhenItIsNoLongerOnShow) {
    SelectAndRead();
    TickPerson();
    // Plays the user in the choices window: types the name of the database and confirms.
    mainWindows.onScramble = [](ScrambleChoicesViewModel& choices) {
        choices.setTyped(QStringLiteral("Shop"));
        choices.setConfirmed(true);
    };
    std::vector<bool> enabled;
    bool stillScrambling = false;
    // The checks run inside the signal, because a scramble of so few rows could be over before a
    // poll saw it running.
    QObject::connect(main.get(), &ViewModels::MainViewModel::isScramblingChanged, main.get(), [&] {
        // The signal comes again when the scramble ends, and could come while the selection
        // changes below. The checks are wanted just once, at the start, so a filled list stops
        // later calls.
        if (!main->isScrambling() || !enabled.empty()) return;
        for (auto* command : {static_cast<Tarvelin::Desktop::Command*>(main->newScrambleCommand()),
                              static_cast<Tarvelin::Desktop::Command*>(main->changeDatabaseCommand()),
                              static_cast<Tarvelin::Desktop::Command*>(main->openProjectCommand()),
                              static_cast<Tarvelin::Desktop::Command*>(main->removeCommand())}) {
            enabled.push_back(command->canExecute());
        }
        // Saving a project leaves the list as it is, so it stays possible during the scramble,
        // unlike the four commands above.
        EXPECT_TRUE(main->saveProjectCommand()->canExecute());
        // The refusal also leaves a message for the user, which is checked after the scramble has
        // ended.
        EXPECT_FALSE(main->canClose());
        // The user moves to another database mid-scramble (a window over the popped-out
        // assistant leaves the list usable): the scramble still runs and still counts.
        main->SetSelected(Row(QStringLiteral("Crm")));
        stillScrambling = main->isScrambling();
    });
    main->scrambleCommand()->execute();
    // Both parts are needed: before the scramble starts isScrambling is false as well, so that
    // alone could end the wait too early.
    ASSERT_TRUE(WaitFor([&] { return !enabled.empty() && !main->isScrambling(); }));
    // In the order asked: new scramble, change database, open project, remove.
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(stillScrambling);
    EXPECT_EQ(main->Message(), QStringLiteral("Wait for the scramble to finish before closing."));
    EXPECT_TRUE(main->newScrambleCommand()->canExecute());
    EXPECT_TRUE(main->canClose());
    EXPECT_NE(Rows(QStringLiteral("Person")), decltype(Rows(QString())){}) << "the table is still there";
}

TEST_F(MainViewModelTest, AScrambleStillReadingWhenTheModelGoesIsCancelledAndDeletedWhenItsReadEnds) {
    // Holds the read at one of its own statements for 20 seconds, long enough to take the model
    // away in the middle of it.
    server->StallStatements(QRegularExpression(QStringLiteral("sys\\.database_files")), std::chrono::seconds(20));
    main->SetSelected(Row(QStringLiteral("Shop")));
    // A QPointer turns null when its object is deleted, so the test can watch a scramble it does
    // not own.
    const QPointer<ViewModels::ScrambleViewModel> reading(main->Current());
    ASSERT_FALSE(reading.isNull());
    ASSERT_TRUE(WaitFor([&] { return reading->Progress().has_value(); })) << "the read is under way";

    main.reset();
    ASSERT_FALSE(reading.isNull()) << "kept until its read ends";
    // A QObject deletes its children with itself, so the scramble had to be taken out of the
    // model's tree to outlive it.
    EXPECT_EQ(reading->parent(), nullptr);
    // Gone well before the stall would have let the read finish: it was cancelled.
    EXPECT_TRUE(WaitFor([&] { return reading.isNull(); }));
}

// A scramble whose read waits on a server that takes the connection and never answers the
// pre-login leaves the screen (another is picked) or loses its owner (the main model goes, as the
// application ends): the read stops, and the scramble goes only after it has ended; the server
// dropping after that resumes nothing.
TEST_F(MainViewModelTest, AScrambleReadingASilentServerStopsWhenItLeavesTheScreenOrItsOwnerGoes) {
    Tarvelin::Testing::SilentServer silent;
    const Sql::SqlTarget target{QStringLiteral("127.0.0.1,") + QString::number(silent.Port()), QStringLiteral("Silent"),
                                Sql::SqlSignIn::SqlLogin, true, User};
    // With a password at hand, the read goes straight to the server and does not stop at the
    // password window.
    passwords->Set(target.Server, User, Password, false);
    AddToList(target);
    for (const bool ownerGoes : {false, true}) {
        SCOPED_TRACE(ownerGoes ? "the owner goes" : "another is picked");
        if (!main) main = MakeMain();
        // The count from before this round, so the wait below is met by this round's connection
        // and not by one from the round before.
        const int before = silent.Accepted();
        main->SetSelected(Row(QStringLiteral("Silent")));
        const QPointer<ViewModels::ScrambleViewModel> reading(main->Current());
        ASSERT_FALSE(reading.isNull());
        ASSERT_TRUE(WaitFor([&] { return silent.Accepted() > before; }));
        // Starts as true, so the check below also fails if the scramble's end was never heard.
        bool readingAtItsEnd = true;
        // Runs while the scramble is being destroyed, so it does not ask the scramble itself but a
        // pointer to the command taken beforehand. A command that is already gone counts as not
        // running.
        QObject::connect(reading, &QObject::destroyed, [&, read = QPointer(reading->readCommand())] {
            readingAtItsEnd = read && read->isRunning();
        });

        if (ownerGoes) main.reset();
        else main->SetSelected(Row(QStringLiteral("Shop")));
        ASSERT_TRUE(WaitFor([&] { return reading.isNull(); }, 5000)) << "the read still waits on the silent server";
        EXPECT_FALSE(readingAtItsEnd);
        // The server has closed nothing yet, so no open connection means that the client's side
        // let go. Dropping comes after that, to show that it wakes nothing.
        EXPECT_TRUE(WaitFor([&] { return silent.Open() == 0; }, 5000));
        silent.Drop();
    }
    // A pool thread still stuck on the silent server would make this run into its ten seconds and
    // give false.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
}

// The main model goes (as the application ends) while a scramble's read waits in the password
// window for a server that would never answer. When the window then closes with a password, the
// read, stopped meanwhile, resumes into its scramble, which is still there, ends without reaching
// the server, and the scramble goes after it.
TEST_F(MainViewModelTest, AReadWaitingInThePasswordWindowWhenTheMainModelGoesEndsWhenTheWindowCloses) {
    Tarvelin::Testing::SilentServer silent;
    // No password is stored for this target, unlike in the test above, so the read has to ask for
    // one and waits in the window.
    AddToList({QStringLiteral("127.0.0.1,") + QString::number(silent.Port()), QStringLiteral("Silent"),
               Sql::SqlSignIn::SqlLogin, true, User});
    QTimer closing;
    closing.setSingleShot(true);
    // The timer stands for the user: the window stays open until its timeout signal comes, and the
    // answer queued below is handed over then.
    mainWindows.answering = [&]() -> QCoro::Task<> { co_await qCoro(&closing, &QTimer::timeout); };
    mainWindows.answers.push_back(Services::SqlPasswordAnswer{Password, false});
    main->SetSelected(Row(QStringLiteral("Silent")));
    const QPointer<ViewModels::ScrambleViewModel> reading(main->Current());
    ASSERT_TRUE(WaitFor([&] { return !mainWindows.asked.empty(); })) << "the password window is open";

    main.reset();
    ASSERT_FALSE(reading.isNull()) << "kept while its read waits";
    // A timer of 0 fires on the next pass of the event loop, so the window closes while the wait
    // below runs and not inside this call.
    closing.start(0);
    EXPECT_TRUE(WaitFor([&] { return reading.isNull(); }, 5000));
    // No connection at all: the read had a password by then, but it was stopped before it would
    // have used it.
    EXPECT_EQ(silent.Accepted(), 0);
}

// The main model goes (as the application ends) while New scramble's picker is open, listing a
// server that never answers; the user then closes the listing and picks a database. The listing
// stops with the window, the picker goes after it, and New scramble, resumed with the pick, finds
// its model gone and does nothing more.
TEST_F(MainViewModelTest, NewScrambleResumingAfterTheMainModelWentDoesNothing) {
    Tarvelin::Testing::SilentServer silent;
    QTimer closing;
    closing.setSingleShot(true);
    QPointer<ViewModels::PickDatabaseViewModel> picker;
    // Runs in place of the picker's usual steps and spans the main model's end: the first half
    // starts the listing, the second goes on after the timer.
    mainWindows.showing = [&](ViewModels::PickDatabaseViewModel& model) -> QCoro::Task<> {
        picker = &model;
        model.setIsAzure(false);
        model.setServerName(QStringLiteral("127.0.0.1,") + QString::number(silent.Port()));
        model.setUseSqlLogin(true);
        model.setUserName(User);
        model.setPassword(Password);
        model.setTrustServerCertificate(true);
        model.listCommand()->execute();
        co_await qCoro(&closing, &QTimer::timeout);
        // The user gives up on the listing and types a database the stand-in has.
        model.listCancelCommand()->execute();
        // The running state is checked before each wait, so a listing that has already ended is
        // not waited for, and a change signal that did not end it leads to another wait.
        while (model.listCommand()->isRunning())
            co_await qCoro(model.listCommand(), &Tarvelin::Desktop::AsyncCommand::isRunningChanged);
        model.setServerName(Server());
        model.setPassword(Password);
        model.setDatabaseName(QStringLiteral("Crm"));
        QCoro::Task<> picking = model.PickAsync({});
        co_await std::move(picking);
    };
    const std::size_t listed = store->Scrambles().size();
    // Started as a command and not awaited, because it cannot end before the picker closes, and
    // that comes after the model is gone.
    main->newScrambleCommand()->execute();
    ASSERT_TRUE(WaitFor([&] { return silent.Accepted() > 0; }));

    main.reset();
    closing.start(0);
    // The picker's model is destroyed after the window's script has run to its end, pick included.
    ASSERT_TRUE(WaitFor([&] { return picker.isNull(); }, 5000)) << "the picker is still there";
    EXPECT_TRUE(WaitFor([&] { return silent.Open() == 0; }, 5000));
    silent.Drop();
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    // Lets anything still queued for this thread run first, so an entry added late would be
    // counted below.
    QCoreApplication::processEvents();
    EXPECT_EQ(store->Scrambles().size(), listed) << "nothing was added for a model that is gone";
}

TEST_F(MainViewModelTest, ReadAgainCannotBeChosenWhileAPreviewWorksOnTheDatabase) {
    SelectAndRead();
    TickPerson();
    ViewModels::ScrambleViewModel* shown = main->Current();
    // Puts dbo.Person up as the table to preview; the selection that came with the read need not
    // be that one.
    for (auto* row : shown->Tables()) {
        if (row->Name() == u"dbo.Person") shown->SetSelectedTable(row);
    }
    // All three are possible beforehand, so a "no" seen later comes from the preview's work.
    ASSERT_TRUE(main->previewCommand()->canExecute());
    ASSERT_TRUE(shown->readCommand()->canExecute());
    ASSERT_TRUE(main->refreshCurrentCommand()->canExecute());
    // A button asks canExecute again when this signal comes, so the right answer without the
    // signal would leave the button as it was.
    int announced = 0;
    QObject::connect(main->refreshCurrentCommand(), &Tarvelin::Desktop::Command::canExecuteChanged, main.get(),
                     [&] { ++announced; });

    // Heard as the preview's work starts: a small preview can be over before a poll would see it.
    std::optional<std::pair<bool, bool>> whileBusy;
    QObject::connect(shown, &ViewModels::ScrambleViewModel::isBusyChanged, main.get(), [&] {
        // Keeps just the first busy moment; later changes do not overwrite it.
        if (shown->isBusy() && !whileBusy)
            whileBusy = {shown->readCommand()->canExecute(), main->refreshCurrentCommand()->canExecute()};
    });
    main->previewCommand()->execute();
    ASSERT_TRUE(WaitFor([&] { return whileBusy.has_value() && !main->previewCommand()->isRunning(); }));
    EXPECT_EQ(*whileBusy, std::make_pair(false, false));
    EXPECT_GE(announced, 1);
    EXPECT_NE(shown->Preview(), nullptr);
    EXPECT_TRUE(shown->readCommand()->canExecute());
    EXPECT_TRUE(main->refreshCurrentCommand()->canExecute());
    // At least one announcement for turning off and one for turning on again; more do no harm.
    EXPECT_GE(announced, 2);
}

TEST_F(MainViewModelTest, RemovingTheLastRowEmptiesTheList) {
    for (const char* name : {"Shop", "Crm"}) {
        main->SetSelected(Row(QString::fromLatin1(name)));
        // Set in each round, because each removal asks once and uses up its answer.
        dialogs.answers = {true};
        Await(main->RemoveAsync());
        // Crm is still listed after the first round, yet it does not become selected by itself.
        EXPECT_EQ(main->Selected(), nullptr);
        EXPECT_EQ(main->Current(), nullptr);
    }
    EXPECT_EQ(dialogs.questions[0].first, QStringLiteral("Remove Shop from the list?"));
    EXPECT_TRUE(main->isEmpty());
    EXPECT_TRUE(store->Scrambles().empty());
}

TEST_F(MainViewModelTest, ALongTypedDatabaseNameIsAskedAboutCutWithThreeDots) {
    // Far longer than the question can show: 77 characters and three dots make 80.
    const QString pasted(300, u'd');
    AddToList(Target(pasted));
    main = MakeMain();
    main->SetSelected(Row(pasted));
    dialogs.answers = {false};
    Await(main->RemoveAsync());
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].first,
              QStringLiteral("Remove ") + QString(77, u'd') + QStringLiteral("... from the list?"));
    // Found by its full name of 300 characters: the cut applies to the question and not to the
    // row.
    EXPECT_NE(Row(pasted), nullptr) << "kept: the answer was no";
}

TEST_F(MainViewModelTest, TheAssistantIsToldWhatIsOnShow) {
    // With nothing on show just the tool's name is given; the whole context is compared, so any
    // other field that was filled would fail here.
    Assistant::AssistantContext none;
    none.Tool = QStringLiteral("Tarvelin SQL Obscuron");
    EXPECT_EQ(main->AssistantContext(), none);

    SelectAndRead();
    const Assistant::AssistantContext shop = main->AssistantContext();
    EXPECT_EQ(shop.Platform, QStringLiteral("SQL Server"));
    EXPECT_EQ(shop.Dialect, QStringLiteral("T-SQL"));
    EXPECT_EQ(shop.Target, QStringLiteral("database Shop on ") + Server() +
                               QStringLiteral(", a test or dev copy the scramble changes in place"));
    // Nothing was changed on this scramble, so these are its default choices put into words.
    EXPECT_EQ(shop.Rules, QStringLiteral("Seed new each run, language en, 5,000 rows at a time, let triggers fire off."));
    ASSERT_TRUE(shop.Statistics.has_value());
    EXPECT_TRUE(shop.Statistics->startsWith(QStringLiteral("Plan: ")));
    // The test selected no table, so the read itself has to leave one selected.
    ASSERT_NE(main->Current()->SelectedTable(), nullptr);
    // Compared with the line the assistant's actions produce, so both describe a table in the same
    // words.
    EXPECT_EQ(shop.Selection, ViewModels::ObscuronActions::TableLine(*main->Current()->SelectedTable()));
    ASSERT_TRUE(shop.Objects.has_value());
    EXPECT_TRUE(shop.Objects->endsWith(QStringLiteral("is not ticked, so the scramble leaves it as it is.")));

    // Azure names as stored: with a prefix or a port the name is not the Azure suffix's. Their
    // reads stop at the password prompt, so nothing leaves the machine.
    const std::pair<const char*, const char*> servers[] = {
        {"demo.database.windows.net", "Azure SQL"},
        {"DEMO.DATABASE.WINDOWS.NET", "Azure SQL"},
        {"tcp:demo.database.windows.net,1433", "SQL Server"},
        {"demo.database.windows.net,1433", "SQL Server"},
    };
    for (const auto& [name, platform] : servers) {
        Sql::SqlTarget azure{QString::fromLatin1(name), QStringLiteral("Sales"), Sql::SqlSignIn::SqlLogin, false,
                             QStringLiteral("nobody")};
        // The list written holds this target alone. Each round uses the name Sales, so a Sales
        // left from the round before could otherwise be the row that is found.
        store->Write({SavedScramble(azure)});
        main->LoadScrambles();
        main->SetSelected(Row(QStringLiteral("Sales")));
        ASSERT_NE(main->Current(), nullptr);
        EXPECT_EQ(main->AssistantContext().Platform, QString::fromLatin1(platform)) << name;
        EXPECT_EQ(main->AssistantContext().Server, QString::fromLatin1(name));
        // The read has to end before the scramble is put away, so that each round starts with
        // nothing running.
        ASSERT_TRUE(WaitFor([this] { return !main->Current()->isBusy(); }));
        main->SetSelected(nullptr);
    }
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::Testing
