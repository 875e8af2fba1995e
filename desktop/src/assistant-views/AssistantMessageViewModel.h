#pragma once

#include "assistant/AssistantRecords.h"
#include "assistant-views/AssistantBlocks.h"
#include "assistant-views/AssistantTextLines.h"
#include "desktop-shell/ViewModelList.h"
#include "desktop-shell/Command.h"
#include "desktop-shell/ViewModelBase.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstdint>
#include <optional>
#include <stop_token>

namespace Tarvelin::Assistant {

// The user's answer to an action that changes something: run it, or not, with the words the user
// typed instead (trimmed; empty when none).
struct AssistantDecision {
    bool Run = false;
    QString Words;

    QString ToString() const;
    friend bool operator==(const AssistantDecision&, const AssistantDecision&) = default;
};

// One entry of the conversation on screen: the user's question, an answer of the assistant, or
// one action (tool call) the model asked for, with its result and, for an action that changes
// something, the user's decision.
class AssistantMessageViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(bool isUser READ isUser CONSTANT)
    Q_PROPERTY(bool isAnswer READ isAnswer CONSTANT)
    Q_PROPERTY(bool isAction READ isAction CONSTANT)
    Q_PROPERTY(QString who READ who CONSTANT)
    Q_PROPERTY(QString arguments READ arguments CONSTANT)
    Q_PROPERTY(QString shownArguments READ shownArguments CONSTANT)
    Q_PROPERTY(QString argumentsNote READ argumentsNote CONSTANT)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString result READ resultText NOTIFY resultChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(Tarvelin::Assistant::AssistantTextLines* resultLines READ resultLines CONSTANT)
    Q_PROPERTY(QString resultNote READ resultNote NOTIFY resultChanged)
    Q_PROPERTY(QString note READ noteText NOTIFY noteChanged)
    Q_PROPERTY(bool hasNote READ hasNote NOTIFY noteChanged)
    Q_PROPERTY(bool isPending READ isPending NOTIFY isPendingChanged)
    Q_PROPERTY(bool isThinking READ isThinking NOTIFY isThinkingChanged)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY canCopyChanged)
    Q_PROPERTY(Tarvelin::Desktop::ViewModelList* blocks READ blocks CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* runCommand READ runCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* skipCommand READ skipCommand CONSTANT)

public:
    // A question (isUser) or an answer.
    AssistantMessageViewModel(bool isUser, const QString& text, QObject* parent = nullptr);
    // An action: the call and the text the model wrote with it.
    AssistantMessageViewModel(AssistantCall call, const QString& text, QObject* parent = nullptr);

    bool isUser() const { return isUser_; }
    bool isAnswer() const { return !isUser_ && !call_; }
    bool isAction() const { return call_.has_value(); }
    const std::optional<AssistantCall>& Call() const { return call_; }
    // "You", "Assistant", or "Action: " and the call's name.
    QString who() const;
    // The call's arguments one per line (as written when they are too long to read so, see
    // AssistantBlocks::ArgumentsText); empty without a call. Whole: what a copy gives.
    QString arguments() const { return arguments_; }
    // What the card shows of them, an excerpt whatever their size, and the note saying how much
    // is left out (empty when nothing is).
    QString shownArguments() const { return shownArguments_.Shown; }
    QString argumentsNote() const { return AssistantBlocks::ExcerptNote(shownArguments_); }

    QString text() const { return text_; }
    // Splits the text into blocks, updating the existing block view models in place. A text that
    // continues the current one is appended.
    void SetText(const QString& text);
    // Re-splits only the growing tail: the blocks settled before it are neither split nor touched
    // again, so a long answer costs time in proportion to its length.
    void AppendText(const QString& piece);

    const std::optional<QString>& Result() const { return result_; }
    QString resultText() const { return result_.value_or(QString()); }
    bool hasResult() const { return result_.has_value(); }
    void SetResult(std::optional<QString> result);
    // The lines of what the card shows of the result, whole unless it is too large to show at once
    // (see AssistantBlocks::ResultExcerpt), for a scroll box that lays out only the lines in view;
    // and the note on what it leaves out.
    AssistantTextLines* resultLines() const { return resultLines_; }
    QString resultNote() const { return AssistantBlocks::ExcerptNote(shownResult_); }

    const std::optional<QString>& Note() const { return note_; }
    QString noteText() const { return note_.value_or(QString()); }
    bool hasNote() const { return note_.has_value(); }
    void SetNote(std::optional<QString> note);

    bool isPending() const { return pending_; }
    // An answer whose text is still empty and that has no note: the view shows that the model is
    // thinking. An empty answer with a note (cut, paused) has ended.
    bool isThinking() const { return isAnswer() && text_.isEmpty() && !note_; }
    // An action with a non-empty result, or an answer with text.
    bool canCopy() const;

    Tarvelin::Desktop::ViewModelList* blocks() const { return blocks_; }
    Desktop::Command* runCommand() const { return run_; }
    Desktop::Command* skipCommand() const { return skip_; }

    // Waits for the decision, pending meanwhile; the wait always resumes through the event loop,
    // never inside the call that decides. Stop ends the wait with OperationCancelledError and
    // leaves the entry undecided. IsPending is false again in every case.
    QCoro::Task<AssistantDecision> DecisionAsync(std::stop_token stop);
    // Decides (run, words trimmed) unless decided already; a later call does nothing.
    void Decide(bool run, const QString& words = QString());
    bool IsDecided() const { return decision_.has_value(); }

signals:
    void textChanged();
    void resultChanged();
    void noteChanged();
    void isPendingChanged();
    void isThinkingChanged();
    void canCopyChanged();

private:
    class DecisionAwaiter;

    void SetPending(bool pending);
    // Splits from the resume point on and updates the blocks after the settled ones.
    void SplitTail();
    void AnnounceText(bool wasThinking);
    // Resumes the wait numbered `wait`, when it still waits.
    void Wake(std::uint64_t wait);

    bool isUser_;
    std::optional<AssistantCall> call_;
    QString text_;
    QString arguments_;
    AssistantExcerpt shownArguments_;
    std::optional<QString> result_;
    AssistantExcerpt shownResult_;
    AssistantTextLines* resultLines_ = new AssistantTextLines(this);
    std::optional<QString> note_;
    bool pending_ = false;
    Tarvelin::Desktop::ViewModelList* blocks_;
    std::size_t settledBlocks_ = 0;
    AssistantSplitState resume_;
    Desktop::Command* run_ = new Desktop::Command([this] { Decide(true); }, {}, this);
    Desktop::Command* skip_ = new Desktop::Command([this] { Decide(false); }, {}, this);

    std::optional<AssistantDecision> decision_;
    std::coroutine_handle<> waiter_;
    std::uint64_t waitNumber_ = 0;
};

}  // namespace Tarvelin::Assistant
