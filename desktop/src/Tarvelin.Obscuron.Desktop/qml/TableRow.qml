import QtQuick
import QtQuick.Controls
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// One table in the list, picked by a click; its content shows the table.
ItemDelegate {
    id: row

    required property ScrambleTableViewModel item
    // The table picked in the view; its row is highlighted.
    property ScrambleTableViewModel picked: null
    // The list has the keys, so the picked row shows their place.
    property bool listHasFocus: false

    // Space while the list has the keys.
    signal spacePressed()

    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3
    focusPolicy: Qt.NoFocus
    // The list hands the keys to its current row: Space ticks it rather than clicking the row.
    Keys.onSpacePressed: row.spacePressed()
    highlighted: row.item !== null && row.picked === row.item

    // The keys' place in the list, while it has them.
    Rectangle {
        objectName: "TableFocus"
        anchors.fill: parent
        color: "transparent"
        border.width: 2
        border.color: Style.foreground
        visible: row.listHasFocus && row.highlighted
    }

    contentItem: TableRowContent {
        table: row.item
    }
}
