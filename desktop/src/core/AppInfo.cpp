/*
 * Builds the short texts that describe the running program, from Qt's application and system
 * information. It keeps no state; the two helpers serve the system description and the time text.
 */
#include "core/AppInfo.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QVersionNumber>

#include <cstdlib>

namespace Tarvelin::Core {
namespace {

QString ArchitectureName() {
    const QString arch = QSysInfo::currentCpuArchitecture();
    if (arch == u"x86_64") return QStringLiteral("X64");
    if (arch == u"i386") return QStringLiteral("X86");
    if (arch == u"arm64") return QStringLiteral("Arm64");
    if (arch == u"arm") return QStringLiteral("Arm");
    return arch;
}

QString OffsetText(const QDateTime& local) {
    const int seconds = local.offsetFromUtc();
    // The sign is written apart, so the division works on the absolute value: -12600 seconds give
    // 210 minutes and "-03:30".
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(QChar(seconds < 0 ? u'-' : u'+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString AppInfo::Version() {
    const QVersionNumber v = QVersionNumber::fromString(QCoreApplication::applicationVersion());
    if (v.isNull()) return QStringLiteral("unknown");
    return QStringLiteral("%1.%2.%3").arg(v.majorVersion()).arg(v.minorVersion()).arg(v.microVersion());
}

QString AppInfo::SystemDescription() {
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + ArchitectureName() + QStringLiteral("), Qt ") +
           QStringLiteral(QT_VERSION_STR);
}

QString AppInfo::LocalTimeText(const QDateTime& local) {
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + OffsetText(local);
}

}  // namespace Tarvelin::Core
