pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// The tables of the database: the header tick over the rows on show, the name filter and the
// list, whose rows pick and tick a table.
ColumnLayout {
    id: pane

    required property ScrambleViewModel model
    readonly property ScrambleTableListViewModel tables: pane.model.tableList

    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        CheckBox {
            id: allBox
            objectName: "AllTickedBox"
            padding: 0
            enabled: !pane.model.isBusy
            checkState: pane.tables.tickState
            // A click ticks every row on show unless all of them are ticked.
            nextCheckState: () => allBox.checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked
            Layout.alignment: Qt.AlignVCenter
            ToolTip.text: "Tick or clear every table on show"
            ToolTip.visible: hovered
            ToolTip.delay: 500
            // clicked, not toggled: a box with its own next state does not report toggled.
            onClicked: {
                pane.tables.tickAll()
                allBox.checkState = Qt.binding(() => pane.tables.tickState)
            }
        }

        ColumnLabel {
            text: "TABLES"
            Layout.alignment: Qt.AlignVCenter
        }

        TextField {
            id: filterBox
            objectName: "FilterBox"
            Layout.fillWidth: true
            text: pane.tables.filter
            placeholderText: "Filter by name"
            onTextEdited: pane.tables.filter = filterBox.text
        }
    }

    // One Tab stop for the whole list: the arrow keys, Home, End and the page keys pick a table
    // and Space ticks the picked one. The current row is the picked table, whichever way it was
    // picked.
    ListView {
        id: tableList
        objectName: "TableList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        enabled: !pane.model.isScrambling
        model: pane.tables.shownRows
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        // The row of the picked table on show, or -1; the count makes the binding follow the list.
        currentIndex: pane.model.selectedTable && pane.tables.shownRows.count > 0
                      ? pane.tables.shownRows.indexOf(pane.model.selectedTable) : -1
        ScrollBar.vertical: ScrollBar {}

        // Picks the table at the row, held to the list, and scrolls it into sight.
        function pickAt(index) {
            if (tableList.count === 0)
                return
            const row = Math.max(0, Math.min(tableList.count - 1, index))
            pane.model.selectedTable = pane.tables.shownRows.at(row) as ScrambleTableViewModel
            tableList.positionViewAtIndex(row, ListView.Contain)
        }

        // Ticks or clears the picked table, as a click on its box does.
        function tickCurrent() {
            const table = pane.model.selectedTable
            if (table !== null)
                table.isChecked = !table.isChecked
        }

        // Rows a page holds, at least one.
        function pageRows() {
            const first = tableList.itemAtIndex(Math.max(0, tableList.currentIndex))
            return Math.max(1, Math.floor(tableList.height / (first ? first.height : 30)) - 1)
        }

        Keys.onUpPressed: tableList.pickAt(tableList.currentIndex < 0 ? 0 : tableList.currentIndex - 1)
        Keys.onDownPressed: tableList.pickAt(tableList.currentIndex + 1)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Home) {
                tableList.pickAt(0)
            } else if (event.key === Qt.Key_End) {
                tableList.pickAt(tableList.count - 1)
            } else if (event.key === Qt.Key_PageUp) {
                tableList.pickAt(tableList.currentIndex - tableList.pageRows())
            } else if (event.key === Qt.Key_PageDown) {
                tableList.pickAt(tableList.currentIndex + tableList.pageRows())
            } else if (event.key === Qt.Key_Space) {
                tableList.tickCurrent()
            } else {
                return
            }
            event.accepted = true
        }

        delegate: TableRow {
            id: tableRow
            width: tableList.width
            picked: pane.model.selectedTable
            listHasFocus: tableList.activeFocus
            onSpacePressed: tableList.tickCurrent()
            onClicked: {
                pane.model.selectedTable = tableRow.item
                tableList.forceActiveFocus(Qt.MouseFocusReason)
            }
        }
    }
}
