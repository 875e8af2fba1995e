import QtQuick
import Tarvelin.Desktop

// Notes, one small muted line each.
Column {
    id: lines

    property list<string> notes

    Repeater {
        model: lines.notes

        MutedLabel {
            id: note
            required property string modelData
            width: parent.width
            font.pixelSize: Style.smallSize
            text: note.modelData
        }
    }
}
