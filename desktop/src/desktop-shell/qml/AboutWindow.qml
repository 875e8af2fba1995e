import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop

// The About dialog: name, version, a note on signing in, and the maker's links.
DialogWindow {
    id: window
    objectName: "AboutWindow"

    required property AboutModel model

    title: window.model.title
    width: 480
    spacing: 10

    CommandAction {
        id: websiteAction
        text: window.model.websiteText
        command: window.model.openWebsiteCommand
    }

    CommandAction {
        id: supportAction
        text: window.model.supportText
        command: window.model.openSupportCommand
    }

    HeadingLabel {
        objectName: "NameText"
        width: parent.width
        text: window.model.nameText
    }

    MutedLabel {
        objectName: "VersionText"
        text: window.model.versionText
    }

    Label {
        objectName: "NoteText"
        width: parent.width
        topPadding: 4
        text: window.model.noteText
        wrapMode: Text.Wrap
    }

    GridLayout {
        width: parent.width
        columns: 2
        columnSpacing: 12
        rowSpacing: 4

        MutedLabel {
            Layout.topMargin: 4
            text: "Website"
        }

        LinkLabel {
            objectName: "WebsiteLink"
            Layout.topMargin: 4
            Layout.fillWidth: true
            text: window.model.websiteText
            action: websiteAction
        }

        MutedLabel {
            text: "Support"
        }

        LinkLabel {
            objectName: "SupportLink"
            Layout.fillWidth: true
            text: window.model.supportText
            action: supportAction
        }
    }

    Item {
        width: parent.width
        height: close.height + 6

        Button {
            id: close
            objectName: "CloseButton"
            y: 6
            x: parent.width - width
            text: "Close"
            highlighted: true
            focus: true
            leftPadding: 16
            rightPadding: 16
            onClicked: window.finish(false)
        }
    }

    Shortcut {
        sequences: ["Return", "Enter", "Escape"]
        onActivated: window.finish(false)
    }
}
