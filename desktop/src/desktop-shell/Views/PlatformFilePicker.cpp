#include "desktop-shell/Views/PlatformFilePicker.h"

#include "base/Error.h"
#include "desktop-shell/Views/Windows.h"

#include <QDir>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>
#include <QWindow>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace Tarvelin::Desktop {
namespace {

// Turns the picker's accepted and rejected into one signal to await.
class PickerEnd : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void Ended();
};

std::unique_ptr<QObject> MakePicker(const QVariantMap& properties) {
    QQmlEngine* engine = Windows::Engine();
    if (!engine) throw InvalidOperationError(QStringLiteral("No QML engine is set up to make windows."));
    QQmlComponent component(engine);
    component.setData(QByteArrayLiteral("import Tarvelin.Desktop\nFilePickerDialog {}\n"), QUrl());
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

QCoro::Task<std::optional<QString>> PlatformFilePicker::ChooseAsync(FileRequest request, QWindow* owner) {
    if (!owner) owner = Windows::Owner();
    QVariantMap properties{
        {QStringLiteral("title"), request.Title},
        {QStringLiteral("saving"), request.Save},
        {QStringLiteral("nameFilters"), request.NameFilters},
    };
    if (!request.Folder.isEmpty()) properties.insert(QStringLiteral("currentFolder"), QUrl::fromLocalFile(request.Folder));
    if (!request.DefaultSuffix.isEmpty()) properties.insert(QStringLiteral("defaultSuffix"), request.DefaultSuffix);
    if (owner) properties.insert(QStringLiteral("parentWindow"), QVariant::fromValue(owner));
    // Deleted later: this resumes inside the picker's own signal.
    QPointer<QObject> picker = MakePicker(properties).release();
    if (owner) picker->setParent(owner);  // gone with its owner
    PickerEnd end;
    QObject::connect(picker, SIGNAL(accepted()), &end, SIGNAL(Ended()));
    QObject::connect(picker, SIGNAL(rejected()), &end, SIGNAL(Ended()));
    QMetaObject::invokeMethod(picker, "open");
    // Qt's picker takes only an existing file as its selection, so the suggested name goes into
    // its name box (drawn inside the owner window) instead.
    // An earlier picker's box can still be in the window, hidden, so the shown one is taken.
    if (request.Save && owner) {
        for (QQuickItem* nameBox : owner->findChildren<QQuickItem*>(QStringLiteral("fileNameTextField"))) {
            if (!nameBox->isVisible()) continue;
            nameBox->setProperty("text", request.SuggestedName);
            QMetaObject::invokeMethod(nameBox, "editingFinished");
            break;
        }
    }
    co_await qCoro(&end, &PickerEnd::Ended);
    if (!picker) co_return std::nullopt;
    picker->deleteLater();
    if (!picker->property("chosen").toBool()) co_return std::nullopt;
    const QString path = LocalPath(picker->property("selectedFile").toUrl());
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
}

}  // namespace Tarvelin::Desktop

#include "PlatformFilePicker.moc"
