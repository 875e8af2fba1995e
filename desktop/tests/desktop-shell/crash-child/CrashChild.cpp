// A program that fails the way the application can, for the crash tests:
//   worker     a failure escapes a worker thread (the process ends)
//   no-owner   a failure escapes on the UI thread while no window is open (the process ends)
//   unreadable-settings  start-up meets a settings file it cannot read (the process ends)
//   segv       a write through a null pointer on the screen's thread (SIGSEGV)
//   abort      abort() on the screen's thread, as a failed assertion or qFatal does (SIGABRT)
//   worker-segv  SIGSEGV raised on a worker thread
//   log-segv   the diagnostics switch turns the log on, then SIGSEGV on the screen's thread
#include "base/Error.h"
#include "desktop-shell/DiagnosticsSwitch.h"
#include "desktop-shell/Guard.h"
#include "desktop-shell/SettingsStore.h"
#include "desktop-shell/Views/CrashHandler.h"

#include <QGuiApplication>
#include <QString>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    using namespace Tarvelin::Desktop;
    QGuiApplication application(argc, argv);
    CrashHandler::Attach(QStringLiteral("Tarvelin SQL Obscuron"));
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "unreadable-settings") == 0) {
        // As the composition root does: crash handling first, then the store. A folder in the
        // file's place cannot be read.
        const QString path = QString::fromLocal8Bit(argv[2]);
        SettingsStore store(path);
    }
    if (std::strcmp(mode, "worker") == 0) {
        std::thread worker([] { throw Tarvelin::IoError(QStringLiteral("The worker lost its disk. password=hunter2")); });
        worker.join();
    } else if (std::strcmp(mode, "segv") == 0) {
        QTimer::singleShot(0, [] {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        });
    } else if (std::strcmp(mode, "log-segv") == 0) {
        DiagnosticsSwitch::Apply(true);
        QTimer::singleShot(0, [] { std::raise(SIGSEGV); });
    } else if (std::strcmp(mode, "abort") == 0) {
        QTimer::singleShot(0, [] { std::abort(); });
    } else if (std::strcmp(mode, "worker-segv") == 0) {
        std::thread worker([] { std::raise(SIGSEGV); });
        worker.join();
    } else if (std::strcmp(mode, "no-owner") == 0) {
        QTimer::singleShot(0, [] {
            Guard::Run([] { throw Tarvelin::IoError(QStringLiteral("The screen lost its disk.")); });
        });
    }
    QTimer::singleShot(5000, &application, [] { QCoreApplication::exit(0); });
    return application.exec();
}
