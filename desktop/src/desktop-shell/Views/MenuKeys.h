#pragma once

#include "desktop-shell/Command.h"

#include <QPointer>

class QQuickWindow;

namespace Tarvelin::Desktop {

// Makes the key gestures of a window's menu bar work as the window's own shortcuts. Qt Quick's
// menu bar is drawn by us, and an action's shortcut inside a menu that never opened does not
// work; the operating system never handles these menus.
class MenuKeys {
public:
    // At every opening of the window: every action of its menu bar (sub-menus included, depth
    // first) that has a shortcut gets a window shortcut that runs it through a MenuItemCommand.
    // F10 opens the first menu with its first entry current, or closes the menu that is open, as
    // desktop menu bars do; each menu's underlined letter opens it with Alt (Qt's own).
    static void Attach(QQuickWindow* window);

    // Opens the menu bar's first menu with its first enabled entry current, or closes the menu
    // that is open; nothing without a menu bar.
    static void ToggleFirstMenu(QQuickWindow* window);

    // Adds the shortcuts now; gives how many were added.
    static int Bind(QQuickWindow* window);
};

// A command over one menu item: runs the item's action when the item and the action are enabled.
class MenuItemCommand : public Command {
    Q_OBJECT

public:
    MenuItemCommand(QObject* item, QObject* action, QObject* parent);
    bool canExecute() const override;
    void execute() override;

private:
    QPointer<QObject> item_;
    QPointer<QObject> action_;
};

}  // namespace Tarvelin::Desktop
