/*
 * Runs a Resource Graph query over HTTP and gathers the rows of all its pages. QueryAsync gets one
 * token from the credential, then calls GetPageAsync in a loop, carrying the skip token of each
 * page into the next request. GetPageAsync posts the request and turns an error status or a null
 * body into an exception. Rows are returned only once the last page has arrived, so a failure
 * midway yields none.
 */
#include "core/Resources/ResourceGraphService.h"

#include "base/Error.h"
#include "core/Http/DiagnosticHttp.h"
#include "core/Identity/EntraSettings.h"

#include <rapidjson/document.h>

#include <set>

namespace Tarvelin::Core::Resources {

namespace {

// Created on first use, which C++ guards against concurrent callers, and then shared by every
// service built with the one-argument constructor.
std::shared_ptr<const Http::HttpClient> SharedClient() {
    static const auto client = std::make_shared<const Http::HttpClient>();
    return client;
}

QString WithoutFinalSlash(QString text) {
    while (text.endsWith(u'/')) text.chop(1);
    return text;
}

// The value must be a JSON object, as FindMember asserts otherwise. A missing or non-string member
// gives an empty text.
QString StringMember(const rapidjson::Value& object, const char* name) {
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsString()) return {};
    return QString::fromUtf8(member->value.GetString(), static_cast<qsizetype>(member->value.GetStringLength()));
}

}  // namespace

ResourceGraphService::ResourceGraphService(std::shared_ptr<Identity::TokenCredential> credential)
    : ResourceGraphService(std::move(credential), Identity::EntraSettings::ManagementEndpoint(), SharedClient()) {}

ResourceGraphService::ResourceGraphService(std::shared_ptr<Identity::TokenCredential> credential,
                                           QString managementEndpoint, std::shared_ptr<const Http::HttpClient> client)
    : credential_(std::move(credential)), endpoint_(WithoutFinalSlash(std::move(managementEndpoint))), client_(std::move(client)) {
    // Both pointers are checked here because the query methods dereference them without a test.
    if (!credential_) throw ArgumentNullError(QStringLiteral("A credential is required."));
    if (!client_) throw ArgumentNullError(QStringLiteral("An HTTP client is required."));
}

QString ResourceGraphService::QueryAddress(const QString& managementEndpoint) {
    return WithoutFinalSlash(managementEndpoint) +
           QStringLiteral("/providers/Microsoft.ResourceGraph/resources?api-version=2022-10-01");
}

std::vector<QByteArray> ResourceGraphService::QueryAsync(const QString& query, const std::optional<QString>& tenantId,
                                                         std::stop_token stop) {
    // One token serves every page.
    const Identity::AccessToken token =
        credential_->GetTokenAsync({{endpoint_ + QStringLiteral("/.default")}, tenantId}, stop);

    std::vector<QByteArray> rows;
    ResourceGraphRequest request;
    request.Query = query;
    // A service that hands out a skip token it gave before would page forever.
    std::set<QString> seenSkipTokens;
    while (true) {
        ResourceGraphResponse page = GetPageAsync(request, token.Token, stop);
        rows.insert(rows.end(), std::make_move_iterator(page.Data.begin()), std::make_move_iterator(page.Data.end()));
        request.Options.SkipToken = page.SkipToken;
        // A missing or empty skip token marks the last page.
        if (!page.SkipToken || page.SkipToken->isEmpty()) return rows;
        // insert reports false for a token already in the set. With tokens A, B, A the query stops
        // after the third page, and the rows gathered so far are discarded.
        if (!seenSkipTokens.insert(*page.SkipToken).second)
            throw InvalidOperationError(
                QStringLiteral("Resource Graph returned a skip token it had already given, so the query was stopped."));
    }
}

ResourceGraphResponse ResourceGraphService::GetPageAsync(const ResourceGraphRequest& request, const QString& token,
                                                         std::stop_token stop) const {
    Http::HttpRequest message;
    message.Method = "POST";
    message.Url = QUrl(QueryAddress(endpoint_));
    message.Headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Authorization", "Bearer " + token.toUtf8()}};
    message.Body = ResourceGraphJsonContext::Write(request);

    const Http::HttpResponse response = Diagnostics::DiagnosticHttp::SendAsync(*client_, message, stop);
    // Must come before the body is read as a page: ReadResponse skips unknown members, so an error
    // object would pass for a last page without rows.
    if (!response.IsSuccessStatusCode())
        throw Http::HttpRequestError(QStringLiteral("Resource Graph query failed (%1): %2")
                                         .arg(response.StatusCode)
                                         .arg(ReadErrorAsync(response)),
                                     response.StatusCode);
    std::optional<ResourceGraphResponse> page = ResourceGraphJsonContext::ReadResponse(response.Body);
    if (!page) throw InvalidOperationError(QStringLiteral("Resource Graph returned an empty response."));
    return std::move(*page);
}

// Builds the reason from the body's error object, for example "BadRequest: Invalid query" from its
// code and message. A body that is not JSON or has no such object falls back to the HTTP reason
// phrase, so a failed parse never hides the status error.
QString ResourceGraphService::ReadErrorAsync(const Http::HttpResponse& response) {
    rapidjson::Document document;
    document.Parse(response.Body.constData(), static_cast<size_t>(response.Body.size()));
    if (!document.HasParseError() && document.IsObject()) {
        const auto error = document.FindMember("error");
        if (error != document.MemberEnd() && error->value.IsObject())
            return StringMember(error->value, "code") + QStringLiteral(": ") + StringMember(error->value, "message");
    }
    return response.ReasonPhrase.isEmpty() ? QStringLiteral("Unknown error") : response.ReasonPhrase;
}

}  // namespace Tarvelin::Core::Resources
