#pragma once

#include <QString>

#include <optional>

namespace Tarvelin::Core::Identity {

// Small secrets of the user kept as text values under text keys in protected storage. Callers
// treat a remembered secret as a convenience: a failed read answers that nothing is stored, a
// failed removal that nothing was removed; only a write raises SecureStoreUnavailableException.
class ISecretStore {
public:
    virtual ~ISecretStore() = default;

    virtual std::optional<QString> Get(const QString& key) = 0;
    virtual void Set(const QString& key, const QString& value) = 0;
    virtual bool Remove(const QString& key) = 0;
};

}  // namespace Tarvelin::Core::Identity
