/*
 * Keeps one API key per provider in the secret store and turns a failed write or removal into a
 * sentence the user can act on. A key enters through Set, which trims and checks it before
 * writing, and is found again under the name that Key builds. The class holds nothing but the
 * shared store, so its methods need no order among themselves.
 */
#include "assistant/AssistantSecrets.h"

#include "assistant/AssistantException.h"
#include "assistant/AssistantSettings.h"
#include "base/Text.h"
#include "core/Identity/SecureStoreUnavailableException.h"

#include <algorithm>

namespace Tarvelin::Assistant {

using Core::Identity::SecretRemoval;
using Core::Identity::SecureStoreUnavailableException;

QString AssistantSecrets::Key(AssistantProvider provider) {
    return QStringLiteral("assistant-key:") + AssistantSettings::LowerNameOf(provider);
}

bool AssistantSecrets::IsSendable(const QString& key) {
    // An empty key passes, as there is no character to refuse, so callers rule out a missing key
    // on their own.
    return std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7E; });
}

QString AssistantSecrets::UnsendableMessage() {
    return QStringLiteral(
        "The key holds a line break or another character outside plain ASCII. Paste the key "
        "exactly as the provider shows it.");
}

bool AssistantSecrets::Has(AssistantProvider provider) const {
    const std::optional<QString> value = store_->Get(Key(provider));
    // A stored but empty value counts as no key.
    return value && !value->isEmpty();
}

void AssistantSecrets::Set(AssistantProvider provider, const QString& key) const {
    if (Text::IsNullOrWhiteSpace(key)) throw AssistantException(QStringLiteral("The key is empty."));
    // Trimming comes before the check, so a line break picked up at the end of a paste is dropped,
    // while one inside the key is still refused.
    const QString trimmed = Text::Trim(key);
    if (!IsSendable(trimmed)) throw AssistantException(UnsendableMessage());
    try {
        store_->Set(Key(provider), trimmed);
    } catch (const SecureStoreUnavailableException&) {
        throw AssistantException(QStringLiteral("The key could not be kept: the system's secure store cannot be "
                                                "reached. On Linux, install and unlock a keyring such as "
                                                "gnome-keyring."),
                                 std::current_exception());
    }
}

bool AssistantSecrets::Forget(AssistantProvider provider) const {
    switch (store_->TryRemove(Key(provider))) {
        case SecretRemoval::Removed: return true;
        case SecretRemoval::Absent: return false;
        case SecretRemoval::Failed: break;
    }
    throw AssistantException(QStringLiteral(
        "The key could not be removed: the system's secure store cannot be "
        "reached. On Linux, install and unlock a keyring such as gnome-keyring."));
}

}  // namespace Tarvelin::Assistant
