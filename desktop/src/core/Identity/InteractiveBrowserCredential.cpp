/*
 * Gets Entra tokens for one remembered account, trying the cheapest way first: a cached access
 * token, then a refresh token redeemed over HTTP, then a browser sign-in. Redeem serves both the
 * renewal and the last step of the browser flow, and both store what they get in cache_ under
 * account, tenant and scopes. The account itself is record_, which the options may supply and a
 * completed browser sign-in replaces. It decides which cache entries are looked up and the default
 * tenant, and recordMutex_ guards it because requests may run on several threads.
 */
#include "core/Identity/InteractiveBrowserCredential.h"

#include "base/Error.h"
#include "base/Text.h"
#include "core/Http/DiagnosticHttp.h"
#include "core/Identity/LoopbackRedirectListener.h"
#include "core/Identity/AuthenticationErrors.h"
#include "core/Identity/TenantId.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <rapidjson/document.h>

namespace Tarvelin::Core::Identity {

namespace {

// Keeps tokens for the life of the credential only.
class MemoryStorage final : public IProtectedStorage {
public:
    QByteArray Read() override {
        // The result is copied while the lock is held, so a Write on another thread cannot change
        // the blob halfway through the copy.
        std::lock_guard lock(mutex_);
        return blob_;
    }
    void Write(const QByteArray& blob) override {
        std::lock_guard lock(mutex_);
        blob_ = blob;
    }
    void Clear() override {
        std::lock_guard lock(mutex_);
        // Leaves the same empty blob a new object starts with, so a reader cannot tell cleared
        // storage from unused storage.
        blob_.clear();
    }

private:
    std::mutex mutex_;
    QByteArray blob_;
};

// An explicit storage wins over a named keyring item, and with neither the tokens go into memory
// private to this credential.
std::shared_ptr<IProtectedStorage> StorageFor(const InteractiveBrowserCredentialOptions& options) {
    if (options.CacheStorage) return options.CacheStorage;
    if (options.TokenCachePersistence) return TokenCache::KeyringStorageFor(options.TokenCachePersistence->Name);
    return std::make_shared<MemoryStorage>();
}

std::shared_ptr<const Http::HttpClient> SharedClient() {
    // Built once on first use, even when several threads arrive together, and then shared by the
    // credentials that were given no client of their own.
    static const auto client = std::make_shared<const Http::HttpClient>();
    return client;
}

// The buffer is filled as whole 32-bit words, so bytes must be a multiple of four. Without
// padding, 32 bytes become 43 characters and 16 bytes become 22, all usable in an address
// unescaped.
QByteArray RandomUrlSafe(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(raw.data()),
                                         reinterpret_cast<quint32*>(raw.data() + bytes));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// These names are sign-in aliases, not the id of one directory, so tokens obtained through them
// must be filed under the tenant that really issued them.
bool IsOrganizationTenant(const QString& tenant) {
    return tenant == u"organizations" || tenant == u"common" || tenant == u"consumers";
}

// Gives a text or integer member as text, and empty for a missing member, another type or a value
// that is no object. Empty therefore means "not usable" to callers, and a document that failed to
// parse can be passed in directly.
QString Member(const rapidjson::Value& object, const char* name) {
    // FindMember may only be called on an object; a default or unparsable document is null and
    // must stop here.
    if (!object.IsObject()) return {};
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd()) return {};
    if (member->value.IsString())
        return QString::fromUtf8(member->value.GetString(), static_cast<qsizetype>(member->value.GetStringLength()));
    if (member->value.IsInt64()) return QString::number(member->value.GetInt64());
    return {};
}

// The claims of a JWT, read without checking its signature: it came straight from the token
// endpoint over TLS.
rapidjson::Document Claims(const QString& jwt) {
    rapidjson::Document document;
    const QStringList parts = jwt.split(u'.');
    // The claims are the second of the parts split by dots. An empty id token splits into one part
    // and gives a null document, from which Member reads only empty texts.
    if (parts.size() < 2) return document;
    const QByteArray json = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
    document.Parse(json.constData(), static_cast<size_t>(json.size()));
    return document;
}

rapidjson::Document ClientInfo(const QString& encoded) {
    rapidjson::Document document;
    const QByteArray json = QByteArray::fromBase64(encoded.toLatin1(), QByteArray::Base64UrlEncoding);
    document.Parse(json.constData(), static_cast<size_t>(json.size()));
    return document;
}

// Success means only that the launcher was started; whether a browser then showed the page is not
// known here.
void OpenWithDesktopLauncher(const QUrl& url) {
    // No shell: the address is one argument of the launcher.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)}))
        throw AuthenticationFailedError(
            QStringLiteral("The browser could not be opened to sign in. Check that xdg-open is installed."));
}

}  // namespace

// What one successful token request brought. RefreshToken is none when the answer had none, while
// a missing IdToken or ClientInfo is an empty text.
struct InteractiveBrowserCredential::TokenReply {
    AccessToken Token;
    std::optional<QString> RefreshToken;
    QString IdToken;
    QString ClientInfo;
};

// A refused grant (for example an expired or revoked refresh token).
class GrantRefusedError : public AuthenticationFailedError {
public:
    using AuthenticationFailedError::AuthenticationFailedError;
    // Reports the base type's name, so the distinction matters only to the catch in GetTokenAsync
    // and not to whoever reads the name.
    QString TypeName() const override { return QStringLiteral("AuthenticationFailedError"); }
};

// The client, cache and record are all initialized from options_, so options_ must stay declared
// before them in the class.
InteractiveBrowserCredential::InteractiveBrowserCredential(InteractiveBrowserCredentialOptions options)
    : options_(std::move(options)),
      client_(options_.Client ? options_.Client : SharedClient()),
      cache_(StorageFor(options_)),
      record_(options_.Record) {
    if (options_.TokenCachePersistence && options_.TokenCachePersistence->UnsafeAllowUnencryptedStorage)
        throw NotSupportedError(QStringLiteral("The sign-in keeps its tokens only in the system's secure store."));
    while (options_.AuthorityHost.endsWith(u'/')) options_.AuthorityHost.chop(1);
}

// Relies on the constructor having removed the host's final slashes; tenant "organizations" and
// leaf "token" give the host followed by "/organizations/oauth2/v2.0/token".
QUrl InteractiveBrowserCredential::Endpoint(const QString& tenant, const QString& leaf) const {
    return QUrl(options_.AuthorityHost + u'/' + tenant + QStringLiteral("/oauth2/v2.0/") + leaf);
}

// Picks the tenant in this order: the one the request names, the remembered account's, the
// credential's own, the default. A named tenant is checked for form and permission before it is
// used.
QString InteractiveBrowserCredential::ResolveTenant(const TokenRequestContext& context) const {
    if (!context.TenantId || Text::IsNullOrWhiteSpace(*context.TenantId)) {
        std::optional<QString> home;
        {
            // A browser sign-in on another thread may replace record_, so the tenant is copied out
            // under the lock.
            std::lock_guard lock(recordMutex_);
            if (record_ && record_->TenantId && !record_->TenantId->isEmpty()) home = record_->TenantId;
        }
        if (home) return *home;
        return options_.TenantId.value_or(EntraSettings::DefaultTenant());
    }
    const QString tenant = *context.TenantId;
    // The tenant becomes part of an address.
    CheckTenantId(tenant);
    if (!IsTenantAllowed(options_.TenantId, options_.AdditionallyAllowedTenants, tenant))
        throw AuthenticationFailedError(
            QStringLiteral("The sign-in is not allowed to get tokens for tenant %1.").arg(tenant));
    return tenant;
}

InteractiveBrowserCredential::TokenReply InteractiveBrowserCredential::Redeem(
    const QString& tenant, const QList<std::pair<QString, QString>>& form, std::stop_token stop) {
    QUrlQuery body;
    // Values are percent-encoded first because QUrlQuery leaves "+" as it is and a form reader
    // takes it for a blank; a "+" in a code must travel as "%2B".
    for (const auto& [name, value] : form) body.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    Http::HttpRequest request;
    request.Method = "POST";
    request.Url = Endpoint(tenant, QStringLiteral("token"));
    request.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    request.Body = body.query(QUrl::FullyEncoded).toLatin1();
    // Whole seconds, as the cache keeps them.
    const DateTime now = DateTime::UtcNow();
    // The lifetime counts from before the request is sent, so time on the network never makes a
    // token look valid for longer than it is. Sent at 10:00:00.7 with a lifetime of 3600 seconds,
    // it expires at 11:00:00.
    const DateTime sentAt(now.Ticks() - now.Ticks() % TimeSpan::TicksPerSecond, DateTimeKind::Utc);
    const Http::HttpResponse response = Diagnostics::DiagnosticHttp::SendAsync(*client_, request, stop);

    rapidjson::Document json;
    json.Parse(response.Body.constData(), static_cast<size_t>(response.Body.size()));
    const bool isObject = !json.HasParseError() && json.IsObject();
    if (!response.IsSuccessStatusCode()) {
        const QString error = isObject ? Member(json, "error") : QString();
        QString description = isObject ? Member(json, "error_description") : QString();
        // The description can run over several lines; only the first goes into the message.
        description = description.section(u'\n', 0, 0).trimmed();
        const QString what = error.isEmpty() ? QStringLiteral("HTTP %1").arg(response.StatusCode) : error;
        const QString message = QStringLiteral("Entra refused the token request (%1)%2")
                                    .arg(what, description.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + description);
        // Only a 400 or 401 that names an error counts as a refused grant, which GetTokenAsync may
        // answer with a new sign-in. A 503, or a 400 without a readable error, is an ordinary
        // failure and does not lead to the browser.
        if ((response.StatusCode == 400 || response.StatusCode == 401) && !error.isEmpty()) throw GrantRefusedError(message);
        throw AuthenticationFailedError(message);
    }
    const QString accessToken = isObject ? Member(json, "access_token") : QString();
    // Member turns integers into text, so 3600 and "3600" are both accepted. The bounds are
    // compared in seconds before the multiplication by ticks below, which therefore cannot
    // overflow.
    const auto expiresIn = Text::ParseInt64(isObject ? Member(json, "expires_in") : QString());
    // A lifetime that would end outside the dates we can hold is as unusable as none.
    const bool expiryFits = expiresIn && *expiresIn >= -(sentAt.Ticks() / TimeSpan::TicksPerSecond) &&
                            *expiresIn <= (DateTime::MaxTicks - sentAt.Ticks()) / TimeSpan::TicksPerSecond;
    if (accessToken.isEmpty() || !expiryFits)
        throw AuthenticationFailedError(QStringLiteral("Entra answered the token request with something that is not a token."));
    TokenReply reply;
    reply.Token = {accessToken,
                   DateTimeOffset::FromUtc(sentAt.AddTicks(*expiresIn * TimeSpan::TicksPerSecond).WithKind(DateTimeKind::Utc), 0)};
    const QString refresh = Member(json, "refresh_token");
    if (!refresh.isEmpty()) reply.RefreshToken = refresh;
    reply.IdToken = Member(json, "id_token");
    reply.ClientInfo = Member(json, "client_info");
    return reply;
}

std::pair<AuthenticationRecord, AccessToken> InteractiveBrowserCredential::SignInWithBrowser(
    const QStringList& scopes, const QString& tenant, std::stop_token stop) {
    // The listener comes first because its port is part of the redirect address, which is sent
    // both to the browser and with the code.
    LoopbackRedirectListener listener;
    const QString redirectUri = QStringLiteral("http://localhost:%1").arg(listener.Port());
    const QByteArray verifier = RandomUrlSafe(32);
    // The browser sees only this hash, and the verifier itself goes out later with the code, so an
    // intercepted code cannot be redeemed without it. The hash is taken over the verifier's text,
    // not the random bytes behind it.
    const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QString state = QString::fromLatin1(RandomUrlSafe(16));
    const QString scopeText = (scopes + QStringList{QStringLiteral("openid"), QStringLiteral("offline_access"),
                                                    QStringLiteral("profile")})
                                  .join(u' ');

    QUrl authorize = Endpoint(tenant, QStringLiteral("authorize"));
    QUrlQuery query;
    // client_info asks for the account ids read after the exchange, and select_account shows the
    // account choice even when the browser is already signed in.
    const std::pair<QString, QString> items[] = {
        {QStringLiteral("client_id"), options_.ClientId},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("scope"), scopeText},
        {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), QString::fromLatin1(challenge)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("client_info"), QStringLiteral("1")},
        {QStringLiteral("prompt"), QStringLiteral("select_account")},
    };
    // Encoded for the same reason as the form in Redeem; strict mode then takes the finished query
    // without repairing it.
    for (const auto& [name, value] : items) query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    authorize.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);

    if (options_.OpenBrowser)
        options_.OpenBrowser(authorize);
    else
        OpenWithDesktopLauncher(authorize);

    const QUrlQuery reply = listener.WaitForRedirect(stop);
    if (reply.hasQueryItem(QStringLiteral("error"))) {
        const QString error = reply.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
        // Blanks arrive as "+", which QUrlQuery does not decode: "access+denied" is shown as
        // "access denied".
        const QString description = reply.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded)
                                        .replace(u'+', u' ')
                                        .section(u'\n', 0, 0)
                                        .trimmed();
        throw AuthenticationFailedError(QStringLiteral("The browser sign-in did not complete (%1)%2")
                                            .arg(error, description.isEmpty() ? QStringLiteral(".")
                                                                              : QStringLiteral(": ") + description));
    }
    // The state is random for each sign-in, so a redirect left over from an earlier attempt does
    // not match and its code is not redeemed.
    if (reply.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state)
        throw AuthenticationFailedError(QStringLiteral("The browser sign-in answered a different request."));

    const TokenReply tokens = Redeem(tenant,
                                     {{QStringLiteral("client_id"), options_.ClientId},
                                      {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                      {QStringLiteral("code"), reply.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded)},
                                      {QStringLiteral("redirect_uri"), redirectUri},
                                      {QStringLiteral("code_verifier"), QString::fromLatin1(verifier)},
                                      {QStringLiteral("scope"), scopeText},
                                      {QStringLiteral("client_info"), QStringLiteral("1")}},
                                     stop);

    const rapidjson::Document claims = Claims(tokens.IdToken);
    const rapidjson::Document info = ClientInfo(tokens.ClientInfo);
    AuthenticationRecord record;
    const QString userName = Member(claims, "preferred_username");
    if (!userName.isEmpty()) record.Username = userName;
    record.Authority = QUrl(options_.AuthorityHost).host();
    QString homeTenant = Member(info, "utid");
    QString homeObject = Member(info, "uid");
    // Both ids come from the same source: if either is missing from the client info, both are
    // taken from the id token. Object "u1" and tenant "t1" make the account id "u1.t1".
    if (homeTenant.isEmpty() || homeObject.isEmpty()) {
        homeTenant = Member(claims, "tid");
        homeObject = Member(claims, "oid");
    }
    if (homeTenant.isEmpty() || homeObject.isEmpty())
        throw AuthenticationFailedError(QStringLiteral("Entra did not say which account signed in."));
    record.HomeAccountId = homeObject + u'.' + homeTenant;
    const QString tokenTenant = Member(claims, "tid");
    // The tenant that issued the token can differ from the account's home tenant, for example for
    // a guest; the home tenant stands in when the claim is missing.
    record.TenantId = tokenTenant.isEmpty() ? homeTenant : tokenTenant;
    record.ClientId = options_.ClientId;

    // After a sign-in through "organizations" the tokens are filed under the record's tenant,
    // because ResolveTenant returns that one for later requests that name none. Filed under the
    // alias, they would not be found and the browser would open again.
    const QString cacheTenant = IsOrganizationTenant(tenant) ? *record.TenantId : tenant;
    try {
        // The scopes are stored as the caller gave them, without the three added for the request,
        // so that GetTokenAsync finds the entry with the same list.
        cache_.Store(*record.HomeAccountId, cacheTenant, scopes, tokens.Token, tokens.RefreshToken);
    } catch (const TokenCachePersistenceError&) {
        throw AuthenticationFailedError(QStringLiteral("The sign-in could not keep its tokens."), std::current_exception());
    }
    {
        // The record is replaced only after the tokens are stored; a sign-in that fails earlier
        // leaves the previous account in place.
        std::lock_guard lock(recordMutex_);
        record_ = record;
    }
    return {record, tokens.Token};
}

AuthenticationRecord InteractiveBrowserCredential::AuthenticateAsync(const TokenRequestContext& context,
                                                                     std::stop_token stop) {
    if (context.Scopes.isEmpty()) throw ArgumentError(QStringLiteral("A token request needs at least one scope."));
    // An explicit sign-in starts in the credential's own tenant, not a remembered account's.
    QString tenant = options_.TenantId.value_or(EntraSettings::DefaultTenant());
    // ResolveTenant is called only for a named tenant, since otherwise it would prefer the
    // remembered account's tenant.
    if (context.TenantId && !Text::IsNullOrWhiteSpace(*context.TenantId)) tenant = ResolveTenant(context);
    return SignInWithBrowser(context.Scopes, tenant, stop).first;
}

AccessToken InteractiveBrowserCredential::GetTokenAsync(const TokenRequestContext& context, std::stop_token stop) {
    if (context.Scopes.isEmpty()) throw ArgumentError(QStringLiteral("A token request needs at least one scope."));
    // Checked before the cache, so a cancelled request fails even when a token is at hand.
    ThrowIfCancelled(stop);
    const QString tenant = ResolveTenant(context);
    std::optional<QString> account;
    {
        // The account is copied and the lock released before any network call, so a slow renewal
        // does not hold up other requests.
        std::lock_guard lock(recordMutex_);
        if (record_ && record_->HomeAccountId && !record_->HomeAccountId->isEmpty()) account = record_->HomeAccountId;
    }

    // Stays null when no renewal was refused, for instance without an account or a refresh token;
    // otherwise it becomes the cause inside AuthenticationRequiredError.
    std::exception_ptr refusal;
    if (account) {
        if (auto cached = cache_.FindAccessToken(*account, tenant, context.Scopes)) return *cached;
        if (auto refreshToken = cache_.FindRefreshToken(*account, tenant)) {
            try {
                const TokenReply reply = Redeem(
                    tenant,
                    {{QStringLiteral("client_id"), options_.ClientId},
                     {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                     {QStringLiteral("refresh_token"), *refreshToken},
                     {QStringLiteral("scope"), (context.Scopes + QStringList{QStringLiteral("openid"),
                                                                             QStringLiteral("offline_access"),
                                                                             QStringLiteral("profile")})
                                                   .join(u' ')},
                     {QStringLiteral("client_info"), QStringLiteral("1")}},
                    stop);
                cache_.Store(*account, tenant, context.Scopes, reply.Token, reply.RefreshToken);
                return reply.Token;
            } catch (const GrantRefusedError&) {
                // Only a refused grant is kept for the fallback below. Network failures, other
                // server errors and cancellation leave the method at once, without opening a
                // browser.
                refusal = std::current_exception();
            }
        }
    }
    if (options_.DisableAutomaticAuthentication) throw AuthenticationRequiredError(refusal);
    // The sign-in hands back its token directly, so there is no second look into the cache.
    return SignInWithBrowser(context.Scopes, tenant, stop).second;
}

}  // namespace Tarvelin::Core::Identity
