#pragma once

#include <QString>
#include <QStringList>

class QObject;

namespace Tarvelin::Desktop::Testing {

// What a walk of a window found about its commands. A control is bound to a command when its
// action is a CommandAction (buttons, menu items, links). A fault is a control that is enabled
// while its command cannot execute, or a command action with no command at all.
struct CommandBindings {
    QStringList bound;   // the bound controls, by object name (or type and text)
    QStringList faults;  // each fault as a sentence
};

// Walks every object under root: items, popups and their menus, actions, delegates on show.
CommandBindings WalkCommandBindings(QObject* root);

// The QML files of a compiled-in module (its resource folder, ":/qt/qml/Tarvelin/Desktop") that
// run or ask a command by hand rather than through a CommandAction: "File.qml:12: <line>" for
// every line that calls execute or reads canExecute.
QStringList HandWiredCommands(const QString& moduleFolder);

}  // namespace Tarvelin::Desktop::Testing
