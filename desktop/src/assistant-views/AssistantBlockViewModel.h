#pragma once

#include "assistant-views/AssistantBlocks.h"
#include "desktop-shell/ViewModelBase.h"

namespace Tarvelin::Assistant {

// One block of a message on screen. While an answer streams in, the message updates its blocks in
// place, so the view keeps its elements and only redraws changed texts.
class AssistantBlockViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(bool isCode READ isCode NOTIFY isCodeChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit AssistantBlockViewModel(const AssistantBlock& block, QObject* parent = nullptr);

    bool isCode() const { return isCode_; }
    QString language() const { return language_; }
    QString text() const { return text_; }

    // Takes the new block's values, announcing each only when it changes.
    void Update(const AssistantBlock& block);

signals:
    void isCodeChanged();
    void languageChanged();
    void textChanged();

private:
    bool isCode_;
    QString language_;
    QString text_;
};

}  // namespace Tarvelin::Assistant
