// The services bundle: SQL services with or without the account's credential, password prompts,
// remembering passwords, and the one-line description of a target.
#include "common/QtPrinters.h"
#include "sql/FakeSecretStore.h"
#include "AwaitTask.h"

#include "Tarvelin.Obscuron.Desktop/Services/ObscuronServices.h"
#include "base/Error.h"
#include "desktop-shell/AccountViewModel.h"
#include "desktop-shell/SettingsStore.h"
#include "sql/SqlService.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <deque>

namespace Tarvelin::Obscuron::Desktop::Services {
namespace {

using Sql::SqlSignIn;
using Sql::SqlTarget;

// Stands in for the user at the password prompt: it plays back queued answers in order and records
// what each prompt was asked with. The methods are coroutines that end without suspending, so a
// prompt is answered as soon as it is awaited.
class FakeWindows : public IObscuronWindows {
public:
    struct Asked {
        QString Server;
        QString UserName;
        std::optional<QString> Problem;
    };

    QCoro::Task<> ShowPickDatabaseAsync(ViewModels::PickDatabaseViewModel&) override { co_return; }
    QCoro::Task<std::optional<SqlPasswordAnswer>> AskPasswordAsync(QString server, QString userName,
                                                                   std::optional<QString> problem) override {
        // The prompt is recorded before the answer is looked up, so one that is cancelled counts
        // as asked too.
        asked.push_back({server, userName, problem});
        if (answers.empty()) co_return std::nullopt;
        // The answer is copied out before pop_front, which destroys the element that front refers
        // to. A queued nullopt is a cancel at that place in the order.
        std::optional<SqlPasswordAnswer> answer = answers.front();
        answers.pop_front();
        co_return answer;
    }
    QCoro::Task<> ShowScrambleAsync(ViewModels::ScrambleChoicesViewModel&) override { co_return; }
    QCoro::Task<std::optional<QString>> PickProjectAsync() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> PickSaveProjectAsync(QString) override { co_return std::nullopt; }

    std::deque<std::optional<SqlPasswordAnswer>> answers;  // none: the user cancels
    std::vector<Asked> asked;
};

// The tests compare which credential object reached a SQL service and ask it for no usable token,
// so an empty one is enough.
class FakeCredential : public Core::Identity::TokenCredential {
public:
    Core::Identity::AccessToken GetTokenAsync(const Core::Identity::TokenRequestContext&, std::stop_token) override {
        return {};
    }
};

// A SQL service that only remembers the credential it was made with.
class FakeSql : public Sql::ISqlService {
public:
    explicit FakeSql(std::shared_ptr<Core::Identity::TokenCredential> credential) : Credential(std::move(credential)) {}
    // Like the other calls below, this throws, so a test whose code went on to use the database
    // would fail at once instead of passing on an empty answer.
    std::vector<Sql::SqlDatabaseInfo> GetAzureDatabasesAsync(const std::optional<QString>&, std::stop_token) override {
        throw NotSupportedError(QStringLiteral("Not here."));
    }
    std::vector<QString> GetServerDatabasesAsync(const SqlTarget&, std::stop_token) override {
        throw NotSupportedError(QStringLiteral("Not here."));
    }
    Sql::SqlConnectionReport TestAsync(const SqlTarget&, std::stop_token) override {
        throw NotSupportedError(QStringLiteral("Not here."));
    }
    std::unique_ptr<Tds::Connection> OpenAsync(const SqlTarget&, std::stop_token) override {
        throw NotSupportedError(QStringLiteral("Not here."));
    }
    Sql::Schema::DatabaseSchema ReadSchemaAsync(const SqlTarget&, std::stop_token) override {
        throw NotSupportedError(QStringLiteral("Not here."));
    }
    // Null means that the service was made without a credential, which is what targets without an
    // Entra sign-in should lead to.
    std::shared_ptr<Core::Identity::TokenCredential> Credential;
};

// The bundle gets plain pointers to the settings, the store, the windows and the passwords, and
// its two functions capture this fixture. Members are built in the order of their declaration and
// destroyed in reverse, so services has to stay last and dir has to stay ahead of the stores that
// keep their files in it.
class ServicesTest : public testing::Test {
protected:
    ServicesTest()
        : secrets(std::make_shared<Sql::Testing::FakeSecretStore>()),
          passwords(secrets),
          settings(dir.filePath(QStringLiteral("desktop.json"))),
          store(dir.filePath(QStringLiteral("obscuron-desktop.json"))),
          services(ObscuronServices::Parts{
              .SqlFactory =
                  [this](std::shared_ptr<Core::Identity::TokenCredential> credential) {
                      ++made;
                      return std::make_shared<FakeSql>(std::move(credential));
                  },
              .Credential =
                  [this](std::stop_token) -> std::shared_ptr<Core::Identity::TokenCredential> {
                  ++credentialRequests;
                  // This notes the thread of the call; the test reads it after the task has ended.
                  credentialOnUiThread = QThread::currentThread() == qApp->thread();
                  if (signedOut) throw InvalidOperationError(QStringLiteral("Sign in first."));
                  return credential;
              },
              .Settings = &settings,
              .Store = &store,
              .Windows = &windows,
              .Passwords = &passwords,
          }) {}

    // The values are, in order, the server, the database, the sign-in, whether the certificate is
    // trusted and the user name.
    static SqlTarget Login(const QString& server, const QString& user) {
        return SqlTarget{server, QStringLiteral("Shop"), SqlSignIn::SqlLogin, false, user};
    }

    QTemporaryDir dir;
    std::shared_ptr<Sql::Testing::FakeSecretStore> secrets;
    Sql::SqlPasswords passwords;
    Tarvelin::Desktop::SettingsStore settings;
    ScrambleStore store;
    FakeWindows windows;
    std::shared_ptr<FakeCredential> credential = std::make_shared<FakeCredential>();
    // The credential function runs on another thread than the test, so what it writes, and the
    // signedOut switch it reads, are atomic.
    std::atomic<int> credentialRequests = 0;
    std::atomic<bool> credentialOnUiThread = false;
    std::atomic<bool> signedOut = false;
    int made = 0;
    ObscuronServices services;
};

TEST_F(ServicesTest, TargetsDifferingOnlyInCaseOrBlanksAskOnce) {
    // One answer serves three targets. If the second or third were taken for a new login, its
    // prompt would find the queue empty, which counts as a cancel, and the result would no longer
    // be true.
    windows.answers = {SqlPasswordAnswer{QStringLiteral("pw"), false}};
    const EnsuredPasswords result = Testing::Await(services.EnsurePasswordsAsync(
        {Login(QStringLiteral("SQL01"), QStringLiteral("App")), Login(QStringLiteral(" sql01 "), QStringLiteral("app ")),
         Login(QStringLiteral("sql01"), QStringLiteral("APP"))},
        QStringLiteral("Refused.")));
    EXPECT_EQ(result, (EnsuredPasswords{true, std::nullopt}));
    ASSERT_EQ(windows.asked.size(), 1u);
    // The prompt shows the first target's spelling as it was given, not a trimmed or lowered form.
    EXPECT_EQ(windows.asked[0].Server, QStringLiteral("SQL01"));
    EXPECT_EQ(windows.asked[0].UserName, QStringLiteral("App"));
    EXPECT_EQ(windows.asked[0].Problem, QStringLiteral("Refused."));
    // The password was given for "SQL01" and "App" and is found under "sql01" and "app", so the
    // lookup ignores case just as the grouping of targets does.
    EXPECT_EQ(passwords.Get(QStringLiteral("sql01"), QStringLiteral("app")), QStringLiteral("pw"));
}

TEST_F(ServicesTest, CancellingTheSecondOfThreePromptsStopsThereAndKeepsTheFirstPassword) {
    // The nullopt in the middle is the user's cancel. The third answer is there to be left over:
    // if the prompts went on after the cancel, server c would get the password "three".
    windows.answers = {SqlPasswordAnswer{QStringLiteral("one"), false}, std::nullopt,
                       SqlPasswordAnswer{QStringLiteral("three"), false}};
    const EnsuredPasswords result = Testing::Await(services.EnsurePasswordsAsync(
        {Login(QStringLiteral("a"), QStringLiteral("u")), Login(QStringLiteral("b"), QStringLiteral("u")),
         Login(QStringLiteral("c"), QStringLiteral("u"))},
        std::nullopt));
    EXPECT_FALSE(result.Given);
    EXPECT_EQ(windows.asked.size(), 2u);
    // A cancel does not undo earlier answers, so a later attempt with the same targets would have
    // the password for a and start asking at b.
    EXPECT_EQ(passwords.Get(QStringLiteral("a"), QStringLiteral("u")), QStringLiteral("one"));
    EXPECT_EQ(passwords.Get(QStringLiteral("c"), QStringLiteral("u")), std::nullopt);
}

TEST_F(ServicesTest, KnownPasswordsAndOtherSignInsAskNothing) {
    // The first password is held in memory, as remembering is false, and the second is put
    // straight into the secret store under its key. Both places have to be looked in before a
    // prompt is shown.
    passwords.Set(QStringLiteral("a"), QStringLiteral("u"), QStringLiteral("cached"), false);
    secrets->values.insert(Sql::SqlPasswords::Key(QStringLiteral("b"), QStringLiteral("u")), QStringLiteral("stored"));
    // This target has a user name but signs in with Entra, which shows that the kind of sign-in
    // decides about the prompt, not the presence of a name.
    const SqlTarget entra{QStringLiteral("c"), QStringLiteral("Shop"), SqlSignIn::Entra, false, QStringLiteral("u")};
    const SqlTarget windowsSignIn{QStringLiteral("d"), QStringLiteral("Shop"), SqlSignIn::Windows};
    // A SQL login without a user name has nothing to ask a password for, so it is passed over and
    // does not make the result false.
    const SqlTarget blankUser = Login(QStringLiteral("e"), QStringLiteral("  "));
    const EnsuredPasswords result = Testing::Await(services.EnsurePasswordsAsync(
        {Login(QStringLiteral("a"), QStringLiteral("u")), Login(QStringLiteral("b"), QStringLiteral("u")), entra,
         windowsSignIn, blankUser},
        std::nullopt));
    EXPECT_TRUE(result.Given);
    EXPECT_TRUE(windows.asked.empty());
}

TEST_F(ServicesTest, NoAnswerFromThePromptMeansNoPasswords) {
    // The window service answers none when there is no owner window to show the prompt over.
    const EnsuredPasswords result =
        Testing::Await(services.EnsurePasswordsAsync({Login(QStringLiteral("a"), QStringLiteral("u"))}, std::nullopt));
    EXPECT_FALSE(result.Given);
    // The refusal is final for this call: the prompt is not shown a second time.
    EXPECT_EQ(windows.asked.size(), 1u);
}

TEST_F(ServicesTest, WithTheKeyringUnreachableRememberingGivesItsSentenceAndThePasswordStaysCached) {
    // From here the fake store acts as one that cannot be reached. Remembering then has to come
    // back with a sentence for the user and not with an exception.
    secrets->unusable = true;
    const QString sentence = QStringLiteral(
        "Tarvelin keeps the password until it closes, but cannot remember it: the system's secure store cannot be "
        "reached. On Linux, install and unlock a keyring such as gnome-keyring.");
    EXPECT_EQ(services.RememberPassword(QStringLiteral("a"), QStringLiteral("u"), QStringLiteral("pw"), true), sentence);
    EXPECT_EQ(passwords.Get(QStringLiteral("a"), QStringLiteral("u")), QStringLiteral("pw"));

    // The prompt's caller is told as well, and the run goes on with the password.
    windows.answers = {SqlPasswordAnswer{QStringLiteral("pw2"), true}};
    const EnsuredPasswords result =
        Testing::Await(services.EnsurePasswordsAsync({Login(QStringLiteral("b"), QStringLiteral("u"))}, std::nullopt));
    // Given stays true next to the sentence: failing to remember a password is a notice and not a
    // cancel, since the password is at hand for this run.
    EXPECT_EQ(result, (EnsuredPasswords{true, sentence}));
    EXPECT_EQ(passwords.Get(QStringLiteral("b"), QStringLiteral("u")), QStringLiteral("pw2"));

    // Not remembering removes a remembered password; other failures are not swallowed.
    secrets->unusable = false;
    // The old password is put into the store directly, as if an earlier run had remembered it.
    // Giving a new one with remembering off has to remove it, or the next start would bring the
    // outdated password back.
    secrets->values.insert(Sql::SqlPasswords::Key(QStringLiteral("c"), QStringLiteral("u")), QStringLiteral("old"));
    EXPECT_EQ(services.RememberPassword(QStringLiteral("c"), QStringLiteral("u"), QStringLiteral("new"), false), std::nullopt);
    EXPECT_TRUE(secrets->values.isEmpty());
    EXPECT_THROW(services.RememberPassword(QStringLiteral("c"), QStringLiteral("u"), QString(), true), ArgumentError);
}

TEST_F(ServicesTest, WithoutAnEntraTargetNoCredentialIsAsked) {
    // With signedOut set, the credential function throws, so asking for a credential without need
    // would fail the call itself and not just the count below.
    signedOut = true;
    const auto sql = Testing::Await(services.GetSqlServiceAsync(
        {Login(QStringLiteral("a"), QStringLiteral("u")), SqlTarget{QStringLiteral("b"), QStringLiteral("d"), SqlSignIn::Windows}},
        std::stop_token()));
    EXPECT_EQ(credentialRequests, 0);
    EXPECT_EQ(std::dynamic_pointer_cast<FakeSql>(sql)->Credential, nullptr);
    EXPECT_EQ(made, 1);
}

TEST_F(ServicesTest, AnEntraTargetGetsTheAccountsCredentialFetchedOffTheUiThread) {
    // A target given by server and database alone signs in with Entra, as that is the default. One
    // such target among the others is enough for the service to need the account's credential.
    const auto sql = Testing::Await(services.GetSqlServiceAsync(
        {Login(QStringLiteral("a"), QStringLiteral("u")), SqlTarget{QStringLiteral("b"), QStringLiteral("d")}},
        std::stop_token()));
    EXPECT_EQ(credentialRequests, 1);
    EXPECT_FALSE(credentialOnUiThread);
    EXPECT_EQ(std::dynamic_pointer_cast<FakeSql>(sql)->Credential, credential);

    // Each engine service gets a SQL service of its own.
    const auto first = Testing::Await(services.CreateScramblerAsync(SqlTarget{QStringLiteral("b"), QStringLiteral("d")}, {}));
    const auto second = Testing::Await(services.CreateScramblerAsync(Login(QStringLiteral("a"), QStringLiteral("u")), {}));
    // Addresses are compared because the services have no other identity. The first scrambler is
    // for an Entra target and the second for a SQL login, so the credential of one must not turn
    // up in the other.
    EXPECT_NE(&first->Sql(), &second->Sql());
    EXPECT_EQ(dynamic_cast<FakeSql&>(first->Sql()).Credential, credential);
    EXPECT_EQ(dynamic_cast<FakeSql&>(second->Sql()).Credential, nullptr);
    // One service came from GetSqlServiceAsync and one from each of the two scramblers, which
    // makes three.
    EXPECT_EQ(made, 3);
}

TEST_F(ServicesTest, AFailedCredentialRequestReachesTheCallerUnchanged) {
    signedOut = true;
    // The exception is thrown on the credential's thread, travels through the task and is rethrown
    // by Await, and it has to arrive with its own type so that callers can tell a missing sign-in
    // from other failures.
    EXPECT_THROW(Testing::Await(services.CreateScramblerAsync(SqlTarget{QStringLiteral("b"), QStringLiteral("d")}, {})),
                 InvalidOperationError);
    // The credential is fetched before the factory is called, so a failed fetch leaves no SQL
    // service behind.
    EXPECT_EQ(made, 0);
}

TEST_F(ServicesTest, TheTenantIsReadFromTheSettingsAtEachUse) {
    EXPECT_EQ(services.TenantId(), std::nullopt);
    // This is a copy of the current settings with one member changed, so saving it leaves the
    // others as they were. The bundle holds a pointer to the same store and sees the new tenant
    // without being made again.
    Tarvelin::Desktop::DesktopSettings changed = settings.Current();
    changed.TenantId = QStringLiteral("contoso.example");
    settings.Save(changed);
    EXPECT_EQ(services.TenantId(), QStringLiteral("contoso.example"));
}

// A sign-in service whose credential is the given one, made on request.
class FakeSignIn : public Core::Identity::ISignInService {
public:
    explicit FakeSignIn(std::shared_ptr<Core::Identity::TokenCredential> credential) : credential_(std::move(credential)) {}
    std::shared_ptr<Core::Identity::TokenCredential> GetCredentialAsync(bool, std::stop_token) override {
        // Counts the requests, so the test can tell that the credential came through the sign-in
        // service, and that it was asked for once.
        ++made;
        return credential_;
    }
    Core::Identity::SignInAccount SignInAsync(std::stop_token) override {
        throw NotSupportedError(QStringLiteral("Not here."));
    }
    std::optional<Core::Identity::SignInAccount> GetAccountAsync(std::stop_token) override { return std::nullopt; }
    bool SignOut() override { return false; }

    std::atomic<int> made = 0;

private:
    std::shared_ptr<Core::Identity::TokenCredential> credential_;
};

TEST(ObscuronServicesAccount, WithoutACredentialSourceTheAccountsCredentialIsUsed) {
    QTemporaryDir dir;
    Sql::SqlPasswords passwords(std::make_shared<Sql::Testing::FakeSecretStore>());
    Tarvelin::Desktop::SettingsStore settings(dir.filePath(QStringLiteral("desktop.json")));
    ScrambleStore store(dir.filePath(QStringLiteral("obscuron-desktop.json")));
    FakeWindows windows;
    const auto credential = std::make_shared<FakeCredential>();
    const auto signIn = std::make_shared<FakeSignIn>(credential);
    Tarvelin::Desktop::AccountViewModel account(signIn, settings);
    // Credential is left out of the parts and Account is given in its place, so the bundle has to
    // get the credential through the account's sign-in service.
    ObscuronServices services(ObscuronServices::Parts{
        .SqlFactory = [](std::shared_ptr<Core::Identity::TokenCredential> given) { return std::make_shared<FakeSql>(given); },
        .Account = &account,
        .Settings = &settings,
        .Store = &store,
        .Windows = &windows,
        .Passwords = &passwords,
    });
    EXPECT_EQ(services.Account(), &account);
    // This overload is told directly whether a credential is needed, instead of working it out
    // from a list of targets.
    const auto sql = Testing::Await(services.GetSqlServiceAsync(true, {}));
    EXPECT_EQ(std::dynamic_pointer_cast<FakeSql>(sql)->Credential, credential);
    EXPECT_EQ(signIn->made, 1);

    // Without either there is no bundle.
    EXPECT_THROW(ObscuronServices(ObscuronServices::Parts{.SqlFactory = [](auto) { return nullptr; },
                                                          .Settings = &settings,
                                                          .Store = &store,
                                                          .Windows = &windows,
                                                          .Passwords = &passwords}),
                 ArgumentNullError);
}

TEST(ObscuronServicesDescribe, NamesTheServerAndTheSignInPartsThatApply) {
    struct Case {
        SqlTarget Target;
        QString Expected;
    };
    // The server comes first, then the sign-in unless it is Entra, then the trust in the
    // certificate when that is on. Entra is left unsaid, so the second target is its server name
    // alone. The database name "d" appears in none of the texts.
    const Case cases[] = {
        {SqlTarget{QStringLiteral("DEV01"), QStringLiteral("d"), SqlSignIn::Windows, true},
         QStringLiteral("DEV01, Windows sign-in, trusts its certificate")},
        {SqlTarget{QStringLiteral("x.database.windows.net"), QStringLiteral("d"), SqlSignIn::Entra},
         QStringLiteral("x.database.windows.net")},
        {SqlTarget{QStringLiteral("sql01"), QStringLiteral("d"), SqlSignIn::SqlLogin, false, QStringLiteral("app")},
         QStringLiteral("sql01, SQL login app")},
        {SqlTarget{QStringLiteral("sql01"), QStringLiteral("d"), SqlSignIn::Entra, true},
         QStringLiteral("sql01, trusts its certificate")},
    };
    for (const Case& c : cases) EXPECT_EQ(ObscuronServices::Describe(c.Target), c.Expected);
}

TEST(SqlPasswordAnswer, TextFormShowsRememberButNeverThePassword) {
    const SqlPasswordAnswer answer{QStringLiteral("s3cret!"), true};
    // The text form may end up in logs or test output, so the password is replaced by a fixed mark
    // that does not give away its length either.
    EXPECT_EQ(answer.ToString(), QStringLiteral("SqlPasswordAnswer { Password = ***, Remember = True }"));
    EXPECT_FALSE(answer.ToString().contains(QStringLiteral("s3cret")));
    // Equality still compares the real passwords, so two answers with the same text form can
    // differ.
    EXPECT_NE(answer, (SqlPasswordAnswer{QStringLiteral("other"), true}));
}

TEST(ObscuronServicesFactory, TheRealFactoryMakesANewSqlServiceOverTheGivenPasswords) {
    Sql::SqlPasswords passwords(std::make_shared<Sql::Testing::FakeSecretStore>());
    const auto factory = ObscuronServices::SqlServices(passwords);
    const auto credential = std::make_shared<FakeCredential>();
    // The factory returns the interface, so the cast checks that the real service was made and
    // opens its members to the checks below.
    const auto a = std::dynamic_pointer_cast<Sql::SqlService>(factory(credential));
    const auto b = std::dynamic_pointer_cast<Sql::SqlService>(factory(nullptr));
    // A failed cast gives null, and the lines below follow both pointers, so the test has to stop
    // here in that case.
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->Credential, credential);
    EXPECT_EQ(b->Credential, nullptr);
    // The service refers to the very object that was given and not to a copy, so a password
    // entered later is seen by it, and the passwords have to outlive the services made over them.
    EXPECT_EQ(&a->Passwords, &passwords);
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::Services
