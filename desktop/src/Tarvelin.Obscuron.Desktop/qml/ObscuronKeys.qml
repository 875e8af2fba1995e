pragma Singleton
import QtQuick

// The application's key gestures, each written once. The main window's actions take them as
// shortcuts; the panes' actions for the same work only show them in their tooltips.
QtObject {
    readonly property string newScramble: "Ctrl+N"
    readonly property string openProject: "Ctrl+O"
    readonly property string saveProject: "Ctrl+Shift+S"
    readonly property string readAgain: "F5"
    readonly property string preview: "Ctrl+P"
    readonly property string changeDatabase: "Ctrl+E"
    readonly property string toggleAssistant: "Ctrl+Shift+A"
    // The list of scrambles' own key, which the menu bar's entry does not have.
    readonly property string remove: "Delete"
}
