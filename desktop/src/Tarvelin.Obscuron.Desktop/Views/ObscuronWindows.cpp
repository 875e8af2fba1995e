#include "Tarvelin.Obscuron.Desktop/Views/ObscuronWindows.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/PickDatabaseViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "base/Error.h"
#include "desktop-shell/Views/Windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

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
    void Ended();
};

// Shows the window modally and completes once it is gone, so its bindings never see the model
// the caller drops next.
QCoro::Task<bool> ShowUntilGoneAsync(QQuickWindow* window, QWindow* owner) {
    QPointer<QQuickWindow> guard(window);
    const bool result = co_await Windows::ShowModalAsync(window, owner);
    if (guard) {
        // Deleted from the event loop's next turn, outside the window's own signals, rather than
        // whenever the deferred deletion comes round.
        Relay gone;
        QObject::connect(guard.data(), &QObject::destroyed, &gone, &Relay::Ended);
        QTimer::singleShot(0, QCoreApplication::instance(), [guard] { delete guard.data(); });
        co_await qCoro(&gone, &Relay::Ended);
    }
    co_return result;
}


std::unique_ptr<QObject> MakePicker(const QVariantMap& properties) {
    QQmlEngine* engine = Windows::Engine();
    if (!engine) throw InvalidOperationError(QStringLiteral("No QML engine is set up to make windows."));
    QQmlComponent component(engine);
    component.setData(QByteArrayLiteral("import Tarvelin.Obscuron.Desktop\nProjectFileDialog {}\n"), QUrl());
    std::unique_ptr<QObject> picker(component.createWithInitialProperties(properties));
    if (!picker)
        throw InvalidOperationError(QStringLiteral("The file picker could not be made: ") + component.errorString());
    QQmlEngine::setObjectOwnership(picker.get(), QQmlEngine::CppOwnership);
    return picker;
}

// The local path the picker chose, or empty. Qt's picker drawn in the window gives a file name
// typed into its name box as a bare absolute path, without "file:".
QString LocalPath(const QUrl& file) {
    if (file.isLocalFile()) return file.toLocalFile();
    if (file.scheme().isEmpty() && QDir::isAbsolutePath(file.path())) return QDir::cleanPath(file.path());
    return QString();
}

}  // namespace

ObscuronWindows::ObscuronWindows(OwnerFunction owner) : owner_(std::move(owner)), confirm_(owner_) {}

QStringList ObscuronWindows::OpenFilters() {
    return {QStringLiteral("SQL Obscuron project (*.obscuron.json)"), QStringLiteral("JSON (*.json)")};
}

QStringList ObscuronWindows::SaveFilters() { return {QStringLiteral("SQL Obscuron project (*.obscuron.json)")}; }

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

QCoro::Task<std::optional<QString>> ObscuronWindows::PickProjectAsync() {
    QWindow* owner = owner_ ? owner_() : nullptr;
    if (!owner) co_return std::nullopt;
    co_return co_await PickAsync(owner, false, QString());
}

QCoro::Task<std::optional<QString>> ObscuronWindows::PickSaveProjectAsync(QString suggestedName) {
    QWindow* owner = owner_ ? owner_() : nullptr;
    if (!owner) co_return std::nullopt;
    for (;;) {
        std::optional<QString> path = co_await PickAsync(owner, true, suggestedName);
        if (!path || !QFileInfo::exists(*path)) co_return path;
        const QString name = QFileInfo(*path).fileName();
        if (co_await confirm_.ConfirmAsync(
                QStringLiteral("Replace ") + name + u'?',
                QStringLiteral("A project file with that name is already there. Replacing it loses what it held.")))
            co_return path;
        suggestedName = name;
    }
}

QCoro::Task<std::optional<QString>> ObscuronWindows::PickAsync(QWindow* owner, bool save, QString suggestedName) {
    const QString home = QDir::homePath();
    QVariantMap properties{
        {QStringLiteral("title"), save ? SaveTitle() : OpenTitle()},
        {QStringLiteral("saving"), save},
        {QStringLiteral("nameFilters"), save ? SaveFilters() : OpenFilters()},
        {QStringLiteral("currentFolder"), QUrl::fromLocalFile(home)},
        {QStringLiteral("parentWindow"), QVariant::fromValue(owner)},
    };
    // Deleted later: this resumes inside the picker's own signal.
    QPointer<QObject> picker = MakePicker(properties).release();
    picker->setParent(owner);  // found by the tests; gone with its owner
    Relay end;
    QObject::connect(picker, SIGNAL(accepted()), &end, SIGNAL(Ended()));
    QObject::connect(picker, SIGNAL(rejected()), &end, SIGNAL(Ended()));
    QMetaObject::invokeMethod(picker, "open");
    // Qt's picker takes only an existing file as its selection, so the suggested name goes into
    // its name box (drawn inside the owner window) instead.
    // An earlier picker's box can still be in the window, hidden, so the shown one is taken.
    if (save) {
        for (QQuickItem* nameBox : owner->findChildren<QQuickItem*>(QStringLiteral("fileNameTextField"))) {
            if (!nameBox->isVisible()) continue;
            nameBox->setProperty("text", suggestedName);
            QMetaObject::invokeMethod(nameBox, "editingFinished");
            break;
        }
    }
    co_await qCoro(&end, &Relay::Ended);
    if (!picker) co_return std::nullopt;
    picker->deleteLater();
    if (!picker->property("chosen").toBool()) co_return std::nullopt;
    const QString path = LocalPath(picker->property("selectedFile").toUrl());
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
}

}  // namespace Tarvelin::Obscuron::Desktop::Views

#include "ObscuronWindows.moc"
