/*
 * Shows the workflow's windows and pickers as coroutines that finish when the user has. Each
 * operation first asks for an owner window, then creates a QML window or calls the file picker,
 * awaits it and turns the outcome into a result. The two windows bound to a caller's view model
 * are awaited until they are destroyed; the password window is awaited only until it closes, since
 * its answer is still to be read from it. Saving adds a confirmation loop around the picker.
 */
#include "Tarvelin.Obscuron.Desktop/Views/ObscuronWindows.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/PickDatabaseViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "base/Error.h"
#include "desktop-shell/FilePicker.h"
#include "desktop-shell/Views/Windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace Tarvelin::Obscuron::Desktop::Views {
namespace {

using Tarvelin::Desktop::Windows;

const QString kModule = QStringLiteral("Tarvelin.Obscuron.Desktop");

// Turns another object's signals (QML signals, or destroyed, which QCoro cannot await on the
// object going away) into one signal to await.
class Relay : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // Signals need moc, and for a class defined in a source file that means including the
    // generated .moc at the file's end.
    void Ended();
};

// Shows the window modally and completes once it is gone, so its bindings never see the model
// the caller drops next.
QCoro::Task<bool> ShowUntilGoneAsync(QQuickWindow* window, QWindow* owner) {
    // Tracks the window across the await: if it is destroyed meanwhile, the pointer turns null and
    // there is nothing left to wait for.
    QPointer<QQuickWindow> guard(window);
    const bool result = co_await Windows::ShowModalAsync(window, owner);
    if (guard) {
        // Deleted from the event loop's next turn, outside the window's own signals, rather than
        // whenever the deferred deletion comes round.
        Relay gone;
        // Connected before the deletion is scheduled, so the signal cannot be missed. The relay
        // lives in the coroutine frame and so outlasts the wait.
        QObject::connect(guard.data(), &QObject::destroyed, &gone, &Relay::Ended);
        // Captures the guarded pointer, not the raw one: if something else deletes the window
        // first, this deletes null, which does nothing.
        QTimer::singleShot(0, QCoreApplication::instance(), [guard] { delete guard.data(); });
        co_await qCoro(&gone, &Relay::Ended);
    }
    co_return result;
}

}  // namespace

// confirm_ is built from the member because the parameter has been moved from by then; this relies
// on owner_ being declared before confirm_.
ObscuronWindows::ObscuronWindows(OwnerFunction owner) : owner_(std::move(owner)), confirm_(owner_) {}

QStringList ObscuronWindows::OpenFilters() {
    return {QStringLiteral("SQL Obscuron project (*.obscuron.json)"), QStringLiteral("JSON (*.json)")};
}

QStringList ObscuronWindows::SaveFilters() { return {QStringLiteral("SQL Obscuron project (*.obscuron.json)")}; }

// The model is borrowed across the await, so the caller must keep it alive until the task
// completes.
QCoro::Task<> ObscuronWindows::ShowPickDatabaseAsync(ViewModels::PickDatabaseViewModel& model) {
    QWindow* owner = owner_ ? owner_() : nullptr;
    if (!owner) co_return;
    QQuickWindow* window = Windows::Create(kModule, QStringLiteral("PickDatabaseWindow"),
                                           {{QStringLiteral("model"), QVariant::fromValue(&model)}});
    co_await ShowUntilGoneAsync(window, owner);
}

QCoro::Task<std::optional<Services::SqlPasswordAnswer>> ObscuronWindows::AskPasswordAsync(
    QString server, QString userName, std::optional<QString> problem) {
    QWindow* owner = owner_ ? owner_() : nullptr;
    if (!owner) co_return std::nullopt;
    QPointer<QQuickWindow> window = Windows::Create(kModule, QStringLiteral("PasswordWindow"),
                                                    {{QStringLiteral("server"), server},
                                                     {QStringLiteral("userName"), userName},
                                                     {QStringLiteral("problem"), problem.value_or(QString())}});
    const bool answered = co_await Windows::ShowModalAsync(window, owner);
    // The window is deleted later, by the event loop; its answer is read and wiped before that.
    if (!answered || !window) co_return std::nullopt;
    // The properties are read by name and must match those of the QML window; an unknown name
    // would give an empty password or false, not an error.
    Services::SqlPasswordAnswer answer{window->property("password").toString(), window->property("remember").toBool()};
    window->setProperty("password", QString());
    co_return answer;
}

QCoro::Task<> ObscuronWindows::ShowScrambleAsync(ViewModels::ScrambleChoicesViewModel& model) {
    QWindow* owner = owner_ ? owner_() : nullptr;
    if (!owner) co_return;
    QQuickWindow* window = Windows::Create(kModule, QStringLiteral("ScrambleWindow"),
                                           {{QStringLiteral("model"), QVariant::fromValue(&model)}});
    co_await ShowUntilGoneAsync(window, owner);
}

Tarvelin::Desktop::FileRequest ObscuronWindows::ProjectRequest(bool save, const QString& suggestedName) {
    return {
        .Save = save,
        .Title = save ? SaveTitle() : OpenTitle(),
        .NameFilters = save ? SaveFilters() : OpenFilters(),
        .Folder = QDir::homePath(),
        .SuggestedName = save ? suggestedName : QString(),
        .DefaultSuffix = QStringLiteral("json"),
    };
}

QCoro::Task<std::optional<QString>> ObscuronWindows::PickProjectAsync() {
    QWindow* owner = owner_ ? owner_() : nullptr;
    if (!owner) co_return std::nullopt;
    co_return co_await Tarvelin::Desktop::FilePicker::Current().ChooseAsync(ProjectRequest(false, QString()), owner);
}

QCoro::Task<std::optional<QString>> ObscuronWindows::PickSaveProjectAsync(QString suggestedName) {
    QWindow* owner = owner_ ? owner_() : nullptr;
    if (!owner) co_return std::nullopt;
    // Repeats until the user cancels, picks an unused name or agrees to replace. Say
    // b.obscuron.json exists: picking it and answering No reopens the picker with that name
    // suggested, and picking a new c.obscuron.json then returns at once.
    for (;;) {
        std::optional<QString> path =
            co_await Tarvelin::Desktop::FilePicker::Current().ChooseAsync(ProjectRequest(true, suggestedName), owner);
        // A cancelled picker also leaves here, with the empty result, before the path is
        // dereferenced below.
        if (!path || !QFileInfo::exists(*path)) co_return path;
        const QString name = QFileInfo(*path).fileName();
        if (co_await confirm_.ConfirmAsync(
                QStringLiteral("Replace ") + name + u'?',
                QStringLiteral("A project file with that name is already there. Replacing it loses what it held.")))
            co_return path;
        // Only the file name carries over; the next request names the home folder again.
        suggestedName = name;
    }
}

}  // namespace Tarvelin::Obscuron::Desktop::Views

#include "ObscuronWindows.moc"
