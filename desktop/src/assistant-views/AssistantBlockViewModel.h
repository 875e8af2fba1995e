#pragma once

#include "assistant-views/AssistantBlocks.h"
#include "desktop-shell/ViewModelBase.h"

#include <functional>

namespace Tarvelin::Assistant {

// One block of a message on screen. While an answer streams in, the message updates its blocks in
// place, so the view keeps its elements and only redraws changed texts.
class AssistantBlockViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(bool isCode READ isCode NOTIFY isCodeChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    // The message's whole text, read when the code is copied.
    using Source = std::function<QString()>;

    // `codeAt` is where the code of the block's fence begins in the source's text (-1 for prose).
    explicit AssistantBlockViewModel(const AssistantBlock& block, qsizetype codeAt = -1, Source source = {},
                                     QObject* parent = nullptr);

    bool isCode() const { return isCode_; }
    QString language() const { return language_; }
    QString text() const { return text_; }
    // The code of the block's whole fence as the message now holds it, however the fence is shown
    // in pieces and lines cut; the text on show for prose or without a source.
    QString Code() const;

    // Takes the new block's values, announcing each only when it changes.
    void Update(const AssistantBlock& block, qsizetype codeAt = -1);

signals:
    void isCodeChanged();
    void languageChanged();
    void textChanged();

private:
    bool isCode_;
    QString language_;
    QString text_;
    qsizetype codeAt_;
    Source source_;
};

}  // namespace Tarvelin::Assistant
