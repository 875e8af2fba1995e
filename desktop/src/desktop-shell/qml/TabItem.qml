import QtQuick
import QtQuick.Controls

// A tab of a window's tab bar. A tab not on show keeps a readable label (the theme's medium
// shade, not its faint one, which reads as disabled); the keys' place shows as a frame.
TabButton {
    id: tab

    font.pixelSize: Style.tabSize
    implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    topPadding: 0
    bottomPadding: 0

    contentItem: Text {
        text: tab.text
        font: tab.font
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: tab.checked || tab.down || tab.hovered ? Style.foreground : Style.baseMedium
        opacity: tab.enabled ? 1 : 0.5
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 2
        border.color: Style.foreground
        visible: tab.visualFocus
    }
}
