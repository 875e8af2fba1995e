import QtQuick
import QtQuick.Controls
import Tarvelin.Desktop

// A row of buttons where one appears before the tipped button and pushes it aside, as Cancel
// does in the scramble's command bar, and a holder that can move the whole row.
TarvelinWindow {
    id: window
    width: 400
    height: 200

    property bool showBefore: false
    property bool tippedEnabled: true
    readonly property bool tipWanted: tipped.ToolTip.visible
    readonly property bool tipOnShow: tipped.ToolTip.toolTip.visible


    Item {
        objectName: "Holder"
        x: 20
        y: 20
        width: 360
        height: 60

        Row {
            spacing: 8

            Button {
                objectName: "Before"
                text: "Cancel"
                visible: window.showBefore
            }

            IconButton {
                id: tipped
                objectName: "Tipped"
                shape: Icons.copy
                toolTip: "Copy the code"
                enabled: window.tippedEnabled
            }
        }
    }
}
