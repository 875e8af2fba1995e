import QtQuick

// A modal dialog window: fixed width, as tall as its content, not resizable, no taskbar entry.
// It closes with a yes/no result that whoever opened it reads.
TarvelinWindow {
    id: dialog

    property bool result: false
    default property alias body: content.data
    property alias spacing: content.spacing

    function finish(answer: bool) {
        dialog.result = answer
        dialog.close()
    }

    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    modality: Qt.ApplicationModal
    height: content.implicitHeight + 40
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    Column {
        id: content
        x: 20
        y: 20
        width: dialog.width - 40
        spacing: 10
    }
}
