/*
 * Supplies the fakes behind the sign-in tests: a token store in memory, a server for the authorize
 * and token endpoints, and a browser that follows the redirect. The authorize handler issues a
 * code and keeps its challenge, the browser carries the code to the listener, and the token
 * handler takes the code once if the verifier hashes to that challenge. Both handlers run on
 * server threads and share codes, refresh tokens, counter and request lists under one mutex.
 */
#include "SignInTestSupport.h"

#include "core/Http/HttpClient.h"

#include <QCryptographicHash>
#include <QUrlQuery>

#include <stdexcept>

using namespace Tarvelin::Core::Http;

namespace TestSupport {

QByteArray FakeStorage::Read() {
    if (FailReads) throw Tarvelin::IoError(QStringLiteral("The keyring is locked."));
    std::lock_guard lock(mutex_);
    return blob_;
}

void FakeStorage::Write(const QByteArray& blob) {
    if (FailWrites) throw Tarvelin::IoError(QStringLiteral("The keyring is locked."));
    std::lock_guard lock(mutex_);
    blob_ = blob;
}

// Clearing obeys FailWrites as well, and throws before touching the blob, so a failed clear leaves
// the tokens in place.
void FakeStorage::Clear() {
    if (FailWrites) throw Tarvelin::IoError(QStringLiteral("The keyring is locked."));
    std::lock_guard lock(mutex_);
    blob_.clear();
}

// Ignores the failure switches, so a test can look at the content while they are on.
QByteArray FakeStorage::Blob() {
    std::lock_guard lock(mutex_);
    return blob_;
}

namespace {

// The parts of an ID token and a PKCE challenge both use this form without padding, so one helper
// serves both.
std::string Base64Url(const QByteArray& data) {
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

// Values go in as they are, without escaping, so they must hold no quotes or backslashes. An empty
// list gives {}.
std::string Json(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out = "{";
    for (const auto& [name, value] : members) {
        if (out.size() > 1) out += ',';
        out += '"' + name + "\":\"" + value + '"';
    }
    return out + '}';
}

}  // namespace

FakeEntra::FakeEntra() {
    server_.Server().Get(R"(/([^/]+)/oauth2/v2\.0/authorize)", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        std::map<std::string, std::string> query(req.params.begin(), req.params.end());
        // The tenant is the first path segment, not a query parameter; it is added here so that
        // tests find it beside the others.
        query["tenant"] = req.matches[1];
        authorizeRequests_.push_back(query);
        std::string location = query["redirect_uri"] + "/?";
        if (DenyInBrowser) {
            location += "error=access_denied&error_description=The+user+declined.&state=" + query["state"];
        } else {
            const std::string code = "code-" + std::to_string(++counter_);
            // The challenge is kept with its code, because the verifier arrives only later in the
            // token request.
            codes_[code] = query["code_challenge"];
            location += "code=" + code + "&state=" + query["state"];
        }
        res.status = 302;
        res.set_header("Location", location);
    });
    server_.Server().Post(R"(/([^/]+)/oauth2/v2\.0/token)", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        TokenRequest request{req.matches[1], std::map<std::string, std::string>(req.params.begin(), req.params.end())};
        tokenRequests_.push_back(request);
        auto refuse = [&res](const std::string& error, const std::string& description) {
            res.status = 400;
            res.set_content(Json({{"error", error}, {"error_description", description}}), "application/json");
        };
        const std::string grant = request.Form["grant_type"];
        if (grant == "authorization_code") {
            const auto code = codes_.find(request.Form["code"]);
            // Rebuilds the S256 challenge from the verifier: SHA-256, then base64url.
            const std::string challenge =
                Base64Url(QCryptographicHash::hash(QByteArray::fromStdString(request.Form["code_verifier"]),
                                                   QCryptographicHash::Sha256));
            if (code == codes_.end() || code->second != challenge)
                return refuse("invalid_grant", "AADSTS501481: The code verifier does not match the challenge.");
            // A code works once. A wrong verifier returns earlier and leaves the code in place.
            codes_.erase(code);
        } else if (grant == "refresh_token") {
            if (RefuseRefresh) return refuse("invalid_grant", "AADSTS70043: The refresh token has expired.");
            // Refresh tokens are not retired when used, so each one issued stays valid until
            // RefuseRefresh is set.
            if (std::find(refreshTokens_.begin(), refreshTokens_.end(), request.Form["refresh_token"]) == refreshTokens_.end())
                return refuse("invalid_grant", "AADSTS9002313: Unknown refresh token.");
        } else {
            return refuse("unsupported_grant_type", "Unknown grant.");
        }
        const int n = ++counter_;
        // "organizations" stands for the home tenant. For a named tenant tid follows the request,
        // while utid below stays with the home tenant, so the account remains the same one.
        const std::string tenant = request.Tenant == "organizations" ? TenantId : request.Tenant;
        const std::string idToken = Base64Url(R"({"alg":"none"})") + "." +
                                    Base64Url(QByteArray::fromStdString(Json(
                                        {{"preferred_username", UserName}, {"tid", tenant}, {"oid", ObjectId}}))) +
                                    ".sig";
        // Codes and tokens draw on one counter, so if a code took 1, the tokens it buys are
        // numbered 2.
        const std::string refresh = "refresh-token-" + std::to_string(n);
        refreshTokens_.push_back(refresh);
        // Assembled by hand because Json quotes its values and expires_in has to be a number.
        res.set_content("{\"token_type\":\"Bearer\",\"expires_in\":" + std::to_string(ExpiresIn.load()) +
                            ",\"access_token\":\"access-token-" +
                            std::to_string(n) + "\",\"refresh_token\":\"" + refresh + "\",\"id_token\":\"" + idToken +
                            "\",\"client_info\":\"" +
                            Base64Url(QByteArray::fromStdString(Json({{"uid", ObjectId}, {"utid", TenantId}}))) + "\"}",
                        "application/json");
    });
    server_.Start();
}

std::vector<FakeEntra::TokenRequest> FakeEntra::TokenRequests() {
    std::lock_guard lock(mutex_);
    return tokenRequests_;
}

std::vector<std::map<std::string, std::string>> FakeEntra::AuthorizeRequests() {
    std::lock_guard lock(mutex_);
    return authorizeRequests_;
}

// The launcher only starts a thread and returns, because the redirect is answered once the caller
// goes on to wait at the listener. The thread uses this object, so it must outlive the sign-in.
std::function<void(const QUrl&)> FollowingBrowser::Launcher() {
    return [this](const QUrl& address) {
        std::lock_guard lock(mutex_);
        threads_.emplace_back([this, address] {
            // Stays at -1 when the login page gives no redirect and becomes -2 when a request
            // throws; otherwise it is the listener's own status.
            int status = -1;
            try {
                const HttpClient client(TrustingOptions(std::chrono::seconds(10)));
                const HttpResponse login = client.Send({"GET", address, {}, {}}, {});
                const auto location = login.Header("Location");
                if (login.StatusCode == 302 && location)
                    status = client.Send({"GET", QUrl(QString::fromUtf8(*location)), {}, {}}, {}).StatusCode;
            } catch (const std::exception&) {
                status = -2;
            }
            std::lock_guard inner(mutex_);
            statuses_.push_back(status);
        });
    };
}

// The threads are moved out under the lock and joined without it. Each of them takes the same
// mutex to store its status, so joining while holding it would deadlock.
void FollowingBrowser::Join() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (std::thread& t : threads) t.join();
}

std::vector<int> FollowingBrowser::ListenerStatuses() {
    Join();
    std::lock_guard lock(mutex_);
    return statuses_;
}

}  // namespace TestSupport
