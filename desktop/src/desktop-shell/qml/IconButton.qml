import QtQuick
import QtQuick.Controls

// A small button that shows one of the shared icons; its tooltip says what it does.
Button {
    id: root

    property var shape: Icons.assistant
    property string toolTip

    padding: 5
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    ToolTip.text: root.toolTip
    ToolTip.visible: root.hovered && root.toolTip !== ""
    ToolTip.delay: 500

    contentItem: PathIcon {
        icon: root.shape
        color: root.enabled ? Style.foreground : Style.baseMediumLow
    }
}
