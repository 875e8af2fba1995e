import QtQuick
import QtQuick.Controls
import QtQuick.Window

// A modal dialog window: fixed width, as tall as its content, not resizable, no taskbar entry.
// It closes with a yes/no result that whoever opened it reads.
//
// A window manager holds a window to its size hints, so the hints move with the content before
// the window is resized: min = max = the content's height, widened first when it grows and
// narrowed last when it shrinks. Past heightLimit (and the screen's working area) the content
// scrolls inside.
TarvelinWindow {
    id: dialog

    property bool result: false
    default property alias body: content.data
    property alias spacing: content.spacing
    // The tallest the window may grow; the screen's working area limits it too.
    property int heightLimit: 100000
    // The height the content asks for, within the limits.
    readonly property int fittedHeight: Math.min(content.implicitHeight + 40, dialog.heightLimit,
                                                 dialog.screenLimit)
    // The screen's working area, less room for the title bar.
    readonly property int screenLimit: content.Screen.desktopAvailableHeight > 0
                                       ? Math.max(200, content.Screen.desktopAvailableHeight - 40) : 100000
    readonly property bool scrolls: content.implicitHeight + 40 > dialog.fittedHeight

    function finish(answer: bool) {
        dialog.result = answer
        dialog.close()
    }

    function fit() {
        const wanted = dialog.fittedHeight
        if (wanted > dialog.maximumHeight) {
            dialog.maximumHeight = wanted
            dialog.minimumHeight = wanted
        } else {
            dialog.minimumHeight = wanted
            dialog.maximumHeight = wanted
        }
        dialog.height = wanted
    }

    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    modality: Qt.ApplicationModal
    minimumWidth: width
    maximumWidth: width
    onFittedHeightChanged: dialog.fit()
    Component.onCompleted: dialog.fit()

    Flickable {
        id: scroller
        objectName: "DialogScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 40
        interactive: dialog.scrolls
        clip: dialog.scrolls
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: dialog.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Column {
            id: content
            x: 20
            y: 20
            width: dialog.width - 40
            spacing: 10
        }
    }
}
