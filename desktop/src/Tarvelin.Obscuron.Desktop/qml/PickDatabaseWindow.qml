import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// Where the user finds the database of a scramble: the Azure SQL databases of the account, or a
// server's databases by name, then a test of the chosen one. The window closes when the model is
// done; closing it any way cancels a listing or test still running. It stays centred on the same
// point as its content grows and shrinks.
DialogWindow {
    id: window
    objectName: "PickDatabaseWindow"

    required property PickDatabaseViewModel model
    property bool opened: false
    property int shownHeight: 0

    // Two rows of the list stay in view; past that the whole content scrolls.
    readonly property int leastListHeight: 100
    // What height the window's limit leaves the list. It follows the parts above and below a
    // frame later, so scrolling the list to a pick never feeds back into its own height.
    property real listRoom: 400

    function measureListRoom() {
        window.listRoom = Math.max(window.leastListHeight, window.heightLimit - 40 - top.height - bottom.height - 20)
    }

    Timer {
        id: roomTimer
        interval: 0
        onTriggered: window.measureListRoom()
    }

    title: window.model.title
    width: 640
    heightLimit: 780
    spacing: 10

    onVisibleChanged: {
        if (visible) {
            window.shownHeight = window.height
            window.opened = true
            // The first key acts on the window: the chosen mode takes the focus.
            const chosen = window.model.isAzure ? azureChoice : byNameChoice
            chosen.forceActiveFocus()
        }
    }
    onHeightChanged: {
        if (window.opened)
            Placement.keepCentred(window, window.shownHeight)
        window.shownHeight = window.height
    }
    onClosing: {
        listCancelAction.trigger()
        pickCancelAction.trigger()
    }

    CommandAction {
        id: listAction
        text: "List databases"
        command: window.model.listCommand
    }

    CommandAction {
        id: listCancelAction
        command: window.model.listCancelCommand
    }

    CommandAction {
        id: pickAction
        text: "Use this database"
        command: window.model.pickCommand
    }

    CommandAction {
        id: pickCancelAction
        command: window.model.pickCancelCommand
    }

    Connections {
        target: window.model

        function onIsDoneChanged() {
            if (window.model.isDone)
                window.close()
        }
    }

    // The mode, the sign-in and the listing above, the list in what height is left, the name
    // box, the error and the buttons below: at the height limit the list gives way first.
    Column {
        id: top
        width: parent.width
        onHeightChanged: roomTimer.restart()
        spacing: 10

        HeadingLabel {
            objectName: "Heading"
            width: parent.width
            text: window.model.title
        }

        ChoiceRow {
            RadioButton {
                id: azureChoice
                objectName: "AzureChoice"
                text: "Azure SQL"
                checked: window.model.isAzure
                onToggled: if (checked) window.model.isAzure = true
            }

            RadioButton {
                id: byNameChoice
                objectName: "ByNameChoice"
                text: "SQL Server by name"
                checked: !window.model.isAzure
                onToggled: if (checked) window.model.isAzure = false
            }
        }

        MutedLabel {
            objectName: "AzureNote"
            width: parent.width
            visible: window.model.isAzure
            font.pixelSize: Style.smallSize
            text: "Lists the Azure SQL databases your Tarvelin account can see. Sign in first."
        }

        Column {
            objectName: "ByName"
            width: parent.width
            spacing: 8
            visible: !window.model.isAzure

            TextField {
                id: serverBox
                objectName: "ServerBox"
                width: parent.width
                text: window.model.serverName
                placeholderText: "Server, such as sqlhost, sqlhost\\instance or contoso-sql.database.windows.net"
                onTextEdited: window.model.serverName = serverBox.text
            }

            ChoiceRow {
                RadioButton {
                    objectName: "WindowsChoice"
                    text: "Windows account"
                    checked: window.model.useWindows
                    onToggled: if (checked) window.model.useWindows = true
                }

                RadioButton {
                    objectName: "EntraChoice"
                    text: "Entra account"
                    checked: window.model.useEntra
                    onToggled: if (checked) window.model.useEntra = true
                }

                RadioButton {
                    objectName: "SqlLoginChoice"
                    text: "SQL login"
                    checked: window.model.useSqlLogin
                    onToggled: if (checked) window.model.useSqlLogin = true
                }
            }

            GridLayout {
                objectName: "LoginFields"
                width: parent.width
                columns: 2
                columnSpacing: 8
                visible: window.model.useSqlLogin

                TextField {
                    id: userBox
                    objectName: "UserBox"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: window.model.userName
                    placeholderText: "Login, such as sa"
                    onTextEdited: window.model.userName = userBox.text
                }

                PasswordBox {
                    id: passwordBox
                    objectName: "PasswordBox"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: window.model.password
                    placeholderText: "Password"
                    passwordCharacter: "\u2022"
                    onTextEdited: window.model.password = passwordBox.text
                }
            }

            CheckBox {
                id: rememberBox
                objectName: "RememberBox"
                visible: window.model.useSqlLogin
                text: "Remember the password in the system's secure store"
                checked: window.model.rememberPassword
                onToggled: {
                    window.model.rememberPassword = rememberBox.checked
                    rememberBox.checked = Qt.binding(() => window.model.rememberPassword)
                }
            }

            CheckBox {
                id: trustBox
                objectName: "TrustBox"
                text: "Trust the server's certificate"
                checked: window.model.trustServerCertificate
                onToggled: {
                    window.model.trustServerCertificate = trustBox.checked
                    trustBox.checked = Qt.binding(() => window.model.trustServerCertificate)
                }
            }

            MutedLabel {
                width: parent.width
                font.pixelSize: Style.smallSize
                text: "Windows and Entra need no password; Entra uses the account signed in at the top right. A SQL login's password is kept until the app closes, or in the system's secure store if you tick Remember; never in a file. Trust the certificate only for servers on your own network with a self-signed one."
            }
        }

        RowLayout {
            width: parent.width
            spacing: 8

            CommandButton {
                objectName: "ListButton"
                action: listAction
            }

            BusyNote {
                objectName: "BusyNote"
                visible: window.model.isBusy
                Layout.alignment: Qt.AlignVCenter
            }

            MutedLabel {
                objectName: "Status"
                visible: window.model.status !== ""
                text: window.model.status
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    // One database of the list.
    // qmllint disable unqualified
    component ChoiceEntry: ItemDelegate {
        id: entry
        required property DatabaseChoiceViewModel item

        width: choices.width
        topPadding: 2
        bottomPadding: 2
        highlighted: entry.item !== null && window.model.selectedChoice === entry.item
        onClicked: window.model.selectedChoice = entry.item

        contentItem: Column {
            spacing: 1

            Label {
                width: parent.width
                // The entry may go before its row does when the list is cleared.
                text: entry.item ? entry.item.label : ""
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }

            MutedLabel {
                width: parent.width
                text: entry.item ? entry.item.detail : ""
                font.pixelSize: Style.smallSize
            }
        }
    }
    // qmllint enable unqualified

    ListView {
        id: choices
        objectName: "Choices"
        width: parent.width
        height: Math.min(choices.count * measure.height, 400, window.listRoom)
        clip: true
        model: window.model.choices
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: count > 0
        currentIndex: window.model.choices.indexOf(window.model.selectedChoice)
        // The keys pick a database, as a click does.
        keyNavigationEnabled: false
        Keys.onPressed: event => {
            const at = choices.currentIndex
            const page = Math.max(1, Math.floor(choices.height / measure.height))
            if (event.key === Qt.Key_Up)
                choices.pick(at < 0 ? 0 : at - 1)
            else if (event.key === Qt.Key_Down)
                choices.pick(at + 1)
            else if (event.key === Qt.Key_Home)
                choices.pick(0)
            else if (event.key === Qt.Key_End)
                choices.pick(choices.count - 1)
            else if (event.key === Qt.Key_PageUp)
                choices.pick(at - page)
            else if (event.key === Qt.Key_PageDown)
                choices.pick(at + page)
            else
                return
            event.accepted = true
        }

        function pick(index: int) {
            if (choices.count === 0)
                return
            const row = Math.max(0, Math.min(choices.count - 1, index))
            window.model.selectedChoice = window.model.choices.at(row)
            choices.positionViewAtIndex(row, ListView.Contain)
        }

        // Rows of the measured height from the start, so the list knows where each row is before
        // it is laid out, and scrolls to a far pick exactly.
        // qmllint disable unqualified
        delegate: ChoiceEntry {
            height: measure.height
        }
        // qmllint enable unqualified
    }

    // Every entry is one line of name and one of detail, so one entry, never shown, gives the
    // list's row height; the list's height then never waits on the rows it has laid out, which
    // would feed back into its own layout as it scrolls to a pick.
    ChoiceEntry {
        id: measure
        item: null
        visible: false
    }

    Column {
        id: bottom
        width: parent.width
        onHeightChanged: roomTimer.restart()
        spacing: 10
        topPadding: 2

        TextField {
            id: databaseBox
            objectName: "DatabaseBox"
            width: parent.width
            visible: !window.model.isAzure
            text: window.model.databaseName
            placeholderText: "Or type a database's name"
            onTextEdited: window.model.databaseName = databaseBox.text
        }

        ErrorLabel {
            objectName: "Error"
            width: parent.width
            text: window.model.error
        }

        Row {
            x: parent.width - width
            spacing: 10

            CommandButton {
                objectName: "PickButton"
                action: pickAction
                highlighted: true
                leftPadding: 16
                rightPadding: 16
                topPadding: 5
                bottomPadding: 5
            }

            Button {
                objectName: "CancelButton"
                text: "Cancel"
                leftPadding: 16
                rightPadding: 16
                topPadding: 5
                bottomPadding: 5
                onClicked: window.close()
            }
        }
    }

    Shortcut {
        sequence: "Escape"
        onActivated: window.close()
    }
}
