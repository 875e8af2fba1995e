/*
 * Writes text to the desktop clipboard together with its secret mark, then reads it back to learn
 * whether it arrived. The application and thread checks come first, before the clipboard is
 * touched.
 */
#include "core/Clipboard/SystemClipboard.h"

#include "core/Clipboard/ClipboardErrors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include <memory>

namespace Tarvelin::Core::Clipboard {

const char* SystemClipboard::SecretHintFormat() { return "x-kde-passwordManagerHint"; }

void SystemClipboard::SetText(const QString& text) {
    // The cast gives null both without an application object and with a plain QCoreApplication,
    // which has no clipboard.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        throw InvalidOperationError(QStringLiteral("The clipboard cannot be reached without the application's windows."));
    if (QThread::currentThread() != application->thread())
        throw InvalidOperationError(QStringLiteral("The clipboard can only be written on the UI thread."));
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) throw ClipboardError(QStringLiteral("Could not set the clipboard text."));

    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    // Both formats travel in one QMimeData, so the text is not offered without its mark.
    data->setData(QString::fromLatin1(SecretHintFormat()), QByteArrayLiteral("secret"));
    // The clipboard takes ownership.
    clipboard->setMimeData(data.release(), QClipboard::Clipboard);

    // Qt reports no failure of its own; what the clipboard holds now tells.
    const QMimeData* now = clipboard->mimeData(QClipboard::Clipboard);
    // Only an exact match counts as success; other text found here is reported as a failure.
    if (!now || !now->hasText() || now->text() != text) throw ClipboardError(QStringLiteral("Could not set the clipboard text."));
}

}  // namespace Tarvelin::Core::Clipboard
