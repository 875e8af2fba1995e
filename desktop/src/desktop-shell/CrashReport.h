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

    // "Where: " text: "the screen's thread" or "a background thread", then "; the app kept going"
    // or "; the app had to close".
    static QString WhereText(CrashPlace place);
};

}  // namespace Tarvelin::Desktop
