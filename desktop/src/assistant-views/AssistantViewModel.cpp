#include "assistant-views/AssistantViewModel.h"

#include "assistant/AssistantException.h"
#include "assistant-views/AssistantBlockViewModel.h"
#include "assistant-views/AssistantSettingsViewModel.h"
#include "base/Error.h"
#include "base/Text.h"
#include "desktop-shell/ErrorText.h"
#include "desktop-shell/Worker.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <qcoro/qcorotimer.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>

namespace Tarvelin::Assistant {
namespace {

const QString kStopped = QStringLiteral("Stopped.");

// Gives memory that was freed back to the system where the allocator can (glibc keeps it in the
// process otherwise).
void ReleaseFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

AssistantMessage Entry(AssistantRole role, const QString& text, std::optional<QString> callId = std::nullopt,
                       std::optional<QString> action = std::nullopt, std::optional<QString> arguments = std::nullopt) {
    return AssistantMessage{role, text, std::move(callId), std::move(action), std::move(arguments)};
}

void AppendActionEntries(std::vector<AssistantMessage>& history, const AssistantMessageViewModel& message) {
    const AssistantCall& call = *message.Call();
    history.push_back(Entry(AssistantRole::Action, message.text(), call.Id, call.Name, call.Arguments));
    history.push_back(Entry(AssistantRole::Result, message.resultText(), call.Id));
}

// Why a final answer stopped, when it did not simply end: the model's reason first, else the
// stream's own early end.
std::optional<QString> FinalNote(const AssistantReply& reply) {
    if (reply.Refused) return reply.Model + QStringLiteral(" would not answer this.");
    if (reply.WasCut()) return QStringLiteral("Cut short at the model's limit. Ask for the rest.");
    if (reply.StopReason == u"pause_turn") return QStringLiteral("The model paused before it finished. Ask it to go on.");
    if (reply.StopReason == u"model_context_window_exceeded")
        return QStringLiteral(
            "Cut short: the conversation filled the model's context window. Clear the conversation "
            "and ask again.");
    return reply.EndedEarly;
}

QString RoundLimitMessage() {
    return QStringLiteral("The assistant asked for ") + QString::number(AssistantViewModel::MaxRequests) +
           QStringLiteral(" rounds of actions without answering. Ask again, more narrowly.");
}

}  // namespace

AssistantViewModel::AssistantViewModel(std::shared_ptr<const AssistantService> service, ContextSource contextSource,
                                       CopyAction copyAction, std::optional<AssistantActions> actions, QObject* parent)
    : ViewModelBase(parent),
      service_(std::move(service)),
      contextSource_(std::move(contextSource)),
      copyAction_(std::move(copyAction)),
      actions_(std::move(actions)),
      messages_(new Tarvelin::Desktop::ViewModelList(this)),
      taker_(new QTimer(this)) {
    taker_->setSingleShot(true);
    connect(taker_, &QTimer::timeout, this, [this] { Take(inbox_); });
    sinceTake_.start();
    connect(messages_, &Tarvelin::Desktop::ViewModelList::countChanged, this, [this] { clear_->RaiseCanExecuteChanged(); });
    refresh();
}

void AssistantViewModel::setInput(const QString& value) {
    if (!SetProperty(input_, value, &AssistantViewModel::inputChanged)) return;
    ask_->RaiseCanExecuteChanged();
    send_->RaiseCanExecuteChanged();
}

void AssistantViewModel::SetBusy(bool busy) {
    if (!SetProperty(busy_, busy, &AssistantViewModel::isBusyChanged)) return;
    ask_->RaiseCanExecuteChanged();
    send_->RaiseCanExecuteChanged();
    clear_->RaiseCanExecuteChanged();
}

void AssistantViewModel::SetPending(AssistantMessageViewModel* message) {
    if (SetProperty(pending_, message, &AssistantViewModel::pendingChanged)) {
        send_->RaiseCanExecuteChanged();
    }
}

void AssistantViewModel::SetError(std::optional<QString> error) {
    SetProperty(error_, std::move(error), &AssistantViewModel::errorChanged);
}

void AssistantViewModel::refresh() {
    bool setUp = false;
    QString usingText;
    std::optional<QString> failure;
    try {
        const std::optional<AssistantSettings> settings = service_->Settings().Load();
        if (settings) {
            setUp = service_->Secrets().Has(settings->Provider);
            usingText = settings->ProviderName() + QStringLiteral(", ") + settings->Model;
        }
    } catch (const std::exception& e) {
        failure = Desktop::ErrorText::Short(e);
    }
    SetProperty(setUp_, setUp, &AssistantViewModel::isSetUpChanged);
    SetProperty(using_, usingText, &AssistantViewModel::usingChanged);
    // A failure of an earlier refresh goes once the file reads again.
    if (failure) SetError(failure);
    else if (refreshError_ && error_ == refreshError_) SetError(std::nullopt);
    refreshError_ = failure;
}

AssistantSettingsViewModel* AssistantViewModel::newSettings() { return new AssistantSettingsViewModel(service_); }

AssistantMessageViewModel* AssistantViewModel::MessageAt(int row) const {
    return static_cast<AssistantMessageViewModel*>(messages_->at(row));
}

std::vector<AssistantMessage> AssistantViewModel::History() const {
    std::vector<AssistantMessage> history;
    for (QObject* item : messages_->Items()) {
        const auto* message = static_cast<const AssistantMessageViewModel*>(item);
        if (message->isAction()) {
            AppendActionEntries(history, *message);
        } else if (!message->text().isEmpty()) {
            history.push_back(
                Entry(message->isUser() ? AssistantRole::User : AssistantRole::Assistant, message->text()));
        }
    }
    return history;
}

void AssistantViewModel::AppendMessage(AssistantMessageViewModel* message) { messages_->Append(message); }

void AssistantViewModel::RemoveMessage(AssistantMessageViewModel* message) {
    if (const int row = messages_->IndexOf(message); row >= 0) messages_->Remove(row, 1);
}

void AssistantViewModel::Post(AssistantViewModel* self, const std::shared_ptr<Inbox>& inbox, const QString& piece) {
    {
        std::lock_guard lock(inbox->Mutex);
        if (inbox->Closed) return;
        inbox->Pending += piece;
        if (inbox->Posted) return;
        inbox->Posted = true;
    }
    // The view model outlives the request (the command keeps it); a posted call to a deleted
    // object is dropped.
    QMetaObject::invokeMethod(
        self, [self, inbox] { if (inbox == self->inbox_) self->ScheduleTake(); }, Qt::QueuedConnection);
}

void AssistantViewModel::ScheduleTake() {
    if (taker_->isActive()) return;
    const qint64 since = sinceTake_.elapsed();
    taker_->start(since >= FrameMilliseconds ? 0 : static_cast<int>(FrameMilliseconds - since));
}

bool AssistantViewModel::HasPending() const {
    if (!inbox_) return false;
    std::lock_guard lock(inbox_->Mutex);
    return !inbox_->Pending.isEmpty();
}

void AssistantViewModel::Take(const std::shared_ptr<Inbox>& inbox) {
    if (!inbox || inbox != inbox_) return;
    // A part at a time until this frame's share of time is spent: the view draws what each
    // part adds as it is added, and a slow machine takes less per frame instead of stalling.
    QElapsedTimer spent;
    spent.start();
    bool more = true;
    while (more && answer_ && !inbox->Stop.stop_requested() && spent.elapsed() < TakeMilliseconds) {
        QString taken;
        {
            std::lock_guard lock(inbox->Mutex);
            qsizetype count = std::min(inbox->Pending.size(), MaxCharsPerTake);
            count = Text::CutBefore(inbox->Pending, count);  // a character stays whole
            taken = inbox->Pending.left(count);
            inbox->Pending.remove(0, count);
            more = !inbox->Pending.isEmpty();
            inbox->Posted = more;
        }
        answer_->AppendText(taken);
    }
    sinceTake_.restart();
    if (more && !inbox->Stop.stop_requested()) taker_->start(FrameMilliseconds);
}

QCoro::Task<> AssistantViewModel::DrainAsync(std::stop_token stop) {
    while (HasPending() && !stop.stop_requested()) {
        ScheduleTake();
        co_await QCoro::sleepFor(std::chrono::milliseconds(FrameMilliseconds));
    }
}

QCoro::Task<> AssistantViewModel::AskAsync(std::stop_token stop) {
    const QString question = Text::Trim(input_);
    if (question.isEmpty()) co_return;
    std::vector<AssistantMessage> history = History();

    auto* user = new AssistantMessageViewModel(true, question, this);
    auto* answer = new AssistantMessageViewModel(false, QString(), this);
    AppendMessage(user);
    AppendMessage(answer);
    emit isEmptyChanged();
    setInput(QString());
    SetError(std::nullopt);
    SetBusy(true);
    ++questionId_;
    answer_ = answer;
    added_ = {user, answer};
    actionRan_ = false;

    std::optional<QString> failure;
    try {
        int round = 0;
        QString task = question;
        bool answered = false;
        while (!answered) {
            AssistantReply reply = co_await RequestAsync(history, task, stop);
            if (!reply.NeedsActions()) {
                // The final text usually is what was streamed; more of it goes through the inbox
                // as well, so that it too is drawn a frame at a time.
                if (inbox_ && reply.Text.startsWith(answer->text())) {
                    {
                        // The reply is the whole text: what is not on show yet is its rest. That
                        // is usually what is pending already; a copy of a long answer's rest (and
                        // freeing the one it replaces) would hold the screen for its length.
                        const QStringView rest = QStringView(reply.Text).mid(answer->text().size());
                        std::lock_guard lock(inbox_->Mutex);
                        if (inbox_->Pending != rest) inbox_->Pending = rest.toString();
                    }
                    QCoro::Task<> draining = DrainAsync(stop);
                    co_await std::move(draining);
                    if (stop.stop_requested()) throw OperationCancelledError(kStopped);
                }
                inbox_.reset();
                answer->SetText(reply.Text);
                answer->SetNote(FinalNote(reply));
                answered = true;
                continue;
            }
            // Text that came with calls goes to the first action entry, not to the answer.
            inbox_.reset();
            if (round + 1 >= MaxRequests) throw AssistantException(RoundLimitMessage());

            if (round == 0) history.push_back(Entry(AssistantRole::User, question));
            RemoveMessage(answer);
            const std::vector<AssistantCall> calls = reply.Calls->Items();
            QElapsedTimer sinceFrame;
            sinceFrame.start();
            for (std::size_t i = 0; i < calls.size(); ++i) {
                auto* action = new AssistantMessageViewModel(calls[i], round == 0 && i == 0 ? reply.Text : QString(), this);
                AppendMessage(action);
                added_.push_back(action);
                co_await RunAsync(action, stop);
                AppendActionEntries(history, *action);
                // Calls that end at once would all be taken in together, however many and long:
                // the screen gets a frame whenever they have held it for a share of one.
                if (i + 1 < calls.size() && sinceFrame.elapsed() >= TakeMilliseconds) {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(FrameMilliseconds));
                    if (stop.stop_requested()) throw OperationCancelledError(kStopped);
                    sinceFrame.restart();
                }
            }
            answer->SetText(QString());
            AppendMessage(answer);
            ++round;
            task = QString();
        }
    } catch (const OperationCancelledError&) {
        failure = kStopped;
    } catch (const AssistantException& e) {
        failure = e.Message();
    } catch (const std::exception& e) {
        failure = Desktop::ErrorText::Short(e);
    }
    inbox_.reset();
    taker_->stop();
    if (failure) {
        SetPending(nullptr);
        SetError(failure);
        Undo(question);
    }
    SetBusy(false);
}

QCoro::Task<AssistantReply> AssistantViewModel::RequestAsync(std::vector<AssistantMessage> history, QString task,
                                                             std::stop_token stop) {
    // A stopped question asks no more, nor reads the context of an owner that may be gone.
    if (stop.stop_requested()) throw OperationCancelledError(kStopped);
    AssistantRequest request{contextSource_ ? contextSource_() : AssistantContext{},
                             SharedList<AssistantMessage>(std::move(history)), std::move(task),
                             actions_ ? std::optional<SharedList<AssistantAction>>(actions_->Offered) : std::nullopt};
    auto inbox = std::make_shared<Inbox>();
    inbox->Stop = stop;
    inbox_ = inbox;
    // Runs on the worker: the pieces wait in this request's inbox for the UI thread.
    AssistantViewModel* self = this;
    AssistantTextCallback onText = [self, inbox](const QString& piece) { Post(self, inbox, piece); };
    std::shared_ptr<const AssistantService> service = service_;
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
    auto ask = Desktop::Worker::Run([service, request, onText, stop] { return service->AskAsync(request, onText, stop); });
    AssistantReply reply = co_await ask;
    {
        // A piece from a thread the provider left behind must not reach the final text while
        // its rest is still being shown.
        std::lock_guard lock(inbox->Mutex);
        inbox->Closed = true;
    }
    if (stop.stop_requested()) throw OperationCancelledError(kStopped);
    co_return reply;
}

QCoro::Task<> AssistantViewModel::RunAsync(AssistantMessageViewModel* message, std::stop_token stop) {
    const AssistantCall call = *message->Call();
    const AssistantAction* action = nullptr;
    if (actions_) {
        for (const AssistantAction& offered : actions_->Offered) {
            if (offered.Name == call.Name) {
                action = &offered;
                break;
            }
        }
    }
    if (!action || !actions_->Run) {
        message->SetResult(QStringLiteral("There is no action called ") + call.Name + QStringLiteral("."));
        co_return;
    }

    if (action->Changes) {
        SetPending(message);
        std::optional<AssistantDecision> decision;
        std::exception_ptr stopped;
        try {
            decision = co_await message->DecisionAsync(stop);
        } catch (...) {
            stopped = std::current_exception();
        }
        SetPending(nullptr);
        if (stopped) std::rethrow_exception(stopped);
        if (!decision->Run) {
            if (decision->Words.isEmpty()) {
                message->SetResult(QStringLiteral("The user said no, so this did not run."));
                message->SetNote(QStringLiteral("Skipped."));
            } else {
                message->SetResult(QStringLiteral("The user did not run this and said: ") + decision->Words);
                message->SetNote(QStringLiteral("Skipped. You said: ") + decision->Words);
            }
            co_return;
        }
    }

    actionRan_ = true;
    std::optional<QString> failed;
    try {
        const QString result = co_await (*actions_->Run)(call, stop);
        message->SetResult(result);
    } catch (const OperationCancelledError&) {
        throw;
    } catch (const AssistantException& e) {
        failed = e.Message();
    } catch (const std::exception& e) {
        failed = Desktop::ErrorText::Short(e);
    }
    if (failed) {
        message->SetResult(QStringLiteral("The action failed: ") + *failed);
        message->SetNote(QStringLiteral("Failed."));
    }
}

void AssistantViewModel::Undo(const QString& question) {
    auto drop = [this](AssistantMessageViewModel* message) {
        if (!message) return;
        RemoveMessage(message);
        message->deleteLater();
    };
    if (!actionRan_) {
        for (const QPointer<AssistantMessageViewModel>& message : added_) drop(message);
    } else {
        // What ran has changed the application: its record stays on show and in the history.
        for (const QPointer<AssistantMessageViewModel>& message : added_) {
            if (message && message->isAction() && !message->hasResult()) drop(message);
        }
        drop(answer_);
    }
    added_.clear();
    SetPending(nullptr);
    emit isEmptyChanged();
    // The question is never lost: it goes back into the box, to be asked again as it is; a draft
    // typed while it ran stays too, after it.
    setInput(Text::IsNullOrWhiteSpace(input_) ? question : question + QStringLiteral("\n\n") + input_);
}

void AssistantViewModel::Send() {
    if (pending_) {
        const QString words = Text::Trim(input_);
        setInput(QString());
        pending_->Decide(false, words);
        return;
    }
    if (askCommand()->canExecute()) askCommand()->execute();
}

void AssistantViewModel::Clear() {
    const std::vector<QObject*> items = messages_->Items();
    messages_->Clear();
    for (QObject* item : items) item->deleteLater();
    // Once the last entry is gone (deferred deletions run in order), the memory the conversation
    // held goes back to the system; the allocator would keep it for the process otherwise.
    if (!items.empty()) connect(items.back(), &QObject::destroyed, this, &ReleaseFreeMemory, Qt::QueuedConnection);
    SetError(std::nullopt);
    emit isEmptyChanged();
    clear_->RaiseCanExecuteChanged();
}

void AssistantViewModel::Copy(const QVariant& value) {
    const auto* message = qobject_cast<const AssistantMessageViewModel*>(value.value<QObject*>());
    if (!message) return;
    CopyText(message->isAction() ? message->resultText() : message->text());
}

void AssistantViewModel::CopyCode(const QVariant& value) {
    const auto* block = qobject_cast<const AssistantBlockViewModel*>(value.value<QObject*>());
    if (block && block->isCode()) CopyText(block->Code());
}

void AssistantViewModel::CopyText(const QString& text) {
    if (text.isEmpty() || !copyAction_) return;
    try {
        if (!copyAction_(text)) SetError(QStringLiteral("The text could not be copied to the clipboard."));
    } catch (const std::exception& e) {
        SetError(Desktop::ErrorText::Short(e));
    }
}

}  // namespace Tarvelin::Assistant
