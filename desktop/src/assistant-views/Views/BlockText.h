#pragma once

#include "assistant-views/AssistantBlockViewModel.h"
#include "assistant-views/InlineCode.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>

namespace Tarvelin::Assistant {

// Attached to a text item of a block view: writes the block's text into the item's document
// whenever it changes, from here rather than through a binding. A long answer changes its last
// block many times a second, and every text that passed through the script engine would be
// garbage that the engine collects by walking every object of the conversation, holding the
// screen longer the longer the conversation; and only the lines that changed are written again
// (InlineCode). Prose has its code spans in the monospace families, code is plain.
// A rich text item sets its document from its own (empty) text as it completes, wiping what was
// written before; so the view calls itemCompleted() from its Component.onCompleted, and nothing
// is written until then.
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
    // Whether the text is prose, drawn with its code spans; otherwise plain text.
    bool prose() const { return prose_; }
    void setProse(bool prose);
    // The background of code spans in prose.
    QColor codeBackground() const { return codeBackground_; }
    void setCodeBackground(const QColor& colour);
    // The item is complete: its document is its own from now on.
    Q_INVOKABLE void itemCompleted();

signals:
    void blockChanged();
    void proseChanged();
    void codeBackgroundChanged();

private:
    // Writes the block's text into the item's document; nothing without a block or before the
    // item is complete.
    void Show();

    QPointer<AssistantBlockViewModel> block_;
    InlineCode document_;
    bool completed_ = false;
    QMetaObject::Connection textChanged_;
    bool prose_ = false;
    QColor codeBackground_;
};

}  // namespace Tarvelin::Assistant
