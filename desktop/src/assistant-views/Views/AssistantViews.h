#pragma once

#include "assistant-views/AssistantViewModel.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QWindow>
#include <QtQml/qqml.h>

#include <qcoro/qcorotask.h>

namespace Tarvelin::Assistant {

// What the assistant's views need beyond bindings: the settings window opened modally over the
// view's window, the clipboard as the conversation's copy action, and bringing a window to the
// front. (The text of a block reaches its item through BlockText.)
class AssistantViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit AssistantViews(QObject* parent = nullptr) : QObject(parent) {}

    // Gives the conversation the clipboard as its copy action when it has none.
    Q_INVOKABLE void useClipboard(Tarvelin::Assistant::AssistantViewModel* assistant) const;
    // Opens the settings window over the item's window, then refreshes the conversation and
    // calls the item's focusQuestion(). Nothing without a conversation or a window.
    Q_INVOKABLE void openSettings(Tarvelin::Assistant::AssistantViewModel* assistant, QQuickItem* item) const;
    Q_INVOKABLE void bringToFront(QWindow* window) const;

private:
    static QCoro::Task<> OpenSettingsAsync(QPointer<AssistantViewModel> assistant, QPointer<QQuickItem> item);
};

}  // namespace Tarvelin::Assistant
