import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop

// The five shared settings. Nothing is kept until Save; the window closes with yes once the
// model has saved, and stays open to show why when it could not.
DialogWindow {
    id: window
    objectName: "SettingsWindow"

    required property SettingsViewModel model

    title: "Settings"
    width: 560
    spacing: 16

    Component.onCompleted: window.model.saved.connect(() => window.finish(true))

    CommandAction {
        id: openLogsAction
        text: "Open logs folder"
        command: window.model.openLogsFolderCommand
    }

    CommandAction {
        id: saveAction
        text: "Save"
        command: window.model.saveCommand
    }

    Column {
        width: parent.width
        spacing: 6

        Label {
            text: "Tenant"
            font.weight: Font.DemiBold
        }
        TextField {
            objectName: "TenantBox"
            width: parent.width
            text: window.model.tenantId
            placeholderText: "Your home tenant"
            onTextEdited: window.model.tenantId = text
        }
        MutedLabel {
            width: parent.width
            text: "Tenant id to search for Azure SQL databases. Leave empty for your home tenant."
        }
    }

    Column {
        width: parent.width
        spacing: 6

        Label {
            text: "Rules file"
            font.weight: Font.DemiBold
        }
        RowLayout {
            width: parent.width
            spacing: 8

            TextField {
                objectName: "RulesBox"
                Layout.fillWidth: true
                text: window.model.rulesFile
                placeholderText: "None"
                onTextEdited: window.model.rulesFile = text
            }
            Button {
                objectName: "BrowseButton"
                text: "Browse..."
                onClicked: window.model.browseRulesFile(window)
            }
        }
        MutedLabel {
            width: parent.width
            text: "A tarvelin.json file."
        }
    }

    Column {
        width: parent.width
        spacing: 6

        Label {
            text: "Theme"
            font.weight: Font.DemiBold
        }
        ComboBox {
            objectName: "ThemeBox"
            width: Math.max(200, implicitWidth)
            model: window.model.themeNames
            currentIndex: window.model.themeIndex
            onActivated: index => window.model.themeIndex = index
        }
        MutedLabel {
            width: parent.width
            text: "System follows your computer's light or dark setting."
        }
    }

    Column {
        width: parent.width
        spacing: 6

        CheckBox {
            objectName: "AzureCliBox"
            text: "Use az login"
            checked: window.model.useAzureCli
            onToggled: window.model.useAzureCli = checked
        }
        MutedLabel {
            width: parent.width
            text: "Sign in through your existing az login instead of the browser."
        }
    }

    Column {
        width: parent.width
        spacing: 6

        CheckBox {
            objectName: "DiagnosticsBox"
            text: "Write a diagnostics log"
            checked: window.model.diagnostics
            onToggled: window.model.diagnostics = checked
        }
        MutedLabel {
            width: parent.width
            text: "A debug log of what Tarvelin does, for finding out why something went wrong. Passwords, connection strings, tokens and your data are never written. The last ten logs, and any crash reports, are kept in the logs folder."
        }
        RowLayout {
            width: parent.width
            spacing: 8

            ElidedLabel {
                objectName: "LogsFolderText"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: window.model.logsFolder
                color: Style.baseMedium
                font.pixelSize: Style.smallSize
            }
            CommandButton {
                objectName: "OpenLogsButton"
                action: openLogsAction
            }
        }
    }

    ErrorLabel {
        objectName: "ErrorText"
        width: parent.width
        text: window.model.error
    }

    Row {
        x: parent.width - width
        spacing: 10

        CommandButton {
            objectName: "SaveButton"
            action: saveAction
            highlighted: true
        }
        Button {
            objectName: "CancelButton"
            text: "Cancel"
            onClicked: window.finish(false)
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: saveAction.enabled
        onActivated: saveAction.trigger()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: window.finish(false)
    }
}
