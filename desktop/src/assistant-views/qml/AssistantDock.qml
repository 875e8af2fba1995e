import QtQuick
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Assistant

// The conversation at the right edge of a window: a drag handle that sets the width (kept in
// assistant-dock.txt), and a Pop out button that moves the conversation into a window of its
// own until that window closes. Where the window's content needs the room (its reserve), the
// dock opens narrower, down to its least width, and takes its width back once there is room; a
// drag of the handle is the user's and holds up to the window's width less 360.
Item {
    id: root

    property AssistantViewModel assistant
    // The room the window's own content needs beside the dock; under 360 the dock's own limit holds.
    property real reserve: 0
    property AssistantDockModel dock: AssistantDockModel {}
    property AssistantWindow popOutWindow: null
    readonly property real windowWidth: root.Window.window ? root.Window.window.width : 0

    function popOut() {
        if (root.popOutWindow) {
            AssistantViews.bringToFront(root.popOutWindow)
            return
        }
        const made = popOutComponent.createObject(null, { assistant: root.assistant }) as AssistantWindow
        const owner = root.Window.window
        made.transientParent = owner
        if (owner) {
            made.x = owner.x + (owner.width - made.width) / 2
            made.y = owner.y + Math.max(0, (owner.height - made.height) / 2)
        }
        root.popOutWindow = made
        root.dock.popOut()
        made.show()
    }

    function closePopOut() {
        if (root.popOutWindow) root.popOutWindow.close()
    }

    implicitWidth: root.dock.width
    width: root.dock.width

    Binding {
        target: root.dock
        property: "reserve"
        value: root.reserve
    }

    onWindowWidthChanged: root.dock.fit(root.windowWidth)
    Component.onCompleted: root.dock.open(root.windowWidth)
    onVisibleChanged: {
        if (root.visible)
            root.dock.open(root.windowWidth)
        else
            root.closePopOut()
    }
    Component.onDestruction: root.closePopOut()

    // qmllint disable unqualified
    Component {
        id: popOutComponent

        AssistantWindow {
            onClosing: {
                root.popOutWindow = null
                root.dock.dockBack()
                destroy()
            }
        }
    }
    // qmllint enable unqualified

    Rectangle {
        id: frame
        objectName: "Frame"
        anchors.fill: parent
        visible: !root.dock.poppedOut
        color: Style.background

        Rectangle {
            width: 1
            height: parent.height
            color: Style.baseLow
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 1
            spacing: 0

            Rectangle {
                id: handle
                objectName: "Handle"
                Layout.preferredWidth: 6
                Layout.fillHeight: true
                color: drag.pressed ? Style.baseMediumLow : (drag.containsMouse ? Style.baseLow : "transparent")

                MouseArea {
                    id: drag

                    property real startX: 0

                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.SizeHorCursor
                    onPressed: (mouse) => {
                        startX = mapToGlobal(mouse.x, 0).x
                        root.dock.beginDrag()
                    }
                    onPositionChanged: (mouse) => {
                        if (pressed) root.dock.dragBy(mapToGlobal(mouse.x, 0).x - startX, root.windowWidth)
                    }
                    onReleased: root.dock.endDrag()
                }
            }

            AssistantPanel {
                objectName: "Panel"
                Layout.fillWidth: true
                Layout.fillHeight: true
                assistant: root.assistant
                canPopOut: true
                onPopOutRequested: root.popOut()
            }
        }
    }
}
