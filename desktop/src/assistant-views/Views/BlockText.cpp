#include "assistant-views/Views/BlockText.h"

#include <QQuickItem>
#include <QQuickTextDocument>

#include <algorithm>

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

void BlockText::itemCompleted() {
    completed_ = true;
    Show();
}

void BlockText::Show() {
    if (!block_ || !completed_) return;
    auto* item = qobject_cast<QQuickItem*>(parent());
    auto* shown = item ? item->property("textDocument").value<QQuickTextDocument*>() : nullptr;
    if (!shown || !shown->textDocument()) return;
    const QString text = block_->text();
    // The item's cursor stands where lines are written and would ride along to the end of the
    // block, so that Shift with a press would select from there: it stays where it was.
    const int cursor = item->property("cursorPosition").toInt();
    const bool selected = item->property("selectionStart").toInt() != item->property("selectionEnd").toInt();
    document_.Show(*shown->textDocument(),
                   prose_ ? InlineCode::ProseLines(text) : InlineCode::PlainLines(text),
                   prose_ ? codeBackground_ : QColor());
    if (!selected) item->setProperty("cursorPosition", std::min(cursor, item->property("length").toInt()));
    // An item given a long text follows the view it is scrolled in, and while any item does, every
    // change of size above it visits every block of the conversation and redraws each such item:
    // a long answer would cost more the longer it grew. A block is small and drawn whole (blocks
    // out of view are hidden), so its item has nothing to follow.
    if (item->flags().testFlag(QQuickItem::ItemObservesViewport)) item->setFlag(QQuickItem::ItemObservesViewport, false);
}

}  // namespace Tarvelin::Assistant
