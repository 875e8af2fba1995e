/*
 * Keeps named secrets as one JSON map inside a single protected blob. Each operation takes the
 * lock, loads the map through ReadAll and looks the key up in it; a change then saves the whole
 * map through WriteAll. The storage object behind them is made by a factory on first use and kept.
 * Failures are reported differently by operation: Get treats them as a missing secret, Set throws,
 * and TryRemove returns a result value.
 */
#include "core/Identity/OsSecretStore.h"

#include "base/Error.h"
#include "core/Identity/SecretStoreJsonContext.h"
#include "core/Identity/SecureStoreUnavailableException.h"
#include "core/TarvelinPaths.h"

#include <algorithm>
#include <new>

namespace Tarvelin::Core::Identity {
namespace {

// Every store object over the system's protected storage shares this lock: on Linux they all
// reach the same keyring item, so two objects (the SQL passwords' and the assistant's) must not
// interleave their read-modify-write cycles and lose each other's change.
std::shared_ptr<std::mutex> SystemStorageLock() {
    // Shared ownership lets a store that outlives this static still hold a valid mutex.
    static const auto lock = std::make_shared<std::mutex>();
    return lock;
}

auto Find(SecretMap& map, const QString& key) {
    return std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == key; });
}

}  // namespace

ProtectedStorageSettings OsSecretStore::DefaultSettings(const std::optional<QString>& folder) {
    ProtectedStorageSettings s;
    s.FileName = QStringLiteral("secrets.bin");
    s.Folder = folder ? *folder : TarvelinPaths::AppDataFolder();
    // Schema and attributes are what a lookup matches, so changing one of them would leave
    // previously saved secrets unfound.
    s.KeyringSchema = QStringLiteral("example.tarvelin.secrets");
    s.KeyringCollection = QStringLiteral("default");
    s.KeyringLabel = QStringLiteral("Tarvelin saved secrets");
    s.FirstAttributeName = QStringLiteral("Product");
    s.FirstAttributeValue = QStringLiteral("Tarvelin");
    s.SecondAttributeName = QStringLiteral("Kind");
    s.SecondAttributeValue = QStringLiteral("Saved secrets");
    return s;
}

// The folder is captured by value because the factory runs later, at the first operation.
OsSecretStore::OsSecretStore(std::optional<QString> folder)
    : makeStorage_([folder] { return std::make_unique<KeyringStorage>(DefaultSettings(folder)); }),
      lock_(SystemStorageLock()) {}

// A null lock is replaced, since the operations dereference lock_ without a test.
OsSecretStore::OsSecretStore(StorageFactory makeStorage, std::shared_ptr<std::mutex> lock)
    : makeStorage_(std::move(makeStorage)), lock_(lock ? std::move(lock) : std::make_shared<std::mutex>()) {}

// Call with lock_ held. created_ is set before the attempt, so a failed creation, including a
// factory that returns null, is kept and rethrown later without another try. Running out of memory
// is the exception: it resets the flag so that the next call tries again.
IProtectedStorage& OsSecretStore::Storage() {
    if (!created_) {
        created_ = true;
        try {
            storage_ = makeStorage_();
            if (!storage_) throw InvalidOperationError(QStringLiteral("The protected storage could not be made."));
        } catch (const std::bad_alloc&) {
            created_ = false;
            throw;
        } catch (...) {
            creationFailure_ = std::current_exception();
        }
    }
    if (creationFailure_) std::rethrow_exception(creationFailure_);
    return *storage_;
}

SecretMap OsSecretStore::ReadAll() {
    const QByteArray blob = Storage().Read();
    if (blob.isEmpty()) return {};
    return SecretStoreJsonContext::Parse(blob);
}

void OsSecretStore::WriteAll(const SecretMap& map) {
    // An empty map is never written as "{}": the storage is cleared instead.
    if (map.empty()) Storage().Clear();
    else Storage().Write(SecretStoreJsonContext::Write(map));
}

// A missing key, a null member and an unreachable or damaged storage all give nullopt; running out
// of memory still throws.
std::optional<QString> OsSecretStore::Get(const QString& key) {
    std::lock_guard guard(*lock_);
    try {
        SecretMap map = ReadAll();
        const auto it = Find(map, key);
        if (it == map.end()) return std::nullopt;
        return it->second;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

void OsSecretStore::Set(const QString& key, const QString& value) {
    std::lock_guard guard(*lock_);
    try {
        // If reading or parsing fails, the write is not reached, so a blob that could not be
        // understood is not overwritten.
        SecretMap map = ReadAll();
        const auto it = Find(map, key);
        if (it != map.end()) it->second = value;
        else map.emplace_back(key, value);
        WriteAll(map);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const SecureStoreUnavailableException&) {
        // Passed on as it is, so that it is not wrapped in a second exception of its own type.
        throw;
    } catch (...) {
        throw SecureStoreUnavailableException(std::current_exception());
    }
}

// False covers both an absent key and a failure; TryRemove tells them apart.
bool OsSecretStore::Remove(const QString& key) { return TryRemove(key) == SecretRemoval::Removed; }

SecretRemoval OsSecretStore::TryRemove(const QString& key) {
    std::lock_guard guard(*lock_);
    try {
        SecretMap map = ReadAll();
        const auto it = Find(map, key);
        // An absent key returns before any write. Removing the last entry leaves an empty map, for
        // which WriteAll clears the storage.
        if (it == map.end()) return SecretRemoval::Absent;
        map.erase(it);
        WriteAll(map);
        return SecretRemoval::Removed;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return SecretRemoval::Failed;
    }
}

}  // namespace Tarvelin::Core::Identity
