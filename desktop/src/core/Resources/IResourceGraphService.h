#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stop_token>
#include <vector>

namespace Tarvelin::Core::Resources {

class IResourceGraphService {
public:
    virtual ~IResourceGraphService() = default;
    // Runs one KQL query for the signed-in account and gives every row of every page, in order,
    // each as the compact JSON text of the value received. No tenant: the account's home tenant.
    virtual std::vector<QByteArray> QueryAsync(const QString& query, const std::optional<QString>& tenantId,
                                               std::stop_token stop) = 0;
};

}  // namespace Tarvelin::Core::Resources
