import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop

// A menu entry that shows its key gesture at the right without owning the shortcut, which the
// window's menu already has. As a menu's delegate it shows its action's shortcut.
MenuItem {
    id: item

    property string gesture: item.action && item.action.shortcut ? String(item.action.shortcut) : ""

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
