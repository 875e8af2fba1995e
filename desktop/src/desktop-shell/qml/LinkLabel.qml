import QtQuick
import QtQuick.Controls

// A text that opens something when clicked, drawn as a link.
Label {
    id: root
    // Texts shown here can come from outside (server messages, file paths): never read them as markup.
    textFormat: Text.PlainText

    signal activated()

    color: Style.accent
    font.underline: hover.hovered

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: root.activated()
    }
}
