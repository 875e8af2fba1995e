import QtQuick
import Tarvelin.Desktop

// A dialog whose one block can be made taller than the dialog's height limit.
DialogWindow {
    id: dialog
    objectName: "TallDialog"
    width: 400
    heightLimit: 300

    property int blockHeight: 100

    Rectangle {
        width: 360
        height: dialog.blockHeight
        color: "gray"
    }
}
