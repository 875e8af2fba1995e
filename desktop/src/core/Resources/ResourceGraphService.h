#pragma once

#include "core/Http/HttpClient.h"
#include "core/Identity/TokenCredential.h"
#include "core/Resources/IResourceGraphService.h"
#include "core/Resources/ResourceGraphModels.h"

#include <memory>

namespace Tarvelin::Core::Resources {

class ResourceGraphService final : public IResourceGraphService {
public:
    // Over the built-in management endpoint and the client shared by every instance.
    explicit ResourceGraphService(std::shared_ptr<Identity::TokenCredential> credential);
    // Over another endpoint and client (the tests' loopback fakes).
    ResourceGraphService(std::shared_ptr<Identity::TokenCredential> credential, QString managementEndpoint,
                         std::shared_ptr<const Http::HttpClient> client);

    // Throws the credential's or the HTTP client's failure unchanged; HttpRequestError with the
    // status for an error status; InvalidOperationError for a null body or a skip token that
    // comes back a second time; FormatError for a body of another shape.
    std::vector<QByteArray> QueryAsync(const QString& query, const std::optional<QString>& tenantId,
                                       std::stop_token stop) override;

    // The query address under the endpoint.
    static QString QueryAddress(const QString& managementEndpoint);

private:
    ResourceGraphResponse GetPageAsync(const ResourceGraphRequest& request, const QString& token,
                                       std::stop_token stop) const;
    static QString ReadErrorAsync(const Http::HttpResponse& response);

    std::shared_ptr<Identity::TokenCredential> credential_;
    QString endpoint_;
    std::shared_ptr<const Http::HttpClient> client_;
};

}  // namespace Tarvelin::Core::Resources
