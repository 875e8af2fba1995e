#pragma once

#include "desktop-shell/IDialogService.h"

#include <functional>

class QWindow;

namespace Tarvelin::Desktop {

// Asks yes/no questions in the ConfirmWindow, modally over the window the owner function gives.
class DialogService : public IDialogService {
public:
    using OwnerFunction = std::function<QWindow*()>;

    // The composition root passes a function giving the last open window, else the main window.
    explicit DialogService(OwnerFunction owner);

    // No owner: false at once, nothing shown.
    QCoro::Task<bool> ConfirmAsync(QString question, QString detail) override;

private:
    OwnerFunction owner_;
};

}  // namespace Tarvelin::Desktop
