import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// The picked table: its name, why it is left out, its notes and, once ticked, its columns and
// the preview on two tabs. A hint stands in its place while none is picked.
Item {
    id: pane

    required property ScrambleViewModel model
    readonly property ScrambleTableViewModel table: pane.model.selectedTable

    CommandAction {
        id: resetColumnsAction
        text: "Set every column back to automatic"
        command: pane.model.resetColumnsCommand
    }

    MutedLabel {
        objectName: "PickTableHint"
        anchors.centerIn: parent
        visible: pane.model.showsPickHint
        text: "Pick a table to see how its columns change."
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        visible: pane.table !== null

        ColumnLayout {
            objectName: "TableHeader"
            Layout.fillWidth: true
            spacing: 4

            // The button stands beside the name while the whole name fits there, else under it,
            // where the name has the pane's width; a name longer than that is cut with "…" and
            // shows whole as its tooltip.
            GridLayout {
                id: headingRow

                readonly property real nameRoom: headingRow.width - resetButton.implicitWidth
                                                 - headingRow.columnSpacing
                readonly property bool beside: headingRow.nameRoom >= tableName.implicitWidth

                Layout.fillWidth: true
                columns: headingRow.beside ? 2 : 1
                columnSpacing: 8
                rowSpacing: 4

                ElidedLabel {
                    id: tableName
                    objectName: "TableName"
                    Layout.fillWidth: true
                    font.pixelSize: Style.headingSize
                    font.weight: Font.DemiBold
                    text: pane.table ? pane.table.name : ""
                }

                CommandButton {
                    id: resetButton
                    objectName: "ResetColumnsButton"
                    action: resetColumnsAction
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 3
                    bottomPadding: 3
                    Layout.alignment: Qt.AlignVCenter
                }
            }

            ErrorLabel {
                objectName: "SkippedWhy"
                Layout.fillWidth: true
                visible: pane.table !== null && pane.table.isLeftOut
                text: pane.table ? pane.table.skippedWhy : ""
            }

            NoteLines {
                Layout.fillWidth: true
                notes: pane.table ? pane.table.notes : []
            }

            MutedLabel {
                objectName: "TickHint"
                Layout.fillWidth: true
                visible: pane.table !== null && !pane.table.isChecked
                text: "Tick the table to scramble it and choose how its columns change."
            }
        }

        // Holds the header at the top while there are no tabs below it.
        Item {
            Layout.fillHeight: true
            visible: !(pane.table !== null && pane.table.hasColumns)
        }

        ColumnLayout {
            objectName: "DetailTabs"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            visible: pane.table !== null && pane.table.hasColumns
            enabled: !pane.model.isScrambling

            // The tabs stand in the order of the view model's DetailTab.
            TabBar {
                objectName: "TabBar"
                currentIndex: pane.model.detailTab

                TabItem {
                    objectName: "ColumnsTab"
                    text: "Columns"
                    width: implicitWidth
                    onClicked: pane.model.detailTab = ScrambleViewModel.ColumnsTab
                }

                TabItem {
                    objectName: "PreviewTab"
                    text: "Preview"
                    width: implicitWidth
                    onClicked: pane.model.detailTab = ScrambleViewModel.PreviewTab
                }
            }

            // The two pages lie on top of each other and only the tab's is shown. No StackLayout:
            // Qt 6.4's measures the size hints of every page's items, also of items a page's lists
            // are replacing at that moment (the preview dropped by a read), and can read one
            // already gone.
            Item {
                objectName: "DetailPages"
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnsPage {
                    anchors.fill: parent
                    visible: pane.model.detailTab === ScrambleViewModel.ColumnsTab
                    table: pane.table
                }

                PreviewPage {
                    anchors.fill: parent
                    visible: pane.model.detailTab === ScrambleViewModel.PreviewTab
                    model: pane.model
                }
            }
        }
    }
}
