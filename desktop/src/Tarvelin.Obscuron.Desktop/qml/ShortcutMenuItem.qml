import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop

// A menu entry that shows its key gesture at the right without owning the shortcut, which the
// window's menu already has. As a menu's delegate it shows its action's shortcut.
MenuItem {
    id: item

    // An action of the window's menu names its keys in its own "keys" property.
    // qmllint disable
    property string gesture: item.action && item.action.keys !== undefined ? item.action.keys : ""
    // qmllint enable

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
