#pragma once

#include <QString>

namespace Tarvelin::Desktop {

// The folder of diagnostics logs and crash reports, opened in the file browser.
class LogsFolder {
public:
    // The application folder's "logs".
    static QString Path();

    // Creates the folder when missing (failures ignored) and asks the desktop to open it.
    static void Open();
};

}  // namespace Tarvelin::Desktop
