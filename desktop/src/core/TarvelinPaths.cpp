#include "core/TarvelinPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace Tarvelin::Core {

QString TarvelinPaths::AppDataFolder() {
    // GenericDataLocation honours XDG_DATA_HOME (when absolute) and falls back to ~/.local/share.
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(home).filePath(QStringLiteral("Tarvelin"));
}

}  // namespace Tarvelin::Core
