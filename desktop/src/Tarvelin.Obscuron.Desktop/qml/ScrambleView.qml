import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// One saved scramble on show: its database beside the commands, what they are doing and their
// failure across the top; below, the tables side with the run settings, the plan's outcome and
// the tables to tick, and beside it, the whole height, the picked table with how its columns
// change and a before-and-after preview. The panes bind to the view models; a double-click of the
// database header asks the window for another database.
Item {
    id: view
    objectName: "ScrambleView"

    // The main area's widths. The tables side: at least a row with its tick, about 20 characters
    // of its name, its row count and its tag; 420 where there is room. The picked table: at least
    // its columns' name and rule, with the setting under the rule (ColumnsPage.qml), and the
    // Columns and Preview tabs; its setting column needs ColumnsPage.WideWidth.
    enum Room {
        TablesLeast = 360,
        TablesWidth = 420,
        Splitter = 12,
        PickedLeast = 356
    }

    required property ScrambleViewModel model
    // The least width of the main area; narrower, it scrolls sideways. The window keeps it where
    // it can.
    readonly property int leastWidth: ScrambleView.TablesLeast + ScrambleView.Splitter
                                      + ScrambleView.PickedLeast
    // The width at which nothing in the view has given way: the tables side at 420 and the
    // picked table's setting in a column of its own.
    readonly property int roomyWidth: ScrambleView.TablesWidth + ScrambleView.Splitter
                                      + ColumnsPage.WideWidth

    // The user asked to pick another database (a double-click of the header).
    signal changeDatabaseAsked()

    clip: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        // The database and the commands on one line: the header gives up width (its lines are
        // cut, with tooltips) before the commands would leave it. Where even the header at its
        // least and the commands do not fit side by side (a dock dragged wide), the commands
        // stand under the header, one under another if need be, all in sight.
        GridLayout {
            id: headerRow
            objectName: "HeaderRow"

            readonly property int headerLeast: 120
            readonly property bool beside: view.width >= headerRow.headerLeast + headerRow.columnSpacing
                                                         + commandBar.lineWidth

            Layout.fillWidth: true
            columns: headerRow.beside ? 3 : 1
            columnSpacing: 12
            rowSpacing: 8

            // At most as wide as its lines, at least 120 beside the commands.
            DatabaseHeader {
                id: databaseHeader
                model: view.model
                Layout.fillWidth: true
                Layout.minimumWidth: headerRow.beside ? headerRow.headerLeast : 0
                Layout.maximumWidth: databaseHeader.Layout.preferredWidth
                onDoubleTapped: view.changeDatabaseAsked()
            }

            ScrambleCommandBar {
                id: commandBar
                model: view.model
                room: view.width
                Layout.alignment: headerRow.beside ? Qt.AlignVCenter : Qt.AlignLeft
            }

            Item {
                visible: headerRow.beside
                Layout.fillWidth: true
            }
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

        // The main area keeps its least width: in a narrower view (the least window with the
        // dock open, or a dock the user dragged wide) it scrolls sideways rather than squeeze its
        // panes. It never scrolls up and down: the lists inside do.
        ScrollView {
            id: mainScroll
            objectName: "MainAreaScroll"

            readonly property int leastWidth: view.leastWidth
            readonly property bool narrow: mainScroll.width < mainScroll.leastWidth

            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 4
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

                // The tables side: how the scramble runs, what the plan makes of the ticked tables
                // and the tables themselves. It gives way from 420 so that the picked table's
                // columns keep their setting column, never below a row that shows about 20
                // characters of its name; the splitter stops at the picked table's least width.
                ColumnLayout {
                    objectName: "TablesSide"
                    spacing: 8
                    SplitView.preferredWidth: Math.max(ScrambleView.TablesLeast, Math.min(ScrambleView.TablesWidth,
                        mainArea.width - ScrambleView.Splitter - ColumnsPage.WideWidth))
                    SplitView.minimumWidth: ScrambleView.TablesLeast
                    SplitView.maximumWidth: Math.max(ScrambleView.TablesLeast,
                        mainArea.width - ScrambleView.Splitter - ScrambleView.PickedLeast)

                    RunSettings {
                        Layout.fillWidth: true
                        model: view.model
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
                    }

                    TablesPane {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        model: view.model
                    }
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
