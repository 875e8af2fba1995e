import QtQuick
import QtQuick.Controls

// A text that opens something when clicked, drawn as a link: through its command action, enabled
// as the action is, or through activated.
Label {
    id: root
    // Texts shown here can come from outside (server messages, file paths): never read them as markup.
    textFormat: Text.PlainText

    property Action action: null

    signal activated()

    enabled: root.action === null || root.action.enabled
    color: root.enabled ? Style.accent : Style.baseMedium
    font.underline: hover.hovered

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: {
            if (root.action !== null)
                root.action.trigger(root)
            root.activated()
        }
    }
}
