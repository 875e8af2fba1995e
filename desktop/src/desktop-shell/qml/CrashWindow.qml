import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop

// Shows a crash report, with ways to copy it and send it to support.
DialogWindow {
    id: window
    objectName: "CrashWindow"

    required property CrashWindowModel model

    title: window.model.title
    width: 680
    spacing: 10

    CommandAction {
        id: copyAction
        text: "Copy details"
        command: window.model.copyCommand
    }

    CommandAction {
        id: emailAction
        text: "Email support"
        tip: window.model.emailToolTip
        command: window.model.emailCommand
    }

    CommandAction {
        id: openLogsAction
        text: "Open logs folder"
        command: window.model.openLogsCommand
    }

    HeadingLabel {
        objectName: "HeadingText"
        width: parent.width
        text: window.model.headingText
    }

    Label {
        objectName: "NoteText"
        width: parent.width
        text: window.model.noteText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }

    MutedLabel {
        width: parent.width
        text: "The details hold no passwords, connection strings or tokens."
        font.pixelSize: Style.smallSize
    }

    ScrollView {
        id: details
        width: parent.width
        height: 260
        // Shown whenever the report is larger than the box, not only while scrolling.
        ScrollBar.horizontal.policy: details.contentWidth > details.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        ScrollBar.vertical.policy: details.contentHeight > details.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

        TextArea {
            objectName: "DetailsBox"
            textFormat: TextEdit.PlainText
            text: window.model.detailsText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.NoWrap
            font.family: Style.monoFamily
            font.pixelSize: Style.smallSize
        }
    }

    RowLayout {
        width: parent.width
        spacing: 8

        CommandButton {
            objectName: "CopyButton"
            Layout.topMargin: 4
            action: copyAction
            highlighted: true
            leftPadding: 14
            rightPadding: 14
        }

        CommandButton {
            objectName: "EmailButton"
            Layout.topMargin: 4
            action: emailAction
            leftPadding: 14
            rightPadding: 14
        }

        CommandButton {
            objectName: "OpenLogsButton"
            Layout.topMargin: 4
            action: openLogsAction
            leftPadding: 14
            rightPadding: 14
        }

        MutedLabel {
            objectName: "StatusText"
            Layout.topMargin: 4
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            leftPadding: 4
            text: window.model.statusText
        }

        Button {
            objectName: "CloseButton"
            Layout.topMargin: 4
            text: "Close"
            focus: true
            leftPadding: 14
            rightPadding: 14
            onClicked: window.finish(false)
        }
    }

    Shortcut {
        sequences: ["Return", "Enter", "Escape"]
        onActivated: window.finish(false)
    }
}
