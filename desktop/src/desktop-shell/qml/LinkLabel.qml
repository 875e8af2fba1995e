import QtQuick
import QtQuick.Controls

// A text that opens something when clicked, drawn as a link.
Label {
    id: root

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
