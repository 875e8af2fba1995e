/*
 * Drives Qt Quick windows in tests: it makes QML objects, looks items up, waits for the user
 * interface to settle, sends input, and takes and measures pictures. The engine and the list of
 * warnings are shared by the whole process, so the engine slot must be filled before an object is
 * made, and warnings pile up until TakeWarnings empties them. The Find methods share one recursive
 * walk over object and visual children. The waits run the event loop, so items and windows can
 * change or be destroyed while a wait lasts, and a pointer kept across one needs a guard.
 */
#include "QmlHarness.h"

#include "desktop-shell/ThemeSwitcher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <utility>

namespace Tarvelin::Desktop::Testing {
namespace {

// Guards the list that Warnings returns. Being a local static, it is built on first use, so a
// message logged early in the process already finds it ready.
QMutex& WarningsLock() {
    static QMutex lock;
    return lock;
}

// Hands out the bare list without locking; a caller holds WarningsLock for as long as it uses the
// reference.
QStringList& Warnings() {
    static QStringList warnings;
    return warnings;
}

// Turns both ways a component can fail, in compiling and in creating, into a test failure and
// null. The failure does not end the test, so callers have to check the result. The caller owns
// the object, which outlives the component it came from.
std::unique_ptr<QObject> Make(QQmlComponent& component, const QVariantMap& properties, const QString& what) {
    if (component.isError()) {
        ADD_FAILURE() << what.toStdString() << ": " << component.errorString().toStdString();
        return nullptr;
    }
    // Initial properties are set before creation completes, so required properties are satisfied
    // and the first evaluation of bindings already sees them.
    std::unique_ptr<QObject> made(component.createWithInitialProperties(properties));
    if (!made) ADD_FAILURE() << what.toStdString() << " could not be made: " << component.errorString().toStdString();
    return made;
}

// Most items are both an object child and a visual child of their parent: without the record of
// what was seen, each level of a deep tree would double the walk.
QQuickItem* Walk(QObject* root, const std::function<bool(QQuickItem*)>& test, bool shownOnly, QSet<QObject*>& seen) {
    if (!root || seen.contains(root)) return nullptr;
    seen.insert(root);
    auto* item = qobject_cast<QQuickItem*>(root);
    // A hidden item is only passed over as a result; the walk still goes into its children, since
    // an object child may be shown elsewhere in the visual tree.
    if (item && (!shownOnly || item->isVisible()) && test(item)) return item;
    for (QObject* child : root->children()) {
        if (QQuickItem* found = Walk(child, test, shownOnly, seen)) return found;
    }
    // Visual children can belong to another object, as list delegates and reparented items do, so
    // the object children alone would miss them.
    if (item) {
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = Walk(child, test, shownOnly, seen)) return found;
        }
    }
    return nullptr;
}

// The window's content first: popups and dialogs hang their items there, and the window's own
// object children (actions, menus) come after.
QQuickItem* WalkWindow(QQuickWindow* window, const std::function<bool(QQuickItem*)>& test, bool shownOnly) {
    if (!window) return nullptr;
    // One record serves both walks, so the second one skips whatever the first already visited
    // under the content item.
    QSet<QObject*> seen;
    if (QQuickItem* found = Walk(window->contentItem(), test, shownOnly, seen)) return found;
    return Walk(window, test, shownOnly, seen);
}

std::function<bool(QQuickItem*)> Named(const QString& name) {
    // The name is captured by copy, because the returned predicate outlives the call that made it.
    return [name](QQuickItem* item) { return item->objectName() == name; };
}

// Opacity multiplies down the tree: an item at 0.5 in a parent at 0.5 is drawn at 0.25. Walking up
// to the root lets WaitUntilStill notice a fade that runs on a parent.
double EffectiveOpacity(const QQuickItem* item) {
    double opacity = 1;
    for (; item; item = item->parentItem()) opacity *= item->opacity();
    return opacity;
}

// Singletons are named so in the module's qmldir.
bool IsSingleton(const QString& module, const QString& type) {
    QFile qmldir(QStringLiteral(":/qt/qml/") + QString(module).replace(u'.', u'/') + QStringLiteral("/qmldir"));
    // A module without a readable qmldir counts as having no singletons, so its types then need
    // load cases.
    if (!qmldir.open(QIODevice::ReadOnly)) return false;
    const QString text = QString::fromUtf8(qmldir.readAll());
    // The space after the type name stops a type from matching a longer one: Foo is not found in
    // "singleton FooBar 1.0".
    return text.contains(QStringLiteral("singleton ") + type + u' ');
}

// The relative luminance of a colour, as the web's accessibility guidelines define it.
double Luminance(const QColor& color) {
    // Undoes the sRGB curve, which is linear near black and a power above it. The weights on the
    // next line add up to 1, so black gives 0 and white gives 1; alpha plays no part.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black and
    // white give 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour as drawn over an opaque one.
QColor Over(const QColor& top, const QColor& below) {
    // Black at alpha 0.5 over white gives 0 * 0.5 + 1 * 0.5 = 0.5 in each channel, a middle grey.
    // The alpha of the lower colour is ignored, so it has to be opaque.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

// The item's box in the scene, or empty when a clipping parent cuts any of it off.
QRectF WholeSceneBox(QQuickItem* item) {
    const QRectF box = item->mapRectToScene(item->boundingRect());
    for (QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        // One clipping parent that cuts off a sliver is enough to give up the whole box; the
        // pixels there would belong to something else and spoil the reading.
        if (parent->clip() && !parent->mapRectToScene(parent->boundingRect()).contains(box)) return {};
    }
    return box;
}

// Takes the commonest pixel as the background, since glyph strokes usually cover less of a text's
// box than what lies behind them. The box must lie inside the picture, which the caller ensures by
// intersecting. On a tie the winner depends on the order of the hash.
QColor CommonestColour(const QImage& picture, const QRect& box) {
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) ++counts[picture.pixel(x, y)];
    }
    QRgb commonest = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    }
    // This constructor ignores the alpha bits and makes an opaque colour, as Over needs for its
    // lower one.
    return QColor(commonest);
}

void ReadTextsUnder(QQuickItem* item, const QImage& picture, double minimum, TextReading& reading) {
    // Visibility and enabled state pass down from parent to child in Qt Quick, so leaving here
    // skips the whole subtree without losing a readable text.
    if (!item->isVisible() || !item->isEnabled()) return;
    // The classes are matched by name because their headers are private to Qt; inherits also
    // accepts types derived from them, such as styled labels and fields.
    const bool isText = item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
    const QString text = isText ? item->property("text").toString() : QString();
    const QRectF box = text.isEmpty() ? QRectF() : WholeSceneBox(item);
    const double scale = picture.devicePixelRatio();
    // Scene units become picture pixels, and the corner is inclusive, hence the - 1. At a ratio of
    // 2, a box from 10 to 30 covers pixels 20 to 59, which is 40 pixels. The intersection drops
    // what lies outside the window.
    const QRect pixels = QRect(QPoint(int(box.left() * scale), int(box.top() * scale)),
                               QPoint(int(box.right() * scale) - 1, int(box.bottom() * scale) - 1))
                             .intersected(picture.rect());
    if (!text.isEmpty() && !box.isEmpty() && !pixels.isEmpty()) {
        const QColor behind = CommonestColour(picture, pixels);
        const QColor color = item->property("color").value<QColor>();
        // A translucent text colour is first blended with its background, so the ratio is that of
        // the colour seen and not of the one declared.
        const double contrast = Contrast(Over(color, behind), behind);
        // Recorded whether faint or not, so a test can tell that its texts were read at all; an
        // empty faint list alone would not show that.
        reading.judged.push_back(text.toStdString());
        if (contrast < minimum) reading.faint.push_back({text, color, behind, contrast});
    }
    for (QQuickItem* child : item->childItems()) ReadTextsUnder(child, picture, minimum, reading);
}

}  // namespace

// GoogleTest finds this through argument-dependent lookup when it prints a failed expectation, so
// it has to stay in the namespace of FaintText.
void PrintTo(const FaintText& faint, std::ostream* out) {
    *out << '"' << faint.text.toStdString() << "\" " << faint.color.name(QColor::HexArgb).toStdString() << " on "
         << faint.behind.name().toStdString() << " (" << faint.contrast << ":1)";
}

namespace Detail {

// Called by the message handler of the test main.
void RecordWarning(const QString& text) {
    // Qt may call a message handler from whichever thread logs, so the append needs the lock.
    QMutexLocker lock(&WarningsLock());
    Warnings() << text;
}

// Returns the pointer itself by reference, so the same function serves to set the engine and to
// read it. It is null until set.
QQmlEngine*& EngineSlot() {
    static QQmlEngine* engine = nullptr;
    return engine;
}

}  // namespace Detail

// Dereferences without a check: the slot must hold an engine by now.
QQmlEngine& QmlHarness::Engine() { return *Detail::EngineSlot(); }

QStringList QmlHarness::TakeWarnings() {
    QMutexLocker lock(&WarningsLock());
    QStringList taken;
    // Swapping empties the shared list in the same step, so a warning is handed out once and none
    // recorded in between is lost.
    taken.swap(Warnings());
    return taken;
}

std::unique_ptr<QObject> QmlHarness::Create(const QString& module, const QString& type, const QVariantMap& properties) {
    QQmlComponent component(&Engine());
    // For module Tarvelin.Desktop and type Foo the source is "import Tarvelin.Desktop", then "Foo
    // {}" on the next line.
    component.setData((QStringLiteral("import ") + module + u'\n' + type + QStringLiteral(" {}\n")).toUtf8(), QUrl());
    return Make(component, properties, module + u' ' + type);
}

std::unique_ptr<QObject> QmlHarness::CreateFromFile(const QString& path, const QVariantMap& properties) {
    QQmlComponent component(&Engine(), QUrl::fromLocalFile(path));
    return Make(component, properties, path);
}

QStringList QmlHarness::ModuleTypes(const QString& module) {
    const QString folder = QStringLiteral(":/qt/qml/") + QString(module).replace(u'.', u'/');
    QStringList types;
    // Chopping four characters removes ".qml", so Main.qml gives Main. Singletons are listed too,
    // subfolders are not searched, and a missing folder gives an empty list.
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name))
        types << name.chopped(4);
    return types;
}

void QmlHarness::ExpectEveryTypeLoads(const QString& module, const LoadCases& cases) {
    const QStringList types = ModuleTypes(module);
    // Without this a misspelt module name would pass, as the loop would have nothing to load.
    EXPECT_FALSE(types.isEmpty()) << "no QML files in " << module.toStdString();
    for (const QString& type : types) {
        SCOPED_TRACE(type.toStdString());
        if (IsSingleton(module, type)) {
            // A singleton is made when first used; reading it through QML loads it.
            QQmlComponent component(&Engine());
            component.setData((QStringLiteral("import QtQml\nimport ") + module + QStringLiteral("\nQtObject { property var probe: ") +
                               type + QStringLiteral(" }\n"))
                                  .toUtf8(),
                              QUrl());
            std::unique_ptr<QObject> made = Make(component, {}, module + u' ' + type);
            EXPECT_NE(made, nullptr);
            if (made) {
                // The probe object can be made even when the singleton could not, so the value it
                // read is checked as well.
                EXPECT_TRUE(made->property("probe").value<QObject*>() != nullptr);
            }
            // Warnings are taken once per type, so they are reported under the type that caused
            // them and do not carry over to the next.
            const QStringList warnings = TakeWarnings();
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
            continue;
        }
        const auto it = cases.find(type);
        if (it == cases.end()) {
            ADD_FAILURE() << type.toStdString() << " has no load case";
            continue;
        }
        // The case is a function, so its properties are built only now, just before the object
        // that uses them.
        std::unique_ptr<QObject> made = Create(module, type, it->second());
        EXPECT_NE(made, nullptr);
        // The object is destroyed and events are run before the warnings are taken, so that
        // trouble in teardown or in queued work still counts against this type.
        made.reset();
        QCoreApplication::processEvents();
        const QStringList warnings = TakeWarnings();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    }
    // The reverse check catches a case left behind after its type was renamed or removed, and a
    // case for a singleton, which the loop above would never use.
    for (const auto& [type, make] : cases)
        EXPECT_TRUE(types.contains(type) && !IsSingleton(module, type)) << type.toStdString() << " is a load case without a QML file";
}

bool QmlHarness::WaitUntil(const std::function<bool()>& done, const std::string& what, int milliseconds) {
    // The condition is tried before any waiting and then again and again while events run, so it
    // must bear repeated calls.
    if (QTest::qWaitFor(done, milliseconds)) return true;
    ADD_FAILURE() << "Waited " << milliseconds / 1000.0 << " s for " << what << ", in vain.";
    return false;
}

bool QmlHarness::WaitFor(const std::function<bool()>& done, int milliseconds) { return QTest::qWaitFor(done, milliseconds); }

void QmlHarness::ProcessQueued() {
    // Handling an event can post further ones, so one pass is not enough; the fixed count keeps
    // something that posts without end, such as an animation, from holding the test here.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool QmlHarness::WaitForFrame(QQuickWindow* window) {
    // A window that is not exposed would never swap a frame, and waiting for one would use up the
    // whole patience.
    if (!window || !window->isExposed()) {
        ProcessQueued();
        return true;
    }
    bool drawn = false;
    // Connected before the update is asked for, so the swap cannot be missed. With the window as
    // context, the lambda runs on the window's thread even when a render thread emits the signal.
    const QMetaObject::Connection swapped = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { drawn = true; });
    // An idle window draws nothing by itself; this asks for a frame even when nothing has changed.
    window->update();
    const bool ok = QTest::qWaitFor([&] { return drawn; }, Patience);
    // The lambda refers to a local variable, so it must not stay connected after this function
    // returns, above all after a timeout.
    QObject::disconnect(swapped);
    return ok;
}

bool QmlHarness::WaitUntilStill(QQuickItem* item) {
    if (!item) {
        ADD_FAILURE() << "no item to wait for";
        return false;
    }
    // The item may be destroyed while events run, for instance when a popup closes; the guard
    // turns null then, and the wait fails instead of reading a dead item.
    const QPointer<QQuickItem> guard(item);
    const auto place = [&] { return std::pair(item->mapRectToScene(item->boundingRect()), EffectiveOpacity(item)); };
    return WaitUntil([&] {
        if (!guard || !item->isVisible()) return false;
        const auto before = place();
        // The order matters: the frame wait runs events, so the guard is tested again before place
        // reads the item. A fade at 0.6 before the frame and 0.7 after it is still moving and
        // leads to another try.
        return WaitForFrame(item->window()) && guard && place() == before;
    },
                     (item->objectName().isEmpty() ? std::string("the item") : item->objectName().toStdString()) + " to come to rest");
}

QQuickWindow* QmlHarness::WaitForWindow(const QString& name) {
    QQuickWindow* window = nullptr;
    if (!WaitUntil([&] { return (window = VisibleWindowNamed(name)) != nullptr; }, "the window " + name.toStdString() + " to show"))
        return nullptr;
    // A window that shows but is not drawn fails the test, yet is still activated and returned.
    if (!ShowAndWait(window)) ADD_FAILURE() << name.toStdString() << " was never drawn";
    Activate(window);
    return window;
}

bool QmlHarness::WaitForWindowGone(const QString& name, int milliseconds) {
    return WaitUntil([&] { return VisibleWindowNamed(name) == nullptr; }, "the window " + name.toStdString() + " to close",
                     milliseconds);
}

QQuickItem* QmlHarness::WaitForShown(QQuickWindow* window, const QString& objectName, int milliseconds) {
    QQuickItem* item = nullptr;
    // The condition stores what it finds, so after a timeout the item is the null of the last try.
    WaitUntil([&] { return (item = FindShownNamed(window, objectName)) != nullptr; }, objectName.toStdString() + " to show",
              milliseconds);
    return item;
}

QQuickItem* QmlHarness::Find(QQuickWindow* window, const QString& objectName) {
    return WalkWindow(window, Named(objectName), false);
}

QQuickItem* QmlHarness::FindUnder(QObject* root, const std::function<bool(QQuickItem*)>& test) {
    QSet<QObject*> seen;
    return Walk(root, test, false, seen);
}

QQuickItem* QmlHarness::FindUnder(QObject* root, const QString& objectName) { return FindUnder(root, Named(objectName)); }

QQuickItem* QmlHarness::FindShown(QQuickWindow* window, const std::function<bool(QQuickItem*)>& test) {
    return WalkWindow(window, test, true);
}

QQuickItem* QmlHarness::FindShownNamed(QQuickWindow* window, const QString& objectName) {
    return WalkWindow(window, Named(objectName), true);
}

QQuickItem* QmlHarness::FindShownText(QQuickWindow* window, const QString& text, const char* type) {
    return FindShown(window, [&](QQuickItem* item) {
        return (!type || item->inherits(type)) && item->property("text").toString() == text;
    });
}

QQuickItem* QmlHarness::WaitForPicker(QQuickWindow* window, const QString& text) {
    // Climbs to the topmost visual parent, so the search for the popup layer covers the whole tree
    // and not just the content's branch.
    QQuickItem* root = window->contentItem();
    while (root->parentItem()) root = root->parentItem();
    QQuickItem* popups = FindUnder(root, [](QQuickItem* item) { return item->inherits("QQuickOverlay"); });
    const bool shown = popups && WaitUntil([&] {
                           // Only the popup layer is searched, so the same text in the window's
                           // own content does not pass for a listed file.
                           return FindUnder(popups, [&](QQuickItem* item) {
                                      return item->isVisible() && item->property("text").toString() == text;
                                  }) != nullptr;
                       },
                                           "the file picker to list " + text.toStdString());
    return shown ? popups : nullptr;
}

bool QmlHarness::CancelPicker(QQuickWindow* window) {
    QPointer<QObject> picker;
    // Closed pickers can remain as children of the window, so the visible property decides which
    // one is meant; with several visible, the last one found is used.
    for (QObject* open : window->findChildren<QObject*>(QStringLiteral("FilePickerDialog"))) {
        if (open->property("visible").toBool()) picker = open;
    }
    if (!picker) return false;
    QMetaObject::invokeMethod(picker, "reject");
    // A picker that destroys itself on closing counts as gone, which the guarded pointer makes
    // possible to ask.
    return WaitUntil([&] { return !picker || !picker->property("visible").toBool(); }, "the file picker to close");
}

bool QmlHarness::IsShown(QQuickWindow* window, const QString& objectName) {
    // The first item with the name decides, shown or not; FindShownNamed instead passes over
    // hidden ones of the same name.
    QQuickItem* item = Find(window, objectName);
    return item && item->isVisible();
}

QString QmlHarness::TextOf(QQuickWindow* window, const QString& objectName) {
    QQuickItem* item = Find(window, objectName);
    // For a missing item called title this gives "<no title>", so a comparison fails with a
    // message that names it.
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(objectName);
}

bool QmlHarness::ShowAndWait(QQuickWindow* window) {
    window->show();
    // Must come before the frame wait, which reports success at once for an unexposed window.
    if (!QTest::qWaitForWindowExposed(window, Patience)) return false;
    return WaitForFrame(window);
}

bool QmlHarness::Activate(QQuickWindow* window) {
    window->requestActivate();
    // Activation is granted asynchronously by the window system. Running out of time gives false
    // without a test failure, so a caller that depends on the focus has to check.
    return QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window; }, 3000);
}

void QmlHarness::SetDark(bool dark) {
    ThemeSwitcher::Instance().SetRequested(dark ? ThemeVariant::Dark : ThemeVariant::Light);
    // Lets queued effects of the theme change run first, so the frames awaited below are drawn
    // with the new colours.
    ProcessQueued();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible()) WaitForFrame(quick);
    }
}

void QmlHarness::SettleForPicture(QQuickWindow* window) {
    QTest::qWait(100);
    WaitForFrame(window);
}

QImage QmlHarness::Grab(QQuickWindow* window) { return window->grabWindow(); }

QStringList QmlHarness::SaveScreenshots(QQuickWindow* window, const QString& name) {
    const QString folder = QStringLiteral(TARVELIN_SCREENSHOTS_DIR);
    QDir().mkpath(folder);
    // Remembered so that the theme is put back at the end and the pictures do not change what
    // later steps see.
    const bool wasDark = ThemeSwitcher::Instance().IsDark();
    QStringList paths;
    // Light comes first, so the first path belongs to the light picture and the second to the dark
    // one.
    for (const bool dark : {false, true}) {
        SetDark(dark);
        SettleForPicture(window);
        const QImage picture = Grab(window);
        const QString path = QDir(folder).filePath(name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
        if (picture.isNull() || !picture.save(path)) {
            ADD_FAILURE() << "could not save " << path.toStdString();
            // An empty entry keeps the list at two, so the positions still tell the themes apart
            // and ExpectTwoPictures can see which one failed.
            paths << QString();
        } else {
            paths << path;
        }
    }
    SetDark(wasDark);
    return paths;
}

TextReading QmlHarness::ReadTexts(QQuickWindow* window, QQuickItem* under, double minimumContrast) {
    TextReading reading;
    if (!window || !under) {
        ADD_FAILURE() << "no window or item to read";
        return reading;
    }
    // One picture serves for every text of the reading. RGB32 has no transparency, so pixels of
    // the same colour compare equal when they are counted.
    const QImage picture = Grab(window).convertToFormat(QImage::Format_RGB32);
    ReadTextsUnder(under, picture, minimumContrast, reading);
    return reading;
}

void QmlHarness::Click(QQuickItem* item) {
    // The assertion leaves only this function; the calling test runs on unless it checks for a
    // fatal failure.
    ASSERT_NE(item, nullptr);
    // An item of 100 by 20 at scene position (10, 30) is clicked at (60, 40). The click goes to
    // the window, so whatever lies on top at that point receives it.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void QmlHarness::PressKey(QQuickWindow* window, int key) {
    QTest::keyClick(window, static_cast<Qt::Key>(key));
}

void QmlHarness::Chord(QQuickWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    Activate(window);
    QTest::keyClick(window, key, modifiers);
}

QQuickWindow* QmlHarness::VisibleWindowNamed(const QString& name) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // The first visible window with the name ends the search, and gives null if it is not a Qt
        // Quick window.
        if (window->objectName() == name && window->isVisible()) return qobject_cast<QQuickWindow*>(window);
    }
    return nullptr;
}

void QmlHarness::Type(QWindow* window, const QString& text) {
    // Keys reach the focused field only once the window is the active one; on a busy display
    // server the activation that a click or a show asked for can still be on its way.
    if (QGuiApplication::focusWindow() != window) {
        window->requestActivate();
        WaitUntil([window] { return QGuiApplication::focusWindow() == window; }, "the window to type into to become active");
    }
    // A character outside Latin-1 turns into 0 here, so the text has to keep to that set.
    for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

void QmlHarness::TypeInto(QQuickWindow* window, const QString& objectName, const QString& text) {
    QQuickItem* field = Find(window, objectName);
    ASSERT_NE(field, nullptr) << objectName.toStdString();
    // Also gives focus to the enclosing focus scopes; setting focus on the field alone would not
    // be enough inside an unfocused scope.
    field->forceActiveFocus();
    Type(window, text);
}

void QmlHarness::Retype(QQuickItem* field, const QString& text, Qt::Key finish) {
    ASSERT_NE(field, nullptr);
    Click(field);
    // With everything selected, the first typed character replaces the old content: typing 7 over
    // 12 leaves 7, not 127.
    QMetaObject::invokeMethod(field, "selectAll");
    // An empty text sends no characters to replace the selection, so it has to be deleted
    // explicitly.
    if (text.isEmpty()) QTest::keyClick(field->window(), Qt::Key_Delete);
    Type(field->window(), text);
    if (finish != Qt::Key_unknown) QTest::keyClick(field->window(), finish);
}

std::unique_ptr<QQuickWindow> QmlHarness::AsWindow(std::unique_ptr<QObject> object) {
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    // Ownership is given up only when the cast succeeded; otherwise the parameter still owns the
    // object and destroys it on return.
    if (window) object.release();
    return std::unique_ptr<QQuickWindow>(window);
}

void QmlHarness::ExpectTwoPictures(const QStringList& paths) {
    // Fatal, unlike the checks below: with another count the entries would not stand for the two
    // themes.
    ASSERT_EQ(paths.size(), 2);
    for (const QString& path : paths) EXPECT_FALSE(path.isEmpty());
}

}  // namespace Tarvelin::Desktop::Testing
