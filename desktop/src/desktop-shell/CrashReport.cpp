#include "desktop-shell/CrashReport.h"

#include "core/AppInfo.h"
#include "core/Diagnostics/DiagnosticLog.h"
#include "core/Diagnostics/SecretScrubber.h"
#include "core/TarvelinLinks.h"

namespace Tarvelin::Desktop {

using Core::AppInfo;
using Core::Diagnostics::DiagnosticLog;

QString CrashReport::WhereText(CrashPlace place) {
    return (place.OnUiThread ? QStringLiteral("the screen's thread") : QStringLiteral("a background thread")) +
           (place.KeptGoing ? QStringLiteral("; the app kept going") : QStringLiteral("; the app had to close"));
}

QString CrashReport::Build(const QString& applicationName, const std::exception_ptr& failure, const QDateTime& when,
                           CrashPlace place) {
    const QString newLine = QStringLiteral("\r\n");
    QString text;
    text += applicationName + u' ' + AppInfo::Version() + newLine;
    text += QStringLiteral("When: ") + AppInfo::LocalTimeText(when) + newLine;
    text += QStringLiteral("System: ") + AppInfo::SystemDescription() + newLine;
    text += QStringLiteral("Where: ") + WhereText(place) + newLine;
    text += QStringLiteral("Diagnostics log: ") + DiagnosticLog::FilePath().value_or(QStringLiteral("off")) + newLine;
    text += QStringLiteral("Support: ") + Core::TarvelinLinks::SupportAddress() + newLine;
    text += newLine;
    QString description = DiagnosticLog::Describe(failure);
    description.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', newLine);
    text += description + newLine;
    return Core::Diagnostics::SecretScrubber::Scrub(text);
}

}  // namespace Tarvelin::Desktop
