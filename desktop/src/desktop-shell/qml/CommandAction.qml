import QtQuick
import QtQuick.Controls
import Tarvelin.Desktop

// One command of a view model as the window's action: the menu entry, the context menu's entry,
// the button and the key all run it, and all are enabled exactly when the command can execute.
Action {
    id: action

    // The command it runs; none leaves the action disabled.
    property Command command: null
    // The key gesture, kept for menus to show once the window has taken the shortcut over.
    property string keys: ""

    shortcut: action.keys
    enabled: action.command !== null && action.command.canExecute
    // The command itself runs only when it can execute.
    onTriggered: {
        if (action.command !== null)
            action.command.execute()
    }
}
