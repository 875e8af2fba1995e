#pragma once

class QGuiApplication;
class QQmlEngine;

namespace Tarvelin::Desktop {

// What every process that shows our windows sets up before the first QML file loads.
class DesktopPlatform {
public:
    // Sets the application's version from the build, its icon, the Universal style, Inter as
    // the application font (embedded), and the platform's file picker as the one windows ask
    // (FilePicker). Call after the application object is made and before any
    // QML engine loads a file.
    static void Prepare(QGuiApplication& application);

    // Lets the engine find the compiled-in QML modules (Tarvelin.Desktop and the others), and
    // choose the Universal variant of Qt's own QML files, such as the file picker's.
    // Makes the engine's shared tooltip show its text as plain text (PlainToolTips).
    static void PrepareEngine(QQmlEngine& engine);

    // Makes the shared tooltip that every ToolTip.text of the engine's windows uses show plain
    // text, so markup in a name or value is shown as written and never fetches anything.
    static void PlainToolTips(QQmlEngine& engine);
};

}  // namespace Tarvelin::Desktop
