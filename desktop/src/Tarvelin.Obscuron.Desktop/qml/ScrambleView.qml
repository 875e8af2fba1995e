import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// One saved scramble on show: its database, the run settings, the commands and their outcome,
// the tables to tick and, for the picked table, how its columns change and a before-and-after
// preview. The panes bind to the view models; a double-click of the database header asks the
// window for another database.
Item {
    id: view
    objectName: "ScrambleView"

    required property ScrambleViewModel model

    // The user asked to pick another database (a double-click of the header).
    signal changeDatabaseAsked()

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        // The top block.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            DatabaseHeader {
                model: view.model
                onDoubleTapped: view.changeDatabaseAsked()
            }

            RunSettings {
                Layout.fillWidth: true
                model: view.model
            }

            ScrambleCommandBar {
                model: view.model
            }

            BusyNote {
                objectName: "BusyNote"
                Layout.fillWidth: true
                visible: view.model.isBusy
                text: view.model.progress
            }

            ErrorLabel {
                objectName: "Error"
                Layout.fillWidth: true
                text: view.model.error
            }

            StatusNote {
                objectName: "Message"
                Layout.fillWidth: true
                text: view.model.message
            }

            Label {
                objectName: "Summary"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: view.model.summary !== ""
                text: view.model.summary
                wrapMode: Text.Wrap
            }

            SuggestionBar {
                Layout.fillWidth: true
                model: view.model
            }

            ProblemList {
                Layout.fillWidth: true
                model: view.model
                lineWidth: view.width
            }
        }

        // The main area keeps its least width: in a narrower view (the assistant docked beside it)
        // it scrolls sideways rather than being cut off.
        ScrollView {
            id: mainScroll
            objectName: "MainAreaScroll"

            // The tables pane's least width, the splitter and the picked table's least width.
            readonly property int leastWidth: mainArea.tablesLeastWidth + 12 + mainArea.pickedLeastWidth
            readonly property bool narrow: mainScroll.width < mainScroll.leastWidth

            Layout.fillWidth: true
            Layout.fillHeight: true
            padding: 0
            bottomPadding: mainScroll.narrow ? mainScroll.ScrollBar.horizontal.height + 6 : 0
            clip: true
            contentWidth: Math.max(mainScroll.availableWidth, mainScroll.leastWidth)
            contentHeight: mainScroll.availableHeight
            ScrollBar.horizontal.policy: mainScroll.narrow ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            ScrollBar.vertical.policy: ScrollBar.AlwaysOff

            SplitView {
                id: mainArea
                objectName: "MainArea"

                // Room for the columns table of the picked table: its name and rule columns and
                // a setting column.
                readonly property int pickedLeastWidth: 490
                // Room for a table row with about 20 characters of its name beside its tick, its
                // row count and its tag.
                readonly property int tablesLeastWidth: 360

                width: mainScroll.contentWidth
                height: mainScroll.contentHeight
                orientation: Qt.Horizontal

                handle: Rectangle {
                    implicitWidth: 12
                    color: Style.splitterHandle
                }

                TablesPane {
                    model: view.model
                    // Never narrower than a row that shows about 20 characters of its name: a
                    // narrower view scrolls the whole area sideways instead of cutting the names.
                    SplitView.preferredWidth: 420
                    SplitView.minimumWidth: mainArea.tablesLeastWidth
                    // Leaves the picked table its least width.
                    SplitView.maximumWidth: Math.max(mainArea.tablesLeastWidth, mainArea.width - 12 - mainArea.pickedLeastWidth)
                }

                PickedTablePane {
                    model: view.model
                    SplitView.fillWidth: true
                    SplitView.minimumWidth: mainArea.pickedLeastWidth
                }
            }
        }
    }
}
