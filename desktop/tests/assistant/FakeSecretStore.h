#pragma once

#include "core/Identity/ISecretStore.h"
#include "core/Identity/SecureStoreUnavailableException.h"

#include <QMap>

#include <mutex>

namespace Tarvelin::Assistant::Testing {

// A secret store in memory that can be made unreachable the way the keyring fails: reads give
// none, removals fail and writes throw SecureStoreUnavailableException.
class FakeSecretStore : public Core::Identity::ISecretStore {
public:
    std::optional<QString> Get(const QString& key) override {
        std::lock_guard g(lock);
        if (unreachable || !values.contains(key)) return std::nullopt;
        return values.value(key);
    }
    void Set(const QString& key, const QString& value) override {
        std::lock_guard g(lock);
        ++sets;
        if (unreachable) throw Core::Identity::SecureStoreUnavailableException(nullptr);
        values.insert(key, value);
    }
    bool Remove(const QString& key) override { return TryRemove(key) == Core::Identity::SecretRemoval::Removed; }
    Core::Identity::SecretRemoval TryRemove(const QString& key) override {
        std::lock_guard g(lock);
        if (unreachable) return Core::Identity::SecretRemoval::Failed;
        return values.remove(key) > 0 ? Core::Identity::SecretRemoval::Removed : Core::Identity::SecretRemoval::Absent;
    }

    std::mutex lock;
    QMap<QString, QString> values;
    bool unreachable = false;
    int sets = 0;
};

}  // namespace Tarvelin::Assistant::Testing
