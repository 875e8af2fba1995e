#pragma once

#include <QDateTime>
#include <QString>

namespace Tarvelin::Core {

// What logs, crash reports and the About window say about the running program.
class AppInfo {
public:
    // The application's version as major.minor.build, or "unknown" when it has none.
    static QString Version();

    // The operating system, the processor architecture (X64, Arm64, ...) and the runtime:
    // "Debian GNU/Linux 12 (bookworm) (X64), Qt 6.4.2".
    static QString SystemDescription();

    // "yyyy-MM-dd HH:mm:ss" and the offset from UTC as +hh:mm.
    static QString LocalTimeText(const QDateTime& local);
};

}  // namespace Tarvelin::Core
