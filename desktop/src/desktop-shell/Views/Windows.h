#pragma once

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

class QQmlEngine;
class QQuickWindow;
class QWindow;

namespace Tarvelin::Desktop {

// Makes our QML windows, shows them modally over their owner and awaits their closing, and
// keeps the order in which windows opened (Qt's window list has none): the owner of a new
// window is the most recently opened window still open.
class Windows {
public:
    // The engine that makes the windows; set by the composition root (and by tests).
    static void SetEngine(QQmlEngine* engine);
    static QQmlEngine* Engine();

    // The main window, the owner of last resort. From the first call on, every top-level window
    // or dialog that shows counts as opened then (Track), wherever it was made.
    static void SetMainWindow(QWindow* window);
    static QWindow* MainWindow();

    // Counts a window opened elsewhere as opened now.
    static void Track(QWindow* window);

    // The most recently opened window that is still visible, else the main window, else none.
    static QWindow* Owner();

    // Makes a window of a QML type of a module ("Tarvelin.Desktop", "ConfirmWindow") with its
    // initial properties. Throws InvalidOperationError with QML's errors when it cannot.
    static QQuickWindow* Create(const QString& module, const QString& type, const QVariantMap& properties);

    // Shows the window application-modal over the owner (centred on it), awaits its closing and
    // gives its boolean "result" property; the window is deleted afterwards.
    static QCoro::Task<bool> ShowModalAsync(QQuickWindow* window, QWindow* owner);
};

}  // namespace Tarvelin::Desktop
