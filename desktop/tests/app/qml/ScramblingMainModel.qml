import QtQuick

// What the main window reads of its view model, in the middle of a scramble; it refuses to
// close as the main view model does.
QtObject {
    property bool isScrambling: true
    property bool isEmpty: true
    property string message: ""
    property string error: ""
    property bool showAssistant: false
    property var current: null
    property var scrambles: null
    property var assistant: null
    property int selectedIndex: -1

    function canClose() {
        if (!isScrambling)
            return true
        message = "Wait for the scramble to finish before closing."
        return false
    }
}
