/*
 * Checks that DiagnosticCredential, wrapped around another credential, hands requests, tokens and
 * errors through unchanged while logging one line for each request, except a cancelled one. A fake
 * inner credential records what it was asked and answers with a fixed token or throws, and
 * LogCapture collects what was logged meanwhile. The token's text must not appear in the log.
 */
#include "HttpTestSupport.h"

#include "base/Error.h"
#include "core/Identity/DiagnosticCredential.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace Tarvelin;
using Tarvelin::Core::Diagnostics::DiagnosticCredential;
using Tarvelin::Core::Identity::AccessToken;
using Tarvelin::Core::Identity::TokenCredential;
using Tarvelin::Core::Identity::TokenRequestContext;
using TestSupport::LogCapture;

namespace {

// The middle part is what the log is searched for, so a token logged even in part would be found
// if that part is in it.
const QString kTokenText = QStringLiteral("eyJ0eXAiOiJKV1QifQ.secret-token-body.signature");

// Answers with a fixed token or a fixed failure, and remembers what it was asked.
class FakeCredential : public TokenCredential {
public:
    // Empty by default, which means success; a test sets it to a function that throws.
    std::function<void()> fail;
    std::optional<TokenRequestContext> seen;
    std::stop_token seenToken;
    AccessToken GetTokenAsync(const TokenRequestContext& context, std::stop_token stop) override {
        // Recorded before fail runs, so a request that fails is remembered too.
        seen = context;
        seenToken = stop;
        if (fail) fail();
        // 16:05:09 at +02:00 is 14:05:09 UTC.
        return {kTokenText, DateTimeOffset(DateTime::FromParts(2026, 3, 1, 16, 5, 9), 120)};
    }
};

struct DescribeCase {
    QStringList scopes;
    std::optional<QString> tenant;
    QString expected;
};

TEST(DiagnosticCredentialDescribe, ScopesAndTenant) {
    // A null or blank tenant reads as the home tenant, but another one is not trimmed: " T " keeps
    // its spaces, hence the two before the T in the last case.
    const DescribeCase cases[] = {
        {{QStringLiteral("S")}, std::nullopt, QStringLiteral("S in the home tenant")},
        {{QStringLiteral("S")}, QString(), QStringLiteral("S in the home tenant")},
        {{QStringLiteral("S")}, QStringLiteral("  \t "), QStringLiteral("S in the home tenant")},
        {{QStringLiteral("S")}, QStringLiteral("T"), QStringLiteral("S in tenant T")},
        {{QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral(" T "), QStringLiteral("A B in tenant  T ")},
    };
    for (const DescribeCase& c : cases)
        EXPECT_EQ(DiagnosticCredential::Describe({c.scopes, c.tenant}).toStdString(), c.expected.toStdString());
}

TEST(DiagnosticCredential, PassesTheTokenThroughAndLogsItWithoutItsText) {
    auto inner = std::make_shared<FakeCredential>();
    DiagnosticCredential credential(inner, QStringLiteral("az login"));
    LogCapture log;
    // A real source is needed: two tokens without a stop state compare equal, so a default one
    // could not show that the token was passed on.
    std::stop_source stop;
    const TokenRequestContext context{{QStringLiteral("https://management.example/.default")}, std::nullopt};
    const AccessToken token = credential.GetTokenAsync(context, stop.get_token());
    EXPECT_EQ(token.Token, kTokenText);
    EXPECT_EQ(inner->seen, context);
    EXPECT_TRUE(inner->seenToken == stop.get_token());
    const QStringList lines = log.Messages(QStringLiteral("Token"));
    ASSERT_EQ(lines.size(), 1);
    // The expiry is given at an offset of 120 minutes, so 16:05:09 must be logged as 14:05:09 UTC.
    // The duration differs from run to run, hence the digits pattern and a match instead of a
    // comparison.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                                       "^Got a token for https://management\\.example/\\.default in the home tenant with az login "
                                       "in \\d+ ms, good until 14:05:09 UTC$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_FALSE(log.Text().contains(QStringLiteral("secret-token-body")));
}

TEST(DiagnosticCredential, FailureIsLoggedAndPassedOnUnchanged) {
    auto inner = std::make_shared<FakeCredential>();
    inner->fail = [] { throw InvalidOperationError(QStringLiteral("The tenant refused.")); };
    DiagnosticCredential credential(inner, QStringLiteral("the browser sign-in"));
    LogCapture log;
    try {
        credential.GetTokenAsync({{QStringLiteral("S")}, QStringLiteral("T")}, {});
        FAIL() << "no failure";
    } catch (const InvalidOperationError& e) {
        // The caller sees the inner error's own type and text; the description of the request goes
        // to the log alone.
        EXPECT_EQ(e.Message(), QStringLiteral("The tenant refused."));
    }
    const QStringList lines = log.Messages(QStringLiteral("Token"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("A token for S in tenant T with the browser sign-in failed: ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("The tenant refused.")));
}

TEST(DiagnosticCredential, TimeOutIsLoggedButCancellationIsNot) {
    auto inner = std::make_shared<FakeCredential>();
    DiagnosticCredential credential(inner, QStringLiteral("az login"));
    {
        // Each half has its own capture, gone at the end of its block, so the count below covers
        // the time-out alone.
        LogCapture log;
        // A cancellation is the caller's own wish, so it passes through and leaves no line, unlike
        // the time-out below.
        inner->fail = [] { throw OperationCancelledError(QStringLiteral("The operation was cancelled.")); };
        EXPECT_THROW(credential.GetTokenAsync({{QStringLiteral("S")}, std::nullopt}, {}), OperationCancelledError);
        EXPECT_TRUE(log.Messages(QStringLiteral("Token")).isEmpty());
    }
    {
        LogCapture log;
        inner->fail = [] { throw TimeoutError(QStringLiteral("Too slow.")); };
        EXPECT_THROW(credential.GetTokenAsync({{QStringLiteral("S")}, std::nullopt}, {}), TimeoutError);
        EXPECT_EQ(log.Messages(QStringLiteral("Token")).size(), 1);
    }
}

// With no LogCapture at work the token still has to come through whole, and Source gives back the
// name passed to the constructor.
TEST(DiagnosticCredential, LogOffBehavesTheSame) {
    auto inner = std::make_shared<FakeCredential>();
    DiagnosticCredential credential(inner, QStringLiteral("az login"));
    EXPECT_EQ(credential.GetTokenAsync({{QStringLiteral("S")}, std::nullopt}, {}).Token, kTokenText);
    EXPECT_EQ(credential.Source(), QStringLiteral("az login"));
}

}  // namespace
