/*
 * Carries out the desktop steps that QML asks for: setting a copy action, raising a window and
 * showing the settings modally. openSettings checks its arguments, then starts a coroutine that
 * owns the settings model while the window is open. The conversation and the item are held by
 * QPointer, since either may be destroyed during that wait.
 */
#include "assistant-views/Views/AssistantViews.h"

#include "assistant-views/AssistantSettingsViewModel.h"
#include "core/Clipboard/ClipboardWriter.h"
#include "desktop-shell/Guard.h"
#include "desktop-shell/Views/Windows.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace Tarvelin::Assistant {

void AssistantViews::useClipboard(AssistantViewModel* assistant) const {
    // A copy action set earlier stays, so a repeated call changes nothing.
    if (assistant && !assistant->HasCopyAction()) assistant->SetCopyAction(&Core::Clipboard::ClipboardWriter::SetText);
}

void AssistantViews::openSettings(AssistantViewModel* assistant, QQuickItem* item) const {
    if (!assistant || !item || !item->window()) return;
    Desktop::Guard::Detach(OpenSettingsAsync(assistant, item));
}

void AssistantViews::bringToFront(QWindow* window) const {
    if (!window) return;
    // Raising changes only the stacking order; the keyboard focus has to be requested separately.
    window->raise();
    window->requestActivate();
}

QCoro::Task<> AssistantViews::OpenSettingsAsync(QPointer<AssistantViewModel> assistant, QPointer<QQuickItem> item) {
    // A QCoro task runs from the call up to its first suspension, so the conversation openSettings
    // checked is still there; after the co_await it has to be checked again.
    std::unique_ptr<AssistantSettingsViewModel> model(assistant->newSettings());
    QQuickWindow* window = Desktop::Windows::Create(QStringLiteral("Tarvelin.Assistant"),
                                                    QStringLiteral("AssistantSettingsWindow"),
                                                    {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
    QCoro::Task<bool> shown = Desktop::Windows::ShowModalAsync(window, item ? item->window() : nullptr);
    co_await shown;
    // After the window, which goes through the event loop too; a listing or a test still waiting
    // stops, and the model goes once it has ended.
    model.release()->Dismiss();
    if (assistant) assistant->refresh();
    if (item) QMetaObject::invokeMethod(item, "focusQuestion");
}

}  // namespace Tarvelin::Assistant
