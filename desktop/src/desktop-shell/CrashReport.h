#pragma once

#include <QDateTime>
#include <QString>

#include <exception>

namespace Tarvelin::Desktop {

// Where a failure that nobody handled happened, and whether the application went on.
struct CrashPlace {
    bool OnUiThread = true;
    bool KeptGoing = true;
    bool operator==(const CrashPlace&) const = default;
};

// The text of a crash report: what, when, where, on which system, then the failure's
// description; lines end in CR LF; secrets are scrubbed from the whole text.
class CrashReport {
public:
    static QString Build(const QString& applicationName, const std::exception_ptr& failure, const QDateTime& when,
                         CrashPlace place);

    // The report's lines around the time, scrubbed: BeforeWhen ends with "When: ", AfterWhen runs
    // from the line end after the time through the blank line. A fatal signal's handler, which may
    // only write bytes, writes these with the time it formats itself.
    struct Head {
        QString BeforeWhen;
        QString AfterWhen;
        bool operator==(const Head&) const = default;
    };
    static Head BuildHead(const QString& applicationName, CrashPlace place);

    // The description of a process ended by a signal: "FatalSignal: " and what the signal means,
    // for SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL (others by number).
    static QString SignalDescription(int signal);

    // "Where: " text: "the screen's thread" or "a background thread", then "; the app kept going"
    // or "; the app had to close".
    static QString WhereText(CrashPlace place);
};

}  // namespace Tarvelin::Desktop
