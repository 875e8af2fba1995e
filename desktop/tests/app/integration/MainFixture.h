#pragma once

#include "WorkflowFixture.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/MainViewModel.h"
#include "assistant/AssistantService.h"
#include "assistant/Providers/IAssistantProvider.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Tarvelin::Obscuron::Desktop::Testing {

// Answers each request with the next scripted reply and keeps the body the Anthropic client
// would have sent for it, byte for byte.
class RecordingProvider : public Assistant::IAssistantProvider {
public:
    Assistant::AssistantReply AskAsync(const Assistant::AssistantSettings& settings, const QString& key,
                                       const QString& systemPrompt,
                                       const std::vector<Assistant::AssistantMessage>& messages,
                                       const std::vector<Assistant::AssistantAction>& actions,
                                       const Assistant::AssistantTextCallback& onText, std::stop_token stop) override;
    std::vector<Assistant::AssistantModel> ListModelsAsync(const Assistant::AssistantSettings&, const QString&,
                                                           std::stop_token) override {
        return {};
    }

    void ThenCalls(std::vector<Assistant::AssistantCall> calls);
    void ThenAnswer(const QString& text);
    std::vector<QByteArray> Bodies();

private:
    std::mutex mutex_;
    std::vector<Assistant::AssistantReply> replies_;
    std::vector<QByteArray> bodies_;
};

// The fake windows, with a database picker that picks the named database of the stand-in as a
// user fills it in, and project pickers that give the paths set in advance.
class PickingWindows : public FakeWindows {
public:
    QCoro::Task<> ShowPickDatabaseAsync(ViewModels::PickDatabaseViewModel& model) override;
    // Copies: QCoro's co_return moves from what it is given, a member too.
    QCoro::Task<std::optional<QString>> PickProjectAsync() override { co_return std::optional<QString>(openPath); }
    QCoro::Task<std::optional<QString>> PickSaveProjectAsync(QString suggested) override {
        suggestions.push_back(suggested);
        co_return std::optional<QString>(savePath);
    }

    QString server;
    QString user;
    std::optional<QString> pick;  // none: the picker is closed
    // When set, the window instead: what the user does until it closes.
    std::function<QCoro::Task<>(ViewModels::PickDatabaseViewModel&)> showing;
    std::vector<std::optional<Sql::SqlTarget>> prefills;
    std::optional<QString> openPath;
    std::optional<QString> savePath;
    std::vector<QString> suggestions;
};

// The stand-in with Shop: dbo.Person and sales.Person (personal), dbo.Orders with a foreign key
// to dbo.Person, and dbo.Big with 1,234 rows; a set-up assistant answering through the recording
// provider; and a main view model over it all.
class MainFixture : public WorkflowFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Every text value in Shop's tables now.
    QStringList CellTexts() const;
    // Selects the row of the database and waits until it has been read.
    void SelectAndRead(const QString& database = QStringLiteral("Shop"));
    ViewModels::ScrambleItemViewModel* Row(const QString& database) const;
    // Adds the target to the store and reloads the list.
    void AddToList(const Sql::SqlTarget& target);
    std::unique_ptr<ViewModels::MainViewModel> MakeMain();

    PickingWindows mainWindows;
    std::shared_ptr<RecordingProvider> provider = std::make_shared<RecordingProvider>();
    std::unique_ptr<Assistant::AssistantService> assistant;
    std::unique_ptr<Services::ObscuronServices> mainServices;
    std::unique_ptr<ViewModels::MainViewModel> main;
};

}  // namespace Tarvelin::Obscuron::Desktop::Testing
