import QtQuick
import QtQuick.Controls

// A button over a command's action: enabled as the command allows, with the action's tip and
// keys as its tooltip, which hides when the button moves under a still pointer.
Button {
    id: button

    readonly property string toolTip: (button.action as CommandAction)?.toolTip ?? ""

    ToolTip.text: button.toolTip
    ToolTip.visible: hoverTip.shown && button.toolTip !== ""
    ToolTip.delay: 500

    HoverTip {
        id: hoverTip
    }
}
