#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace Tarvelin::Core::Resources {

struct ResourceGraphOptions {
    std::optional<QString> SkipToken;
    std::int32_t Top = 1000;
    QString ResultFormat = QStringLiteral("objectArray");
    friend bool operator==(const ResourceGraphOptions&, const ResourceGraphOptions&) = default;
};

// The body of one query request.
struct ResourceGraphRequest {
    QString Query;
    ResourceGraphOptions Options;
    friend bool operator==(const ResourceGraphRequest&, const ResourceGraphRequest&) = default;
};

// One page of results. Each row is the JSON value as received, as compact UTF-8 JSON text.
struct ResourceGraphResponse {
    std::vector<QByteArray> Data;
    std::optional<QString> SkipToken;
    friend bool operator==(const ResourceGraphResponse&, const ResourceGraphResponse&) = default;
};

// The fixed JSON forms of the request and the response.
class ResourceGraphJsonContext {
public:
    // Compact, members in declaration order, "$skipToken" left out when none.
    static QByteArray Write(const ResourceGraphRequest& request);
    // None for the JSON literal null. Throws FormatError for text that is not JSON or does not
    // fit the response shape; unknown members are skipped, names match case-sensitively.
    static std::optional<ResourceGraphResponse> ReadResponse(const QByteArray& utf8);
};

}  // namespace Tarvelin::Core::Resources
