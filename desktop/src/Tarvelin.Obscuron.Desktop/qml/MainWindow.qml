import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Assistant
import Tarvelin.Obscuron.Desktop

// The application's main window: the menu with the account in the header, the saved scrambles on
// the left, the scramble on show on the right and the status bar. Each command of the main view
// model is one action, which its menu entries, buttons and keys share, so what is enabled
// follows the model.
TarvelinWindow {
    id: window
    objectName: "MainWindow"

    // The main view model, the account view model of the header, and the settings store the
    // settings window edits.
    property MainViewModel model: null
    property AccountViewModel account: null
    property QtObject settings: null

    readonly property bool isEmpty: window.model === null || window.model.isEmpty
    readonly property bool isScrambling: window.model !== null && window.model.isScrambling

    // How the room is shared as the window narrows, or the dock opens: first the saved scrambles
    // give way, from 300 down to 200; then the assistant dock, when it opens, down to its least
    // width (the width the user saved stays); then, inside the scramble view, the tables side
    // from 420 down to 360, and then the picked table, whose settings go under the rules. Below
    // the view's least width its main area scrolls sideways; a dock the user drags wider does the
    // same.
    readonly property int scramblesLeast: 200
    // The scramble view with its margins, before anything in it gives way.
    readonly property int scrambleRoomy: ScrambleView.TablesWidth + ScrambleView.Splitter
                                         + ColumnsPage.WideWidth + 24
    readonly property real scramblesWidth: Math.max(window.scramblesLeast, Math.min(300,
        window.width - (dock.visible ? dock.width : 0) - 1 - 24 - window.scrambleRoomy))

    // Wide enough for its widest entry with its keys.
    function menuWidth(menu: Menu): real {
        let widest = 200
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return widest
    }

    title: "Tarvelin SQL Obscuron"
    width: 1280
    height: 800
    minimumWidth: 1040
    minimumHeight: 480

    // The model refuses while a scramble runs, and says why in the status bar.
    // The assistant's pop-out window goes with the main window, so the program ends.
    onClosing: close => {
        if (window.model !== null && !window.model.canClose()) {
            close.accepted = false
            return
        }
        dock.closePopOut()
    }

    MainWindowHandlers {
        id: handlers
    }

    CommandAction {
        id: newScrambleAction
        text: "New scramble..."
        keys: ObscuronKeys.newScramble
        tip: "New scramble"
        command: window.model === null ? null : window.model.newScrambleCommand
    }

    CommandAction {
        id: openProjectAction
        text: "Open project..."
        keys: ObscuronKeys.openProject
        command: window.model === null ? null : window.model.openProjectCommand
    }

    CommandAction {
        id: saveProjectAction
        text: "Save as project..."
        keys: ObscuronKeys.saveProject
        command: window.model === null ? null : window.model.saveProjectCommand
    }

    CommandAction {
        id: refreshCurrentAction
        text: "Read again"
        keys: ObscuronKeys.readAgain
        command: window.model === null ? null : window.model.refreshCurrentCommand
    }

    CommandAction {
        id: previewAction
        text: "Preview rows"
        keys: ObscuronKeys.preview
        command: window.model === null ? null : window.model.previewCommand
    }

    CommandAction {
        id: scrambleAction
        text: "Scramble..."
        command: window.model === null ? null : window.model.scrambleCommand
    }

    CommandAction {
        id: changeDatabaseAction
        text: "Change database..."
        keys: ObscuronKeys.changeDatabase
        command: window.model === null ? null : window.model.changeDatabaseCommand
    }

    CommandAction {
        id: forgetPasswordAction
        text: "Forget saved password"
        command: window.model === null ? null : window.model.forgetPasswordCommand
    }

    CommandAction {
        id: removeAction
        text: "Remove from list"
        command: window.model === null ? null : window.model.removeCommand
    }

    CommandAction {
        id: toggleAssistantAction
        text: "AI Assistant"
        keys: ObscuronKeys.toggleAssistant
        tip: "Ask about the scramble and the table on show"
        command: window.model === null ? null : window.model.toggleAssistantCommand
    }

    // The account's error and menu at the right of the menu bar.
    RowLayout {
        parent: menu
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, menu.width - 420)
        spacing: 12

        // Keeps the menu at the right while there is no error to show.
        Item {
            Layout.fillWidth: true
        }

        ErrorLabel {
            objectName: "AccountError"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            text: window.account === null ? "" : window.account.error
        }

        Loader {
            active: window.account !== null
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            Layout.alignment: Qt.AlignVCenter

            // qmllint disable unqualified
            sourceComponent: AccountMenu {
                model: window.account
                onSettingsClick: handlers.showSettings(window, window.settings)
            }
            // qmllint enable unqualified
        }
    }

    // Each menu's underlined letter opens it with Alt; F10 opens the first (MenuKeys).
    menuBar: MenuBar {
        id: menu
        objectName: "MenuBar"

        background: Rectangle {
            implicitHeight: 40
            color: Style.chromeMediumLow

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Style.baseLow
            }
        }

        Menu {
            id: menuFile
            objectName: "FileMenu"
            title: "&File"
            delegate: ShortcutMenuItem {}
            onAboutToShow: menuFile.width = window.menuWidth(menuFile)

            ShortcutMenuItem {
                action: newScrambleAction
            }

            ShortcutMenuItem {
                action: openProjectAction
            }

            ShortcutMenuItem {
                action: saveProjectAction
            }

            MenuSeparator {}

            Action {
                objectName: "SettingsAction"
                text: "Settings..."
                enabled: window.settings !== null
                onTriggered: handlers.showSettings(window, window.settings)
            }

            MenuSeparator {}

            Action {
                objectName: "ExitAction"
                text: "Exit"
                onTriggered: window.close()
            }
        }

        Menu {
            id: menuScramble
            objectName: "ScrambleMenu"
            title: "&Scramble"
            onAboutToShow: menuScramble.width = window.menuWidth(menuScramble)

            ShortcutMenuItem {
                action: refreshCurrentAction
            }

            ShortcutMenuItem {
                action: previewAction
            }

            MenuSeparator {}

            ShortcutMenuItem {
                action: scrambleAction
            }

            MenuSeparator {}

            ShortcutMenuItem {
                action: changeDatabaseAction
            }

            ShortcutMenuItem {
                action: forgetPasswordAction
            }

            ShortcutMenuItem {
                action: removeAction
            }
        }

        Menu {
            id: menuView
            objectName: "ViewMenu"
            title: "&View"
            onAboutToShow: menuView.width = window.menuWidth(menuView)

            ShortcutMenuItem {
                action: toggleAssistantAction
            }
        }

        Menu {
            id: menuHelp
            objectName: "HelpMenu"
            title: "&Help"
            delegate: ShortcutMenuItem {}
            onAboutToShow: menuHelp.width = window.menuWidth(menuHelp)

            Action {
                objectName: "AboutAction"
                text: "About Tarvelin SQL Obscuron"
                onTriggered: handlers.showAbout(window)
            }
        }
    }

    footer: StatusBar {
        tools: [
            StatusButton {
                objectName: "AssistantToggle"
                checkable: true
                checked: window.model !== null && window.model.showAssistant
                action: toggleAssistantAction
                Accessible.name: "AI Assistant"
                ToolTip.text: toggleAssistantAction.toolTip
                ToolTip.visible: assistantTip.shown
                ToolTip.delay: 500
                contentItem: PathIcon {
                    icon: Icons.assistant
                    color: Style.foreground
                }
                // The action has run the command; the box shows the model's state again.
                onToggled: checked = Qt.binding(() => window.model !== null && window.model.showAssistant)

                HoverTip {
                    id: assistantTip
                }
            }
        ]
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The saved scrambles.
        ColumnLayout {
            objectName: "ScramblesColumn"
            Layout.preferredWidth: window.scramblesWidth
            Layout.maximumWidth: window.scramblesWidth
            Layout.fillHeight: true
            Layout.margins: 12
            spacing: 8

            RowLayout {
                visible: !window.isEmpty
                Layout.fillWidth: true

                ColumnLabel {
                    text: "SCRAMBLES"
                    Layout.alignment: Qt.AlignVCenter
                }

                Item {
                    Layout.fillWidth: true
                }

                CommandButton {
                    objectName: "NewScrambleButton"
                    action: newScrambleAction
                    text: "+"
                    font.pixelSize: 16
                    topPadding: 0
                    bottomPadding: 0
                }
            }

            ErrorLabel {
                objectName: "MainError"
                Layout.fillWidth: true
                text: window.model === null ? "" : window.model.error
            }

            StatusNote {
                objectName: "MainMessage"
                Layout.fillWidth: true
                text: window.model === null ? "" : window.model.message
            }

            ColumnLayout {
                objectName: "EmptyState"
                visible: window.isEmpty
                Layout.fillWidth: true
                Layout.topMargin: 24
                spacing: 16

                MutedLabel {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "A scramble changes the personal data in a test or dev copy of a live database: tick its tables, and each column that looks personal gets fake, masked or shuffled values. Keys stay, so rows still join."
                }

                Button {
                    objectName: "EmptyNewScrambleButton"
                    Layout.alignment: Qt.AlignHCenter
                    action: newScrambleAction
                    highlighted: true
                }
            }

            Item {
                visible: window.isEmpty
                Layout.fillHeight: true
            }

            ListView {
                id: scrambles
                objectName: "ScrambleList"
                visible: !window.isEmpty
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                focus: true
                activeFocusOnTab: true
                enabled: !window.isScrambling
                boundsBehavior: Flickable.StopAtBounds
                model: window.model === null ? null : window.model.scrambles
                currentIndex: window.model === null ? -1 : window.model.selectedIndex
                // The keys pick, as a click does: the scramble on show follows the current row.
                keyNavigationEnabled: false
                Keys.onDeletePressed: removeAction.trigger()
                Keys.onPressed: event => {
                    const at = scrambles.currentIndex
                    const page = Math.max(1, Math.floor(scrambles.height / 48))
                    if (event.key === Qt.Key_Up)
                        scrambles.pick(at < 0 ? 0 : at - 1)
                    else if (event.key === Qt.Key_Down)
                        scrambles.pick(at + 1)
                    else if (event.key === Qt.Key_Home)
                        scrambles.pick(0)
                    else if (event.key === Qt.Key_End)
                        scrambles.pick(scrambles.count - 1)
                    else if (event.key === Qt.Key_PageUp)
                        scrambles.pick(at - page)
                    else if (event.key === Qt.Key_PageDown)
                        scrambles.pick(at + page)
                    else
                        return
                    event.accepted = true
                }

                function pick(index: int) {
                    if (scrambles.count === 0 || window.model === null)
                        return
                    const row = Math.max(0, Math.min(scrambles.count - 1, index))
                    if (row !== window.model.selectedIndex)
                        window.model.selectedIndex = row
                    scrambles.positionViewAtIndex(row, ListView.Contain)
                }

                // The delegate reaches the window and its actions by id.
                // qmllint disable unqualified
                delegate: ItemDelegate {
                    id: entry
                    required property ScrambleItemViewModel item
                    required property int index

                    width: scrambles.width
                    topPadding: 6
                    bottomPadding: 6
                    highlighted: ListView.isCurrentItem
                    onClicked: {
                        window.model.selectedIndex = entry.index
                        scrambles.forceActiveFocus()
                    }
                    onDoubleClicked: changeDatabaseAction.trigger()

                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: {
                            window.model.selectedIndex = entry.index
                            listMenu.popup()
                        }
                    }

                    contentItem: Column {
                        spacing: 1

                        ElidedLabel {
                            width: parent.width
                            text: entry.item.name
                            font.weight: Font.DemiBold
                        }

                        ElidedLabel {
                            width: parent.width
                            text: entry.item.description
                            color: Style.baseMedium
                            font.pixelSize: Style.smallSize
                        }
                    }
                }
                // qmllint enable unqualified

                Menu {
                    id: listMenu
                    objectName: "ScrambleListMenu"

                    ShortcutMenuItem {
                        action: changeDatabaseAction
                    }

                    ShortcutMenuItem {
                        action: forgetPasswordAction
                    }

                    ShortcutMenuItem {
                        action: saveProjectAction
                    }

                    MenuSeparator {}

                    // The list's own key, which the menu bar's entry does not have.
                    ShortcutMenuItem {
                        action: removeAction
                        gesture: ObscuronKeys.remove
                    }
                }
            }
        }

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: Style.baseLow
        }

        // The scramble on show.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            MutedLabel {
                objectName: "PickHint"
                anchors.centerIn: parent
                visible: window.model === null || !window.model.current
                text: "Pick a scramble to see its database's tables."
            }

            Loader {
                objectName: "CurrentScramble"
                anchors.fill: parent
                anchors.margins: 12
                active: window.model !== null && !!window.model.current

                // qmllint disable unqualified
                sourceComponent: ScrambleView {
                    model: window.model.current
                    onChangeDatabaseAsked: changeDatabaseAction.trigger()
                }
                // qmllint enable unqualified
            }
        }

        AssistantDock {
            id: dock
            objectName: "AssistantDock"
            visible: window.model !== null && window.model.showAssistant
            assistant: window.model === null ? null : window.model.assistant
            // The saved scrambles at their least, the line beside them and the scramble view
            // before anything in it gives way.
            reserve: window.scramblesLeast + 24 + 1 + window.scrambleRoomy
            Layout.fillHeight: true
        }
    }
}
