import QtQuick
import QtQuick.Dialogs

// The platform's file picker as FilePicker shows it: to open a file, or to name one to save to.
FileDialog {
    id: picker
    objectName: "FilePickerDialog"

    property bool saving: false
    // Set when the user chose a file, before the one who asked hears of it.
    property bool chosen: false

    fileMode: picker.saving ? FileDialog.SaveFile : FileDialog.OpenFile
    // Qt's own picker drawn in the window says Open even when it saves.
    acceptLabel: picker.saving ? "Save" : "Open"
    onAccepted: picker.chosen = true
}
