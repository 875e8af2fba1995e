#pragma once

#include <QString>

#include <optional>

namespace Tarvelin::Core::Identity {

// What became of a removal: the key was there and is gone, was not there, or the store could
// not be reached (the key may still be there).
enum class SecretRemoval { Removed,
                           Absent,
                           Failed };

// Small secrets of the user kept as text values under text keys in protected storage. Callers
// treat a remembered secret as a convenience: a failed read answers that nothing is stored, a
// failed removal that nothing was removed; only a write raises SecureStoreUnavailableException.
class ISecretStore {
public:
    virtual ~ISecretStore() = default;

    virtual std::optional<QString> Get(const QString& key) = 0;
    virtual void Set(const QString& key, const QString& value) = 0;
    virtual bool Remove(const QString& key) = 0;
    // Remove for callers that must tell the user when nothing could be removed. A store that
    // cannot tell a failure from an absent key answers Absent for both.
    virtual SecretRemoval TryRemove(const QString& key) {
        return Remove(key) ? SecretRemoval::Removed : SecretRemoval::Absent;
    }
};

}  // namespace Tarvelin::Core::Identity
