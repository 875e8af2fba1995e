// The database picker against the stand-in: listing a server's databases, testing and picking,
// the password it takes, the hints of its errors, and cancelling.
#include "WorkflowFixture.h"
#include "app/NamedServers.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/PickDatabaseViewModel.h"
#include "common/QtPrinters.h"
#include "common/SilentServer.h"
#include "sql/AzureSqlDnsSuffix.h"

#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>

namespace Tarvelin::Obscuron::Desktop::Testing {
namespace {

using Sql::SqlSignIn;
using Sql::SqlTarget;
using ViewModels::DatabaseChoiceViewModel;
using ViewModels::PickDatabaseViewModel;

// Drives the picker through its setters, ListAsync, PickAsync and commands, then reads back Error,
// Status, Picked and the cached password. A test fills the boxes, lists or picks, and checks what
// the model says and what reached the server, the password cache or the question dialog. Awaited
// calls suit checks on a finished result; tests that act in the middle of a call start it through
// a command and wait for isBusy. Where a test closes the window, the model is released from its
// owner and watched through a QPointer, because it then deletes itself.
class PickDatabase : public WorkflowFixture {
protected:
    // A picker in by-name mode on the stand-in with the SQL login typed in.
    std::unique_ptr<PickDatabaseViewModel> ByName(const QString& password = Password) {
        // The callback captures the fixture and reads signedIn when it is asked, so the fixture
        // has to outlive the model.
        auto model = std::make_unique<PickDatabaseViewModel>(
            *services, [this] { return signedIn; }, QStringLiteral("Pick"));
        // A new picker starts in Azure mode, so the by-name boxes matter only after this switch.
        model->setIsAzure(false);
        // The spaces around the name are deliberate input: results are compared with the bare
        // Server(), so each of those checks also proves that the name is trimmed.
        model->setServerName(u' ' + Server() + u' ');
        model->setUseSqlLogin(true);
        model->setUserName(User);
        model->setPassword(password);
        // Without trust the connection fails on the certificate before any database can be listed.
        model->setTrustServerCertificate(true);
        return model;
    }

    static QStringList Labels(const PickDatabaseViewModel& model) {
        QStringList labels;
        // The list hands out plain QObject pointers, and the unchecked cast relies on each item
        // being a DatabaseChoiceViewModel.
        for (QObject* item : model.choices()->Items()) labels << static_cast<DatabaseChoiceViewModel*>(item)->label();
        return labels;
    }

    // Rows follow the order of the listing: after a full listing 0 is Archive, 1 is Crm and 2 is
    // Shop. A listing must have filled the list first.
    static DatabaseChoiceViewModel* Choice(const PickDatabaseViewModel& model, int row) {
        return static_cast<DatabaseChoiceViewModel*>(model.choices()->at(row));
    }

    // While this is false, an Azure listing stops with the request to sign in.
    bool signedIn = false;
};

// Builds on the first known suffix, so the tests follow the product's own list instead of
// repeating a host name.
QString AzureName(const QString& host) { return host + Sql::AzureSqlServerSuffixes().first(); }

TEST_F(PickDatabase, TellsAzureSqlServerNamesInAnyWriting) {
    const QString host = AzureName(QStringLiteral("contoso-dev"));
    // The third case needs spaces, the tcp: prefix, letter case and the port all ignored at once.
    // The sixth has the suffix in the middle of the host, so finding it somewhere in the name is
    // not enough: it must end the host.
    const struct {
        QString Name;
        bool Azure;
    } cases[] = {
        {host, true},
        {QStringLiteral("tcp:") + host + QStringLiteral(",1433"), true},
        {QStringLiteral("  TCP:") + host.toUpper() + QStringLiteral(",1433  "), true},
        {QStringLiteral("sqlhost\\SQLEXPRESS"), false},
        {QStringLiteral("tcp:sqlhost,1433"), false},
        {host + QStringLiteral(".example.test"), false},
        {QString(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(PickDatabaseViewModel::IsAzureServer(c.Name), c.Azure) << c.Name.toStdString();
}

TEST_F(PickDatabase, KeepsOneSignInAndMovesWindowsToEntraForAzureSql) {
    // Nothing here lists or picks, so the sign-in callback can stay empty.
    PickDatabaseViewModel model(*services, {}, QStringLiteral("Pick"));
    EXPECT_TRUE(model.isAzure());
    EXPECT_TRUE(model.useWindows());
    model.setUseSqlLogin(true);
    EXPECT_FALSE(model.useWindows());
    EXPECT_FALSE(model.useEntra());
    model.setUseSqlLogin(false);  // clearing one leaves the others alone
    EXPECT_FALSE(model.useWindows() || model.useEntra() || model.useSqlLogin());

    model.setUseSqlLogin(true);
    // Setting the server name is what can move the sign-in, so the sign-in is chosen before the
    // name here and in the Windows case below.
    model.setServerName(AzureName(QStringLiteral("a")));
    EXPECT_TRUE(model.useSqlLogin());  // SQL login reaches Azure SQL as it is

    model.setUseWindows(true);
    model.setServerName(QStringLiteral("tcp:") + AzureName(QStringLiteral("b")) + QStringLiteral(",1433"));
    EXPECT_TRUE(model.useEntra());
    EXPECT_FALSE(model.useWindows());

    // Windows and trust given for an Azure SQL server still give Entra and no trust.
    model.setUseWindows(true);
    model.setTrustServerCertificate(true);
    // ServerTarget must apply the Azure rules itself, since the boxes were ticked after the name
    // was set.
    const SqlTarget target = model.ServerTarget(QStringLiteral("Shop"));
    EXPECT_EQ(target.SignIn, SqlSignIn::Entra);
    EXPECT_FALSE(target.TrustServerCertificate);
    // With no user name in play the target holds no value at all, not an empty string.
    EXPECT_EQ(target.UserName, std::nullopt);
}

TEST_F(PickDatabase, PrefillSelectsByNameWithServerUserAndTrustButNoDatabaseOrPassword) {
    // The fourth argument is the target being changed; giving it also turns the picker to by-name
    // mode.
    PickDatabaseViewModel model(*services, {}, QStringLiteral("Change Shop"), Target());
    EXPECT_FALSE(model.isAzure());
    EXPECT_EQ(model.serverName(), Server());
    EXPECT_TRUE(model.useSqlLogin());
    EXPECT_FALSE(model.useWindows());
    EXPECT_FALSE(model.useEntra());
    EXPECT_EQ(model.userName(), User);
    EXPECT_TRUE(model.trustServerCertificate());
    // A typed database name beats the selected entry, so the old name left in this box would
    // override a new choice from the list.
    EXPECT_EQ(model.databaseName(), QString());
    EXPECT_EQ(model.password(), QString());
    EXPECT_EQ(model.choices()->count(), 0);
}

TEST_F(PickDatabase, ListsTheOnlineDatabasesOfANamedServerAndCachesTheTypedPassword) {
    auto model = ByName();
    Await(model->ListAsync({}));
    EXPECT_EQ(model->Error(), std::nullopt);
    // The order counts too, as other tests choose entries by row.
    EXPECT_EQ(Labels(*model), (QStringList{"Archive", "Crm", "Shop"}));
    EXPECT_EQ(model->Status(), QStringLiteral("Found 3. Pick one."));
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(Choice(*model, 2)->detail(), Server() + QStringLiteral(", SQL login app, trusts its certificate"));
    // Compares the whole target, which shows that a listed entry carries the server, user and
    // trust it was listed with.
    EXPECT_EQ(Choice(*model, 2)->Target(), Target());
    // The password is cached although it was not set to be remembered, and under the trimmed
    // server name.
    EXPECT_EQ(passwords->Get(Server(), User), Password);
}

TEST_F(PickDatabase, MissingInputStopsWithItsSentenceAndContactsNothing) {
    PickDatabaseViewModel azure(
        *services, [this] { return signedIn; }, QStringLiteral("Pick"));
    Await(azure.ListAsync({}));
    EXPECT_EQ(azure.Error(), QStringLiteral("Sign in first to list your Azure SQL databases."));
    // Azure mode has no box for a database name, so the sentence offers only picking.
    Await(azure.PickAsync({}));
    EXPECT_EQ(azure.Error(), QStringLiteral("Pick a database."));

    auto noServer = ByName();
    noServer->setServerName(QStringLiteral("  "));
    Await(noServer->ListAsync({}));
    EXPECT_EQ(noServer->Error(), QStringLiteral("Type the server's name."));
    // The server name is still blank here, yet the sentence is about the database: a pick checks
    // for a database before it looks at the server.
    Await(noServer->PickAsync({}));
    EXPECT_EQ(noServer->Error(), QStringLiteral("Pick a database, or type one's name."));

    auto noUser = ByName();
    noUser->setUserName(QStringLiteral(" "));
    Await(noUser->ListAsync({}));
    EXPECT_EQ(noUser->Error(), QStringLiteral("Type the SQL login's name."));

    // Server and user are filled in, so the password is the first thing found missing.
    auto noPassword = ByName(QString());
    Await(noPassword->ListAsync({}));
    EXPECT_EQ(noPassword->Error(), QStringLiteral("Type the password."));
    // With a database named, the pick gets as far as the password and stops with the same sentence
    // as the listing.
    noPassword->setDatabaseName(QStringLiteral("Shop"));
    Await(noPassword->PickAsync({}));
    EXPECT_EQ(noPassword->Error(), QStringLiteral("Type the password."));
    EXPECT_FALSE(noPassword->isDone());

    // Checked once at the end, this covers all the calls above: not one of them logged in or sent
    // a request.
    EXPECT_EQ(server->LoginCount(), 0);
    EXPECT_TRUE(server->Requests().empty());
}

// An error says what went wrong in one mode: the other mode's fields are not the ones it names.
// A listing that ends after the user has switched modes says nothing in the mode on show.
TEST_F(PickDatabase, SwitchingTheModeClearsAnErrorOfTheOtherMode) {
    PickDatabaseViewModel azure(
        *services, [this] { return signedIn; }, QStringLiteral("Pick"));
    Await(azure.ListAsync({}));
    ASSERT_EQ(azure.Error(), QStringLiteral("Sign in first to list your Azure SQL databases."));
    azure.setIsAzure(true);  // the mode on show: the error stays
    EXPECT_EQ(azure.Error(), QStringLiteral("Sign in first to list your Azure SQL databases."));
    // Leaving the mode drops the error for good instead of hiding it, which the switch back below
    // proves.
    azure.setIsAzure(false);
    EXPECT_EQ(azure.Error(), std::nullopt);
    azure.setIsAzure(true);
    EXPECT_EQ(azure.Error(), std::nullopt) << "nor does it come back";

    auto byName = ByName();
    byName->setServerName(QStringLiteral(" "));
    Await(byName->PickAsync({}));
    ASSERT_EQ(byName->Error(), QStringLiteral("Pick a database, or type one's name."));
    byName->setIsAzure(true);
    EXPECT_EQ(byName->Error(), std::nullopt);

    // The wrong password makes the listing fail, but only after it has gone to the server, which
    // leaves time to switch modes.
    auto late = ByName(QStringLiteral("not it"));
    late->listCommand()->execute();
    // The switch has to happen while the listing runs; if it had already ended, the checks below
    // would prove nothing about a late error.
    ASSERT_TRUE(late->isBusy());
    late->setIsAzure(true);
    ASSERT_TRUE(WaitFor([&] { return !late->isBusy(); }, 10000));
    EXPECT_EQ(late->Error(), std::nullopt) << late->Error().value_or(QString()).toStdString();
    // The late error is not kept for by-name mode either, so switching back shows nothing.
    late->setIsAzure(false);
    EXPECT_EQ(late->Error(), std::nullopt);
}

TEST_F(PickDatabase, ACertificateFailureGivesTheTrustHintAndOthersTheTypeTheNameHint) {
    auto model = ByName();
    model->setTrustServerCertificate(false);  // the stand-in's certificate comes from a test authority
    Await(model->ListAsync({}));
    ASSERT_TRUE(model->Error());
    // Only the hint at the end is compared, since the text before it comes from the connection
    // failure itself.
    EXPECT_TRUE(model->Error()->endsWith(
        QStringLiteral(" If the server is on your own network, tick Trust the server's certificate and try again.")))
        << model->Error()->toStdString();
    // The progress text must not stay beside the error once the listing has failed.
    EXPECT_EQ(model->Status(), std::nullopt);

    // Trust is on and only the password is wrong, so this failure gets the general hint and not
    // the one about certificates.
    auto wrong = ByName(QStringLiteral("not it"));
    Await(wrong->ListAsync({}));
    ASSERT_TRUE(wrong->Error());
    EXPECT_TRUE(wrong->Error()->endsWith(QStringLiteral(" You can type the database's name instead.")))
        << wrong->Error()->toStdString();
    EXPECT_FALSE(wrong->isBusy());
}

TEST_F(PickDatabase, APastedLongServerNameIsRepeatedCutWithThreeDotsInItsStatusErrorAndQuestion) {
    // Neither name typed in this test is sqlhost, so both listings end in a not-found error
    // without a real lookup.
    const auto named = ServicesWith([](auto) { return std::make_shared<NamedServers>(QStringLiteral("sqlhost"), 3); });
    const QString pasted(8000, u'x');
    // The cut text is 80 characters long: 77 of the name and three dots.
    const QString cut = QString(77, u'x') + QStringLiteral("...");
    PickDatabaseViewModel model(
        *named, [] { return false; }, QStringLiteral("Pick"));
    model.setIsAzure(false);
    // Windows sign-in needs no user name or password, so the call gets past the input checks to
    // the server name.
    model.setUseWindows(true);
    model.setServerName(pasted);
    QStringList statuses;
    // The progress text is replaced or cleared before the awaited call returns, so it has to be
    // caught as it changes.
    QObject::connect(&model, &PickDatabaseViewModel::statusChanged, [&] { statuses << model.statusText(); });

    Await(model.ListAsync({}));
    ASSERT_FALSE(statuses.isEmpty());
    // Six dots end this text: three belong to the cut name and three to the sentence.
    EXPECT_EQ(statuses.first(), QStringLiteral("Listing the databases on ") + cut + QStringLiteral("..."));
    ASSERT_TRUE(model.Error());
    EXPECT_EQ(*model.Error(), QStringLiteral("The server ") + cut +
                                  QStringLiteral(" was not found: Name or service not known. You can type the "
                                                 "database's name instead."));

    model.setDatabaseName(QStringLiteral("Shop"));
    // The test of the unreachable server will ask a question, so its answer must be queued before
    // the pick starts.
    dialogs.answers.push_back(false);
    // Without this, the first status would still be the one from the listing.
    statuses.clear();
    Await(model.PickAsync({}));
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.first(), QStringLiteral("Testing Shop on ") + cut + QStringLiteral("..."));
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].first, QStringLiteral("Tarvelin could not reach Shop on ") + cut +
                                              QStringLiteral(". Use it anyway?"));
    // The details under the question must not carry the full 8000 characters either.
    EXPECT_FALSE(dialogs.questions[0].second.contains(pasted));

    model.setServerName(QStringLiteral("sqlhos"));  // a short name is repeated whole
    Await(model.ListAsync({}));
    ASSERT_TRUE(model.Error());
    EXPECT_TRUE(model.Error()->startsWith(QStringLiteral("The server sqlhos was not found:")));
}

TEST_F(PickDatabase, ATypedNameWinsOverTheSelectedEntryAndIsPickedAfterItsTest) {
    auto model = ByName();
    Await(model->ListAsync({}));
    // An entry is selected as well, so the result shows which of the two wins: Crm is picked,
    // without its spaces, and not Archive.
    model->SetSelectedChoice(Choice(*model, 0));  // Archive
    model->setDatabaseName(QStringLiteral(" Crm "));
    Await(model->PickAsync({}));
    EXPECT_TRUE(model->isDone());
    EXPECT_EQ(model->Picked(), Target(QStringLiteral("Crm")));
    EXPECT_EQ(model->password(), QString());
    EXPECT_EQ(model->Status(), std::nullopt);
    // The question is asked only when the test fails, and Crm could be reached.
    EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(PickDatabase, AFailedTestAsksAndKeepsTheDatabaseOnlyOnYes) {
    auto model = ByName();
    model->setDatabaseName(QStringLiteral("Gone"));
    // The answers are used in order: no for the first pick, yes for the second.
    dialogs.answers = {false, true};

    Await(model->PickAsync({}));
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].first,
              QStringLiteral("Tarvelin could not reach Gone on ") + Server() + QStringLiteral(". Use it anyway?"));
    // After a no, the details from the question stay on the picker as its error, so the user still
    // sees why the test failed.
    EXPECT_EQ(model->Error(), dialogs.questions[0].second);
    EXPECT_FALSE(model->isDone());
    EXPECT_EQ(model->Picked(), std::nullopt);

    // A refused pick leaves the picker usable: the same input is tested again, and the yes accepts
    // a database that was never reached.
    Await(model->PickAsync({}));
    EXPECT_TRUE(model->isDone());
    EXPECT_EQ(model->Picked(), Target(QStringLiteral("Gone")));
    EXPECT_EQ(model->password(), QString());
    EXPECT_EQ(model->Error(), std::nullopt);
}

TEST_F(PickDatabase, APasswordForAListedEntryGoesToTheEntrysServerWhateverTheBoxSays) {
    auto model = ByName();
    Await(model->ListAsync({}));
    // The listing has just cached this password. Forgetting it means that the value found at the
    // end can only come from the pick.
    passwords->Forget(Server(), User);
    model->SetSelectedChoice(Choice(*model, 2));
    model->setServerName(QString());  // blank box: the entry still names its server
    model->setPassword(Password);
    // Turned on after the listing, so the single keyring write counted below belongs to the pick.
    model->setRememberPassword(true);
    Await(model->PickAsync({}));
    EXPECT_TRUE(model->isDone());
    EXPECT_EQ(model->Picked(), Target());
    EXPECT_EQ(passwords->Get(Server(), User), Password);
    EXPECT_EQ(secrets->sets, 1);
}

TEST_F(PickDatabase, AKeyringRefusalIsShownOnceTheListingHasEnded) {
    // The keyring must refuse before the listing starts, because the listing is what tries to keep
    // the password.
    secrets->unusable = true;
    auto model = ByName();
    model->setRememberPassword(true);
    Await(model->ListAsync({}));
    ASSERT_TRUE(model->Status());
    // The refusal follows the listing's result in one text; shown earlier, it would be overwritten
    // by that result.
    EXPECT_TRUE(model->Status()->startsWith(QStringLiteral("Found 3. Pick one. Tarvelin keeps the password until it closes")))
        << model->Status()->toStdString();
}

TEST_F(PickDatabase, RunsOneListingOrTestAtATimeAndCancelsAListingWhenClosed) {
    // The stall of 20 seconds is longer than the 5 seconds allowed at the end, so a listing that
    // ignored its cancel would fail the test.
    server->StallStatements(QRegularExpression(QStringLiteral("sys\\.databases"), QRegularExpression::CaseInsensitiveOption),
                            std::chrono::seconds(20));
    auto owned = ByName();
    // Ownership is given up here because the model deletes itself later; a unique_ptr still
    // holding it would delete it twice. The QPointer turns null when the model is gone.
    QPointer<PickDatabaseViewModel> model(owned.release());
    model->listCommand()->execute();
    ASSERT_TRUE(WaitFor([&] { return model->isBusy(); }));
    // Listing and testing exclude each other: while one runs, neither can start, and only the
    // running one can be cancelled.
    EXPECT_FALSE(model->pickCommand()->canExecute());
    EXPECT_FALSE(model->listCommand()->canExecute());
    EXPECT_TRUE(model->listCancelCommand()->canExecute());

    // Closing the window runs both cancel commands; the window's owner then lets the model go.
    model->listCancelCommand()->execute();
    // No pick is running, so this also checks that cancelling an idle command does no harm.
    model->pickCancelCommand()->execute();
    // Deletion waits for the cancelled listing to end, since its remaining steps still use the
    // model.
    model->DeleteWhenIdle();
    EXPECT_TRUE(WaitFor([&] { return model.isNull(); }, 5000));
}

// Lists Azure SQL databases as a Resource Graph that takes the connection and never answers
// would: waits on the silent peer until stopped or dropped.
class SilentResourceGraph : public NamedServers {
public:
    explicit SilentResourceGraph(int port) : NamedServers(QString(), 0), port_(port) {}
    // Has no normal return. It blocks its thread until the peer hangs up, which gives an IoError,
    // or until a stop is requested, which gives a cancellation.
    std::vector<Sql::SqlDatabaseInfo> GetAzureDatabasesAsync(const std::optional<QString>&, std::stop_token stop) override {
        if (Tarvelin::Testing::SilentServer::HungUpOn(port_, stop))
            throw IoError(QStringLiteral("The connection to Azure Resource Graph was closed."));
        throw OperationCancelledError(QStringLiteral("Stopped."));
    }

private:
    int port_;
};

// The window closes while a listing (of a server, or of Azure through Resource Graph) or a test
// waits on a peer that takes the connection and never answers: its owner dismisses the model,
// which stops the call at once, and the model goes only after the call has ended; the peer
// dropping after that resumes nothing.
TEST_F(PickDatabase, ClosingTheWindowEndsAListingOrTestWaitingOnASilentServerBeforeTheModelGoes) {
    Tarvelin::Testing::SilentServer silent;
    enum class Call { List,
                      Test,
                      ListAzure };
    // ListAzure has to come last: it replaces the services and signs in, and neither is undone for
    // a later round.
    for (const Call call : {Call::List, Call::Test, Call::ListAzure}) {
        SCOPED_TRACE(call == Call::List ? "List" : call == Call::Test ? "Test"
                                                                      : "List Azure");
        if (call == Call::ListAzure) {
            // Replacing the services is possible here because the model of the round before is
            // known to be gone. It must happen before ByName, which builds the new model on them.
            services = ServicesWith([port = silent.Port()](auto) { return std::make_shared<SilentResourceGraph>(port); });
            signedIn = true;
        }
        auto owned = ByName();
        owned->setServerName(QStringLiteral("127.0.0.1,") + QString::number(silent.Port()));
        owned->setDatabaseName(QStringLiteral("Shop"));
        owned->setIsAzure(call == Call::ListAzure);
        QPointer<PickDatabaseViewModel> model(owned.release());
        // Held weakly, as the command may be destroyed together with its model.
        QPointer<Tarvelin::Desktop::AsyncCommand> command(call == Call::Test ? model->pickCommand() : model->listCommand());
        // Starts as true, so the check below passes only if the destroyed handler really ran and
        // found no running command.
        bool runningAtItsEnd = true;
        QObject::connect(model, &QObject::destroyed, [&] { runningAtItsEnd = command && command->isRunning(); });
        // The peer counts connections over all three rounds, so each round looks for an increase
        // and not for a fixed number.
        const int before = silent.Accepted();
        command->execute();
        // Dismissing before the peer has taken the connection would test a call that is not yet
        // waiting on it.
        ASSERT_TRUE(WaitFor([&] { return silent.Accepted() > before; }));
        ASSERT_TRUE(model->isBusy());

        model->Dismiss();
        ASSERT_TRUE(WaitFor([&] { return model.isNull(); }, 5000)) << "the call still waits on the silent server";
        EXPECT_FALSE(runningAtItsEnd);
        EXPECT_TRUE(WaitFor([&] { return silent.Open() == 0; }, 5000));
        // Dropped only after the model is gone, so that a call still waiting would resume now and
        // touch a deleted model.
        silent.Drop();
    }
    // Pool work must end while the silent peer still exists; running out of time here means that a
    // call still holds a thread.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::Testing
