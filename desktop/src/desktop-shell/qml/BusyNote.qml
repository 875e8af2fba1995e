import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop

// Shown while some work runs: a running bar and a short text. In a window with a status bar the
// bar shows it instead, and the note takes no room.
BusyNoteBase {
    id: note

    implicitWidth: note.collapsed ? 0 : body.implicitWidth
    implicitHeight: note.collapsed ? 0 : body.implicitHeight

    RowLayout {
        id: body
        objectName: "Body"
        width: note.width
        spacing: 10
        visible: !note.collapsed

        ProgressBar {
            indeterminate: true
            Layout.preferredWidth: 90
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
        }

        MutedLabel {
            objectName: "Note"
            text: note.text
            visible: note.hasText
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
