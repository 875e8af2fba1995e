/*
 * Holds what the view shows of one block and overwrites it in place on each update, while copying
 * fenced code goes back through the source callback to the message's current text, so a cut or
 * partial piece still yields its whole fence.
 */
#include "assistant-views/AssistantBlockViewModel.h"

namespace Tarvelin::Assistant {

AssistantBlockViewModel::AssistantBlockViewModel(const AssistantBlock& block, qsizetype codeAt, Source source,
                                                 QObject* parent)
    : ViewModelBase(parent),
      isCode_(block.IsCode),
      language_(block.Language),
      text_(block.Text),
      codeAt_(codeAt),
      source_(std::move(source)) {}

QString AssistantBlockViewModel::Code() const {
    if (!isCode_ || codeAt_ < 0 || !source_) return text_;
    return AssistantBlocks::FenceCode(source_(), codeAt_);
}

void AssistantBlockViewModel::Update(const AssistantBlock& block, qsizetype codeAt) {
    // Stored without a signal because no property exposes it; Code() reads it at the next copy.
    codeAt_ = codeAt;
    // Announced only on a change: every announcement makes the view bind its block again.
    if (isCode_ != block.IsCode) {
        isCode_ = block.IsCode;
        emit isCodeChanged();
    }
    SetProperty(language_, block.Language, &AssistantBlockViewModel::languageChanged);
    SetProperty(text_, block.Text, &AssistantBlockViewModel::textChanged);
}

}  // namespace Tarvelin::Assistant
