/*
 * Builds the text of a crash report. BuildHead() makes the lines around the time, and Build()
 * joins them with the time and the exception's description. A fatal signal's handler cannot build
 * strings, so its texts, from BuildHead() and SignalDescription(), are prepared beforehand.
 */
#include "desktop-shell/CrashReport.h"

#include "core/AppInfo.h"
#include "core/Diagnostics/DiagnosticLog.h"
#include "core/Diagnostics/SecretScrubber.h"
#include "core/TarvelinLinks.h"

#include <csignal>

namespace Tarvelin::Desktop {

using Core::AppInfo;
using Core::Diagnostics::DiagnosticLog;

QString CrashReport::WhereText(CrashPlace place) {
    return (place.OnUiThread ? QStringLiteral("the screen's thread") : QStringLiteral("a background thread")) +
           (place.KeptGoing ? QStringLiteral("; the app kept going") : QStringLiteral("; the app had to close"));
}

CrashReport::Head CrashReport::BuildHead(const QString& applicationName, CrashPlace place) {
    const QString newLine = QStringLiteral("\r\n");
    Head head;
    head.BeforeWhen = applicationName + u' ' + AppInfo::Version() + newLine + QStringLiteral("When: ");
    head.AfterWhen = newLine + QStringLiteral("System: ") + AppInfo::SystemDescription() + newLine;
    head.AfterWhen += QStringLiteral("Where: ") + WhereText(place) + newLine;
    // Read at each call, so a head built earlier still names the log as it was then; "off" stands
    // for no log file.
    head.AfterWhen +=
        QStringLiteral("Diagnostics log: ") + DiagnosticLog::FilePath().value_or(QStringLiteral("off")) + newLine;
    head.AfterWhen += QStringLiteral("Support: ") + Core::TarvelinLinks::SupportAddress() + newLine + newLine;
    // Scrubbed here as well as in Build(), because the signal handler writes both parts out as
    // they are.
    head.BeforeWhen = Core::Diagnostics::SecretScrubber::Scrub(head.BeforeWhen);
    head.AfterWhen = Core::Diagnostics::SecretScrubber::Scrub(head.AfterWhen);
    return head;
}

QString CrashReport::SignalDescription(int signal) {
    const char* name = nullptr;
    const char* meaning = nullptr;
    switch (signal) {
        case SIGSEGV:
            name = "SIGSEGV";
            meaning = "it touched memory it may not use";
            break;
        case SIGABRT:
            name = "SIGABRT";
            meaning = "it was aborted";
            break;
        case SIGBUS:
            name = "SIGBUS";
            meaning = "it read memory that is not there";
            break;
        case SIGFPE:
            name = "SIGFPE";
            meaning = "an arithmetic fault, such as a division by zero";
            break;
        case SIGILL:
            name = "SIGILL";
            meaning = "it ran an instruction the processor does not have";
            break;
        default: break;
    }
    // SIGFPE ends the sentence with "SIGFPE (an arithmetic fault, such as a division by zero)."; a
    // signal without a case, say 15, ends it with "signal 15."
    const QString what = name ? QString::fromLatin1(name) + QStringLiteral(" (") + QString::fromLatin1(meaning) + u')'
                              : QStringLiteral("signal ") + QString::number(signal);
    return QStringLiteral("FatalSignal: The process was ended by ") + what + u'.';
}

QString CrashReport::Build(const QString& applicationName, const std::exception_ptr& failure, const QDateTime& when,
                           CrashPlace place) {
    const QString newLine = QStringLiteral("\r\n");
    const Head head = BuildHead(applicationName, place);
    QString text = head.BeforeWhen + AppInfo::LocalTimeText(when) + head.AfterWhen;
    QString description = DiagnosticLog::Describe(failure);
    // CR LF is folded to LF first; otherwise an existing CR LF would come out as CR CR LF. After
    // both steps "a\r\nb\nc" has CR LF at both breaks.
    description.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', newLine);
    text += description + newLine;
    // The description is text that BuildHead() has not scrubbed, so the joined report is scrubbed
    // whole.
    return Core::Diagnostics::SecretScrubber::Scrub(text);
}

}  // namespace Tarvelin::Desktop
