import QtQuick
import QtQuick.Controls

// A small button that shows one of the shared icons; its tooltip says what it does: its own, or
// its command action's tip with the keys.
Button {
    id: root

    property var shape: Icons.assistant
    property string toolTip: (root.action as CommandAction)?.toolTip ?? ""

    padding: 5
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    ToolTip.text: root.toolTip
    ToolTip.visible: hoverTip.shown && root.toolTip !== ""
    ToolTip.delay: 500

    HoverTip {
        id: hoverTip
    }

    contentItem: PathIcon {
        icon: root.shape
        color: root.enabled ? Style.foreground : Style.baseMediumLow
    }
}
