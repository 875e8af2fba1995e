/*
 * Sends each URL to one process-wide opener, or to QDesktopServices while none is set, and passes
 * the answer back.
 */
#include "desktop-shell/Launcher.h"

#include <QDesktopServices>

namespace Tarvelin::Desktop {
namespace {

Launcher::Opener& Slot() {
    static Launcher::Opener opener;
    return opener;
}

}  // namespace

bool Launcher::Open(const QUrl& url) {
    if (Slot()) return Slot()(url);
    return QDesktopServices::openUrl(url);
}

void Launcher::SetOpener(Opener opener) { Slot() = std::move(opener); }

}  // namespace Tarvelin::Desktop
