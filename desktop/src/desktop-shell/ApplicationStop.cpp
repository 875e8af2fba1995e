/*
 * Shares one process-wide stop source, built on first use by a function-local static, so that a
 * worker's token and the request made at aboutToQuit meet on the same state.
 */
#include "desktop-shell/ApplicationStop.h"

#include <QCoreApplication>

namespace Tarvelin::Desktop {
namespace {

std::stop_source& Source() {
    static std::stop_source source;
    return source;
}

}  // namespace

std::stop_token ApplicationStop::Token() { return Source().get_token(); }

void ApplicationStop::Request() { Source().request_stop(); }

void ApplicationStop::StopOnQuit(QCoreApplication& application) {
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, [] { Request(); });
}

}  // namespace Tarvelin::Desktop
