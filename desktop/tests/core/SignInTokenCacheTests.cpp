/*
 * Checks how the token cache finds, replaces and removes tokens, and how it answers damaged
 * content and a failing storage. The fixture puts a cache over an in-memory storage that the test
 * also holds. Tokens go in through Store and are looked up through the same cache or through a
 * second one over the same storage, which can know just what was written there. Some tests go past
 * the cache: they search the raw blob, overwrite it or switch on the storage's failures.
 */
#include "SignInTestSupport.h"

#include "base/Error.h"
#include "core/Identity/AuthenticationErrors.h"
#include "core/Identity/TokenCache.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace Tarvelin;
using namespace Tarvelin::Core::Identity;
using TestSupport::FakeStorage;

namespace {

AccessToken TokenGoodFor(const QString& text, std::int64_t seconds) {
    const DateTime now = DateTime::UtcNow();
    const DateTime whole(now.Ticks() - now.Ticks() % TimeSpan::TicksPerSecond, DateTimeKind::Utc);
    return {text, DateTimeOffset::FromUtc(whole.AddTicks(seconds * TimeSpan::TicksPerSecond), 0)};
}

class TokenCacheTest : public testing::Test {
protected:
    // Declared before cache_ because members are built in this order and cache_ is built from it.
    std::shared_ptr<FakeStorage> storage_ = std::make_shared<FakeStorage>();
    TokenCache cache_{storage_};
    const QStringList scopes_{QStringLiteral("https://management.example/.default")};
};

TEST_F(TokenCacheTest, AccessTokensAreFoundByAccountTenantAndScopesWhileGoodForFiveMinutes) {
    const AccessToken hour = TokenGoodFor(QStringLiteral("at-hour"), 3600);
    cache_.Store(QStringLiteral("acc"), QStringLiteral("t1"), scopes_, hour, QStringLiteral("rt-1"));
    // 240 seconds is four minutes, inside the five-minute margin, so this token is stored but not
    // handed out.
    cache_.Store(QStringLiteral("acc"), QStringLiteral("t2"), scopes_, TokenGoodFor(QStringLiteral("at-soon"), 240), std::nullopt);

    // A fresh cache object over the same storage sees the same tokens.
    TokenCache again(storage_);
    EXPECT_EQ(again.FindAccessToken(QStringLiteral("acc"), QStringLiteral("t1"), scopes_), std::optional<AccessToken>(hour));
    EXPECT_FALSE(again.FindAccessToken(QStringLiteral("acc"), QStringLiteral("t2"), scopes_).has_value())
        << "a token that ends within five minutes is renewed instead";
    // This lookup and the next change one part of the key each, the account and then the scopes,
    // while the good token is still there.
    EXPECT_FALSE(again.FindAccessToken(QStringLiteral("other"), QStringLiteral("t1"), scopes_).has_value());
    EXPECT_FALSE(again.FindAccessToken(QStringLiteral("acc"), QStringLiteral("t1"), {QStringLiteral("x/.default")}).has_value());
}

TEST_F(TokenCacheTest, RefreshTokenOfTheTenantElseAnyOfTheAccount) {
    cache_.Store(QStringLiteral("acc"), QStringLiteral("home"), scopes_, TokenGoodFor(QStringLiteral("a"), 3600), QStringLiteral("rt-home"));
    cache_.Store(QStringLiteral("acc"), QStringLiteral("t2"), scopes_, TokenGoodFor(QStringLiteral("b"), 3600), QStringLiteral("rt-t2"));
    EXPECT_EQ(cache_.FindRefreshToken(QStringLiteral("acc"), QStringLiteral("t2")), std::optional<QString>(QStringLiteral("rt-t2")));
    // Nothing was stored for t3, so a token of another tenant of the account serves. Both home and
    // t2 have one; the expected one is the first stored.
    EXPECT_EQ(cache_.FindRefreshToken(QStringLiteral("acc"), QStringLiteral("t3")), std::optional<QString>(QStringLiteral("rt-home")));
    EXPECT_FALSE(cache_.FindRefreshToken(QStringLiteral("nobody"), QStringLiteral("t2")).has_value());
    // A renewal that brings a new refresh token replaces the tenant's old one.
    cache_.Store(QStringLiteral("acc"), QStringLiteral("t2"), scopes_, TokenGoodFor(QStringLiteral("c"), 3600), QStringLiteral("rt-t2-new"));
    EXPECT_EQ(cache_.FindRefreshToken(QStringLiteral("acc"), QStringLiteral("t2")), std::optional<QString>(QStringLiteral("rt-t2-new")));
}

TEST_F(TokenCacheTest, RemovingAnAccountLeavesTheOthersAndClearsWhenNoneIsLeft) {
    cache_.Store(QStringLiteral("a"), QStringLiteral("t"), scopes_, TokenGoodFor(QStringLiteral("x"), 3600), QStringLiteral("rt-a"));
    cache_.Store(QStringLiteral("b"), QStringLiteral("t"), scopes_, TokenGoodFor(QStringLiteral("y"), 3600), QStringLiteral("rt-b"));
    EXPECT_TRUE(cache_.RemoveAccount(QStringLiteral("a")));
    EXPECT_FALSE(storage_->Blob().contains("rt-a"));
    EXPECT_TRUE(storage_->Blob().contains("rt-b"));
    // The second removal finds nothing of the account and reports false.
    EXPECT_FALSE(cache_.RemoveAccount(QStringLiteral("a")));
    EXPECT_TRUE(cache_.RemoveAccount(QStringLiteral("b")));
    EXPECT_TRUE(storage_->Blob().isEmpty());
}

// A stored expiry no date can hold passes over that token only; the rest of the cache stays readable.
TEST_F(TokenCacheTest, AccessTokenWithAnExpiryBeyondAnyDateIsPassedOver) {
    cache_.Store(QStringLiteral("acc"), QStringLiteral("t1"), scopes_, TokenGoodFor(QStringLiteral("at"), 3600),
                 QStringLiteral("rt-1"));
    const QString stored = QString::fromUtf8(storage_->Blob());
    const QRegularExpression expiry(QStringLiteral(R"("expiresOn":\d+)"));
    // Without a match the replacement below would change nothing, and the loop would read the good
    // token again.
    ASSERT_TRUE(expiry.match(stored).hasMatch()) << stored.toStdString();
    // The ends of the signed 64-bit range, then, read as Unix seconds, one second past the end of
    // year 9999 and one second before year 1.
    for (const char* bad : {"9223372036854775807", "-9223372036854775808", "253402300800", "-62135596801"}) {
        // Works on a fresh copy of the stored text, since replace changes the string in place and
        // the pattern would not match a negative number left by an earlier round.
        storage_->Write(QString(stored).replace(expiry, QStringLiteral("\"expiresOn\":") + QString::fromLatin1(bad)).toUtf8());
        TokenCache again(storage_);
        EXPECT_FALSE(again.FindAccessToken(QStringLiteral("acc"), QStringLiteral("t1"), scopes_).has_value()) << bad;
        EXPECT_EQ(again.FindRefreshToken(QStringLiteral("acc"), QStringLiteral("t1")),
                  std::optional<QString>(QStringLiteral("rt-1")))
            << bad;
    }
}

TEST_F(TokenCacheTest, UnreadableContentCountsAsEmptyButAStorageFailureIsRaised) {
    storage_->Write("not a cache");
    EXPECT_FALSE(cache_.FindRefreshToken(QStringLiteral("a"), QStringLiteral("t")).has_value());
    // Storing over unreadable content starts a new cache in its place.
    cache_.Store(QStringLiteral("a"), QStringLiteral("t"), scopes_, TokenGoodFor(QStringLiteral("x"), 3600), QStringLiteral("rt"));
    EXPECT_EQ(cache_.FindRefreshToken(QStringLiteral("a"), QStringLiteral("t")), std::optional<QString>(QStringLiteral("rt")));

    // The same cache object found this token a moment ago, so the error shows that a lookup goes
    // back to the storage.
    storage_->FailReads = true;
    EXPECT_THROW(cache_.FindRefreshToken(QStringLiteral("a"), QStringLiteral("t")), TokenCachePersistenceError);
    // Reads work again, so the error from Store can come from the write alone.
    storage_->FailReads = false;
    storage_->FailWrites = true;
    EXPECT_THROW(cache_.Store(QStringLiteral("a"), QStringLiteral("t"), scopes_, TokenGoodFor(QStringLiteral("x"), 3600), std::nullopt),
                 TokenCachePersistenceError);
}

}  // namespace
