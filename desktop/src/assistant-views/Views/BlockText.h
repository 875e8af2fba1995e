#pragma once

#include "assistant-views/AssistantBlockViewModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>

namespace Tarvelin::Assistant {

// Attached to a text item of a block view: gives the item the block's text whenever it changes,
// from here rather than through a binding. A long answer changes its last block many times a
// second, and every text that passed through the script engine would be garbage that the engine
// collects by walking every object of the conversation, holding the screen longer the longer the
// conversation. Prose is our own escaped rich text (InlineCode::Html), code is plain text.
class BlockText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("BlockText is only attached to a text item.")
    QML_ATTACHED(Tarvelin::Assistant::BlockText)
    Q_PROPERTY(Tarvelin::Assistant::AssistantBlockViewModel* block READ block WRITE setBlock NOTIFY blockChanged)
    Q_PROPERTY(bool prose READ prose WRITE setProse NOTIFY proseChanged)
    Q_PROPERTY(QColor codeBackground READ codeBackground WRITE setCodeBackground NOTIFY codeBackgroundChanged)

public:
    explicit BlockText(QObject* item) : QObject(item) {}
    static BlockText* qmlAttachedProperties(QObject* item) { return new BlockText(item); }

    AssistantBlockViewModel* block() const { return block_; }
    void setBlock(AssistantBlockViewModel* block);
    // Whether the text is prose, drawn as rich text with its code spans; otherwise plain text.
    bool prose() const { return prose_; }
    void setProse(bool prose);
    // The background of code spans in prose.
    QColor codeBackground() const { return codeBackground_; }
    void setCodeBackground(const QColor& colour);

signals:
    void blockChanged();
    void proseChanged();
    void codeBackgroundChanged();

private:
    // Sets the item's text from the block; nothing without a block.
    void Show();

    QPointer<AssistantBlockViewModel> block_;
    QMetaObject::Connection textChanged_;
    bool prose_ = false;
    QColor codeBackground_;
};

}  // namespace Tarvelin::Assistant
