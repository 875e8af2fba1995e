/*
 * Takes the logs folder from DiagnosticLog and opens it through Launcher, so an opener set there
 * receives this folder's URL too.
 */
#include "desktop-shell/LogsFolder.h"

#include "core/Diagnostics/DiagnosticLog.h"
#include "desktop-shell/Launcher.h"

#include <QDir>
#include <QUrl>

namespace Tarvelin::Desktop {

QString LogsFolder::Path() { return Core::Diagnostics::DiagnosticLog::LogsFolder(); }

void LogsFolder::Open() {
    const QString path = Path();
    QDir().mkpath(path);
    Launcher::Open(QUrl::fromLocalFile(path));
}

}  // namespace Tarvelin::Desktop
