import QtQuick
import QtQuick.Controls
import Tarvelin.Desktop

// A window with a menu bar whose actions count their runs.
TarvelinWindow {
    id: window
    width: 320
    height: 200

    property int opened: 0
    property int saved: 0
    property int nested: 0
    property int plain: 0
    property bool canSave: true

    menuBar: MenuBar {
        Menu {
            objectName: "FileMenu"
            title: "&File"

            Action {
                text: "Open"
                shortcut: "Ctrl+O"
                onTriggered: window.opened += 1
            }

            Action {
                text: "Save"
                shortcut: "Ctrl+S"
                enabled: window.canSave
                onTriggered: window.saved += 1
            }

            Action {
                text: "Plain"
                onTriggered: window.plain += 1
            }

            Menu {
                title: "More"

                Action {
                    text: "Nested"
                    shortcut: "Ctrl+N"
                    onTriggered: window.nested += 1
                }
            }
        }
    }
}
