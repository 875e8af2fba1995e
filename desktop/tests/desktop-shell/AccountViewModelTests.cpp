/*
 * Checks what the account view model shows and allows in each sign-in state, and how it behaves
 * when sign-ins, refreshes, credential requests and its own destruction overlap. The fixture gives
 * each test a settings store in a temporary folder, a fake sign-in service and a view model built
 * on both. A test first sets the fake's fields, then awaits the model's tasks or executes its
 * commands and spins the event loop. Work that blocks runs off the UI thread, so tests follow it
 * through atomics, a latch or the silent server's connection counts. Tasks resume on the UI
 * thread, so that thread's events must keep being processed until they end.
 */
#include "desktop-shell/AccountViewModel.h"
#include "desktop-shell/AsyncCommand.h"
#include "desktop-shell/SettingsStore.h"
#include "desktop-shell/Worker.h"

#include "base/Error.h"
#include "common/SilentServer.h"
#include "core/Identity/SecureStoreUnavailableException.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Tarvelin::Desktop {
namespace {

using Core::Identity::AccessToken;
using Core::Identity::ISignInService;
using Core::Identity::SignInAccount;
using Core::Identity::TokenCredential;
using Core::Identity::TokenRequestContext;
using namespace std::chrono_literals;

// Remembers the mode it was made for, so a test can check which kind the model asked for. Its
// token is empty because the tests compare only the mode and the object's identity.
class FakeCredential : public TokenCredential {
public:
    explicit FakeCredential(bool commandLine) : CommandLine(commandLine) {}
    AccessToken GetTokenAsync(const TokenRequestContext&, std::stop_token) override { return {}; }
    const bool CommandLine;
};

// Something a test lets go of: the fake sign-in waits on it until released or stopped.
class Latch {
public:
    void Release() {
        // The flag changes under the lock, so a waiter cannot miss the notification between
        // testing the flag and going to sleep. Nothing resets the flag, so later waits return true
        // at once.
        std::lock_guard lock(sync_);
        released_ = true;
        changed_.notify_all();
    }
    // True when released; false when the stop came first.
    bool Wait(std::stop_token stop) {
        std::unique_lock lock(sync_);
        // Returns the flag's value when the wait ends, so a stop arriving after the release still
        // counts as released. The overload that takes a stop token exists only on
        // condition_variable_any.
        return changed_.wait(lock, stop, [this] { return released_; });
    }

private:
    std::mutex sync_;
    std::condition_variable_any changed_;
    bool released_ = false;
};

// A sign-in service without Entra: it makes a fresh credential on every request (slowly, so
// requests overlap), remembers one account, and can hold a browser sign-in open.
class FakeSignIn : public ISignInService {
public:
    std::shared_ptr<TokenCredential> GetCredentialAsync(bool useCommandLine, std::stop_token) override {
        // Counted before the sleep, so two overlapping requests that both reached the service
        // would show as 2.
        ++credentialsMade;
        std::this_thread::sleep_for(30ms);
        return std::make_shared<FakeCredential>(useCommandLine);
    }
    SignInAccount SignInAsync(std::stop_token stop) override {
        // Both marks are set before anything can block, so a test that sees signInStarted knows
        // the call has reached the service. The account is remembered only on the last path, so a
        // stopped or failed sign-in leaves the earlier one in place.
        ++browserSignIns;
        signInStarted = true;
        if (silentPeer && !Tarvelin::Testing::SilentServer::HungUpOn(silentPeer, stop))
            throw OperationCancelledError(QStringLiteral("The sign-in was cancelled."));
        // HungUpOn gives false for a stop and true when the peer closed the connection, so getting
        // here means a failure and not a cancellation.
        if (silentPeer) throw IoError(QStringLiteral("The sign-in page went away."));
        if (holdSignIn && !holdSignIn->Wait(stop)) throw OperationCancelledError(QStringLiteral("The sign-in was cancelled."));
        if (signInFailure) std::rethrow_exception(signInFailure);
        remembered = browserAccount;
        return browserAccount;
    }
    std::optional<SignInAccount> GetAccountAsync(std::stop_token stop) override {
        // A peer that never answers tells of no account when it hangs up.
        if (silentPeer) Tarvelin::Testing::SilentServer::HungUpOn(silentPeer, stop);
        return silentPeer ? std::nullopt : remembered;
    }
    bool SignOut() override {
        // Throws before the reset, so a refused sign-out keeps the remembered account.
        if (signOutFailure) std::rethrow_exception(signOutFailure);
        const bool had = remembered.has_value();
        remembered.reset();
        return had;
    }

    // The atomics are read by the test while a worker may be writing them. The plain fields below
    // have no such protection, so set them only while no call into the service is running.
    std::atomic<int> credentialsMade = 0;
    std::atomic<int> browserSignIns = 0;
    std::atomic<bool> signInStarted = false;
    std::optional<SignInAccount> remembered;
    SignInAccount browserAccount{QStringLiteral("mary-ann smith@contoso.com"), QStringLiteral("home-tenant")};
    std::shared_ptr<Latch> holdSignIn;
    int silentPeer = 0;  // the port of a server sign-ins and account reads wait on, if any
    // Null means the call succeeds. Otherwise the same exception is thrown on every call until a
    // test clears the field.
    std::exception_ptr signInFailure;
    std::exception_ptr signOutFailure;
};

// Spins the UI thread's event loop until the condition holds or five seconds pass.
bool SpinUntil(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(5000);
    // The condition is tested before the deadline, so one that already holds returns true without
    // processing an event. Sleeping here instead would keep tasks from resuming on this thread,
    // and the condition might never come true.
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class AccountViewModelTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        store = std::make_unique<SettingsStore>(folder.filePath(QStringLiteral("desktop.json")));
        signIn = std::make_shared<FakeSignIn>();
        account = std::make_unique<AccountViewModel>(signIn, *store);
    }

    // Saves a whole new settings object, so leaving out the tenant removes one saved earlier.
    // Tests call Refresh afterwards, before looking at the account.
    void Settings(bool useAzureCli, std::optional<QString> tenant = std::nullopt) {
        DesktopSettings settings;
        settings.UseAzureCli = useAzureCli;
        settings.TenantId = std::move(tenant);
        store->Save(settings);
    }

    // Blocks the caller until the refresh is done but keeps the event loop running, which the task
    // needs in order to resume here.
    void Refresh() { QCoro::waitFor(account->RefreshAsync({})); }

    // Members are destroyed in reverse order, so the account goes before the store it was given by
    // reference, and the folder goes last. Keep the account declared after the others.
    QTemporaryDir folder;
    std::unique_ptr<SettingsStore> store;
    std::shared_ptr<FakeSignIn> signIn;
    std::unique_ptr<AccountViewModel> account;
};

// The text from the @ on is ignored, and spaces, dots, hyphens and underscores separate pieces. So
// "mary-ann smith" gives M and A without reaching smith, and "a@b c" gives only A. A piece that
// starts with neither a letter nor a digit is passed over: "!bang smith" gives S.
TEST(AccountInitials, TakeTheFirstLettersOfTheFirstTwoPieces) {
    const struct {
        std::optional<QString> name;
        std::optional<QString> initials;
    } cases[] = {
        {QStringLiteral("mary-ann smith"), QStringLiteral("MA")},
        {QStringLiteral("jane.doe@contoso.com"), QStringLiteral("JD")},
        {QStringLiteral("_x"), QStringLiteral("X")},
        {QStringLiteral("@bob"), std::nullopt},
        {QStringLiteral("  \t "), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("ann"), QStringLiteral("A")},
        {QStringLiteral("ann b. carter"), QStringLiteral("AB")},
        {QStringLiteral("!bang smith"), QStringLiteral("S")},
        {QStringLiteral("7eleven store"), QStringLiteral("7S")},
        {QStringLiteral("émile zola"), QStringLiteral("ÉZ")},
        {QStringLiteral("x@"), QStringLiteral("X")},
        {QStringLiteral("a@b c"), QStringLiteral("A")},
        {QStringLiteral("--__.."), std::nullopt},
        // Upper-casing is one code unit at a time: the sharp s has no single-unit upper case.
        {QStringLiteral("ßtraße"), QStringLiteral("ß")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountViewModel::InitialsOf(c.name), c.initials) << c.name.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST_F(AccountViewModelTest, StartsSignedOutAndRefreshShowsTheRememberedAccount) {
    EXPECT_FALSE(account->IsSignedIn());
    EXPECT_EQ(account->AccountText(), QStringLiteral("Not signed in"));
    signIn->remembered = SignInAccount{QStringLiteral("jane.doe@contoso.com"), QStringLiteral("home-tenant")};
    // Setting the fake's field tells the model nothing by itself; the refresh is what reads the
    // account from the service.
    Refresh();
    EXPECT_TRUE(account->IsSignedIn());
    EXPECT_EQ(account->AccountText(), QStringLiteral("Signed in as jane.doe@contoso.com"));
    EXPECT_EQ(account->Initials(), QStringLiteral("JD"));
    EXPECT_EQ(account->UserName(), QStringLiteral("jane.doe@contoso.com"));
    EXPECT_EQ(account->TenantText(), QStringLiteral("Tenant home-tenant"));

    // Nothing remembered any more: signed out, and an error set by the application stays.
    signIn->remembered.reset();
    account->SetError(QStringLiteral("Could not refresh."));
    Refresh();
    EXPECT_FALSE(account->IsSignedIn());
    EXPECT_EQ(account->AccountText(), QStringLiteral("Not signed in"));
    EXPECT_EQ(account->Initials(), std::nullopt);
    EXPECT_EQ(account->UserName(), std::nullopt);
    EXPECT_EQ(account->TenantText(), std::nullopt);
    EXPECT_EQ(account->Error(), QStringLiteral("Could not refresh."));
}

TEST_F(AccountViewModelTest, ATenantInTheSettingsWinsOverTheAccountsHomeTenant) {
    signIn->remembered = SignInAccount{QStringLiteral("jane.doe@contoso.com"), QStringLiteral("home-tenant")};
    Settings(false, QStringLiteral("work-tenant"));
    Refresh();
    EXPECT_EQ(account->TenantText(), QStringLiteral("Tenant work-tenant"));
    // Without a tenant in the settings the text falls back to the account's own, so the override
    // is not kept from the refresh before.
    Settings(false);
    Refresh();
    EXPECT_EQ(account->TenantText(), QStringLiteral("Tenant home-tenant"));
}

TEST_F(AccountViewModelTest, TheAzureCliModeCountsAsSignedInAndSignInAndOutOnlySayHow) {
    signIn->remembered = SignInAccount{QStringLiteral("jane.doe@contoso.com"), QStringLiteral("home-tenant")};
    Settings(true, QStringLiteral("work-tenant"));
    int announced = 0;
    // Connected before the refresh because that is where the model picks up the saved mode. Going
    // from off to on must be announced exactly once.
    QObject::connect(account.get(), &AccountViewModel::usesAzureCliChanged, [&] { ++announced; });
    Refresh();
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(account->UsesAzureCli());
    EXPECT_TRUE(account->IsSignedIn());
    EXPECT_EQ(account->AccountText(), QStringLiteral("Signed in through az login"));
    EXPECT_EQ(account->Initials(), std::nullopt);
    EXPECT_EQ(account->UserName(), std::nullopt);
    EXPECT_EQ(account->TenantText(), QStringLiteral("Tenant work-tenant"));

    // Counting starts after the refresh, so the expected 0 covers only the sign-in and sign-out
    // attempts, which must set their message without becoming busy or reaching the service.
    int busyChanges = 0;
    QObject::connect(account.get(), &AccountViewModel::isBusyChanged, [&] { ++busyChanges; });
    QCoro::waitFor(account->SignInAsync({}));
    EXPECT_EQ(account->Error(),
              QStringLiteral("Tarvelin is set to use az login. Run az login in a terminal to change who is signed in."));
    QCoro::waitFor(account->SignOutAsync());
    EXPECT_EQ(account->Error(), QStringLiteral("Tarvelin is set to use az login. Run az logout in a terminal to sign out."));
    EXPECT_EQ(busyChanges, 0);
    EXPECT_EQ(signIn->browserSignIns, 0);
    EXPECT_TRUE(signIn->remembered.has_value());
    EXPECT_TRUE(account->IsSignedIn());

    // The credential follows the mode.
    const auto credential = std::dynamic_pointer_cast<FakeCredential>(account->GetCredentialAsync({}));
    ASSERT_NE(credential, nullptr);
    EXPECT_TRUE(credential->CommandLine);
}

TEST_F(AccountViewModelTest, TwoWorkersAskingAtOnceMakeOneCredentialAndBothGetIt) {
    AccountViewModel::Credential first;
    AccountViewModel::Credential second;
    // One thread gets the gate and makes the credential during the fake's 30 ms sleep; the other
    // waits and then finds it cached. Without the gate both could reach the service and the count
    // would be 2. The results are read only after both joins.
    std::thread a([&] { first = account->GetCredentialAsync({}); });
    std::thread b([&] { second = account->GetCredentialAsync({}); });
    a.join();
    b.join();
    EXPECT_EQ(signIn->credentialsMade, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(account->GetCredentialAsync({}), first);
    EXPECT_EQ(signIn->credentialsMade, 1);
}

TEST_F(AccountViewModelTest, RefreshSignInAndSignOutEachDropTheCachedCredential) {
    // Each old credential stays held until the end of the test. If it were freed, a new one could
    // be allocated at the same address and the inequality checks would fail by chance.
    const auto first = account->GetCredentialAsync({});
    Refresh();
    const auto second = account->GetCredentialAsync({});
    EXPECT_NE(second, first);

    QCoro::waitFor(account->SignInAsync({}));
    const auto third = account->GetCredentialAsync({});
    EXPECT_NE(third, second);

    QCoro::waitFor(account->SignOutAsync());
    EXPECT_FALSE(account->IsSignedIn());
    const auto fourth = account->GetCredentialAsync({});
    EXPECT_NE(fourth, third);
    EXPECT_EQ(signIn->credentialsMade, 4);
}

TEST_F(AccountViewModelTest, ABrowserSignInShowsTheAccountAndAFailureSaysWhy) {
    account->SetError(QStringLiteral("An old error."));
    QCoro::waitFor(account->SignInAsync({}));
    EXPECT_TRUE(account->IsSignedIn());
    EXPECT_EQ(account->AccountText(), QStringLiteral("Signed in as mary-ann smith@contoso.com"));
    EXPECT_EQ(account->Initials(), QStringLiteral("MA"));
    EXPECT_EQ(account->Error(), std::nullopt);
    EXPECT_FALSE(account->IsBusy());

    // The second attempt fails after a successful one, so it must report the reason and still
    // leave the first account shown as signed in.
    signIn->signInFailure = std::make_exception_ptr(IoError(QStringLiteral("The browser could not be opened.")));
    QCoro::waitFor(account->SignInAsync({}));
    EXPECT_EQ(account->Error(), QStringLiteral("Sign in failed: The browser could not be opened."));
    EXPECT_FALSE(account->IsBusy());
    EXPECT_TRUE(account->IsSignedIn());
}

TEST_F(AccountViewModelTest, ACancelledSignInLeavesNoErrorNoBusyFlagAndTheAccountAsItWas) {
    signIn->holdSignIn = std::make_shared<Latch>();
    account->SetError(QStringLiteral("An old error."));
    Command* signInCommand = account->SignInCommand();
    Command* cancel = account->SignInCancelCommand();
    EXPECT_FALSE(cancel->canExecute());
    // The command runs up to its first suspension inside this call, so the busy flag and the
    // cleared error can be checked without spinning the loop.
    signInCommand->execute();
    EXPECT_TRUE(account->IsBusy());
    EXPECT_EQ(account->Error(), std::nullopt);
    // Waits until the worker is inside the service, so the cancel meets a sign-in under way. The
    // latch is never released in this test, so only the stop can end it.
    ASSERT_TRUE(SpinUntil([&] { return signIn->signInStarted.load(); }));
    EXPECT_FALSE(signInCommand->canExecute());
    EXPECT_TRUE(cancel->canExecute());

    cancel->execute();
    ASSERT_TRUE(SpinUntil([&] { return signInCommand->canExecute(); }));
    EXPECT_FALSE(account->IsBusy());
    EXPECT_EQ(account->Error(), std::nullopt);
    EXPECT_FALSE(account->IsSignedIn());
    EXPECT_EQ(account->AccountText(), QStringLiteral("Not signed in"));
    EXPECT_FALSE(signIn->remembered.has_value());
}

TEST_F(AccountViewModelTest, SignInCannotBeChosenWhileASignInRunsHoweverItStarted) {
    signIn->holdSignIn = std::make_shared<Latch>();
    Command* signInCommand = account->SignInCommand();
    int announced = 0;
    QObject::connect(signInCommand, &Command::canExecuteChanged, [&] { ++announced; });
    // Started without the command, as the account menu's own run is not the only way in.
    QCoro::Task<> running = account->SignInAsync({});
    ASSERT_TRUE(SpinUntil([&] { return signIn->signInStarted.load(); }));
    EXPECT_TRUE(account->IsBusy());
    EXPECT_FALSE(signInCommand->canExecute());
    // A lower bound, since the signal may be raised more than once for one change. At least one
    // must come at the start and another by the end.
    EXPECT_GE(announced, 1);

    // Chosen anyway, it starts no second browser sign-in.
    signInCommand->execute();
    signIn->holdSignIn->Release();
    QCoro::waitFor(std::move(running));
    EXPECT_FALSE(account->IsBusy());
    EXPECT_TRUE(signInCommand->canExecute());
    EXPECT_GE(announced, 2);
    EXPECT_EQ(signIn->browserSignIns, 1);
}

// The account goes (as the application ends) while a browser sign-in or a refresh waits on a peer
// that never answers. The sign-in, the account's own command, stops as the account goes; the
// refresh, the application's, ends when the peer hangs up and finds the account gone. Neither
// touches what is gone.
TEST_F(AccountViewModelTest, TheAccountGoingWhileASignInOrRefreshWaitsLeavesNothingToResumeInto) {
    Tarvelin::Testing::SilentServer silent;
    signIn->silentPeer = silent.Port();
    for (const bool signingIn : {true, false}) {
        SCOPED_TRACE(signingIn ? "sign-in" : "refresh");
        // The first pass uses the fixture's account; the second needs a new one because each pass
        // destroys its own.
        if (!account) account = std::make_unique<AccountViewModel>(signIn, *store);
        // The server's count keeps growing across passes, so only a connection above this number
        // shows that the current call is waiting on the peer.
        const int before = silent.Accepted();
        // Owned by the test and not by the account, so the refresh task outlives the account and
        // can be awaited after the peer hangs up.
        std::optional<QCoro::Task<>> refreshing;
        if (signingIn) account->SignInCommand()->execute();
        else refreshing.emplace(account->RefreshAsync({}));
        ASSERT_TRUE(SpinUntil([&] { return silent.Accepted() > before; }));

        account.reset();
        // The server has not hung up yet, so the open count can fall to 0 only because the stopped
        // sign-in closed its own end.
        if (signingIn) EXPECT_TRUE(SpinUntil([&] { return silent.Open() == 0; }));
        else EXPECT_EQ(silent.Open(), 1) << "the refresh is not the account's to stop";
        silent.Drop();
        if (refreshing) QCoro::waitFor(std::move(*refreshing));
        // Lets every worker finish, then delivers whatever they queued for this thread. A
        // resumption that still used the destroyed account would happen here, inside the test.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::processEvents();
    }
}

TEST_F(AccountViewModelTest, TheUiThreadRunsOnWhileASlowSignInHoldsTheGate) {
    signIn->holdSignIn = std::make_shared<Latch>();
    account->SignInCommand()->execute();
    ASSERT_TRUE(SpinUntil([&] { return signIn->signInStarted.load(); }));

    // A worker asks for the credential and a refresh starts; both wait for the gate, on workers.
    bool credentialArrived = false;
    // The captures live in the lambda object and not in the coroutine's frame, so the lambda needs
    // a name and must outlive its task. Calling a temporary lambda would leave the suspended task
    // with dangling references. The same goes for the refresh below.
    auto ask = [&]() -> QCoro::Task<> {
        auto request = [this] { return account->GetCredentialAsync({}); };
        co_await Worker::Run(std::move(request));
        credentialArrived = true;
    };
    QCoro::Task<> asking = ask();
    bool refreshed = false;
    auto refresh = [&]() -> QCoro::Task<> {
        co_await account->RefreshAsync({});
        refreshed = true;
    };
    QCoro::Task<> refreshing = refresh();

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    const auto started = std::chrono::steady_clock::now();
    // Ten ticks of 10 ms take about 100 ms on a free event loop. If the UI thread itself waited
    // for the gate, no tick would arrive and the spin would not succeed.
    ASSERT_TRUE(SpinUntil([&] { return ticks >= 10; }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_FALSE(credentialArrived);
    EXPECT_FALSE(refreshed);
    // Still 0, so the request is waiting at the gate and has not reached the service.
    EXPECT_EQ(signIn->credentialsMade, 0);

    signIn->holdSignIn->Release();
    ASSERT_TRUE(SpinUntil([&] { return credentialArrived && refreshed && !account->IsBusy(); }));
    EXPECT_TRUE(account->IsSignedIn());
    // The refresh makes no credential itself, so the count is 1 whichever of the two waiters got
    // the gate first.
    EXPECT_EQ(signIn->credentialsMade, 1);
}

TEST_F(AccountViewModelTest, ASignOutTheKeyringRefusesIsTheAccountsErrorAndKeepsTheAccount) {
    signIn->remembered = SignInAccount{QStringLiteral("jane.doe@contoso.com"), QStringLiteral("home-tenant")};
    Refresh();
    using Core::Identity::SecureStoreUnavailableException;
    // The inner cause has its own text so that the check below can tell them apart: the error must
    // show the fixed message and not "No keyring answered."
    signIn->signOutFailure = std::make_exception_ptr(
        SecureStoreUnavailableException(std::make_exception_ptr(IoError(QStringLiteral("No keyring answered.")))));
    account->SignOutCommand()->execute();
    // Needs both conditions: the error shows that the failure was recorded, and canExecute shows
    // that the run has ended, so the fake's field can be changed afterwards.
    ASSERT_TRUE(SpinUntil([&] { return account->SignOutCommand()->canExecute() && account->Error().has_value(); }));
    EXPECT_EQ(account->Error(), QStringLiteral("Sign out failed: ") + SecureStoreUnavailableException::FixedMessage());
    EXPECT_TRUE(account->IsSignedIn());

    signIn->signOutFailure = nullptr;
    QCoro::waitFor(account->SignOutAsync());
    EXPECT_FALSE(account->IsSignedIn());
    EXPECT_FALSE(signIn->remembered.has_value());
}

TEST_F(AccountViewModelTest, AStoppedWaitForTheGateTakesNoSlot) {
    signIn->holdSignIn = std::make_shared<Latch>();
    account->SignInCommand()->execute();
    ASSERT_TRUE(SpinUntil([&] { return signIn->signInStarted.load(); }));
    std::stop_source source;
    std::thread waiter([&] {
        EXPECT_THROW(account->GetCredentialAsync(source.get_token()), OperationCancelledError);
    });
    // Gives the thread time to reach the gate, which the held sign-in occupies, so that the stop
    // interrupts a wait already begun.
    std::this_thread::sleep_for(20ms);
    source.request_stop();
    waiter.join();
    EXPECT_EQ(signIn->credentialsMade, 0);
    signIn->holdSignIn->Release();
    ASSERT_TRUE(SpinUntil([&] { return !account->IsBusy(); }));
    // Had the stopped waiter kept a slot, this request would wait for the gate forever. Getting a
    // credential shows that the gate is free again.
    EXPECT_NE(account->GetCredentialAsync({}), nullptr);
}

}  // namespace
}  // namespace Tarvelin::Desktop
