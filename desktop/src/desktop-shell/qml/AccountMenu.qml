import QtQuick
import QtQuick.Controls
import Tarvelin.Desktop

// The account button with its menu. Settings... is raised as settingsClick for the window that
// places the menu, which opens the settings window.
AccountButton {
    id: button
    objectName: "AccountMenu"

    required property AccountViewModel model
    signal settingsClick()

    highlighted: button.model.isSignedIn
    Accessible.name: "Account"
    ToolTip.text: button.model.accountText
    ToolTip.visible: button.hovered && !menu.visible
    ToolTip.delay: 500
    onClicked: menu.open()

    CommandAction {
        id: signInAction
        text: "Sign in"
        command: button.model.signInCommand
    }

    CommandAction {
        id: signInCancelAction
        text: "Cancel sign in"
        command: button.model.signInCancelCommand
    }

    CommandAction {
        id: signOutAction
        text: "Sign out"
        command: button.model.signOutCommand
    }

    PathIcon {
        anchors.centerIn: parent
        size: 16
        icon: ({ path: "M7.5,7 A4.5,4.5 0 1 0 16.5,7 A4.5,4.5 0 1 0 7.5,7 Z M3,21 C3,16.5 7,14 12,14 C17,14 21,16.5 21,21 Z", evenOdd: false })
        color: button.highlighted ? "#FFFFFF" : Style.foreground
    }

    Menu {
        id: menu
        objectName: "AccountDropDown"
        y: button.height
        x: button.width - width
        width: Math.max(200, accountItem.implicitWidth)

        // A heading, not an item: it cannot be clicked or highlighted.
        Item {
            id: accountItem
            objectName: "AccountItem"
            visible: button.model.isSignedIn
            implicitWidth: accountLines.implicitWidth + 24
            implicitHeight: visible ? accountLines.implicitHeight + 16 : 0

            Column {
                id: accountLines
                x: 12
                y: 8
                spacing: 2

                Label {
                    textFormat: Text.PlainText
                    text: button.model.accountText
                    font.weight: Font.DemiBold
                }
                Label {
                    textFormat: Text.PlainText
                    text: button.model.tenantText
                    font.pixelSize: Style.smallSize
                    visible: text !== ""
                }
            }
        }

        MenuSeparator {
            visible: button.model.isSignedIn
            height: visible ? implicitHeight : 0
        }

        MenuItem {
            objectName: "SignInItem"
            action: signInAction
            visible: !button.model.isSignedIn
            height: visible ? implicitHeight : 0
        }

        MenuItem {
            objectName: "CancelSignInItem"
            action: signInCancelAction
            visible: button.model.isBusy
            height: visible ? implicitHeight : 0
        }

        MenuItem {
            objectName: "SettingsItem"
            text: "Settings..."
            onTriggered: button.settingsClick()
        }

        MenuItem {
            objectName: "SignOutItem"
            action: signOutAction
            visible: button.model.isSignedIn
            height: visible ? implicitHeight : 0
        }
    }
}
