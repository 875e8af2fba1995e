#include "assistant-views/Views/BlockText.h"

namespace Tarvelin::Assistant {

void BlockText::setBlock(AssistantBlockViewModel* block) {
    if (block_ == block) return;
    disconnect(textChanged_);
    block_ = block;
    if (block_) textChanged_ = connect(block_, &AssistantBlockViewModel::textChanged, this, &BlockText::Show);
    emit blockChanged();
    Show();
}

void BlockText::setProse(bool prose) {
    if (prose_ == prose) return;
    prose_ = prose;
    emit proseChanged();
    Show();
}

void BlockText::setCodeBackground(const QColor& colour) {
    if (codeBackground_ == colour) return;
    codeBackground_ = colour;
    emit codeBackgroundChanged();
    if (prose_) Show();
}

void BlockText::Show() {
    if (!block_) return;
    const QString text = block_->text();
    parent()->setProperty("text", prose_ ? InlineCode::Html(text, codeBackground_.name(QColor::HexRgb)) : text);
}

}  // namespace Tarvelin::Assistant
