import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// The picked table's columns under their headings, one row each.
ColumnLayout {
    id: page
    objectName: "ColumnsPage"

    required property ScrambleTableViewModel table

    spacing: 0

    GridLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        Layout.topMargin: 6
        Layout.bottomMargin: 4
        columns: 3
        columnSpacing: 10

        ColumnLabel {
            text: "COLUMN"
            Layout.preferredWidth: 150
        }

        ColumnLabel {
            text: "CHANGES BY"
            Layout.preferredWidth: 180
        }

        ColumnLabel {
            text: "SETTING"
            Layout.fillWidth: true
        }
    }

    ListView {
        id: columnList
        objectName: "ColumnList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // The column rows come as a list of objects, a type the linter does not know.
        // qmllint disable type
        model: page.table ? page.table.columns : []
        // qmllint enable type
        ScrollBar.vertical: ScrollBar {}

        delegate: ColumnRow {
            id: columnRow
            required property ScrambleColumnViewModel modelData
            width: ListView.view.width
            column: columnRow.modelData
        }
    }
}
