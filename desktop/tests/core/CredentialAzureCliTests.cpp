/*
 * Runs AzureCliCredential against a shell script named "az" that stands in for the real tool, and
 * checks the arguments it gets, how its answers become tokens or errors, and how a slow run is
 * ended. A test picks the script's behaviour by writing a "mode" file, asks for a token, then
 * reads the "args" file the script left behind. The tests at the end check the tenant rules
 * directly, without a process.
 */
#include "HttpTestSupport.h"

#include "base/Error.h"
#include "common/ReaderCharacters.h"
#include "core/Identity/AzureCliCredential.h"
#include "core/Identity/DiagnosticCredential.h"
#include "core/Identity/AuthenticationErrors.h"
#include "core/Identity/TenantId.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <thread>

using namespace Tarvelin;
using namespace Tarvelin::Core::Identity;
using Tarvelin::Core::Diagnostics::DiagnosticCredential;
using TestSupport::LogCapture;

namespace {

const QString kScope = QStringLiteral("https://management.example/.default");

// A stand-in "az" first on PATH: it writes its arguments, one a line, next to itself and acts
// as the "mode" file beside it says.
const char kFakeAz[] = R"SH(#!/bin/sh
dir=$(dirname "$0")
printf '%s\n' "$@" > "$dir/args"
case "$(cat "$dir/mode")" in
ok) printf '%s\n' '{"accessToken":"cli-token-abc","expiresOn":"2030-01-01 00:00:00.000000","expires_on":1893456000,"subscription":"s","tenant":"t","tokenType":"Bearer"}' ;;
ok-string-epoch) printf '%s\n' '{"accessToken":"cli-token-abc","expires_on":"1893456000"}' ;;
ok-local) printf '%s\n' '{"accessToken":"cli-token-abc","expiresOn":"2030-01-01 00:00:00.000000"}' ;;
not-logged-in) echo "ERROR: Please run 'az login' to setup account." >&2; exit 1 ;;
failing) echo "WARNING: something to note" >&2; echo "ERROR: The subscription is disabled." >&2; exit 2 ;;
failing-as-written) cat "$dir/error" >&2; exit 2 ;;
hang) sleep 30 ;;
garbage) echo "Traceback (most recent call last): cli-token-leak" ;;
no-token) printf '%s\n' '{"expires_on":1893456000}' ;;
esac
)SH";

// Each test gets a new fixture and so a new folder: no "args" file exists until the fake has run
// in that very test. PATH belongs to the whole process, which is why the teardown puts it back.
class AzureCliCredentialTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QFile script(dir_.filePath(QStringLiteral("az")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(kFakeAz);
        script.close();
        // Without the execute permission the script could not be started as a program.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Copied into a string, since the pointer getenv returns may not survive the setenv that
        // follows. The old path stays behind the new folder because the script itself needs
        // dirname, cat and sleep.
        oldPath_ = std::getenv("PATH");
        ::setenv("PATH", (dir_.path().toStdString() + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

    // Must come before the token request, as the script reads the file when it runs. The file is
    // flushed and closed when the QFile goes out of scope, and a later call replaces the earlier
    // mode.
    void Mode(const char* mode) {
        QFile file(dir_.filePath(QStringLiteral("mode")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(mode);
    }
    // The arguments the fake got, or none when it did not run.
    std::optional<QStringList> Arguments() {
        // The script overwrites this file at each run, so it tells of the last run only.
        QFile file(dir_.filePath(QStringLiteral("args")));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        // Every argument ends in a newline, so the split leaves one empty piece at the end, which
        // is no argument.
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        return lines;
    }

    QTemporaryDir dir_;
    std::string oldPath_;
};

// The moment that the fake's expires_on of 1893456000 stands for, against which the answers are
// compared.
const DateTimeOffset k2030 = DateTimeOffset::FromUtc(DateTime::FromParts(2030, 1, 1, 0, 0, 0, 0, DateTimeKind::Utc), 0);

TEST_F(AzureCliCredentialTest, SuccessGivesTheTokenAndItsExpiry) {
    // "ok" carries both a local expiresOn and an epoch expires_on. Expecting midnight in UTC means
    // the epoch has to win wherever the local zone is not UTC. "ok-string-epoch" gives the same
    // number as a JSON string.
    for (const char* mode : {"ok", "ok-string-epoch"}) {
        Mode(mode);
        const AccessToken token = AzureCliCredential().GetTokenAsync({{kScope}, std::nullopt}, {});
        EXPECT_EQ(token.Token, QStringLiteral("cli-token-abc")) << mode;
        EXPECT_EQ(token.ExpiresOn.UtcDateTime(), k2030.UtcDateTime()) << mode;
    }
    EXPECT_EQ(Arguments(), (QStringList{QStringLiteral("account"), QStringLiteral("get-access-token"), QStringLiteral("--output"),
                                        QStringLiteral("json"), QStringLiteral("--resource"),
                                        QStringLiteral("https://management.example")}));
}

// This answer has no expires_on, so the zoneless expiresOn is all there is to go by. The expected
// value is worked out in the zone of the machine, so the test holds in any zone.
TEST_F(AzureCliCredentialTest, OlderToolsLocalExpiryIsReadAsLocalTime) {
    Mode("ok-local");
    const AccessToken token = AzureCliCredential().GetTokenAsync({{kScope}, std::nullopt}, {});
    const QDateTime local = QDateTime::fromString(QStringLiteral("2030-01-01 00:00:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const std::int64_t expected = local.toSecsSinceEpoch();
    // Brings the ticks to whole seconds on the scale of toSecsSinceEpoch.
    const std::int64_t got =
        (token.ExpiresOn.UtcDateTime().Ticks() - 621'355'968'000'000'000LL) / TimeSpan::TicksPerSecond;
    EXPECT_EQ(got, expected);
}

TEST_F(AzureCliCredentialTest, TenantGoesAsOneArgumentAfterItsOption) {
    Mode("ok");
    for (const char* tenant : {"11111111-2222-3333-4444-555555555555", "contoso.onmicrosoft.com"}) {
        AzureCliCredential().GetTokenAsync({{kScope}, QString::fromLatin1(tenant)}, {});
        const auto arguments = Arguments();
        ASSERT_TRUE(arguments.has_value());
        // The six arguments of a request without a tenant, then the option and its value. The fake
        // writes one argument a line, so "--tenant=x" as a single argument would give seven.
        ASSERT_EQ(arguments->size(), 8);
        EXPECT_EQ(arguments->at(6), QStringLiteral("--tenant"));
        EXPECT_EQ(arguments->at(7), QString::fromLatin1(tenant));
    }
}

TEST_F(AzureCliCredentialTest, TenantOrScopeOfAnotherFormNeverReachesTheTool) {
    Mode("ok");
    // Options, shell syntax, a path, a name without a dot, a line break, and a GUID one digit
    // short: each has to be refused before a process starts.
    const char* tenants[] = {"--help", "a b", "x;rm -rf ~", "$(id)", "contoso", "-contoso.com", "../x", "contoso.com\n--debug",
                             "11111111-2222-3333-4444-55555555555"};
    for (const char* tenant : tenants)
        EXPECT_THROW(AzureCliCredential().GetTokenAsync({{kScope}, QString::fromLatin1(tenant)}, {}), ArgumentError) << tenant;
    for (const char* scope : {"--debug", "https://x.example/.default --tenant y", "ftp://x"})
        EXPECT_THROW(AzureCliCredential().GetTokenAsync({{QString::fromLatin1(scope)}, std::nullopt}, {}), ArgumentError) << scope;
    // Two scopes are refused even when both are well formed and equal.
    EXPECT_THROW(AzureCliCredential().GetTokenAsync({{kScope, kScope}, std::nullopt}, {}), ArgumentError);
    // Has to stand before the blank-tenant request below, which does run the tool and so creates
    // the file.
    EXPECT_FALSE(Arguments().has_value()) << "the tool ran";
    // A blank tenant means the home tenant: no --tenant at all.
    AzureCliCredential().GetTokenAsync({{kScope}, QStringLiteral("  ")}, {});
    EXPECT_EQ(Arguments()->size(), 6);
}

TEST_F(AzureCliCredentialTest, NotSignedInOrMissingToolIsUnavailable) {
    // The tool runs but exits with 1 and a hint to log in, which must come out as unavailable, not
    // as a failed request.
    Mode("not-logged-in");
    try {
        AzureCliCredential().GetTokenAsync({{kScope}, std::nullopt}, {});
        FAIL() << "no failure";
    } catch (const CredentialUnavailableError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("az login"))) << e.Message().toStdString();
    }
    AzureCliCredentialOptions options;
    // A name found nowhere on PATH, so the process cannot start at all.
    options.Executable = QStringLiteral("tarvelin-test-no-such-az");
    EXPECT_THROW(AzureCliCredential(options).GetTokenAsync({{kScope}, std::nullopt}, {}), CredentialUnavailableError);
}

TEST_F(AzureCliCredentialTest, ToolFailureGivesItsErrorLine) {
    Mode("failing");
    try {
        AzureCliCredential().GetTokenAsync({{kScope}, std::nullopt}, {});
        FAIL() << "no failure";
    } catch (const AuthenticationFailedError& e) {
        // The fake writes a warning line first and then the error: the message keeps only the
        // error line, without its "ERROR: " prefix.
        EXPECT_EQ(e.Message(), QStringLiteral("The Azure CLI could not get a token: The subscription is disabled."));
    }
}

TEST_F(AzureCliCredentialTest, ALongErrorLineIsCutBeforeACharacterItsLimitWouldSplit) {
    Mode("failing-as-written");
    // The limit in the middle of each character: a run of the tool each.
    for (const Testing::ReaderCharacter& c : Testing::ReaderCharacters()) {
        // Places the character across the limit of 500 UTF-16 units. For one of two units the head
        // has 499, so a plain cut at 500 would keep its first half.
        const QString head(500 - c.Text.size() / 2, u'e');
        QFile error(dir_.filePath(QStringLiteral("error")));
        ASSERT_TRUE(error.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The "more" after the character keeps the line longer than the limit, so that there is
        // something to cut.
        error.write((QStringLiteral("ERROR: ") + head + c.Text + QStringLiteral("more\n")).toUtf8());
        // Closed before the request, since the script reads the file in another process and would
        // miss what is still buffered here.
        error.close();
        try {
            AzureCliCredential().GetTokenAsync({{kScope}, std::nullopt}, {});
            FAIL() << "no failure";
        } catch (const AuthenticationFailedError& e) {
            // The whole character goes and no sign of the cut is added: the head alone remains.
            EXPECT_EQ(e.Message(), QStringLiteral("The Azure CLI could not get a token: ") + head) << c.Name;
        }
    }
}

TEST_F(AzureCliCredentialTest, GarbageAnswerFailsWithoutQuotingIt) {
    // Both runs exit with 0, so only the output shows the fault: one is not JSON, the other is
    // JSON without an accessToken. The exact comparison below also proves that "cli-token-leak"
    // from the first is not repeated in the message.
    for (const char* mode : {"garbage", "no-token"}) {
        Mode(mode);
        try {
            AzureCliCredential().GetTokenAsync({{kScope}, std::nullopt}, {});
            FAIL() << "no failure for " << mode;
        } catch (const AuthenticationFailedError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The Azure CLI answered with something that is not a token."));
        }
    }
}

TEST_F(AzureCliCredentialTest, HangingToolIsStoppedAtTheTimeOut) {
    Mode("hang");
    AzureCliCredentialOptions options;
    // 300 milliseconds appear as "0.3 seconds" in the message.
    options.ProcessTimeout = std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    try {
        AzureCliCredential(options).GetTokenAsync({{kScope}, std::nullopt}, {});
        FAIL() << "no failure";
    } catch (const AuthenticationFailedError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The Azure CLI did not answer within 0.3 seconds."));
    }
    // The fake sleeps for 30 seconds, so an end within one second can only come from the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(AzureCliCredentialTest, CancellationStopsTheToolWithinASecond) {
    Mode("hang");
    const TestSupport::StopLater stop(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(AzureCliCredential().GetTokenAsync({{kScope}, std::nullopt}, stop.Token()), OperationCancelledError);
    // The 200 milliseconds before the stop plus one second for the tool to end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
}

TEST_F(AzureCliCredentialTest, TokenRequestsAreLoggedWithoutTheToken) {
    DiagnosticCredential credential(std::make_shared<AzureCliCredential>(), QStringLiteral("az login"));
    // Made before the first request, so that the lines of both requests are caught.
    LogCapture log;
    Mode("ok");
    credential.GetTokenAsync({{kScope}, std::nullopt}, {});
    Mode("not-logged-in");
    EXPECT_THROW(credential.GetTokenAsync({{kScope}, QStringLiteral("contoso.onmicrosoft.com")}, {}), CredentialUnavailableError);
    const QStringList lines = log.Messages(QStringLiteral("Token"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Got a token for https://management.example/.default in the home tenant with az login in ")));
    // The time of day of the fake's expiry, midnight UTC; the duration before it varies and is
    // left unchecked.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" ms, good until 00:00:00 UTC")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral(
        "A token for https://management.example/.default in tenant contoso.onmicrosoft.com with az login failed: ")));
    // Searches everything captured, not just the "Token" lines.
    EXPECT_FALSE(log.Text().contains(QStringLiteral("cli-token-abc")));
}

// A GUID needs no braces and may have capitals. A domain name needs at least one dot, and its
// labels may not be empty, hold an underscore, or start or end with a hyphen.
TEST(TenantIdForm, GuidOrDomainNameOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"11111111-2222-3333-4444-555555555555", true},
        {"ABCDEF01-2222-3333-4444-555555555555", true},
        {"contoso.onmicrosoft.com", true},
        {"a-b.example", true},
        {"contoso", false},
        {"", false},
        {"{11111111-2222-3333-4444-555555555555}", false},
        {"-a.example", false},
        {"a-.example", false},
        {"a..example", false},
        {"a.example.", false},
        {"a_b.example", false},
    };
    for (const auto& [tenant, valid] : cases) EXPECT_EQ(IsValidTenantId(QString::fromLatin1(tenant)), valid) << tenant;
}

// The configured tenant decides first: without one any tenant passes, with one only itself, those
// named in the list, or all through "*".
TEST(TenantIdForm, AllowedTenants) {
    struct Case {
        std::optional<QString> configured;
        QStringList additionallyAllowed;
        QString asked;
        bool allowed;
    };
    const QString home = QStringLiteral("home.example");
    const QString other = QStringLiteral("other.example");
    const Case cases[] = {
        {std::nullopt, {}, other, true},  // no tenant set up: any
        {home, {}, home, true},           // its own tenant
        {home, {}, other, false},
        {home, {other}, other, true},  // named in the list
        {home, {QStringLiteral("third.example")}, other, false},
        {home, {QStringLiteral("*")}, other, true},  // the wildcard
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTenantAllowed(c.configured, c.additionallyAllowed, c.asked), c.allowed)
            << c.configured.value_or(QStringLiteral("-")).toStdString() << " " << c.asked.toStdString();
}

}  // namespace
