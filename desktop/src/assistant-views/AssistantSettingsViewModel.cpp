/*
 * Holds the state of the settings form and moves it between the settings store, the secret store
 * and the provider calls. A provider change is the hub: it resets whatever belonged to the old
 * provider and reads the key state again through RefreshKey. Saving, listing and testing read the
 * form through the same trimming helpers, so a blank key or endpoint means "none" in each. Listing
 * and testing copy their input, run on a worker and hold the busy flag meanwhile. Failures end up
 * in one error text, which each of these operations clears as it starts.
 */
#include "assistant-views/AssistantSettingsViewModel.h"

#include "assistant/AssistantException.h"
#include "base/Text.h"
#include "desktop-shell/ErrorText.h"
#include "desktop-shell/Worker.h"

namespace Tarvelin::Assistant {
namespace {

// The position here is the providerIndex the view binds to, and the constructor relies on OpenAI
// being at 1. kProviderCount must equal the array's length, because InList guards the indexing
// with it.
constexpr AssistantProvider kProviders[] = {AssistantProvider::Anthropic, AssistantProvider::OpenAI};
constexpr int kProviderCount = 2;

bool InList(int index) { return index >= 0 && index < kProviderCount; }

// The default model of the provider at the index; the empty text outside the list.
QString DefaultModelAt(int index) {
    return InList(index) ? AssistantSettings::DefaultModelOf(kProviders[index]) : QString();
}

}  // namespace

AssistantSettingsViewModel::AssistantSettingsViewModel(std::shared_ptr<const AssistantService> service, QObject* parent)
    : ViewModelBase(parent), service_(std::move(service)) {
    std::optional<AssistantSettings> saved;
    try {
        saved = service_->Settings().Load();
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
    // The model goes in before the index: setProviderIndex replaces a model only when it equals
    // the old provider's default, so a saved model of another name survives the switch to 1.
    setModel(saved ? saved->Model : AssistantSettings::DefaultModelOf(AssistantProvider::Anthropic));
    setEndpoint(saved && saved->Endpoint ? *saved->Endpoint : QString());
    setProviderIndex(saved && saved->Provider == AssistantProvider::OpenAI ? 1 : 0);
    // Needed although setProviderIndex refreshes too: for Anthropic the index is already 0, so
    // that call returns early and the key note would stay empty.
    RefreshKey();
}

QStringList AssistantSettingsViewModel::providerNames() const {
    QStringList names;
    for (AssistantProvider provider : kProviders) names.append(AssistantSettings::NameOf(provider));
    return names;
}

AssistantProvider AssistantSettingsViewModel::Provider() const {
    return InList(providerIndex_) ? kProviders[providerIndex_] : AssistantProvider::Anthropic;
}

void AssistantSettingsViewModel::setProviderIndex(int index) {
    if (index == providerIndex_) return;
    const int old = providerIndex_;
    providerIndex_ = index;
    // A count rather than a comparison of indexes: going 0, 1, 0 during a listing ends on the same
    // index, yet the count has grown by 2 and the late list is dropped.
    ++providerChanges_;
    // Outside the list the default is the empty text, so going from -1 to 0 fills a blank model
    // with Anthropic's default, while a model the user typed stays.
    if (Text::Trim(model_) == DefaultModelAt(old)) setModel(DefaultModelAt(index));
    if (!models_.isEmpty()) {
        models_.clear();
        emit modelsChanged();
    }
    SetProperty(modelsNote_, QString(), &AssistantSettingsViewModel::modelsNoteChanged);
    // One vendor's key must never travel to the other.
    setKey(QString());
    RefreshKey();
    // Announced last, so whoever reacts to the new index finds the model, the list and the key
    // state already matching it.
    emit providerIndexChanged();
}

void AssistantSettingsViewModel::setKey(const QString& value) {
    SetProperty(key_, value, &AssistantSettingsViewModel::keyChanged);
}

void AssistantSettingsViewModel::setModel(const QString& value) {
    SetProperty(model_, value, &AssistantSettingsViewModel::modelChanged);
}

void AssistantSettingsViewModel::setEndpoint(const QString& value) {
    SetProperty(endpoint_, value, &AssistantSettingsViewModel::endpointChanged);
}

void AssistantSettingsViewModel::SetBusy(bool busy) {
    if (!SetProperty(busy_, busy, &AssistantSettingsViewModel::isBusyChanged)) return;
    // These three commands test busy_ in their canExecute, so they must be told when it changes.
    // Forgetting a key has no such condition and stays available.
    listModels_->RaiseCanExecuteChanged();
    save_->RaiseCanExecuteChanged();
    test_->RaiseCanExecuteChanged();
}

void AssistantSettingsViewModel::SetError(std::optional<QString> error) {
    SetProperty(error_, std::move(error), &AssistantSettingsViewModel::errorChanged);
}

void AssistantSettingsViewModel::ShowFailure(const std::exception& failure) {
    // An AssistantException carries a sentence that is shown as it is; other exceptions are
    // shortened first.
    if (const auto* sentence = dynamic_cast<const AssistantException*>(&failure)) SetError(sentence->Message());
    else SetError(Desktop::ErrorText::Short(failure));
}

void AssistantSettingsViewModel::RefreshKey() {
    bool has = false;
    try {
        // When the store can't be read, has stays false: the error is shown and the form treats
        // the key as missing, so saving or testing then asks for a typed one.
        has = service_->Secrets().Has(Provider());
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
    const QString name = AssistantSettings::NameOf(Provider());
    SetProperty(hasKey_, has, &AssistantSettingsViewModel::hasKeyChanged);
    const QString note = has ? QStringLiteral("A ") + name +
                                   QStringLiteral(" key is saved in the system's secure store. Leave this empty to keep it.")
                             : QStringLiteral("Your ") + name +
                                   QStringLiteral(" key. It goes only to the system's secure store, and only ever to ") +
                                   name + QStringLiteral(".");
    SetProperty(keyNote_, note, &AssistantSettingsViewModel::keyNoteChanged);
}

AssistantSettings AssistantSettingsViewModel::FormSettings() const {
    const QString endpoint = Text::Trim(endpoint_);
    return AssistantSettings{Provider(), endpoint.isEmpty() ? std::nullopt : std::optional<QString>(endpoint), model_}
        .Checked();
}

std::optional<QString> AssistantSettingsViewModel::TypedKey() const {
    const QString key = Text::Trim(key_);
    return key.isEmpty() ? std::nullopt : std::optional<QString>(key);
}

bool AssistantSettingsViewModel::SaveCore() {
    SetError(std::nullopt);
    try {
        // Built before anything is stored, so a form that fails its check throws here and leaves
        // both the key and the file as they were.
        const AssistantSettings settings = FormSettings();
        const std::optional<QString> typed = TypedKey();
        if (!typed && !hasKey_) {
            SetError(QStringLiteral("Give your ") + AssistantSettings::NameOf(Provider()) + QStringLiteral(" key."));
            return false;
        }
        // The key first: a keyring that refuses it must not leave a saved provider without a key.
        if (typed) {
            service_->Secrets().Set(settings.Provider, *typed);
            // The box is emptied once the key is stored. If writing the file then fails, a retry
            // needs no retyping, since RefreshKey has set hasKey_ from the store.
            setKey(QString());
            RefreshKey();
        }
        service_->Settings().Save(settings);
        return true;
    } catch (const std::exception& e) {
        ShowFailure(e);
        return false;
    }
}

void AssistantSettingsViewModel::Save() {
    if (SaveCore()) emit saved();
}

void AssistantSettingsViewModel::ForgetKey() {
    SetError(std::nullopt);
    try {
        service_->Secrets().Forget(Provider());
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
    setKey(QString());
    // Reads the store again even after a failed removal, so hasKey_ tells what is really there.
    RefreshKey();
}

QCoro::Task<> AssistantSettingsViewModel::ListModelsAsync(std::stop_token stop) {
    SetError(std::nullopt);
    SetBusy(true);
    // Everything the worker needs is copied before the wait, because the user can go on editing
    // the form while the list is on its way.
    const std::uint64_t changes = providerChanges_;
    const AssistantProvider provider = Provider();
    const QString endpointText = Text::Trim(endpoint_);
    const std::optional<QString> endpoint = endpointText.isEmpty() ? std::nullopt : std::optional<QString>(endpointText);
    const std::optional<QString> key = TypedKey();
    const std::shared_ptr<const AssistantService> service = service_;
    try {
        // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
        auto list = Desktop::Worker::Run(
            [service, provider, endpoint, key, stop] { return service->ModelsAsync(provider, endpoint, key, stop); });
        const std::vector<AssistantModel> listed = co_await list;
        // A list for a provider that is no longer chosen belongs to nobody.
        if (changes == providerChanges_) {
            QStringList ids;
            for (const AssistantModel& model : listed) ids.append(model.Id);
            models_ = ids;
            emit modelsChanged();
            // Only a blank model is filled, with the first one listed; a typed name stays even if
            // the list lacks it.
            if (Text::Trim(model_).isEmpty() && !ids.isEmpty()) setModel(ids.front());
            const QString note = ids.isEmpty()
                                     ? AssistantSettings::NameOf(provider) + QStringLiteral(" listed no models for this key.")
                                     : QString::number(ids.size()) + QStringLiteral(" models, newest first.");
            SetProperty(modelsNote_, note, &AssistantSettingsViewModel::modelsNoteChanged);
        }
    } catch (const OperationCancelledError&) {
    } catch (const std::exception& e) {
        // An error about a provider the user has since left is dropped, as its list would be.
        if (changes == providerChanges_) ShowFailure(e);
    }
    SetBusy(false);
}

QCoro::Task<> AssistantSettingsViewModel::TestAsync(std::stop_token stop) {
    // The last result goes first, so an old success never stands beside a new error.
    SetProperty(testResult_, std::optional<QString>(), &AssistantSettingsViewModel::testResultChanged);
    SetError(std::nullopt);
    // The form as it stands, with the typed or the stored key; nothing is written.
    AssistantSettings settings;
    std::optional<QString> key;
    try {
        settings = FormSettings();
        key = TypedKey();
        if (!key && !hasKey_) {
            SetError(QStringLiteral("Give your ") + AssistantSettings::NameOf(Provider()) + QStringLiteral(" key."));
            // Leaves before SetBusy(true), so there is no busy state to undo; past that point both
            // outcomes and a cancellation run on to SetBusy(false).
            co_return;
        }
    } catch (const std::exception& e) {
        ShowFailure(e);
        co_return;
    }
    SetBusy(true);
    const std::shared_ptr<const AssistantService> service = service_;
    try {
        auto test = Desktop::Worker::Run([service, settings, key, stop] { return service->TestAsync(settings, key, stop); });
        const AssistantReply reply = co_await test;
        SetProperty(testResult_, std::optional<QString>(reply.Model + QStringLiteral(" answered. The settings and the key work.")),
                    &AssistantSettingsViewModel::testResultChanged);
    } catch (const OperationCancelledError&) {
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
    SetBusy(false);
}

}  // namespace Tarvelin::Assistant
