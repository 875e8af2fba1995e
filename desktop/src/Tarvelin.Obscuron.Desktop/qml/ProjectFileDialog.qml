import QtQuick
import QtQuick.Dialogs

// The picker of a project file to open or to save to. Qt's own picker does not ask before
// replacing a file; the window service does.
FileDialog {
    id: picker
    objectName: "ProjectFileDialog"

    property bool saving: false
    // Set when the user chose a file, before the window service hears of it.
    property bool chosen: false

    fileMode: picker.saving ? FileDialog.SaveFile : FileDialog.OpenFile
    // Qt's own picker drawn in the window says Open even when it saves.
    acceptLabel: picker.saving ? "Save" : "Open"
    defaultSuffix: "json"
    onAccepted: picker.chosen = true
}
