/*
 * Walks a window's menu bar through Qt's property and method reflection and gives each action's
 * key gesture to a shortcut owned by the window. BindMenu and BindItem call each other to go down
 * through sub-menus, sharing one running count. Moving a gesture empties the action's own
 * shortcut, so another walk at the next showing skips what is already bound and picks up only
 * gestures set since. A pressed gesture goes through MenuItemCommand, which checks the enabled
 * states at that moment.
 */
#include "desktop-shell/Views/MenuKeys.h"

#include "desktop-shell/Guard.h"

#include <QKeySequence>
#include <QMetaMethod>
#include <QQuickWindow>
#include <QShortcut>

namespace Tarvelin::Desktop {
namespace {

// Calls owner.method(index), a method that gives some QObject-derived pointer (menuAt, itemAt).
QObject* ObjectAt(QObject* owner, const char* method, int index) {
    const QMetaObject* meta = owner->metaObject();
    // The lookup goes by full signature, so "menuAt" becomes "menuAt(int)"; an owner without that
    // method gives null.
    const int at = meta->indexOfMethod(QByteArray(method).append("(int)").constData());
    if (at < 0) return nullptr;
    const QMetaMethod call = meta->method(at);
    // The call writes a raw pointer into result, so a method that returns anything but a QObject
    // pointer is turned away first.
    if (!(call.returnMetaType().flags() & QMetaType::PointerToQObject)) return nullptr;
    QObject* result = nullptr;
    call.invoke(owner, Qt::DirectConnection, QGenericReturnArgument(call.typeName(), &result), Q_ARG(int, index));
    return result;
}

QKeySequence SequenceOf(const QVariant& shortcut) {
    if (shortcut.metaType() == QMetaType::fromType<QKeySequence>()) return shortcut.value<QKeySequence>();
    // A number or enum is taken as a standard key. A string can convert to int too, so it is kept
    // out here and parsed as text below, "Ctrl+S" for example.
    if (shortcut.canConvert<int>() && shortcut.metaType() != QMetaType::fromType<QString>())
        return QKeySequence(static_cast<QKeySequence::StandardKey>(shortcut.toInt()));
    return QKeySequence::fromString(shortcut.toString());
}

void BindItem(QQuickWindow* window, QObject* item, int& added);

void BindMenu(QQuickWindow* window, QObject* menu, int& added) {
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        if (QObject* item = ObjectAt(menu, "itemAt", i)) BindItem(window, item, added);
    }
}

void BindItem(QQuickWindow* window, QObject* item, int& added) {
    if (auto* action = item->property("action").value<QObject*>()) {
        const QKeySequence sequence = SequenceOf(action->property("shortcut"));
        if (!sequence.isEmpty()) {
            // The window's shortcut takes the gesture over; two owners of one gesture would make
            // it ambiguous, and neither would run.
            action->setProperty("shortcut", QVariant::fromValue(QKeySequence()));
            auto* command = new MenuItemCommand(item, action, window);
            auto* shortcut = new QShortcut(sequence, window);
            shortcut->setContext(Qt::WindowShortcut);
            QObject::connect(shortcut, &QShortcut::activated, command, &Command::execute);
            ++added;
        }
    }
    // Done whether or not the item has an action or a gesture, so gestures deeper down are still
    // found.
    if (auto* subMenu = item->property("subMenu").value<QObject*>()) BindMenu(window, subMenu, added);
}

}  // namespace

MenuItemCommand::MenuItemCommand(QObject* item, QObject* action, QObject* parent)
    : Command(Predicate{}, parent), item_(item), action_(action) {}

bool MenuItemCommand::canExecute() const {
    // Both pointers clear themselves when their objects are destroyed, so a shortcut that outlives
    // its menu entry does nothing.
    return item_ && action_ && item_->property("enabled").toBool() && action_->property("enabled").toBool();
}

void MenuItemCommand::execute() {
    Guard::Run([this] {
        if (canExecute()) QMetaObject::invokeMethod(action_, "trigger", Q_ARG(QObject*, item_.data()));
    });
}

int MenuKeys::Bind(QQuickWindow* window) {
    int added = 0;
    auto* menuBar = window->property("menuBar").value<QObject*>();
    if (!menuBar) return 0;
    const int count = menuBar->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        if (QObject* menu = ObjectAt(menuBar, "menuAt", i)) BindMenu(window, menu, added);
    }
    return added;
}

void MenuKeys::ToggleFirstMenu(QQuickWindow* window) {
    auto* menuBar = window->property("menuBar").value<QObject*>();
    QObject* first = menuBar ? ObjectAt(menuBar, "itemAt", 0) : nullptr;
    if (!first) return;
    auto* menu = first->property("menu").value<QObject*>();
    // Read before the trigger, since afterwards a menu just opened looks the same as one that was
    // open already.
    const bool wasOpen = menu && menu->property("visible").toBool();
    // The menu bar opens or closes the item's menu as a click on it does, so the arrows then move
    // along the bar as they do after a click.
    QMetaObject::invokeMethod(first, "triggered");
    if (!menu || wasOpen || !menu->property("visible").toBool()) return;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QObject* entry = ObjectAt(menu, "itemAt", i);
        if (entry && entry->inherits("QQuickMenuItem") && entry->property("enabled").toBool()) {
            menu->setProperty("currentIndex", i);
            return;
        }
    }
}

void MenuKeys::Attach(QQuickWindow* window) {
    auto* opener = new QShortcut(QKeySequence(Qt::Key_F10), window);
    opener->setContext(Qt::WindowShortcut);
    QObject::connect(opener, &QShortcut::activated, window, [window] { Guard::Run([window] { ToggleFirstMenu(window); }); });
    // A window that already shows gives no visibleChanged until it is hidden, so its menus are
    // bound at once.
    if (window->isVisible()) Bind(window);
    QObject::connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (visible) Bind(window);
    });
}

}  // namespace Tarvelin::Desktop
