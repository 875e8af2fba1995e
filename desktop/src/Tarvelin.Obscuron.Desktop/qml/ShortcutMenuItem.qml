import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop

// A context-menu entry that shows its key gesture at the right without owning the shortcut,
// which the window's menu already has.
MenuItem {
    id: item

    property string gesture

    contentItem: RowLayout {
        spacing: 24

        Label {
            Layout.fillWidth: true
            text: item.text
            color: item.enabled ? Style.foreground : Style.baseMedium
        }

        Label {
            visible: item.gesture !== ""
            text: item.gesture
            color: Style.baseMedium
        }
    }
}
