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

    // The main area's least widths. The tables pane: a row with its tick, about 20 characters of
    // its name, its row count and its tag. The picked table: its columns' name and rule, with the
    // setting under the rule (ColumnsPage.qml), and the Columns and Preview tabs.
    enum Room {
        TablesLeast = 360,
        Splitter = 12,
        PickedLeast = 356
    }

    required property ScrambleViewModel model
    // The least width of the main area; the window keeps it where it can.
    readonly property int leastWidth: ScrambleView.TablesLeast + ScrambleView.Splitter
                                      + ScrambleView.PickedLeast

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

        // The main area keeps its least width: in a narrower view (the least window with the
        // assistant docked) it scrolls sideways rather than being cut off. The window gives it
        // that width wherever it can (MainWindow.qml).
        ScrollView {
            id: mainScroll
            objectName: "MainAreaScroll"

            readonly property int leastWidth: view.leastWidth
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

                width: mainScroll.contentWidth
                height: mainScroll.contentHeight
                orientation: Qt.Horizontal

                handle: Rectangle {
                    implicitWidth: ScrambleView.Splitter
                    color: Style.splitterHandle
                }

                TablesPane {
                    model: view.model
                    // Never narrower than a row that shows about 20 characters of its name; it gives
                    // way from 420 so that the picked table's columns keep their setting column, and
                    // the splitter stops at the picked table's least width.
                    SplitView.preferredWidth: Math.max(ScrambleView.TablesLeast, Math.min(420,
                        mainArea.width - ScrambleView.Splitter - ColumnsPage.WideWidth))
                    SplitView.minimumWidth: ScrambleView.TablesLeast
                    SplitView.maximumWidth: Math.max(ScrambleView.TablesLeast,
                        mainArea.width - ScrambleView.Splitter - ScrambleView.PickedLeast)
                }

                PickedTablePane {
                    model: view.model
                    SplitView.fillWidth: true
                    SplitView.minimumWidth: ScrambleView.PickedLeast
                }
            }
        }
    }
}
