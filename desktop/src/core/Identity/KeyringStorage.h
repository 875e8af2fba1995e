#pragma once

#include "core/Identity/ProtectedStorage.h"

#include <QString>

namespace Tarvelin::Core::Identity {

// Where and how the saved-secrets blob is kept. On Linux only the keyring settings take effect:
// the blob is one Secret Service item, found by its schema and attributes, not by a folder.
struct ProtectedStorageSettings {
    QString FileName;
    QString Folder;
    QString KeyringSchema;
    QString KeyringCollection;
    QString KeyringLabel;
    QString FirstAttributeName;
    QString FirstAttributeValue;
    QString SecondAttributeName;
    QString SecondAttributeValue;
    int LockRetryDelayMs = 100;  // part of the settings; no read or write of the blob uses them
    int LockRetryAttempts = 600;

    bool operator==(const ProtectedStorageSettings&) const = default;
};

// The blob as one keyring item through libsecret (the Secret Service over the session D-Bus).
class KeyringStorage : public IProtectedStorage {
public:
    explicit KeyringStorage(ProtectedStorageSettings settings);

    QByteArray Read() override;
    void Write(const QByteArray& blob) override;
    void Clear() override;

    const ProtectedStorageSettings& Settings() const { return settings_; }

private:
    ProtectedStorageSettings settings_;
    QByteArray schemaName_;
    QByteArray collection_;
    QByteArray label_;
    QByteArray name1_, value1_, name2_, value2_;
};

}  // namespace Tarvelin::Core::Identity
