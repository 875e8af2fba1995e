/*
 * Turns a message's growing text into a list of block view models, and lets a coroutine wait for
 * the user's decision on an action. Text changes pass through SplitTail(), which splits again only
 * from the last settled point and reuses the block objects already in the list. DecisionAsync()
 * suspends in an awaiter that stores its handle in the message; Decide() or a stop request then
 * posts a Wake() through the event loop, which resumes it. A wait number ties each posted wake to
 * the wait it was meant for.
 */
#include "assistant-views/AssistantMessageViewModel.h"

#include "assistant-views/AssistantBlockViewModel.h"
#include "base/Error.h"
#include "base/RecordText.h"
#include "base/Text.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace Tarvelin::Assistant {

QString AssistantDecision::ToString() const {
    return RecordText(u"AssistantDecision").Field(u"Run", Run).Field(u"Words", Words).Done();
}

// Suspends until Wake resumes it: after a decision, or after a stop, each posted through the
// event loop. The stop callback may run on any thread, so it only posts.
class AssistantMessageViewModel::DecisionAwaiter {
public:
    DecisionAwaiter(AssistantMessageViewModel* message, std::stop_token stop)
        : message_(message), stop_(std::move(stop)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiter) {
        // A new number for each wait makes a wake still queued from an earlier one harmless.
        const std::uint64_t wait = ++message_->waitNumber_;
        message_->waiter_ = waiter;
        QPointer<AssistantMessageViewModel> target(message_);
        auto post = [target, wait] {
            QMetaObject::invokeMethod(
                target.data(), [target, wait] { if (target) target->Wake(wait); }, Qt::QueuedConnection);
        };
        // A decision made before anyone waited, or a stop already requested, is posted too, so the
        // coroutine is never resumed from inside its own suspension. A stop that arrives between
        // this check and the registration runs the callback at once, which again only posts.
        if (message_->decision_ || stop_.stop_requested()) post();
        else onStop_ = std::make_shared<std::stop_callback<std::function<void()>>>(stop_, std::function<void()>(post));
    }

    AssistantDecision await_resume() {
        // Unregisters the stop callback first; if it is running on another thread, its destructor
        // waits for it to finish.
        onStop_.reset();
        // A decision wins over a stop when both have come by the time the coroutine resumes.
        if (message_->decision_) return *message_->decision_;
        throw OperationCancelledError(QStringLiteral("The decision was not awaited to its end."));
    }

private:
    AssistantMessageViewModel* message_;
    std::stop_token stop_;
    std::shared_ptr<std::stop_callback<std::function<void()>>> onStop_;
};

AssistantMessageViewModel::AssistantMessageViewModel(bool isUser, const QString& text, QObject* parent)
    : ViewModelBase(parent), isUser_(isUser), blocks_(new Tarvelin::Desktop::ViewModelList(this)) {
    SetText(text);
}

AssistantMessageViewModel::AssistantMessageViewModel(AssistantCall call, const QString& text, QObject* parent)
    : ViewModelBase(parent),
      isUser_(false),
      call_(std::move(call)),
      arguments_(AssistantBlocks::ArgumentsText(call_->Arguments)),
      shownArguments_(AssistantBlocks::Excerpt(arguments_)),
      blocks_(new Tarvelin::Desktop::ViewModelList(this)) {
    SetText(text);
}

QString AssistantMessageViewModel::who() const {
    if (isUser_) return QStringLiteral("You");
    if (call_) return QStringLiteral("Action: ") + call_->Name;
    return QStringLiteral("Assistant");
}

bool AssistantMessageViewModel::canCopy() const {
    if (call_) return !resultText().isEmpty();
    return !isUser_ && !text_.isEmpty();
}

void AssistantMessageViewModel::SetText(const QString& text) {
    if (text == text_) return;
    // Text that merely extends the old text goes the append route, which keeps the settled blocks
    // and the resume point. Anything else is split from the beginning.
    if (!text_.isEmpty() && text.startsWith(text_)) {
        AppendText(text.mid(text_.size()));
        return;
    }
    const bool wasThinking = isThinking();
    text_ = text;
    settledBlocks_ = 0;
    resume_ = {};
    SplitTail();
    AnnounceText(wasThinking);
}

void AssistantMessageViewModel::AppendText(const QString& piece) {
    if (piece.isEmpty()) return;
    // Read before the text changes, so that AnnounceText() can tell whether the state flipped.
    const bool wasThinking = isThinking();
    text_ += piece;
    SplitTail();
    AnnounceText(wasThinking);
}

void AssistantMessageViewModel::AnnounceText(bool wasThinking) {
    emit textChanged();
    emit canCopyChanged();
    if (wasThinking != isThinking()) emit isThinkingChanged();
}

void AssistantMessageViewModel::SplitTail() {
    const AssistantSplit split = AssistantBlocks::SplitFrom(text_, resume_);
    const std::vector<QObject*>& items = blocks_->Items();
    for (std::size_t i = 0; i < split.Blocks.size(); ++i) {
        // The split's indexes count from the resume point, so the settled blocks before it are
        // skipped. With 3 settled and a split of 2 blocks, items 3 and 4 are written; if 1 of
        // those is settled, the next split starts at item 4.
        const std::size_t at = settledBlocks_ + i;
        if (at < items.size()) static_cast<AssistantBlockViewModel*>(items[at])->Update(split.Blocks[i], split.CodeAt[i]);
        else blocks_->Append(new AssistantBlockViewModel(
            split.Blocks[i], split.CodeAt[i], [this] { return text_; }, this));
    }
    const std::size_t wanted = settledBlocks_ + split.Blocks.size();
    if (blocks_->Items().size() > wanted) {
        // Copied before Remove() takes them out of the list, since they still have to be deleted
        // afterwards. Leftovers occur when a replaced text gives fewer blocks than the old one.
        const std::vector<QObject*> dropped(blocks_->Items().begin() + static_cast<std::ptrdiff_t>(wanted),
                                            blocks_->Items().end());
        blocks_->Remove(static_cast<int>(wanted), static_cast<int>(dropped.size()));
        for (QObject* block : dropped) block->deleteLater();
    }
    settledBlocks_ += split.Settled;
    resume_ = split.Resume;
}

void AssistantMessageViewModel::SetResult(std::optional<QString> result) {
    if (result_ == result) return;
    result_ = std::move(result);
    shownResult_ = AssistantBlocks::ResultExcerpt(resultText());
    resultLines_->SetText(shownResult_.Shown);
    emit resultChanged();
    // For an action, canCopy() depends on the result text rather than on the message text.
    emit canCopyChanged();
}

void AssistantMessageViewModel::SetNote(std::optional<QString> note) {
    if (note_ == note) return;
    const bool wasThinking = isThinking();
    note_ = std::move(note);
    emit noteChanged();
    if (wasThinking != isThinking()) emit isThinkingChanged();
}

void AssistantMessageViewModel::SetPending(bool pending) {
    SetProperty(pending_, pending, &AssistantMessageViewModel::isPendingChanged);
}

QCoro::Task<AssistantDecision> AssistantMessageViewModel::DecisionAsync(std::stop_token stop) {
    SetPending(true);
    // The message may be gone by the time the coroutine continues, so the pending flag is touched
    // only through this guarded pointer.
    QPointer<AssistantMessageViewModel> self(this);
    try {
        DecisionAwaiter wait(this, stop);
        AssistantDecision decision = co_await wait;
        if (self) SetPending(false);
        co_return decision;
    } catch (...) {
        if (self) SetPending(false);
        throw;
    }
}

void AssistantMessageViewModel::Decide(bool run, const QString& words) {
    // The first decision stands; later calls change nothing.
    if (decision_) return;
    decision_ = AssistantDecision{run, Text::Trim(words)};
    // With nobody waiting, the stored decision is picked up by the next await_suspend().
    if (!waiter_) return;
    const std::uint64_t wait = waitNumber_;
    QMetaObject::invokeMethod(
        this, [this, wait] { Wake(wait); }, Qt::QueuedConnection);
}

void AssistantMessageViewModel::Wake(std::uint64_t wait) {
    // A decision and a stop may both post a wake for the same wait: the first clears the handle,
    // and the second ends here.
    if (!waiter_ || wait != waitNumber_) return;
    // The handle is cleared before resuming, because the resumed code may start another wait and
    // store a new handle that must survive.
    std::exchange(waiter_, {}).resume();
}

}  // namespace Tarvelin::Assistant
