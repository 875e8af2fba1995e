#pragma once

#include "assistant/AssistantRecords.h"
#include "assistant/AssistantService.h"
#include "assistant-views/AssistantActions.h"
#include "assistant-views/AssistantMessageViewModel.h"
#include "base/Text.h"
#include "desktop-shell/ViewModelList.h"
#include "assistant-views/ParameterCommand.h"
#include "desktop-shell/AsyncCommand.h"
#include "desktop-shell/Command.h"
#include "desktop-shell/ViewModelBase.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Tarvelin::Assistant {

class AssistantSettingsViewModel;

// The conversation behind the assistant panel. Runs one question at a time as an ask loop: the
// question, the conversation so far and the current context go to the service on a worker; the
// answer's text pieces come back to the UI thread tagged with their question and round; tool
// calls run through the application's runner, the one that changes data only after the user
// said Run; the loop asks again until the model answers or eight requests were made.
class AssistantViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(Tarvelin::Desktop::ViewModelList* messages READ messages CONSTANT)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QObject* pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(bool isSetUp READ isSetUp NOTIFY isSetUpChanged)
    Q_PROPERTY(QString using READ usingText NOTIFY usingChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(Tarvelin::Desktop::Command* askCommand READ askCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* askCancelCommand READ askCancelCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* sendCommand READ sendCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* clearCommand READ clearCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Assistant::ParameterCommand* copyCommand READ copyCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Assistant::ParameterCommand* copyTextCommand READ copyTextCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Assistant::ParameterCommand* copyCodeCommand READ copyCodeCommand CONSTANT)

public:
    using ContextSource = std::function<AssistantContext()>;
    // Copies a text to the clipboard; false or a failure is shown as the error.
    using CopyAction = std::function<bool(const QString& text)>;

    // Calls Refresh. No actions: no tools are offered.
    AssistantViewModel(std::shared_ptr<const AssistantService> service, ContextSource contextSource,
                       CopyAction copyAction = {}, std::optional<AssistantActions> actions = std::nullopt,
                       QObject* parent = nullptr);

    const std::shared_ptr<const AssistantService>& Service() const { return service_; }
    bool HasCopyAction() const { return static_cast<bool>(copyAction_); }
    void SetCopyAction(CopyAction copyAction) { copyAction_ = std::move(copyAction); }

    Tarvelin::Desktop::ViewModelList* messages() const { return messages_; }
    QString input() const { return input_; }
    void setInput(const QString& value);
    bool isBusy() const { return busy_; }
    QObject* pending() const { return pending_; }
    AssistantMessageViewModel* Pending() const { return pending_; }
    const std::optional<QString>& Error() const { return error_; }
    QString errorText() const { return error_.value_or(QString()); }
    bool hasError() const { return error_.has_value(); }
    bool isSetUp() const { return setUp_; }
    QString usingText() const { return using_; }
    bool isEmpty() const { return messages_->count() == 0; }

    Desktop::AsyncCommand* askCommand() const { return ask_; }
    Desktop::Command* askCancelCommand() const { return ask_->cancelCommand(); }
    Desktop::Command* sendCommand() const { return send_; }
    Desktop::Command* clearCommand() const { return clear_; }
    ParameterCommand* copyCommand() const { return copy_; }
    ParameterCommand* copyTextCommand() const { return copyText_; }
    // Copies the code of a code block's whole fence (the block is the parameter), however it is
    // shown in pieces.
    ParameterCommand* copyCodeCommand() const { return copyCode_; }

    // Re-reads whether a provider is chosen and its key saved, and the "provider, model" line. An
    // unreadable settings file shows as not set up, with its one-line error.
    Q_INVOKABLE void refresh();
    // A fresh model for the settings window over this conversation's service; the caller owns it.
    Q_INVOKABLE Tarvelin::Assistant::AssistantSettingsViewModel* newSettings();

    // The conversation sent with the next question.
    std::vector<AssistantMessage> History() const;
    AssistantMessageViewModel* MessageAt(int row) const;

    // The number of requests one question makes at most.
    static constexpr int MaxRequests = 8;
    // Streamed text is taken at most once a frame, in parts of at most MaxCharsPerTake characters
    // while the frame's share of TakeMilliseconds lasts.
    static constexpr qsizetype MaxCharsPerTake = 2048;
    static constexpr int TakeMilliseconds = 8;
    static constexpr int FrameMilliseconds = 16;

signals:
    void inputChanged();
    void isBusyChanged();
    void pendingChanged();
    void errorChanged();
    void isSetUpChanged();
    void usingChanged();
    void isEmptyChanged();

private:
    QCoro::Task<> AskAsync(std::stop_token stop);
    QCoro::Task<> RunAsync(AssistantMessageViewModel* message, std::stop_token stop);
    // One request of the question on a worker; the answer's pieces stream into the answer entry.
    QCoro::Task<AssistantReply> RequestAsync(std::vector<AssistantMessage> history, QString task, std::stop_token stop);
    void Send();
    void Clear();
    void Copy(const QVariant& message);
    void CopyText(const QString& text);
    void CopyCode(const QVariant& block);
    // After a stopped or failed question: takes back what it added when none of its actions ran;
    // otherwise keeps the records of the actions and drops only the unfinished entries. Either way
    // the question goes back into the box, before a draft typed while it ran.
    void Undo(const QString& question);
    // Answer text handed over by the worker of one request. Pieces that arrive together are taken
    // together, at most once a frame and for a share of the frame's time, so the screen keeps
    // drawing however fast and long the answer comes.
    struct Inbox {
        std::mutex Mutex;
        QString Pending;
        bool Posted = false;   // a take is on its way to the UI thread
        bool Closed = false;   // the request's worker has returned: later pieces are late
        std::stop_token Stop;  // the question's: once stopped, nothing more is shown
    };
    // On the worker: adds a piece and, when none is on its way, asks the UI thread to take.
    static void Post(AssistantViewModel* self, const std::shared_ptr<Inbox>& inbox, const QString& piece);
    // On the UI thread: takes the next part of the current request's text into the answer entry;
    // an inbox of an ended request is ignored, so a late piece never changes the final text.
    void Take(const std::shared_ptr<Inbox>& inbox);
    void ScheduleTake();
    bool HasPending() const;
    // Waits until what the worker handed over is on show, or the question is stopped.
    QCoro::Task<> DrainAsync(std::stop_token stop);

    void SetBusy(bool busy);
    void SetPending(AssistantMessageViewModel* message);
    void SetError(std::optional<QString> error);
    void AppendMessage(AssistantMessageViewModel* message);
    void RemoveMessage(AssistantMessageViewModel* message);

    std::shared_ptr<const AssistantService> service_;
    ContextSource contextSource_;
    CopyAction copyAction_;
    std::optional<AssistantActions> actions_;

    Tarvelin::Desktop::ViewModelList* messages_;
    QString input_;
    bool busy_ = false;
    AssistantMessageViewModel* pending_ = nullptr;
    std::optional<QString> error_;
    std::optional<QString> refreshError_;
    bool setUp_ = false;
    QString using_;

    // The question running now: what it added, its answer entry, whether an action of it ran.
    std::uint64_t questionId_ = 0;
    std::shared_ptr<Inbox> inbox_;  // the running request's, none between requests
    QTimer* taker_;
    QElapsedTimer sinceTake_;
    QPointer<AssistantMessageViewModel> answer_;
    std::vector<QPointer<AssistantMessageViewModel>> added_;
    bool actionRan_ = false;

    Desktop::AsyncCommand* ask_ =
        new Desktop::AsyncCommand([this](std::stop_token stop) { return AskAsync(std::move(stop)); },
                                  [this] { return !busy_ && !Text::IsNullOrWhiteSpace(input_); }, this);
    Desktop::Command* send_ = new Desktop::Command(
        [this] { Send(); }, [this] { return (!busy_ || pending_) && !Text::IsNullOrWhiteSpace(input_); }, this);
    Desktop::Command* clear_ = new Desktop::Command([this] { Clear(); }, [this] { return !busy_ && !isEmpty(); }, this);
    ParameterCommand* copy_ = new ParameterCommand([this](const QVariant& message) { Copy(message); }, this);
    ParameterCommand* copyText_ =
        new ParameterCommand([this](const QVariant& text) { CopyText(text.toString()); }, this);
    ParameterCommand* copyCode_ = new ParameterCommand([this](const QVariant& block) { CopyCode(block); }, this);
};

}  // namespace Tarvelin::Assistant
