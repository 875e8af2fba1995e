#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QWindow;

namespace Tarvelin::Desktop::Testing {

// A text shown in a window that a person could hardly read: its words, its colour, the colour
// most of its box shows behind it, and the contrast ratio of the two (1 to 21).
struct FaintText {
    QString text;
    QColor color;
    QColor behind;
    double contrast = 0;
};

void PrintTo(const FaintText& faint, std::ostream* out);

// What ReadTexts found: the texts it judged, and those among them that are too faint.
struct TextReading {
    std::vector<std::string> judged;
    std::vector<FaintText> faint;
};

// The shared support of every test of windows. The test executable links
// tarvelin-desktop-testing-main, which makes a QGuiApplication prepared as the application's
// (Universal style, Inter, version), one QML engine that knows the compiled-in modules (also
// given to Windows), the software renderer, a temporary XDG data home, and a message handler
// that records every warning. Offscreen unless a display is set (see with-display).
class QmlHarness {
public:
    static QQmlEngine& Engine();

    // The warnings (and worse) printed since the last call; the main's listener fails every
    // test that leaves any behind, so a broken binding is a failure.
    static QStringList TakeWarnings();

    // An object of a module's type, made with its initial properties; a test failure and null
    // when QML reports errors.
    static std::unique_ptr<QObject> Create(const QString& module, const QString& type, const QVariantMap& properties = {});

    // An object from a QML file of the tests (a path), made the same way.
    static std::unique_ptr<QObject> CreateFromFile(const QString& path, const QVariantMap& properties = {});

    // The object as the window it is, or null (and the object gone) when it is no window.
    static std::unique_ptr<QQuickWindow> AsWindow(std::unique_ptr<QObject> object);

    // The type names of every QML file compiled into the module ("Tarvelin.Desktop").
    static QStringList ModuleTypes(const QString& module);

    // Makes every QML type of the module with the initial properties its case gives, and fails
    // for a type without a case, a case without a type, and any QML error or warning. A new QML
    // file is thus loaded by a test as soon as it exists.
    using LoadCases = std::map<QString, std::function<QVariantMap()>>;
    static void ExpectEveryTypeLoads(const QString& module, const LoadCases& cases);

    // The item with the objectName inside the window (its content and its children), or null.
    static QQuickItem* Find(QQuickWindow* window, const QString& objectName);

    // Shows the window and waits until it is exposed and drawn.
    static bool ShowAndWait(QQuickWindow* window);

    // Makes the window the one that gets the keys, and waits for it.
    static bool Activate(QQuickWindow* window);

    // Switches the application's theme and lets every window redraw.
    static void SetDark(bool dark);

    // Saves the window's picture as <build>/screenshots/<name>-light.png and -dark.png, drawn
    // in each theme; gives the two paths (empty when grabbing failed).
    static QStringList SaveScreenshots(QQuickWindow* window, const QString& name);

    // Fails the test unless SaveScreenshots gave both pictures.
    static void ExpectTwoPictures(const QStringList& paths);

    // The window's picture as it is now.
    static QImage Grab(QQuickWindow* window);

    // Judges every text shown under the item (Text, TextInput, TextEdit; visible, enabled, not
    // empty, not cut by a clipping parent) against the window's picture as it is now: a text whose
    // colour contrasts with the colour behind it (the commonest colour of its box) by less than
    // the minimum ratio is faint.
    static TextReading ReadTexts(QQuickWindow* window, QQuickItem* under, double minimumContrast = 4.5);

    // Clicks the item's centre with the left button.
    static void Click(QQuickItem* item);

    // Presses and releases a key in the window.
    static void PressKey(QQuickWindow* window, int key);

    // Runs the event loop until the predicate holds or the time is up.
    static bool WaitFor(const std::function<bool()>& done, int milliseconds = 3000);

    // The shown top-level Qt Quick window with this object name, or null.
    static QQuickWindow* VisibleWindowNamed(const QString& name);

    // Types the text into the window key by key (Latin-1 letters).
    static void Type(QWindow* window, const QString& text);
};

}  // namespace Tarvelin::Desktop::Testing
