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

    // How long a wait for a condition lasts before it gives up. A condition that holds ends the
    // wait at once, so only a broken test waits this long; a loaded machine needs the room.
    static constexpr int Patience = 10000;
    // The same for work against a server (a read, a preview, a scramble), which a busy machine
    // can stretch well past a window's time.
    static constexpr int WorkPatience = 30000;

    // --- Waiting: on conditions, never on the clock ---

    // Runs the event loop until the condition holds. When it does not within the time, fails the
    // test with a sentence naming what was awaited ("Waited 10 s for the confirm window to
    // show, in vain.") and gives false, so a caller can stop: ASSERT_TRUE(WaitUntil(...)).
    static bool WaitUntil(const std::function<bool()>& done, const std::string& what, int milliseconds = Patience);

    // Runs the event loop until the predicate holds or the time is up, silently: for a wait
    // whose outcome the test judges itself.
    static bool WaitFor(const std::function<bool()>& done, int milliseconds = Patience);

    // Lets what the event loop has queued run (posted events, deferred deletes), without waiting
    // for time to pass: before checking that an input handled at once changed nothing.
    static void ProcessQueued();

    // Waits until the window has drawn a frame begun after this call, so what follows a change
    // (bindings, layout, images asked for) is on the screen. True at once for a window that is
    // not exposed, which draws nothing.
    static bool WaitForFrame(QQuickWindow* window);

    // Waits until the item is shown and has stayed in the same place, at the same size and
    // opacity, over a frame: a transition (a menu opening, a window growing) has ended, so a
    // click lands where the item stays.
    static bool WaitUntilStill(QQuickItem* item);

    // The shown top-level window with that object name, once it shows, made the active one;
    // null and a test failure when it does not show.
    static QQuickWindow* WaitForWindow(const QString& name);

    // Waits until no shown top-level window has that object name; a test failure when one stays.
    static bool WaitForWindowGone(const QString& name, int milliseconds = Patience);

    // The shown item with that object name in the window, once there is one; null and a test
    // failure when none shows.
    static QQuickItem* WaitForShown(QQuickWindow* window, const QString& objectName, int milliseconds = Patience);

    // Shows the window and waits until it is exposed and drawn.
    static bool ShowAndWait(QQuickWindow* window);

    // Makes the window the one that gets the keys, and waits for it.
    static bool Activate(QQuickWindow* window);

    // --- Finding ---

    // The item with the objectName inside the window (its content and its children), or null;
    // shown or not.
    static QQuickItem* Find(QQuickWindow* window, const QString& objectName);

    // The first item under the root (objects and visual children, the root included) for which
    // the test holds, or null; shown or not.
    static QQuickItem* FindUnder(QObject* root, const std::function<bool(QQuickItem*)>& test);

    // The item with the objectName under the root, or null.
    static QQuickItem* FindUnder(QObject* root, const QString& objectName);

    // The first shown item in the window for which the test holds, or null. Lists keep hidden
    // rows and dialogs keep unnamed buttons, so a name alone does not tell.
    static QQuickItem* FindShown(QQuickWindow* window, const std::function<bool(QQuickItem*)>& test);

    // The shown item with the objectName in the window, or null.
    static QQuickItem* FindShownNamed(QQuickWindow* window, const QString& objectName);

    // The shown item whose text is this, of the type when one is given (a class name such as
    // "QQuickMenuItem"), or null.
    static QQuickItem* FindShownText(QQuickWindow* window, const QString& text, const char* type = nullptr);

    // Whether the item with the objectName in the window is there and shown.
    static bool IsShown(QQuickWindow* window, const QString& objectName);

    // The text the item with the objectName in the window shows, or "<no name>" when there is none.
    static QString TextOf(QQuickWindow* window, const QString& objectName);

    // The shown top-level Qt Quick window with this object name, or null.
    static QQuickWindow* VisibleWindowNamed(const QString& name);

    // --- Clicking and typing ---

    // Clicks the item's centre with the left button.
    static void Click(QQuickItem* item);

    // Presses and releases a key in the window.
    static void PressKey(QQuickWindow* window, int key);

    // Presses a key with modifiers in the window, made the active one first (a window manager
    // may still be handing the keys back after a menu or window closed).
    static void Chord(QQuickWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers);

    // Types the text into the window key by key (Latin-1 letters).
    static void Type(QWindow* window, const QString& text);

    // Gives the field with that object name the focus and types the text after what it holds.
    static void TypeInto(QQuickWindow* window, const QString& objectName, const QString& text);

    // Clicks into the field, replaces all it holds by typing the text (an empty text clears it)
    // and ends the edit with the key; Qt::Key_unknown ends it with none.
    static void Retype(QQuickItem* field, const QString& text, Qt::Key finish = Qt::Key_Return);

    // --- The platform's file picker, drawn in the window ---

    // The item that holds the window's popups, Qt's file picker among them, once one of its
    // shown texts reads the text (a file the picker lists); null and a test failure when none does.
    static QQuickItem* WaitForPicker(QQuickWindow* window, const QString& text);

    // Cancels the platform's file picker open over the window, as its Cancel does, and waits
    // until it is gone; false when none is open.
    static bool CancelPicker(QQuickWindow* window);

    // --- Themes and pictures ---

    // Switches the application's theme and waits until every shown window has drawn itself again.
    static void SetDark(bool dark);

    // Saves the window's picture as <build>/screenshots/<name>-light.png and -dark.png, drawn
    // in each theme, each settled first; gives the two paths (empty when grabbing failed).
    static QStringList SaveScreenshots(QQuickWindow* window, const QString& name);

    // Fails the test unless SaveScreenshots gave both pictures.
    static void ExpectTwoPictures(const QStringList& paths);

    // The window's picture as it is now.
    static QImage Grab(QQuickWindow* window);

    // The one wait by the clock, kept for pictures: lets what moves for its own reasons (a
    // cursor's blink, a fading scroll bar, an image decoded on its thread) come to rest for a
    // short while, then waits for a frame.
    static void SettleForPicture(QQuickWindow* window);

    // Judges every text shown under the item (Text, TextInput, TextEdit; visible, enabled, not
    // empty, not cut by a clipping parent) against the window's picture as it is now: a text whose
    // colour contrasts with the colour behind it (the commonest colour of its box) by less than
    // the minimum ratio is faint.
    static TextReading ReadTexts(QQuickWindow* window, QQuickItem* under, double minimumContrast = 4.5);
};

}  // namespace Tarvelin::Desktop::Testing
