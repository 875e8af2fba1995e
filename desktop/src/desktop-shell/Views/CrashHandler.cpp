/*
 * Turns failures that nobody caught into saved reports and, where a window can own it, a crash
 * window. Attach installs the hooks; failures the guard passes on reach HandleEscaped, which saves
 * on the failing thread and shows on the UI thread. When the process is to end, Save also writes a
 * pointer file, which TakeLastCrash uses up at the next start. The application name is shared
 * between threads under a mutex, while the showing flag belongs to the UI thread alone.
 */
#include "desktop-shell/Views/CrashHandler.h"

#include "core/Diagnostics/DiagnosticLog.h"
#include "core/StoreFile.h"
#include "desktop-shell/CrashWindowModel.h"
#include "desktop-shell/FatalSignals.h"
#include "desktop-shell/Guard.h"
#include "desktop-shell/Views/Windows.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace Tarvelin::Desktop {
namespace {

using Core::Diagnostics::DiagnosticLog;

struct State {
    std::mutex sync;
    QString applicationName;  // guarded by sync
    bool showing = false;     // UI thread only
};

State& St() {
    static State state;
    return state;
}

// Gives a copy made under the lock, so callers on other threads never hold a reference to the
// guarded string.
QString ApplicationName() {
    std::lock_guard lock(St().sync);
    return St().applicationName;
}

// Without an application object no thread counts as the UI thread.
bool OnUiThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// The last chance of a failure that escaped everything: save it once, then end as terminate would.
[[noreturn]] void OnTerminate() {
    // Terminate can also run with no exception in flight, for instance when a joinable std::thread
    // is destroyed; then nothing is saved here.
    if (std::exception_ptr failure = std::current_exception()) {
        if (FatalSignals::Claim())
            CrashHandler::Save(ApplicationName(), failure, CrashPlace{OnUiThread(), false});
    }
    std::abort();
}

void ShowLastCrash() {
    QWindow* main = Windows::MainWindow();
    // Returning before the pointer is read leaves it in place for a later start.
    if (!main) return;
    // Taking the report deletes its pointer, so this runs only once the main window is visible.
    auto show = [main] {
        if (std::optional<QString> report = CrashHandler::TakeLastCrash())
            Guard::Detach(CrashHandler::ShowAsync(main, *report, true));
    };
    if (main->isVisible()) {
        show();
        return;
    }
    // The lambda needs its own connection to end it, but connect returns that only afterwards; the
    // shared pointer lets it be filled in later.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(main, &QWindow::visibleChanged, main, [connection, show](bool visible) {
        if (!visible) return;
        // Ended at the first showing, so hiding and showing the window again does not run this
        // twice.
        QObject::disconnect(*connection);
        show();
    });
}

}  // namespace

void CrashHandler::Attach(const QString& applicationName) {
    {
        // The name is stored before the handlers are installed, because they read it when they
        // build a report.
        std::lock_guard lock(St().sync);
        St().applicationName = applicationName;
    }
    std::set_terminate(OnTerminate);
    FatalSignals::Arm(applicationName, DiagnosticLog::LogsFolder(), LastCrashFile());
    Guard::SetHandler(HandleEscaped);
    // A zero timer fires from the event loop, so this waits until startup code has returned to it.
    if (QCoreApplication* application = QCoreApplication::instance())
        QTimer::singleShot(0, application, ShowLastCrash);
}

QString CrashHandler::LastCrashFile(const std::optional<QString>& folder) {
    const QString dir = folder ? *folder : DiagnosticLog::LogsFolder();
    return QDir(dir).filePath(QStringLiteral("last-crash-") + DiagnosticLog::AppName() + QStringLiteral(".txt"));
}

QString CrashHandler::Save(const QString& applicationName, const std::exception_ptr& failure, CrashPlace place,
                           const std::optional<QString>& folder) {
    const QString report = CrashReport::Build(applicationName, failure, QDateTime::currentDateTime(), place);
    const std::optional<QString> file = DiagnosticLog::SaveCrash(report, folder);
    // Only a run that is about to end leaves a pointer; a failure the application survives must
    // not come up again at the next start.
    if (!place.KeptGoing && file) {
        try {
            Core::StoreFile::Write(LastCrashFile(folder), *file);
        } catch (const std::exception&) {
            // Without the pointer the next start shows nothing; the crash file is still there.
        }
    }
    return report;
}

std::optional<QString> CrashHandler::TakeLastCrash(const std::optional<QString>& folder) {
    const QString pointer = LastCrashFile(folder);
    QFile file(pointer);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The pointer file holds the path of the crash file, not the report; trimming keeps a trailing
    // line break out of the path.
    const QString target = QString::fromUtf8(file.readAll()).trimmed();
    file.close();
    // A pointer that cannot be deleted would show the same report at every start.
    if (!QFile::remove(pointer)) return std::nullopt;
    QFile crash(target);
    // The pointer is already gone here, so a missing crash file is not tried again at the next
    // start.
    if (target.isEmpty() || !crash.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(crash.readAll());
}

QWindow* CrashHandler::Owner() { return Windows::Owner(); }

QCoro::Task<> CrashHandler::ShowAsync(QWindow* owner, QString report, bool lastRun) {
    State& s = St();
    // Checked and set with no suspension in between, so on the UI thread two calls cannot both
    // pass. A failure turned away here was already saved by HandleEscaped.
    if (s.showing) co_return;
    s.showing = true;
    std::exception_ptr failure;
    try {
        auto* model = new CrashWindowModel(ApplicationName(), report, lastRun);
        QQuickWindow* window = nullptr;
        try {
            window = Windows::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("CrashWindow"),
                                     {{QStringLiteral("model"), QVariant::fromValue(model)}});
        } catch (...) {
            // Until the window exists the model has no parent, so it is deleted by hand; after
            // setParent it goes with the window.
            delete model;
            throw;
        }
        model->setParent(window);
        co_await Windows::ShowModalAsync(window, owner);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) DiagnosticLog::Error(QStringLiteral("Crash"), QStringLiteral("Showing the crash window"), failure);
    // Reached after a failure too, since the catch above keeps it; left true, the flag would block
    // later crash windows.
    s.showing = false;
}

void CrashHandler::HandleEscaped(std::exception_ptr failure) {
    const QString name = ApplicationName();
    if (!OnUiThread()) {
        // A worker's escaped failure: saved where it happened, shown by the UI thread.
        const QString report = Save(name, failure, CrashPlace{false, true});
        if (QCoreApplication* application = QCoreApplication::instance()) {
            // The report is captured by value, as the worker may be long past this point when the
            // UI thread runs the job.
            QMetaObject::invokeMethod(
                application, [report] {
                    // The owner is looked up only now, because windows may have closed since the
                    // failure; with none, nothing is shown.
                    if (QWindow* owner = Owner()) Guard::Detach(ShowAsync(owner, report, false));
                },
                Qt::QueuedConnection);
        }
        return;
    }
    // Found before saving, since it decides KeptGoing: no owner means false, which makes Save
    // write the pointer.
    QWindow* owner = Owner();
    const QString report = Save(name, failure, CrashPlace{true, owner != nullptr});
    if (!owner) {
        // Nothing to show it over: the process ends, and the next start shows the saved report.
        FatalSignals::Claim();
        std::abort();
    }
    Guard::Detach(ShowAsync(owner, report, false));
}

}  // namespace Tarvelin::Desktop
