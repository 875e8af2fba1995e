import QtQuick
import QtQuick.Controls

// A one-line text cut with "…" when too long; the whole text shows as its tooltip.
Label {
    id: root
    // Texts shown here can come from outside (server messages, file paths): never read them as markup.
    textFormat: Text.PlainText

    // Whether its tooltip shows: a tooltip of what holds it gives way meanwhile.
    readonly property bool tipShown: hover.hovered && root.truncated

    elide: Text.ElideRight
    maximumLineCount: 1
    ToolTip.text: root.text
    ToolTip.visible: root.tipShown
    ToolTip.delay: 500

    HoverHandler {
        id: hover
    }
}
