#pragma once

#include "assistant/AssistantProvider.h"
#include "core/Identity/ISecretStore.h"

#include <QString>

#include <memory>

namespace Tarvelin::Assistant {

// The providers' API keys in the secret store, under "assistant-key:" and the lower-case
// provider name, kept trimmed. Nothing is cached. Blocks on the keyring: call it on a worker.
class AssistantSecrets {
public:
    explicit AssistantSecrets(std::shared_ptr<Core::Identity::ISecretStore> store) : store_(std::move(store)) {}

    // "assistant-key:anthropic" or "assistant-key:openai".
    static QString Key(AssistantProvider provider);
    // A key can travel in an HTTP header only as printable ASCII (blank to tilde); a line break or
    // other control character would start a header of its own.
    static bool IsSendable(const QString& key);
    // The sentence for a key that is not sendable.
    static QString UnsendableMessage();

    // The store itself, for reading a key under Key(provider).
    Core::Identity::ISecretStore& Store() const { return *store_; }

    // A non-empty value is stored for the provider.
    bool Has(AssistantProvider provider) const;
    // Stores the key trimmed. Throws AssistantException when it is blank ("The key is empty."),
    // not sendable, or the system's secure store cannot be reached.
    void Set(AssistantProvider provider, const QString& key) const;
    // Removes the provider's key: true when one was removed, false when none was stored. Throws
    // AssistantException when the secure store cannot be reached, as the key may still be there.
    bool Forget(AssistantProvider provider) const;

private:
    std::shared_ptr<Core::Identity::ISecretStore> store_;
};

}  // namespace Tarvelin::Assistant
