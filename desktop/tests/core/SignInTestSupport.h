#pragma once

// A fake Entra authority on loopback HTTPS for the sign-in tests, a browser that follows the
// sign-in redirect itself, and a token-cache storage in memory that can be told to fail.
#include "HttpTestSupport.h"

#include "core/Identity/ProtectedStorage.h"

#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

class FakeStorage final : public Tarvelin::Core::Identity::IProtectedStorage {
public:
    QByteArray Read() override;
    void Write(const QByteArray& blob) override;
    void Clear() override;
    QByteArray Blob();
    std::atomic<bool> FailReads{false};
    std::atomic<bool> FailWrites{false};

private:
    std::mutex mutex_;
    QByteArray blob_;
};

class FakeEntra {
public:
    struct TokenRequest {
        std::string Tenant;
        std::map<std::string, std::string> Form;
    };

    FakeEntra();
    QString AuthorityHost() const { return server_.BaseUrl(); }

    std::vector<TokenRequest> TokenRequests();
    std::vector<std::map<std::string, std::string>> AuthorizeRequests();

    // What the next sign-in says about the account.
    std::string UserName = "ada@contoso.example";
    std::string TenantId = "11111111-2222-3333-4444-555555555555";
    std::string ObjectId = "99999999-8888-7777-6666-555555555555";
    std::atomic<bool> RefuseRefresh{false};
    std::atomic<std::int64_t> ExpiresIn{3600};  // the access token's lifetime in seconds
    std::atomic<bool> DenyInBrowser{false};

private:
    FakeHttpsServer server_;
    std::mutex mutex_;
    std::vector<TokenRequest> tokenRequests_;
    std::vector<std::map<std::string, std::string>> authorizeRequests_;
    std::map<std::string, std::string> codes_;  // code -> PKCE challenge
    std::vector<std::string> refreshTokens_;
    int counter_ = 0;
};

// Opens the sign-in address like a browser: fetches it, follows the redirect to the loopback
// listener and loads that page, on a thread of its own. Join() waits for the visits.
class FollowingBrowser {
public:
    ~FollowingBrowser() { Join(); }
    std::function<void(const QUrl&)> Launcher();
    void Join();
    // The status of the page the listener answered with, per visit.
    std::vector<int> ListenerStatuses();

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
    std::vector<int> statuses_;
};

}  // namespace TestSupport
