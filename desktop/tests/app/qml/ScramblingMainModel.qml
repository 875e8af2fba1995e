import QtQuick

// What the main window reads of its view model, in the middle of a scramble.
QtObject {
    property bool isScrambling: true
    property bool isEmpty: true
    property string message: ""
    property string error: ""
    property bool showAssistant: false
    property var current: null
    property var scrambles: null
    property var assistant: null
}
