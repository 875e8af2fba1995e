#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace Tarvelin::Core::Diagnostics {

// The process-wide diagnostics log: off by default; when on, one UTF-8 file per run in the logs
// folder, four header lines, then one time-stamped, scrubbed record per call. It never throws
// into its callers for a file-system failure: it turns itself off or returns no path.
//
// On first use in a process it reads TARVELIN_DIAGNOSTICS and turns itself on when asked to.
class DiagnosticLog {
public:
    // A log file is open.
    static bool IsOn();

    // The open log file's full path; none while the log is off.
    static std::optional<QString> FilePath();

    // The default folder of log and crash files: logs under the application folder.
    static QString LogsFolder();

    // Opens a new log file in the folder (default: logs under the application folder) and returns
    // its path; while on, returns the open file's path and ignores the folder. None on failure.
    static std::optional<QString> TurnOn(const std::optional<QString>& folder = std::nullopt);

    // Writes "Diagnostics turned off." under "Log" and closes the file.
    static void TurnOff();

    // Appends one record under the area when the log is on; a null message is written as empty.
    static void Write(const QString& area, const QString& message);

    // Writes "<what> failed: <description>" under the area when the log is on. Builds nothing
    // when it is off.
    static void Error(const QString& area, const QString& what, const std::exception& error);
    static void Error(const QString& area, const QString& what, const std::exception_ptr& error);

    // The error's full type name and message, then "  Inner: " lines for its inner chain, scrubbed.
    // Each message is the one a log may hold (LogMessageOf): a server's words in it are told by
    // the error's number and masked, or withheld where they may quote row values.
    static QString Describe(const std::exception& error);
    static QString Describe(const std::exception_ptr& error);

    // Scrubs the text, logs it under "Crash" when on, and writes it to a new crash file in the
    // folder (default: logs under the application folder). Returns the file's path, none when it
    // could not be written.
    static std::optional<QString> SaveCrash(const QString& text, const std::optional<QString>& folder = std::nullopt);

    // Deletes this program's oldest crash files in the folder (default: logs under the application
    // folder) so that one more crash file makes ten at most, as SaveCrash does before it writes.
    // Nothing when the folder is missing or cannot be listed; never throws for the file system.
    static void MakeRoomForCrash(const std::optional<QString>& folder = std::nullopt);

    // True for "1", "true", "yes" or "on" in any case with blanks around; false for null.
    static bool IsAskedFor(const QString& value);

    // The running executable's name made safe for file names.
    static QString AppName();
};

}  // namespace Tarvelin::Core::Diagnostics
