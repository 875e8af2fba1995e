/*
 * Keeps the tokens of every account as one JSON document in a protected storage. Each lookup or
 * change takes the process-wide lock, loads the whole document into a Model and works on that
 * copy; a change then saves the whole Model back. Load and Save do not lock, so their caller must
 * already hold the mutex. Storage calls run through Persisting, which gives callers one exception
 * type for a failing store, whereas unreadable content simply loads as an empty Model.
 */
#include "core/Identity/TokenCache.h"

#include "base/Error.h"
#include "core/Identity/KeyringStorage.h"
#include "core/Identity/AuthenticationErrors.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace Tarvelin::Core::Identity {

namespace {

// Ticks from 0001-01-01 to 1970-01-01, the offset between DateTime's count and Unix time that both
// conversions below apply.
constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000LL;
// The seconds from 1970 that a DateTime can hold: 0001-01-01 to 9999-12-31 23:59:59.
constexpr std::int64_t FirstUnixSecond = -UnixEpochTicks / TimeSpan::TicksPerSecond;
constexpr std::int64_t LastUnixSecond = 253'402'300'799LL;

// The division drops the fraction of a second, so an expiry of 12:00:00.9 is stored as 12:00:00
// and a reloaded token never seems to last longer than it does.
std::int64_t ToUnixSeconds(const DateTimeOffset& time) {
    return (time.UtcDateTime().Ticks() - UnixEpochTicks) / TimeSpan::TicksPerSecond;
}

// Does no range check of its own: seconds must lie between FirstUnixSecond and LastUnixSecond,
// which Load tests before calling, or the result would not fit a DateTime.
DateTimeOffset FromUnixSeconds(std::int64_t seconds) {
    return DateTimeOffset::FromUtc(DateTime(UnixEpochTicks + seconds * TimeSpan::TicksPerSecond, DateTimeKind::Utc), 0);
}

// A value that is not a string becomes an empty text instead of tripping RapidJSON's type
// assertion. The explicit length keeps text after an embedded NUL.
QString Text(const rapidjson::Value& value) {
    return value.IsString() ? QString::fromUtf8(value.GetString(), static_cast<qsizetype>(value.GetStringLength()))
                            : QString();
}

void WriteText(rapidjson::Writer<rapidjson::StringBuffer>& writer, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    writer.String(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()));
}

// Runs a storage call and turns its failure into TokenCachePersistenceError with the original
// exception kept inside. The two handlers before the catch-all let an error that already has that
// type, and running out of memory, pass unchanged; they must stay ahead of it.
template <typename Fn>
auto Persisting(Fn fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const TokenCachePersistenceError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        throw TokenCachePersistenceError(
            QStringLiteral("The sign-in tokens could not be kept in the system's secure store."), std::current_exception());
    }
}

}  // namespace

// Not recursive: a public method that called another one while holding it would deadlock, so
// shared work belongs in Load and Save.
std::mutex TokenCache::mutex_;

TokenCache::TokenCache(std::shared_ptr<IProtectedStorage> storage) : storage_(std::move(storage)) {
    if (!storage_) throw ArgumentNullError(QStringLiteral("A storage for the token cache is required."));
}

// The cache name is both the file name and the second attribute, so caches with different names
// get different settings while schema, collection and first attribute stay the same. Changing any
// of these values would make the lookup differ from the one existing items were stored under.
std::shared_ptr<IProtectedStorage> TokenCache::KeyringStorageFor(const QString& cacheName) {
    ProtectedStorageSettings settings;
    settings.FileName = cacheName;
    settings.KeyringSchema = QStringLiteral("example.tarvelin.tokencache");
    settings.KeyringCollection = QStringLiteral("default");
    settings.KeyringLabel = QStringLiteral("Tarvelin sign-in tokens (%1)").arg(cacheName);
    settings.FirstAttributeName = QStringLiteral("Product");
    settings.FirstAttributeValue = QStringLiteral("Tarvelin");
    settings.SecondAttributeName = QStringLiteral("Cache");
    settings.SecondAttributeValue = cacheName;
    return std::make_shared<KeyringStorage>(settings);
}

// Sorting makes the order of the scopes irrelevant: {"b", "a"} and {"a", "b"} both give "a b".
// Store and FindAccessToken must both use this key, since the texts are compared exactly.
QString TokenCache::ScopeKey(const QStringList& scopes) {
    QStringList sorted = scopes;
    sorted.sort();
    return sorted.join(u' ');
}

// Reads leniently: a damaged account or token entry is skipped and the rest is kept. What is
// skipped here is gone from the storage after the next Save, which writes only the Model.
TokenCache::Model TokenCache::Load() {
    const QByteArray blob = Persisting([this] { return storage_->Read(); });
    Model model;
    if (blob.isEmpty()) return model;
    rapidjson::Document document;
    document.Parse(blob.constData(), static_cast<size_t>(blob.size()));
    if (document.HasParseError() || !document.IsObject()) return model;
    const auto accounts = document.FindMember("accounts");
    if (accounts == document.MemberEnd() || !accounts->value.IsObject()) return model;
    for (auto account = accounts->value.MemberBegin(); account != accounts->value.MemberEnd(); ++account) {
        if (!account->value.IsObject()) continue;
        AccountTokens tokens;
        const auto refresh = account->value.FindMember("refreshTokens");
        if (refresh != account->value.MemberEnd() && refresh->value.IsObject())
            for (auto rt = refresh->value.MemberBegin(); rt != refresh->value.MemberEnd(); ++rt)
                if (rt->value.IsString()) tokens.RefreshTokens.emplace_back(Text(rt->name), Text(rt->value));
        const auto access = account->value.FindMember("accessTokens");
        if (access != account->value.MemberEnd() && access->value.IsArray())
            for (const auto& at : access->value.GetArray()) {
                // HasMember has to come before each operator[], which asserts on a missing member.
                // The range test keeps FromUnixSeconds within what a DateTime can hold, and an
                // expiry written as 3600.0 is skipped because it is not an integer.
                if (!at.IsObject() || !at.HasMember("token") || !at.HasMember("expiresOn") || !at["expiresOn"].IsInt64() ||
                    at["expiresOn"].GetInt64() < FirstUnixSecond || at["expiresOn"].GetInt64() > LastUnixSecond)
                    continue;
                tokens.AccessTokens.push_back({at.HasMember("tenant") ? Text(at["tenant"]) : QString(),
                                               at.HasMember("scopes") ? Text(at["scopes"]) : QString(),
                                               {Text(at["token"]), FromUnixSeconds(at["expiresOn"].GetInt64())}});
            }
        model.emplace_back(Text(account->name), std::move(tokens));
    }
    return model;
}

// Writes the layout Load reads, so member names must change in both together. An empty Model
// clears the stored item rather than leaving a document without accounts.
void TokenCache::Save(const Model& model) {
    if (model.empty()) {
        Persisting([this] { storage_->Clear(); });
        return;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("accounts");
    writer.StartObject();
    for (const auto& [account, tokens] : model) {
        WriteText(writer, account);
        writer.StartObject();
        writer.Key("refreshTokens");
        writer.StartObject();
        for (const auto& [tenant, token] : tokens.RefreshTokens) {
            WriteText(writer, tenant);
            WriteText(writer, token);
        }
        writer.EndObject();
        writer.Key("accessTokens");
        writer.StartArray();
        for (const CachedAccessToken& at : tokens.AccessTokens) {
            writer.StartObject();
            writer.Key("tenant");
            WriteText(writer, at.Tenant);
            writer.Key("scopes");
            WriteText(writer, at.Scopes);
            writer.Key("token");
            WriteText(writer, at.Token.Token);
            writer.Key("expiresOn");
            writer.Int64(ToUnixSeconds(at.Token.ExpiresOn));
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndObject();
    writer.EndObject();
    const QByteArray blob(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
    Persisting([this, &blob] { storage_->Write(blob); });
}

std::optional<AccessToken> TokenCache::FindAccessToken(const QString& account, const QString& tenant,
                                                       const QStringList& scopes) {
    std::lock_guard lock(mutex_);
    const QString key = ScopeKey(scopes);
    // The margin keeps a token from expiring while the caller is using it. At 12:00:00 a token
    // that ends at 12:05:00 is passed over, and one that ends at 12:05:01 is returned.
    const DateTime soon = DateTime::UtcNow().AddTicks(5 * TimeSpan::TicksPerMinute);
    // The loop keeps the temporary Model alive until it ends, and the result is a copy, so nothing
    // refers to the Model afterwards.
    for (const auto& [id, tokens] : Load()) {
        if (id != account) continue;
        for (const CachedAccessToken& at : tokens.AccessTokens)
            if (at.Tenant == tenant && at.Scopes == key && at.Token.ExpiresOn.UtcDateTime() > soon) return at.Token;
    }
    return std::nullopt;
}

std::optional<QString> TokenCache::FindRefreshToken(const QString& account, const QString& tenant) {
    std::lock_guard lock(mutex_);
    for (const auto& [id, tokens] : Load()) {
        if (id != account || tokens.RefreshTokens.empty()) continue;
        for (const auto& [rtTenant, token] : tokens.RefreshTokens)
            if (rtTenant == tenant) return token;
        // No token for this tenant: the first in the list serves instead. Store appends new
        // tenants and updates known ones in place, so this is the tenant stored earliest.
        return tokens.RefreshTokens.front().second;
    }
    return std::nullopt;
}

void TokenCache::Store(const QString& account, const QString& tenant, const QStringList& scopes,
                       const AccessToken& token, const std::optional<QString>& refreshToken) {
    std::lock_guard lock(mutex_);
    Model model = Load();
    auto entry = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == account; });
    if (entry == model.end()) {
        model.emplace_back(account, AccountTokens{});
        entry = std::prev(model.end());
    }
    AccountTokens& tokens = entry->second;
    const QString key = ScopeKey(scopes);
    const DateTime now = DateTime::UtcNow();
    // Drops the entry about to be replaced, so tenant and scopes stay unique within the account,
    // and clears out its expired tokens so the list cannot grow without end. Other accounts are
    // left as they are.
    std::erase_if(tokens.AccessTokens, [&](const CachedAccessToken& at) {
        return (at.Tenant == tenant && at.Scopes == key) || at.Token.ExpiresOn.UtcDateTime() <= now;
    });
    tokens.AccessTokens.push_back({tenant, key, token});
    // When no new refresh token came along, the stored one stays; overwriting it with nothing
    // would lose the means to renew.
    if (refreshToken && !refreshToken->isEmpty()) {
        auto rt = std::find_if(tokens.RefreshTokens.begin(), tokens.RefreshTokens.end(),
                               [&](const auto& e) { return e.first == tenant; });
        if (rt == tokens.RefreshTokens.end())
            tokens.RefreshTokens.emplace_back(tenant, *refreshToken);
        else
            rt->second = *refreshToken;
    }
    Save(model);
}

bool TokenCache::RemoveAccount(const QString& account) {
    std::lock_guard lock(mutex_);
    Model model = Load();
    const auto removed = std::erase_if(model, [&](const auto& e) { return e.first == account; });
    // Nothing matched, so the storage is not rewritten. Otherwise, removing the last account
    // leaves the Model empty and Save clears the item.
    if (removed == 0) return false;
    Save(model);
    return true;
}

}  // namespace Tarvelin::Core::Identity
