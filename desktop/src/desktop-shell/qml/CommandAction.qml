import QtQuick
import QtQuick.Controls
import Tarvelin.Desktop

// One command of a view model as the window's action: the menu entry, the context menu's entry,
// the button and the key all run it, and all are enabled exactly when the command can execute.
// Its keys are written here once: the shortcut, the menus' gesture and the tooltip take them.
Action {
    id: action

    // The command it runs; none leaves the action disabled.
    property Command command: null
    // The key gesture, kept for menus to show once the window has taken the shortcut over.
    property string keys: ""
    // False where the window's own action for the same work already takes the keys: this one then
    // only shows them, as two owners of one gesture would make it run neither.
    property bool takesKeys: true
    // What the command does, for the tooltip of the controls that run it.
    property string tip: ""
    // The tip with the keys, as controls show it.
    readonly property string toolTip: ShortcutTips.withKeys(action.tip, action.keys)
    // A value handed to a command that takes one (a message to copy).
    property var parameter

    shortcut: action.takesKeys ? action.keys : ""
    enabled: action.command !== null && action.command.canExecute
    // The command itself runs only when it can execute.
    onTriggered: {
        if (action.command !== null)
            action.command.executeWith(action.parameter)
    }
}
