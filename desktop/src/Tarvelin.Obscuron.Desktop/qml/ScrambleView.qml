import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// One saved scramble on show: its database, the run settings, the commands and their outcome,
// the tables to tick and, for the picked table, how its columns change and a before-and-after
// preview. Everything is bound to the view models; the only code here hands the user's edits
// back and opens another database on a double-click of the header.
Item {
    id: view
    objectName: "ScrambleView"

    required property ScrambleViewModel model
    readonly property ScrambleTableViewModel table: view.model.selectedTable as ScrambleTableViewModel
    readonly property ScramblePreviewViewModel preview: view.model.preview as ScramblePreviewViewModel
    readonly property color amber: "#D9A300"

    // The row of the table in the list on show, or -1; `count` makes a binding follow the list.
    function shownIndex(table, count) {
        return table && count > 0 ? view.model.shownTables.indexOf(table) : -1
    }

    // Runs the main window's change-database command when it can run now; otherwise the
    // double-click is left alone.
    function onDatabaseDoubleTapped() {
        const owner = view.Window.window
        // The main window's view model, when the view stands in the main window.
        // qmllint disable
        const main = owner ? owner.model : null
        // qmllint enable
        if (!main)
            return
        const command = main.changeDatabaseCommand
        if (command && command.canExecute)
            command.execute()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        // The top block.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            Rectangle {
                objectName: "DatabaseHeader"
                Layout.maximumWidth: 560
                Layout.preferredWidth: Math.min(560, Math.max(120, titleLabel.implicitWidth, detailLabel.implicitWidth) + 28)
                implicitHeight: header.implicitHeight + 12
                radius: 4
                color: Style.chromeMediumLow
                ToolTip.text: "The test or dev copy the scramble changes. Double-click to pick another."
                ToolTip.visible: headerHover.hovered
                ToolTip.delay: 500

                Rectangle {
                    width: 4
                    height: parent.height
                    radius: 2
                    color: view.amber
                }

                HoverHandler {
                    id: headerHover
                }

                TapHandler {
                    onDoubleTapped: view.onDatabaseDoubleTapped()
                }

                Column {
                    id: header
                    x: 16
                    y: 6
                    width: parent.width - 28
                    spacing: 1

                    ColumnLabel {
                        text: "DATABASE"
                    }

                    ElidedLabel {
                        id: titleLabel
                        objectName: "Title"
                        width: parent.width
                        text: view.model.title
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }

                    ElidedLabel {
                        id: detailLabel
                        objectName: "Detail"
                        width: parent.width
                        text: view.model.detail
                        color: Style.baseMedium
                        font.pixelSize: Style.smallSize
                    }
                }
            }

            Flow {
                objectName: "Settings"
                Layout.fillWidth: true
                enabled: !view.model.isBusy

                Row {
                    spacing: 8
                    rightPadding: 20
                    bottomPadding: 6

                    Label {
                        text: "Seed"
                        anchors.verticalCenter: parent.verticalCenter
                    }

                    NumberBox {
                        objectName: "SeedBox"
                        width: 190
                        from: 0
                        to: 2147483647
                        value: view.model.seed
                        placeholderText: "New each run"
                        ToolTip.text: "The number every scrambled value is worked out from: the same seed turns the same value into the same result each run. Leave it empty for a new one each run, so nobody can check a guess against the copy."
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        onValueModified: value => view.model.seed = value
                    }
                }

                Row {
                    spacing: 8
                    rightPadding: 20
                    bottomPadding: 6

                    Label {
                        text: "Language"
                        anchors.verticalCenter: parent.verticalCenter
                    }

                    ComboBox {
                        objectName: "LanguageBox"
                        width: 200
                        model: view.model.locales
                        currentIndex: view.model.selectedLocale
                        ToolTip.text: "The language fake names, addresses and phone numbers are made in"
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        onActivated: index => view.model.selectedLocale = index
                    }
                }

                Row {
                    spacing: 8
                    rightPadding: 20
                    bottomPadding: 6

                    Label {
                        text: "Rows at a time"
                        anchors.verticalCenter: parent.verticalCenter
                    }

                    NumberBox {
                        objectName: "BatchSizeBox"
                        width: 140
                        from: 1
                        to: 1000000
                        stepSize: 1000
                        grouped: true
                        value: view.model.batchSize
                        ToolTip.text: "The rows read and worked out at a time. Each table still changes in one go at the end."
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        onValueModified: value => view.model.batchSize = value
                    }
                }

                CheckBox {
                    id: triggersBox
                    objectName: "TriggersBox"
                    text: "Let triggers fire"
                    checked: view.model.fireTriggers
                    ToolTip.text: "Let the tables' triggers fire as rows change. By default they are turned off while their tables change."
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    onToggled: {
                        view.model.fireTriggers = triggersBox.checked
                        triggersBox.checked = Qt.binding(() => view.model.fireTriggers)
                    }
                }
            }

            Row {
                spacing: 8

                Button {
                    objectName: "ReadButton"
                    text: "Read again"
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 5
                    bottomPadding: 5
                    enabled: !view.model.isBusy && view.model.readCommand.canExecute
                    ToolTip.text: "Read the database's tables and rows again (F5). This only reads."
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    onClicked: view.model.readCommand.execute()
                }

                Button {
                    objectName: "ReadCancelButton"
                    text: "Cancel"
                    visible: view.model.isBusy
                    enabled: view.model.readCancelCommand.canExecute
                    onClicked: view.model.readCancelCommand.execute()
                }

                Button {
                    objectName: "PreviewButton"
                    text: "Preview rows"
                    enabled: view.model.previewCommand.canExecute
                    ToolTip.text: "Show the picked table's first rows before and after. Nothing is written."
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    onClicked: view.model.previewCommand.execute()
                }

                Button {
                    objectName: "ScrambleButton"
                    text: "Scramble..."
                    highlighted: true
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 5
                    bottomPadding: 5
                    enabled: view.model.scrambleCommand.canExecute
                    ToolTip.text: "Scramble the copy in place now, one table at a time. Asks first, and asks for the database's name."
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    onClicked: view.model.scrambleCommand.execute()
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

            Label {
                objectName: "Summary"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: view.model.summary !== ""
                text: view.model.summary
                wrapMode: Text.Wrap
            }

            // Keeps its height while there are tables, also once nothing is suggested, so ticking
            // the last suggested table does not move the list under the pointer.
            Item {
                objectName: "SuggestionPlace"
                Layout.fillWidth: true
                visible: view.model.hasSuggested || view.model.tables.count > 0
                implicitHeight: Math.max(suggestion.implicitHeight, tickSuggested.implicitHeight)

                RowLayout {
                    id: suggestion
                    objectName: "Suggestion"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: view.model.hasSuggested
                    spacing: 10

                    // Takes the width it is given (at most 760), so its wrapping follows the
                    // view's width and never feeds back into it.
                    MutedLabel {
                        objectName: "SuggestedText"
                        Layout.fillWidth: true
                        Layout.maximumWidth: 760
                        Layout.alignment: Qt.AlignVCenter
                        text: view.model.suggested
                    }

                    Button {
                        id: tickSuggested
                        objectName: "TickSuggestedButton"
                        text: view.model.tickSuggestedText
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: 3
                        bottomPadding: 3
                        enabled: view.model.tickSuggestedCommand.canExecute
                        Layout.alignment: Qt.AlignVCenter
                        ToolTip.text: "Tick every table that looks personal"
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        onClicked: view.model.tickSuggestedCommand.execute()
                    }

                    // Keeps the button beside the sentence in a wide view.
                    Item {
                        Layout.fillWidth: true
                    }
                }
            }

            ScrollView {
                objectName: "Problems"
                visible: view.model.hasProblems
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(110, problemLines.implicitHeight)
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                Column {
                    id: problemLines
                    width: view.width

                    // qmllint disable unqualified
                    Repeater {
                        model: view.model.problems

                        TextEdit {
                            required property string modelData
                            textFormat: TextEdit.PlainText
                            width: problemLines.width - 16
                            text: modelData
                            readOnly: true
                            selectByMouse: true
                            wrapMode: Text.Wrap
                            color: Style.errorText
                            font: Qt.font({ family: Style.fontFamily, pixelSize: Style.bodySize })
                        }
                    }
                    // qmllint enable unqualified
                }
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
                    color: "#00FFFFFF"
                }

                // The tables.
                ColumnLayout {
                    // Never narrower than a row that shows about 20 characters of its name: a
                    // narrower view scrolls the whole area sideways instead of cutting the names.
                    SplitView.preferredWidth: 420
                    SplitView.minimumWidth: mainArea.tablesLeastWidth
                    // Leaves the picked table its least width.
                    SplitView.maximumWidth: Math.max(mainArea.tablesLeastWidth, mainArea.width - 12 - mainArea.pickedLeastWidth)
                    spacing: 6

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        CheckBox {
                            id: allBox
                            objectName: "AllTickedBox"
                            padding: 0
                            enabled: !view.model.isBusy
                            checkState: view.model.allTicked === true ? Qt.Checked
                                      : view.model.allTicked === false ? Qt.Unchecked : Qt.PartiallyChecked
                            nextCheckState: () => allBox.checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked
                            Layout.alignment: Qt.AlignVCenter
                            ToolTip.text: "Tick or clear every table on show"
                            ToolTip.visible: hovered
                            ToolTip.delay: 500
                            // clicked, not toggled: a box with its own next state does not report toggled.
                            onClicked: {
                                view.model.allTicked = allBox.checkState === Qt.Checked
                                allBox.checkState = Qt.binding(() => view.model.allTicked === true ? Qt.Checked
                                                                   : view.model.allTicked === false ? Qt.Unchecked : Qt.PartiallyChecked)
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
                            text: view.model.filter
                            placeholderText: "Filter by name"
                            onTextEdited: view.model.filter = filterBox.text
                        }
                    }

                    // One Tab stop for the whole list: the arrow keys, Home, End and the page keys
                    // pick a table and Space ticks the picked one. The current row is the picked
                    // table, whichever way it was picked.
                    ListView {
                        id: tableList
                        objectName: "TableList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        enabled: !view.model.isScrambling
                        model: view.model.shownTables
                        boundsBehavior: Flickable.StopAtBounds
                        activeFocusOnTab: true
                        keyNavigationEnabled: false
                        highlightFollowsCurrentItem: false
                        currentIndex: view.shownIndex(view.table, view.model.shownTables.count)
                        ScrollBar.vertical: ScrollBar {}

                        // Picks the table at the row, held to the list, and scrolls it into sight.
                        function pickAt(index) {
                            if (tableList.count === 0)
                                return
                            const row = Math.max(0, Math.min(tableList.count - 1, index))
                            view.model.selectedTable = view.model.shownTables.at(row)
                            tableList.positionViewAtIndex(row, ListView.Contain)
                        }

                        // Ticks or clears the picked table, as a click on its box does.
                        function tickCurrent() {
                            if (view.table !== null)
                                view.table.isChecked = !view.table.isChecked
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

                        // qmllint disable
                        delegate: ItemDelegate {
                            id: row
                            required property ScrambleTableViewModel item

                            width: tableList.width
                            leftPadding: 8
                            rightPadding: 8
                            topPadding: 3
                            bottomPadding: 3
                            focusPolicy: Qt.NoFocus
                            // The list hands the keys to its current row: Space ticks it rather
                            // than clicking the row.
                            Keys.onSpacePressed: tableList.tickCurrent()
                            highlighted: row.item !== null && view.table === row.item
                            onClicked: {
                                view.model.selectedTable = row.item
                                tableList.forceActiveFocus(Qt.MouseFocusReason)
                            }

                            // The keys' place in the list, while it has them.
                            Rectangle {
                                objectName: "TableFocus"
                                anchors.fill: parent
                                color: "transparent"
                                border.width: 2
                                border.color: Style.foreground
                                visible: tableList.activeFocus && row.highlighted
                            }

                            contentItem: RowLayout {
                                spacing: 8

                                CheckBox {
                                    id: tick
                                    objectName: "TableTick"
                                    padding: 0
                                    focusPolicy: Qt.NoFocus
                                    checked: row.item?.isChecked ?? false
                                    Layout.alignment: Qt.AlignVCenter
                                    ToolTip.text: "Tick to scramble this table"
                                    ToolTip.visible: hovered
                                    ToolTip.delay: 500
                                    onToggled: {
                                        if (row.item)
                                            row.item.isChecked = tick.checked
                                        tick.checked = Qt.binding(() => row.item?.isChecked ?? false)
                                    }
                                }

                                ElidedLabel {
                                    objectName: "TableRowName"
                                    // Names of one database often share their start; their ends tell them apart.
                                    elide: Text.ElideMiddle
                                    Layout.fillWidth: true
                                    Layout.alignment: Qt.AlignVCenter
                                    text: row.item?.name ?? ""
                                }

                                MutedLabel {
                                    Layout.alignment: Qt.AlignVCenter
                                    font.pixelSize: Style.smallSize
                                    wrapMode: Text.NoWrap
                                    text: row.item?.rowsNowText ?? ""
                                }

                                MutedLabel {
                                    Layout.alignment: Qt.AlignVCenter
                                    font.pixelSize: Style.smallSize
                                    wrapMode: Text.NoWrap
                                    visible: row.item?.isChecked ?? false
                                    text: row.item?.changesText ?? ""
                                    ToolTip.text: "How many of its columns change"
                                    ToolTip.visible: changesHover.hovered
                                    ToolTip.delay: 500

                                    HoverHandler {
                                        id: changesHover
                                    }
                                }

                                Tag {
                                    visible: row.item?.hasTag ?? false
                                    Layout.alignment: Qt.AlignVCenter
                                    text: row.item?.tagText ?? ""
                                    kind: !row.item ? "" : row.item.isLeftOut ? "failed" : row.item.isAmber ? "differs" : ""
                                    ToolTip.text: row.item?.tagTip ?? ""
                                    ToolTip.visible: hovered && ToolTip.text !== ""
                                    ToolTip.delay: 500
                                    hoverEnabled: true
                                }
                            }
                        }
                        // qmllint enable
                    }
                }

                // The picked table.
                Item {
                    SplitView.fillWidth: true
                    SplitView.minimumWidth: mainArea.pickedLeastWidth

                    MutedLabel {
                        objectName: "PickTableHint"
                        anchors.centerIn: parent
                        visible: view.model.showsPickHint
                        text: "Pick a table to see how its columns change."
                    }

                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 8
                        visible: view.table !== null

                        ColumnLayout {
                            objectName: "TableHeader"
                            Layout.fillWidth: true
                            spacing: 4

                            RowLayout {
                                Layout.fillWidth: true

                                HeadingLabel {
                                    objectName: "TableName"
                                    Layout.fillWidth: true
                                    wrapMode: Text.NoWrap
                                    elide: Text.ElideRight
                                    text: view.table ? view.table.name : ""
                                }

                                Button {
                                    objectName: "ResetColumnsButton"
                                    text: "Set every column back to automatic"
                                    leftPadding: 10
                                    rightPadding: 10
                                    topPadding: 3
                                    bottomPadding: 3
                                    Layout.alignment: Qt.AlignVCenter
                                    enabled: view.model.resetColumnsCommand.canExecute
                                    onClicked: view.model.resetColumnsCommand.execute()
                                }
                            }

                            ErrorLabel {
                                objectName: "SkippedWhy"
                                Layout.fillWidth: true
                                visible: view.table !== null && view.table.isLeftOut
                                text: view.table ? view.table.skippedWhy : ""
                            }

                            Column {
                                id: tableNotes
                                Layout.fillWidth: true

                                // qmllint disable unqualified
                                Repeater {
                                    model: view.table ? view.table.notes : []

                                    MutedLabel {
                                        required property string modelData
                                        width: tableNotes.width
                                        font.pixelSize: Style.smallSize
                                        text: modelData
                                    }
                                }
                                // qmllint enable unqualified
                            }

                            MutedLabel {
                                objectName: "TickHint"
                                visible: view.table !== null && !view.table.isChecked
                                text: "Tick the table to scramble it and choose how its columns change."
                            }
                        }

                        // Holds the header at the top while there are no tabs below it.
                        Item {
                            Layout.fillHeight: true
                            visible: !(view.table !== null && view.table.hasColumns)
                        }

                        ColumnLayout {
                            objectName: "DetailTabs"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            spacing: 0
                            visible: view.table !== null && view.table.hasColumns
                            enabled: !view.model.isScrambling

                            TabBar {
                                id: tabs
                                objectName: "TabBar"
                                currentIndex: view.model.detailTab

                                TabItem {
                                    objectName: "ColumnsTab"
                                    text: "Columns"
                                    width: implicitWidth
                                    onClicked: view.model.detailTab = 0
                                }

                                TabItem {
                                    objectName: "PreviewTab"
                                    text: "Preview"
                                    width: implicitWidth
                                    onClicked: view.model.detailTab = 1
                                }
                            }

                            // The two pages lie on top of each other and only the tab's is shown.
                            // No StackLayout: Qt 6.4's measures the size hints of every page's
                            // items, also of items a page's lists are replacing at that moment
                            // (the preview dropped by a read), and can read one already gone.
                            Item {
                                objectName: "DetailPages"
                                Layout.fillWidth: true
                                Layout.fillHeight: true

                                // Columns.
                                ColumnLayout {
                                    objectName: "ColumnsPage"
                                    anchors.fill: parent
                                    visible: view.model.detailTab === 0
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
                                        // qmllint disable
                                        model: view.table ? view.table.columns : []
                                        // qmllint enable
                                        ScrollBar.vertical: ScrollBar {}

                                        // qmllint disable unqualified
                                        delegate: ColumnRow {
                                            required property ScrambleColumnViewModel modelData
                                            width: columnList.width
                                            column: modelData
                                        }
                                        // qmllint enable unqualified
                                    }
                                }

                                // Preview.
                                ColumnLayout {
                                    objectName: "PreviewPage"
                                    anchors.fill: parent
                                    visible: view.model.detailTab === 1
                                    spacing: 6

                                    RowLayout {
                                        Layout.fillWidth: true
                                        Layout.topMargin: 6
                                        spacing: 10

                                        Button {
                                            objectName: "PreviewTabButton"
                                            text: "Preview rows"
                                            leftPadding: 10
                                            rightPadding: 10
                                            topPadding: 4
                                            bottomPadding: 4
                                            Layout.alignment: Qt.AlignTop
                                            enabled: view.model.previewCommand.canExecute
                                            onClicked: view.model.previewCommand.execute()
                                        }

                                        MutedLabel {
                                            objectName: "PreviewText"
                                            Layout.fillWidth: true
                                            Layout.alignment: Qt.AlignVCenter
                                            text: view.preview ? view.preview.text : ""
                                        }
                                    }

                                    Column {
                                        id: previewNotes
                                        Layout.fillWidth: true

                                        // qmllint disable unqualified
                                        Repeater {
                                            model: view.preview ? view.preview.notes : []

                                            MutedLabel {
                                                required property string modelData
                                                width: previewNotes.width
                                                font.pixelSize: Style.smallSize
                                                text: modelData
                                            }
                                        }
                                        // qmllint enable unqualified
                                    }

                                    PreviewGrid {
                                        objectName: "PreviewGrid"
                                        Layout.fillWidth: true
                                        Layout.fillHeight: true
                                        preview: view.preview
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
