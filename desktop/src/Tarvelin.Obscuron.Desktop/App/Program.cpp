#include "Tarvelin.Obscuron.Desktop/App/Program.h"

#include "Tarvelin.Obscuron.Desktop/App/App.h"
#include "desktop-shell/ApplicationStop.h"
#include "desktop-shell/Views/DesktopPlatform.h"

#include <QLoggingCategory>
#include <QThreadPool>

namespace Tarvelin::Obscuron::Desktop {

std::unique_ptr<QGuiApplication> Program::BuildApp(int& argc, char** argv) {
    // Warnings and worse only; Qt's debug and info chatter stays out of the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tarvelin-sql-obscuron"));
    QGuiApplication::setApplicationDisplayName(App::ApplicationName());
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvelin-sql-obscuron"));
    Tarvelin::Desktop::DesktopPlatform::Prepare(*application);
    // A read or preview blocked in a worker gives up when the user quits, so quitting never hangs.
    Tarvelin::Desktop::ApplicationStop::StopOnQuit(*application);
    return application;
}

int Program::Main(int argc, char** argv) {
    std::unique_ptr<QGuiApplication> application = BuildApp(argc, argv);
    App app;
    app.OnFrameworkInitializationCompleted();
    const int code = QGuiApplication::exec();
    // Quitting signalled the application-wide stop, so a worker still blocked in a read or preview
    // gives up within moments; wait for it before the services it uses go away.
    QThreadPool::globalInstance()->waitForDone(10000);
    return code;
}

}  // namespace Tarvelin::Obscuron::Desktop
