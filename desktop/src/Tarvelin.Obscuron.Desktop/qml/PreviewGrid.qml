import QtQuick
import QtQuick.Controls
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// The before-and-after grid of a preview: a header line and the rows, every cell as wide as its
// column. A changed value is marked amber, a null is italic and faint, and each row's Before or
// After label is semi-bold.
ScrollView {
    id: grid

    property ScramblePreviewViewModel preview: null

    clip: true
    contentWidth: lines.implicitWidth
    contentHeight: lines.implicitHeight

    Column {
        id: lines

        Row {
            objectName: "PreviewHeader"

            Repeater {
                model: grid.preview ? grid.preview.columns : []

                Rectangle {
                    id: head
                    required property var modelData
                    width: head.modelData.width
                    height: headText.implicitHeight + 6
                    color: "transparent"

                    Rectangle {
                        anchors.right: parent.right
                        width: 1
                        height: parent.height
                        color: Style.baseLow
                    }

                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Style.baseLow
                    }

                    ElidedLabel {
                        id: headText
                        x: 6
                        y: 3
                        width: parent.width - 12
                        text: head.modelData.name
                        font.weight: Font.DemiBold
                    }
                }
            }
        }

        Repeater {
            model: grid.preview ? grid.preview.rows : []

            Row {
                id: line
                required property var modelData

                Repeater {
                    model: line.modelData.cells

                    Rectangle {
                        id: cell
                        required property var modelData
                        objectName: cell.modelData.isChanged ? "ChangedCell" : "Cell"
                        width: cell.modelData.width
                        height: cellText.implicitHeight + 6
                        color: cell.modelData.isChanged ? "#40D9A300" : "transparent"

                        Rectangle {
                            anchors.right: parent.right
                            width: 1
                            height: parent.height
                            color: Style.baseLow
                        }

                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: Style.baseLow
                        }

                        ElidedLabel {
                            id: cellText
                            x: 6
                            y: 3
                            width: parent.width - 12
                            text: cell.modelData.text
                            font.pixelSize: Style.smallSize
                            font.italic: cell.modelData.isNull
                            font.weight: cell.modelData.isState ? Font.DemiBold : Font.Normal
                            opacity: cell.modelData.isNull ? 0.6 : cell.modelData.isState ? 0.7 : 1
                        }
                    }
                }
            }
        }
    }
}
