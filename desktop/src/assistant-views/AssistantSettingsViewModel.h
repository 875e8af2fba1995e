#pragma once

#include "assistant/AssistantService.h"
#include "desktop-shell/AsyncCommand.h"
#include "desktop-shell/Command.h"
#include "desktop-shell/ViewModelBase.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace Tarvelin::Assistant {

// The assistant settings window: provider, key, model (typed, or from the provider's own list),
// endpoint, a test of the form as it stands, and Save, the only thing that writes. Save stores a
// typed key before the file, so a keyring failure never leaves a provider without its key.
class AssistantSettingsViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QStringList providerNames READ providerNames CONSTANT)
    Q_PROPERTY(int providerIndex READ providerIndex WRITE setProviderIndex NOTIFY providerIndexChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY hasKeyChanged)
    Q_PROPERTY(QString keyNote READ keyNote NOTIFY keyNoteChanged)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QStringList models READ models NOTIFY modelsChanged)
    Q_PROPERTY(QString modelsNote READ modelsNote NOTIFY modelsNoteChanged)
    Q_PROPERTY(QString endpoint READ endpoint WRITE setEndpoint NOTIFY endpointChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString testResult READ testResultText NOTIFY testResultChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(QString file READ file CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* listModelsCommand READ listModelsCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* saveCommand READ saveCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* testCommand READ testCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* forgetKeyCommand READ forgetKeyCommand CONSTANT)

public:
    // Opens on the saved settings, or Anthropic with its default model; an unreadable settings
    // file opens on the defaults with its one-line error shown.
    explicit AssistantSettingsViewModel(std::shared_ptr<const AssistantService> service, QObject* parent = nullptr);

    QStringList providerNames() const;
    int providerIndex() const { return providerIndex_; }
    // Keeps a typed or picked model, swaps the old provider's default for the new one's, empties
    // the model list, the typed key and the list's note, and shows the new provider's key state.
    void setProviderIndex(int index);
    // The provider at the index; an index outside the list counts as Anthropic.
    AssistantProvider Provider() const;

    QString key() const { return key_; }
    void setKey(const QString& value);
    bool hasKey() const { return hasKey_; }
    QString keyNote() const { return keyNote_; }
    QString model() const { return model_; }
    void setModel(const QString& value);
    QStringList models() const { return models_; }
    QString modelsNote() const { return modelsNote_; }
    QString endpoint() const { return endpoint_; }
    void setEndpoint(const QString& value);
    bool isBusy() const { return busy_; }
    const std::optional<QString>& TestResult() const { return testResult_; }
    QString testResultText() const { return testResult_.value_or(QString()); }
    const std::optional<QString>& Error() const { return error_; }
    QString errorText() const { return error_.value_or(QString()); }
    QString file() const { return service_->Settings().Path(); }

    Desktop::AsyncCommand* listModelsCommand() const { return listModels_; }
    Desktop::Command* saveCommand() const { return save_; }
    Desktop::AsyncCommand* testCommand() const { return test_; }
    Desktop::Command* forgetKeyCommand() const { return forgetKey_; }

    // Reads whether the chosen provider's key is stored and words the note under the key box.
    void RefreshKey();
    // Checks the form, stores a typed key, then writes the settings file; false with the error
    // shown when something failed.
    bool SaveCore();
    // SaveCore, then `saved` when it worked.
    void Save();
    // Removes the chosen provider's stored key at once and empties the key box.
    void ForgetKey();

signals:
    void saved();
    void providerIndexChanged();
    void keyChanged();
    void hasKeyChanged();
    void keyNoteChanged();
    void modelChanged();
    void modelsChanged();
    void modelsNoteChanged();
    void endpointChanged();
    void isBusyChanged();
    void testResultChanged();
    void errorChanged();

private:
    QCoro::Task<> ListModelsAsync(std::stop_token stop);
    QCoro::Task<> TestAsync(std::stop_token stop);
    // The form's settings, checked (their sentence is thrown).
    AssistantSettings FormSettings() const;
    std::optional<QString> TypedKey() const;
    void ShowFailure(const std::exception& failure);
    void SetBusy(bool busy);
    void SetError(std::optional<QString> error);

    std::shared_ptr<const AssistantService> service_;
    int providerIndex_ = 0;
    // Counts provider changes, so a model list that arrives after one is dropped.
    std::uint64_t providerChanges_ = 0;
    QString key_;
    bool hasKey_ = false;
    QString keyNote_;
    QString model_;
    QStringList models_;
    QString modelsNote_;
    QString endpoint_;
    bool busy_ = false;
    std::optional<QString> testResult_;
    std::optional<QString> error_;

    // Listing, testing and saving wait while a list or a test runs: the form they read may still
    // change under them (a listed model fills a blank one).
    Desktop::AsyncCommand* listModels_ = new Desktop::AsyncCommand(
        [this](std::stop_token stop) { return ListModelsAsync(std::move(stop)); }, [this] { return !busy_; }, this);
    Desktop::Command* save_ = new Desktop::Command([this] { Save(); }, [this] { return !busy_; }, this);
    Desktop::AsyncCommand* test_ = new Desktop::AsyncCommand(
        [this](std::stop_token stop) { return TestAsync(std::move(stop)); }, [this] { return !busy_; }, this);
    Desktop::Command* forgetKey_ = new Desktop::Command([this] { ForgetKey(); }, {}, this);
};

}  // namespace Tarvelin::Assistant
