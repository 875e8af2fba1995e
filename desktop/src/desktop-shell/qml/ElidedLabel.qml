import QtQuick
import QtQuick.Controls

// A one-line text cut with "…" when too long; the whole text shows as its tooltip.
Label {
    id: root
    // Texts shown here can come from outside (server messages, file paths): never read them as markup.
    textFormat: Text.PlainText

    elide: Text.ElideRight
    maximumLineCount: 1
    ToolTip.text: root.text
    ToolTip.visible: hover.hovered && root.truncated
    ToolTip.delay: 500

    HoverHandler {
        id: hover
    }
}
