#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace Tarvelin::Desktop {

// Asks the user a yes/no question over the current owner window.
class IDialogService {
public:
    virtual ~IDialogService() = default;

    // True only when the user answered Yes; No, Escape, Enter, closing the window, and having no
    // owner window all answer false.
    virtual QCoro::Task<bool> ConfirmAsync(QString question, QString detail) = 0;
};

}  // namespace Tarvelin::Desktop
