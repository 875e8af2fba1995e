/*
 * Drives the sign-in redirect listener over real loopback HTTP, once to a completed redirect and
 * once to a cancelled wait. The wait blocks its caller, so the first test runs it on another
 * thread and plays the browser from its own. The listener has its port once constructed, so
 * requests can be addressed before the wait is known to have begun.
 */
#include "HttpTestSupport.h"

#include "base/Error.h"
#include "core/Http/HttpClient.h"
#include "core/Identity/LoopbackRedirectListener.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace Tarvelin;
using namespace Tarvelin::Core::Http;
using Tarvelin::Core::Identity::LoopbackRedirectListener;

namespace {

TEST(LoopbackRedirectListener, IgnoresOtherRequestsAndTakesTheRedirect) {
    LoopbackRedirectListener listener;
    auto waited = std::async(std::launch::async, [&] { return listener.WaitForRedirect({}); });
    const HttpClient client(HttpClientOptions{std::chrono::seconds(10), {}});
    const QString base = QStringLiteral("http://localhost:%1").arg(listener.Port());
    EXPECT_EQ(client.Send({"GET", QUrl(base + QStringLiteral("/favicon.ico")), {}, {}}, {}).StatusCode, 404);
    // A state without a code is not the redirect, so the wait goes on.
    EXPECT_EQ(client.Send({"GET", QUrl(base + QStringLiteral("/?state=s")), {}, {}}, {}).StatusCode, 404);
    const HttpResponse page = client.Send({"GET", QUrl(base + QStringLiteral("/?code=a%2Bb.c&state=xyz")), {}, {}}, {});
    EXPECT_EQ(page.StatusCode, 200);
    EXPECT_TRUE(page.Body.contains("signed in to Tarvelin"));
    const QUrlQuery query = waited.get();
    // FullyDecoded is needed to turn %2B into a plus; the default decoding leaves it escaped.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), QStringLiteral("a+b.c"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), QStringLiteral("xyz"));
}

TEST(LoopbackRedirectListener, StopsWaitingWhenCancelled) {
    LoopbackRedirectListener listener;
    EXPECT_GT(listener.Port(), 0);
    const TestSupport::StopLater stop(std::chrono::milliseconds(150));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(listener.WaitForRedirect(stop.Token()), OperationCancelledError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
}

}  // namespace
