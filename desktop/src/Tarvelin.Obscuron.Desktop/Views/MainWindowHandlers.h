#pragma once

#include <QObject>
#include <QQuickWindow>
#include <QtQml/qqml.h>

namespace Tarvelin::Obscuron::Desktop::Views {

// The main window's handlers that open the shell's windows over it. Each returns at once; the
// window it opens is awaited by a guarded task, so a failure reaches the crash handler.
class MainWindowHandlers : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit MainWindowHandlers(QObject* parent = nullptr);

    // The about window, modally over the owner.
    Q_INVOKABLE void showAbout(QQuickWindow* owner);
    // The settings window over the owner, for the settings store (nothing without one).
    Q_INVOKABLE void showSettings(QQuickWindow* owner, QObject* settings);

    static QString AboutNote();
};

}  // namespace Tarvelin::Obscuron::Desktop::Views
