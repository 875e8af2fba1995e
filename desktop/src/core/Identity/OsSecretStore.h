#pragma once

#include "core/Identity/ISecretStore.h"
#include "core/Identity/KeyringStorage.h"
#include "core/Identity/ProtectedStorage.h"
#include "core/Identity/SecretStoreJsonContext.h"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Tarvelin::Core::Identity {

// The saved secrets of the user ("secrets.bin"): one JSON object in one protected blob. Every
// operation reads the whole blob afresh, and every change rewrites it whole.
class OsSecretStore : public ISecretStore {
public:
    using StorageFactory = std::function<std::unique_ptr<IProtectedStorage>()>;

    // The system's protected storage; the folder defaults to the application folder. Nothing
    // is read or created until the first operation.
    explicit OsSecretStore(std::optional<QString> folder = std::nullopt);

    // Another storage behind the same interface. Stores given the same lock serialise their
    // read-modify-write cycles with each other; without one the store has a lock of its own.
    explicit OsSecretStore(StorageFactory makeStorage, std::shared_ptr<std::mutex> lock = nullptr);

    std::optional<QString> Get(const QString& key) override;
    void Set(const QString& key, const QString& value) override;
    bool Remove(const QString& key) override;
    SecretRemoval TryRemove(const QString& key) override;

    // The settings the system's protected storage is made with for a folder (none: the default).
    static ProtectedStorageSettings DefaultSettings(const std::optional<QString>& folder);

private:
    IProtectedStorage& Storage();
    SecretMap ReadAll();
    void WriteAll(const SecretMap& map);

    StorageFactory makeStorage_;
    std::shared_ptr<std::mutex> lock_;
    std::unique_ptr<IProtectedStorage> storage_;  // made on first use, under the lock
    std::exception_ptr creationFailure_;          // a failed creation is met again by every later call
    bool created_ = false;
};

}  // namespace Tarvelin::Core::Identity
