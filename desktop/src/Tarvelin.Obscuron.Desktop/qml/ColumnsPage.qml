import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// The picked table's columns under their headings, one row each.
ColumnLayout {
    id: page
    objectName: "ColumnsPage"

    // The setting has a column of its own where it gets at least 120 (a number box) beside the
    // name, the rule and the rows' padding; in a narrower page it stands under the rule.
    enum Room {
        WideWidth = 486
    }

    required property ScrambleTableViewModel table
    readonly property bool wide: page.width >= ColumnsPage.WideWidth

    spacing: 0

    GridLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        Layout.topMargin: 6
        Layout.bottomMargin: 4
        columns: page.wide ? 3 : 2
        columnSpacing: 10

        ColumnLabel {
            text: "COLUMN"
            Layout.preferredWidth: 150
        }

        ColumnLabel {
            text: "CHANGES BY"
            Layout.preferredWidth: 180
            Layout.fillWidth: !page.wide
        }

        ColumnLabel {
            text: "SETTING"
            visible: page.wide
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
            // The page's own rule, read through the list, which is as wide as the page.
            wide: columnRow.ListView.view.width >= ColumnsPage.WideWidth
        }
    }
}
