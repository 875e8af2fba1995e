/*
 * Runs the sign-in service end to end against a fake Entra server, a browser that follows
 * redirects and a token store in memory. A sign-in goes from the authorize address through the
 * browser to the loopback listener, redeems the code for tokens, and leaves an account record in a
 * temporary folder and the tokens in the store. Many tests build a new service for each step, so
 * what the later one knows has to come from those two places. The tests at the end need no server
 * and check the search through nested failures, the account value and the record's JSON.
 */
#include "SignInTestSupport.h"

#include "base/Error.h"
#include "core/Identity/AuthenticationRecord.h"
#include "core/Identity/AzureCliCredential.h"
#include "core/Identity/DiagnosticCredential.h"
#include "core/Identity/SecureStoreUnavailableException.h"
#include "core/Identity/AuthenticationErrors.h"
#include "core/Identity/SignInService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <limits>
#include <thread>

using namespace Tarvelin;
using namespace Tarvelin::Core::Identity;
using Tarvelin::Core::Diagnostics::DiagnosticCredential;
using Tarvelin::Core::Http::HttpClient;
using TestSupport::FakeEntra;
using TestSupport::FakeStorage;
using TestSupport::FollowingBrowser;
using TestSupport::LogCapture;
using TestSupport::TrustingOptions;

namespace {

const QString kManagement = QStringLiteral("https://management.example");
// The service forms this scope from the management endpoint by itself at sign-in, so the two
// constants have to change together.
const QString kScope = QStringLiteral("https://management.example/.default");

// Services built within one test share the record path, the token store and the fake Entra, so a
// second service behaves like the next start of the program.
class SignInServiceTest : public testing::Test {
protected:
    // Without a browser argument the sign-in uses the one that follows the redirect. A test passes
    // its own to keep the redirect from ever arriving.
    SignInService Service(bool interactive = false, std::function<void(const QUrl&)> browser = {}) {
        SignInServiceSettings settings;
        settings.ClientId = QStringLiteral("test-client-id");
        settings.AuthorityHost = entra_.AuthorityHost();
        settings.ManagementEndpoint = kManagement;
        settings.Client = std::make_shared<HttpClient>(TrustingOptions());
        settings.OpenBrowser = browser ? std::move(browser) : browser_.Launcher();
        settings.CacheStorage = storage_;
        return SignInService(RecordPath(), interactive, settings);
    }
    // The temporary folder starts without "app", so a first sign-in has to create that folder as
    // well.
    QString RecordPath() const { return dir_.filePath(QStringLiteral("app/account.json")); }
    // A missing file and an empty one both read as empty here, so tests that care about absence
    // ask QFile::exists instead.
    QByteArray RecordContent() const {
        QFile file(RecordPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The assertion needs a void function and ends only this helper, not the calling test. The
    // content is flushed when the file object goes out of scope.
    void WriteRecord(const QByteArray& content) const {
        QDir().mkpath(QFileInfo(RecordPath()).absolutePath());
        QFile file(RecordPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Hidden files are included so that a leftover temporary file shows up whatever its name.
    // Folders are not listed, which matters where a folder stands in the record's place.
    QStringList FilesBesideRecord() const {
        return QDir(QFileInfo(RecordPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir dir_;
    FakeEntra entra_;
    std::shared_ptr<FakeStorage> storage_ = std::make_shared<FakeStorage>();
    FollowingBrowser browser_;
};

TEST_F(SignInServiceTest, NoRememberedSignInNeedsASignIn) {
    // No account.json, then one that is not JSON: the same.
    const std::optional<QByteArray> contents[] = {std::nullopt, QByteArray("{not json")};
    for (const auto& damaged : contents) {
        if (damaged) WriteRecord(*damaged);
        SignInService service = Service();
        // Capturing starts after the service is built, and anew in each round, so the expected
        // list holds just the lines of this round's calls.
        LogCapture log;
        try {
            service.GetCredentialAsync(false, {});
            FAIL() << "no failure";
        } catch (const SignInRequiredException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Sign in to Tarvelin first."));
        }
        EXPECT_EQ(log.Messages(QStringLiteral("SignIn")),
                  QStringList{QStringLiteral("No remembered browser sign-in, so sign in is needed.")});
        EXPECT_FALSE(service.GetAccountAsync({}).has_value());
    }
    // A service that is not interactive throws when nobody is signed in; it does not open the
    // browser for itself.
    EXPECT_TRUE(entra_.AuthorizeRequests().empty());
}

TEST_F(SignInServiceTest, SignOutWithoutRecordSaysFalse) { EXPECT_FALSE(Service().SignOut()); }

// Follows one sign-in through all its traces: the browser's request, the redeemed code, the record
// on disk, the token store and the log.
TEST_F(SignInServiceTest, BrowserSignInRunsToCompletionAndRemembersTheAccount) {
    SignInService service = Service();
    LogCapture log;
    const SignInAccount account = service.SignInAsync({});
    EXPECT_EQ(account, (SignInAccount{QStringLiteral("ada@contoso.example"), QStringLiteral("11111111-2222-3333-4444-555555555555")}));
    // Asking for the statuses joins the browser's threads first, so the list is final. The 200 is
    // the listener's answer to the redirect.
    EXPECT_EQ(browser_.ListenerStatuses(), std::vector<int>{200});

    // The browser was sent to the authority with PKCE and a loopback redirect.
    const auto authorize = entra_.AuthorizeRequests();
    ASSERT_EQ(authorize.size(), 1u);
    const auto& query = authorize[0];
    EXPECT_EQ(query.at("tenant"), "organizations");
    EXPECT_EQ(query.at("client_id"), "test-client-id");
    EXPECT_EQ(query.at("response_type"), "code");
    EXPECT_EQ(query.at("code_challenge_method"), "S256");
    EXPECT_EQ(query.at("scope"), "https://management.example/.default openid offline_access profile");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^http://localhost:\\d+$")).match(QString::fromStdString(query.at("redirect_uri"))).hasMatch());
    EXPECT_GE(query.at("state").size(), 16u);

    // The code was redeemed with its verifier (the fake refuses a wrong one).
    const auto tokens = entra_.TokenRequests();
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].Form.at("grant_type"), "authorization_code");
    // The redirect address has to be the same in both requests, port included.
    EXPECT_EQ(tokens[0].Form.at("redirect_uri"), query.at("redirect_uri"));

    // The record names the authority by host alone, and its homeAccountId is the object ID and the
    // tenant ID joined by a dot. The comparison is exact, so a change in member order or spacing
    // fails it.
    EXPECT_EQ(RecordContent(),
              QByteArray(R"({"username":"ada@contoso.example","authority":"127.0.0.1",)"
                         R"("homeAccountId":"99999999-8888-7777-6666-555555555555.11111111-2222-3333-4444-555555555555",)"
                         R"("tenantId":"11111111-2222-3333-4444-555555555555","clientId":"test-client-id","version":"1.0"})"));
    EXPECT_EQ(FilesBesideRecord(), QStringList{QStringLiteral("account.json")});
    // The tokens went to the token cache's secure storage, not to a file.
    EXPECT_TRUE(storage_->Blob().contains("refresh-token-"));
    EXPECT_FALSE(RecordContent().contains("token-"));

    EXPECT_EQ(log.Messages(QStringLiteral("SignIn")),
              (QStringList{QStringLiteral("Opening the browser to sign in."),
                           QStringLiteral("Signed in, in tenant 11111111-2222-3333-4444-555555555555.")}));
    const QStringList azure = log.Messages(QStringLiteral("Azure"));
    // The single line is the redemption of the code. The authorize request was made by the
    // browser, not by the service.
    ASSERT_EQ(azure.size(), 1);
    EXPECT_TRUE(azure[0].startsWith(QStringLiteral("POST 127.0.0.1/organizations/oauth2/v2.0/token 200 in "))) << azure[0].toStdString();
    const QString text = log.Text();
    // Prefixes are enough to catch a token in the log, since the fake only appends a number to
    // them.
    for (const char* secret : {"access-token-", "refresh-token-", "code-1", "code_verifier"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << secret;

    EXPECT_EQ(service.GetAccountAsync({}), std::optional<SignInAccount>(account));
}

// A lifetime whose end no date can hold is refused like a missing token, not overflowed.
TEST_F(SignInServiceTest, TokenLifetimeBeyondAnyDateIsNotAToken) {
    // The largest value and 2 to the power 60 overflow when turned into finer units.
    // 400,000,000,000 seconds, about 12,700 years, fits in 64 bits even as 100-nanosecond ticks,
    // so it tests the range of dates rather than the arithmetic. The smallest value shows that a
    // negative lifetime is refused too.
    for (const std::int64_t seconds : {std::numeric_limits<std::int64_t>::max(), std::int64_t{1} << 60,
                                       std::int64_t{400'000'000'000}, std::numeric_limits<std::int64_t>::min()}) {
        entra_.ExpiresIn = seconds;
        try {
            Service().SignInAsync({});
            FAIL() << "no failure for " << seconds;
        } catch (const AuthenticationFailedError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Entra answered the token request with something that is not a token."))
                << seconds;
        }
        EXPECT_FALSE(QFile::exists(RecordPath())) << seconds;
    }
}

TEST_F(SignInServiceTest, SignInAgainReplacesTheAccount) {
    Service().SignInAsync({});
    // The fake reads these fields each time it answers, so the next sign-in comes back as another
    // account.
    entra_.UserName = "grace@fabrikam.example";
    entra_.TenantId = "22222222-2222-3333-4444-555555555555";
    Service().SignInAsync({});
    EXPECT_EQ(Service().GetAccountAsync({}),
              std::optional<SignInAccount>(
                  SignInAccount{QStringLiteral("grace@fabrikam.example"), QStringLiteral("22222222-2222-3333-4444-555555555555")}));
    EXPECT_EQ(FilesBesideRecord(), QStringList{QStringLiteral("account.json")});
}

TEST_F(SignInServiceTest, FailedSaveLeavesWhatWasThereAndNoTemporaryFile) {
    // A folder where the record should go makes the final move fail.
    ASSERT_TRUE(QDir().mkpath(RecordPath() + QStringLiteral("/inside")));
    EXPECT_THROW(Service().SignInAsync({}), IoError);
    // An empty list shows that the content written ahead of the move was deleted again when the
    // move failed.
    EXPECT_EQ(FilesBesideRecord(), QStringList{});
    EXPECT_TRUE(QFileInfo(RecordPath() + QStringLiteral("/inside")).isDir());
}

TEST_F(SignInServiceTest, BrowserRefusalPassesOnAndWritesNoRecord) {
    // The refusal travels in the redirect's query, so the sign-in ends with that error and there
    // is no code to redeem.
    entra_.DenyInBrowser = true;
    try {
        Service().SignInAsync({});
        FAIL() << "no failure";
    } catch (const AuthenticationFailedError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("access_denied"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(RecordPath()));
}

// Covers the three ways a token is found: the home tenant's from the cache, another tenant's by
// refresh, and that same one from the cache the second time.
TEST_F(SignInServiceTest, SilentRenewalPerTenantWithTheRefreshToken) {
    Service().SignInAsync({});
    const size_t afterSignIn = entra_.TokenRequests().size();

    // This service did not do the sign-in, so its credential knows the account only through the
    // record and the token store.
    SignInService service = Service();
    const auto credential = service.GetCredentialAsync(false, {});
    // The wrapper supplies the source name that ends up in the token log lines checked below.
    auto* logged = dynamic_cast<DiagnosticCredential*>(credential.get());
    ASSERT_NE(logged, nullptr);
    EXPECT_EQ(logged->Source(), QStringLiteral("the browser sign-in"));

    LogCapture log;
    // The home tenant's token comes from the cache: nothing is sent.
    const AccessToken home = credential->GetTokenAsync({{kScope}, std::nullopt}, {});
    EXPECT_TRUE(home.Token.startsWith(QStringLiteral("access-token-")));
    EXPECT_EQ(entra_.TokenRequests().size(), afterSignIn);

    // Another tenant is renewed with the account's refresh token against that tenant.
    const AccessToken other = credential->GetTokenAsync({{kScope}, QStringLiteral("fabrikam.example.com")}, {});
    const auto requests = entra_.TokenRequests();
    ASSERT_EQ(requests.size(), afterSignIn + 1);
    EXPECT_EQ(requests.back().Tenant, "fabrikam.example.com");
    EXPECT_EQ(requests.back().Form.at("grant_type"), "refresh_token");
    EXPECT_TRUE(requests.back().Form.at("refresh_token").starts_with("refresh-token-"));
    // The fake numbers its tokens, so a different text proves that a new one was issued for this
    // tenant.
    EXPECT_NE(other.Token, home.Token);

    // And then cached for that tenant too.
    EXPECT_EQ(credential->GetTokenAsync({{kScope}, QStringLiteral("fabrikam.example.com")}, {}), other);
    EXPECT_EQ(entra_.TokenRequests().size(), afterSignIn + 1);

    const QStringList lines = log.Messages(QStringLiteral("Token"));
    // Three calls give three lines, so a token taken from the cache is logged as well.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Got a token for https://management.example/.default in the home tenant with the browser sign-in in ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Got a token for https://management.example/.default in tenant fabrikam.example.com with the browser sign-in in ")));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("access-token-")));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("refresh-token-")));
}

TEST_F(SignInServiceTest, RefusedRefreshBecomesSignInRequired) {
    Service().SignInAsync({});
    const auto credential = Service().GetCredentialAsync(false, {});
    // Set after the credential was obtained, because that step succeeds from the record alone; the
    // refusal shows only when a token is asked for. The request names another tenant because the
    // home tenant's token is cached and would never reach the server.
    entra_.RefuseRefresh = true;
    LogCapture log;
    try {
        credential->GetTokenAsync({{kScope}, QStringLiteral("fabrikam.example.com")}, {});
        FAIL() << "no failure";
    } catch (const SignInRequiredException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Sign in to Tarvelin first."));
        // The original failure is kept inside, so the cause is not lost behind the fixed message.
        EXPECT_TRUE(e.Inner() != nullptr);
    }
    // The one authorize request is from the sign-in at the start of the test.
    EXPECT_TRUE(entra_.AuthorizeRequests().size() == 1u) << "the browser must not open by itself";
    const QStringList lines = log.Messages(QStringLiteral("Token"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("A token for https://management.example/.default in tenant fabrikam.example.com with the browser sign-in failed: ")));
}

// The tenant becomes a path segment of the token address, where "../other" or "x/oauth2" would
// lead to a different path. The bare word "contoso" is refused too, while a dotted domain such as
// fabrikam.example.com is accepted in the renewal test.
TEST_F(SignInServiceTest, TenantOfAnotherFormIsRefusedBeforeAnythingIsSent) {
    Service().SignInAsync({});
    const auto credential = Service().GetCredentialAsync(false, {});
    const size_t before = entra_.TokenRequests().size();
    for (const char* tenant : {"../other", "a b", "contoso", "x/oauth2"})
        EXPECT_THROW(credential->GetTokenAsync({{kScope}, QString::fromLatin1(tenant)}, {}), ArgumentError) << tenant;
    EXPECT_EQ(entra_.TokenRequests().size(), before);
}

// When the tokens cannot be stored no record may be left either, or the program would remember an
// account whose tokens were never kept.
TEST_F(SignInServiceTest, SecureStoreFailureDuringSignInBecomesSecureStoreUnavailable) {
    storage_->FailWrites = true;
    try {
        Service().SignInAsync({});
        FAIL() << "no failure";
    } catch (const SecureStoreUnavailableException& e) {
        EXPECT_EQ(e.Message(), SecureStoreUnavailableException::FixedMessage());
    }
    EXPECT_FALSE(QFile::exists(RecordPath()));
}

TEST_F(SignInServiceTest, SignOutForgetsTheRecordAndTheAccountsTokens) {
    Service().SignInAsync({});
    ASSERT_TRUE(storage_->Blob().contains("refresh-token-"));
    SignInService service = Service();
    EXPECT_TRUE(service.SignOut());
    EXPECT_FALSE(QFile::exists(RecordPath()));
    EXPECT_FALSE(storage_->Blob().contains("refresh-token-"));
    EXPECT_FALSE(service.GetAccountAsync({}).has_value());
    EXPECT_THROW(service.GetCredentialAsync(false, {}), SignInRequiredException);
    // The first sign-out removed the record, so this one finds nothing to forget and says false.
    EXPECT_FALSE(service.SignOut());
}

// A failed clear has to leave the record, since without it a second attempt would find no account
// and the tokens would stay behind. Once writes work again the same sign-out succeeds.
TEST_F(SignInServiceTest, SignOutKeepsEverythingWhenTheCacheCannotBeCleared) {
    Service().SignInAsync({});
    storage_->FailWrites = true;
    EXPECT_THROW(Service().SignOut(), SecureStoreUnavailableException);
    EXPECT_TRUE(QFile::exists(RecordPath()));
    storage_->FailWrites = false;
    EXPECT_TRUE(Service().SignOut());
}

TEST_F(SignInServiceTest, CancellingAnOpenBrowserSignInEndsItQuickly) {
    // This browser does nothing, so no redirect comes and only the stop token can end the wait.
    SignInService service = Service(false, [](const QUrl&) {});
    const TestSupport::StopLater stop(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(service.SignInAsync(stop.Token()), OperationCancelledError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
    EXPECT_FALSE(QFile::exists(RecordPath()));
}

// The call that throws on a service that is not interactive completes a browser sign-in here,
// writes the record and returns a credential that works.
TEST_F(SignInServiceTest, InteractiveServiceSignsInWhenAskedForACredential) {
    SignInService service = Service(true);
    const auto credential = service.GetCredentialAsync(false, {});
    EXPECT_TRUE(QFile::exists(RecordPath()));
    EXPECT_TRUE(credential->GetTokenAsync({{kScope}, std::nullopt}, {}).Token.startsWith(QStringLiteral("access-token-")));
}

// The first argument selects the command line's sign-in. The damaged record must come through byte
// for byte, which shows that this mode neither repairs nor replaces it.
TEST_F(SignInServiceTest, CommandLineModeNeverTouchesTheRecord) {
    WriteRecord("{damaged");
    const auto credential = Service().GetCredentialAsync(true, {});
    auto* logged = dynamic_cast<DiagnosticCredential*>(credential.get());
    ASSERT_NE(logged, nullptr);
    EXPECT_EQ(logged->Source(), QStringLiteral("az login"));
    // The credential is looked at through its wrapper for type and options only; no token is asked
    // for.
    auto* cli = dynamic_cast<AzureCliCredential*>(logged->Inner().get());
    ASSERT_NE(cli, nullptr);
    EXPECT_EQ(cli->Options().ProcessTimeout, std::chrono::seconds(60));
    EXPECT_FALSE(cli->Options().TenantId.has_value());
    EXPECT_EQ(RecordContent(), QByteArray("{damaged"));
    // The command line choice wins even on an interactive service, as the empty list of authorize
    // requests confirms.
    EXPECT_EQ(Service(true).GetCredentialAsync(true, {}) != nullptr, true);
    EXPECT_TRUE(entra_.AuthorizeRequests().empty());
}

// The persistence error sits two levels below the top, so the search has to follow the inner
// exceptions. A chain with just an IoError inside does not count, and a null pointer gives false.
TEST(SignInServiceFailures, SecureStoreFailureIsFoundDeepInTheChain) {
    const auto chain = std::make_exception_ptr(AuthenticationFailedError(
        QStringLiteral("one"),
        std::make_exception_ptr(InvalidOperationError(
            QStringLiteral("two"),
            std::make_exception_ptr(TokenCachePersistenceError(QStringLiteral("three")))))));
    EXPECT_TRUE(SignInService::IsSecureStoreFailure(chain));
    EXPECT_FALSE(SignInService::IsSecureStoreFailure(std::make_exception_ptr(
        AuthenticationFailedError(QStringLiteral("one"), std::make_exception_ptr(IoError(QStringLiteral("two")))))));
    EXPECT_FALSE(SignInService::IsSecureStoreFailure(nullptr));
}

TEST(SignInAccountValue, EqualityAndText) {
    const SignInAccount a{QStringLiteral("u@x"), QStringLiteral("t")};
    EXPECT_EQ(a, (SignInAccount{QStringLiteral("u@x"), QStringLiteral("t")}));
    EXPECT_NE(a, (SignInAccount{QStringLiteral("u@x"), std::nullopt}));
    EXPECT_EQ(a.ToString(), QStringLiteral("SignInAccount { UserName = u@x, TenantId = t }"));
    // Absent values print as nothing, which leaves two spaces before the closing brace.
    EXPECT_EQ(SignInAccount{}.ToString(), QStringLiteral("SignInAccount { UserName = , TenantId =  }"));
}

TEST(AuthenticationRecordJson, WritesTheFixedShapeAndReadsItBack) {
    AuthenticationRecord record;
    record.Username = QStringLiteral("o'neil@x.example");
    record.TenantId = QStringLiteral("t");
    EXPECT_EQ(record.Serialize(),
              QByteArray(R"({"username":"o\u0027neil@x.example","authority":null,"homeAccountId":null,"tenantId":"t",)"
                         R"("clientId":null,"version":"1.0"})"));
    EXPECT_EQ(AuthenticationRecord::Deserialize(record.Serialize()), record);
    // Text that is not JSON is a format error, while valid JSON of the wrong shape, an array or a
    // numeric username, is an InvalidOperationError.
    EXPECT_THROW(AuthenticationRecord::Deserialize("nope"), FormatError);
    EXPECT_THROW(AuthenticationRecord::Deserialize("[1]"), InvalidOperationError);
    EXPECT_THROW(AuthenticationRecord::Deserialize(R"({"username":5})"), InvalidOperationError);
}

}  // namespace
