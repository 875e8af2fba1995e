#include "desktop-shell/Views/SettingsDialog.h"

#include "desktop-shell/SettingsViewModel.h"
#include "desktop-shell/Views/Windows.h"

#include <QQuickWindow>
#include <QVariant>

#include <memory>

namespace Tarvelin::Desktop {

QCoro::Task<bool> SettingsDialog::ShowAsync(SettingsStore& store, QWindow* owner) {
    // The model outlives the window: ShowModalAsync deletes the window only after it closed.
    auto model = std::make_unique<SettingsViewModel>(store);
    QQuickWindow* window = Windows::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("SettingsWindow"),
                                           {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
    const bool saved = co_await Windows::ShowModalAsync(window, owner);
    // The window is deleted later, through the event loop; the model must still be there then,
    // and goes as every closed window's model does.
    model.release()->Dismiss();
    co_return saved;
}

}  // namespace Tarvelin::Desktop
