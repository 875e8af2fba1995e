import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop

// A menu entry that shows its key gesture at the right without owning the shortcut, which the
// window has taken over. Over a command's action it shows the action's keys.
MenuItem {
    id: item

    property string gesture: (item.action as CommandAction)?.keys ?? ""

    contentItem: RowLayout {
        spacing: 24

        Label {
            Layout.fillWidth: true
            text: item.text
            color: item.enabled ? Style.foreground : Style.baseMedium
        }

        Label {
            objectName: "Gesture"
            visible: item.gesture !== ""
            text: item.gesture
            color: Style.baseMedium
        }
    }
}
