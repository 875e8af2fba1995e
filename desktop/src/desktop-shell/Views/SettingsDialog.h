#pragma once

#include <qcoro/qcorotask.h>

class QWindow;

namespace Tarvelin::Desktop {

class SettingsStore;

// Opens the settings window over its owner: a new model of the store's current settings each
// time, shown modally; the caller awaits its closing (on the UI thread).
class SettingsDialog {
public:
    // True when the user saved (the store then holds and has announced the new settings).
    static QCoro::Task<bool> ShowAsync(SettingsStore& store, QWindow* owner);
};

}  // namespace Tarvelin::Desktop
