#pragma once

#include "desktop-shell/CrashReport.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class QWindow;

namespace Tarvelin::Desktop {

// Catches what nobody handled. A failure that escapes on the UI thread while a window is open
// is saved as a scrubbed crash report and shown in the crash window, and the application goes
// on; one with no window to show it over, and any uncaught failure that ends the process, is
// saved once and leaves a pointer, so the next start shows it once.
class CrashHandler {
public:
    // Installs the handling: the guard's handler for escaped failures, the process's terminate
    // handler, the fatal signals' handler (a report and pointer for SIGSEGV, SIGABRT, ...), and a job that shows the last run's crash once the main window is visible. Call
    // first in the composition root, before the settings store is made.
    static void Attach(const QString& applicationName);

    // Builds and saves the report (crash file in the folder, default the logs folder); when the
    // application did not keep going and the file was written, records it in the pointer file.
    // Gives the report, also when saving failed.
    static QString Save(const QString& applicationName, const std::exception_ptr& failure, CrashPlace place,
                        const std::optional<QString>& folder = std::nullopt);

    // The last fatal failure's report, read once: the pointer file is deleted. None when there is
    // no pointer, its crash file is gone, or reading or deleting the pointer fails.
    static std::optional<QString> TakeLastCrash(const std::optional<QString>& folder = std::nullopt);

    // "last-crash-" + the running program's name + ".txt" in the folder (default the logs folder).
    static QString LastCrashFile(const std::optional<QString>& folder = std::nullopt);

    // The window to own a crash window: the last opened visible window, else the main window.
    static QWindow* Owner();

    // Shows the crash window modally over the owner, one at a time: while one is open, this
    // returns at once. A failure while showing is logged, never raised.
    static QCoro::Task<> ShowAsync(QWindow* owner, QString report, bool lastRun);

    // What the guard calls with an escaped failure; safe from any thread.
    static void HandleEscaped(std::exception_ptr failure);
};

}  // namespace Tarvelin::Desktop
