#include "assistant-views/AssistantBlockViewModel.h"

namespace Tarvelin::Assistant {

AssistantBlockViewModel::AssistantBlockViewModel(const AssistantBlock& block, QObject* parent)
    : ViewModelBase(parent), isCode_(block.IsCode), language_(block.Language), text_(block.Text) {}

void AssistantBlockViewModel::Update(const AssistantBlock& block) {
    // Announced only on a change: every announcement makes the view bind its block again.
    if (isCode_ != block.IsCode) {
        isCode_ = block.IsCode;
        emit isCodeChanged();
    }
    SetProperty(language_, block.Language, &AssistantBlockViewModel::languageChanged);
    SetProperty(text_, block.Text, &AssistantBlockViewModel::textChanged);
}

}  // namespace Tarvelin::Assistant
