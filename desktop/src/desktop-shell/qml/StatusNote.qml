import QtQuick
import QtQuick.Controls
import Tarvelin.Desktop

// The latest outcome of a view. The window's status bar shows it; in a window without one the
// note shows itself.
StatusNoteBase {
    id: note

    implicitWidth: line.implicitWidth
    implicitHeight: line.implicitHeight

    Label {
        id: line
        width: note.width
        text: note.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
}
