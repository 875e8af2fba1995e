#pragma once

#include "core/Identity/ISecretStore.h"
#include "core/Identity/SecureStoreUnavailableException.h"

#include <QMap>

#include <mutex>

namespace Tarvelin::Sql::Testing {

// A secret store in memory that can be made unusable the way the real one fails: reads give
// none, removals false and writes SecureStoreUnavailableException.
class FakeSecretStore : public Core::Identity::ISecretStore {
public:
    std::optional<QString> Get(const QString& key) override {
        std::lock_guard g(lock);
        ++gets;
        if (unusable || !values.contains(key)) return std::nullopt;
        return values.value(key);
    }
    void Set(const QString& key, const QString& value) override {
        std::lock_guard g(lock);
        ++sets;
        if (unusable) throw Core::Identity::SecureStoreUnavailableException(nullptr);
        values.insert(key, value);
    }
    bool Remove(const QString& key) override {
        std::lock_guard g(lock);
        ++removes;
        if (unusable || failRemove) return false;
        return values.remove(key) > 0;
    }

    std::mutex lock;
    QMap<QString, QString> values;
    bool unusable = false;
    bool failRemove = false;
    int gets = 0;
    int sets = 0;
    int removes = 0;
};

}  // namespace Tarvelin::Sql::Testing
