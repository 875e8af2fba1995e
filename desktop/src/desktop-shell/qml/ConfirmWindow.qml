import QtQuick
import QtQuick.Controls

// Asks a yes/no question. "No" is the answer of Enter, Escape and the close box, so a user who
// presses Enter without reading declines.
DialogWindow {
    id: window
    objectName: "ConfirmWindow"

    property string questionText
    property string detailText

    title: "Tarvelin"
    width: 480
    spacing: 14

    Label {
        objectName: "QuestionText"
        width: parent.width
        text: window.questionText
        textFormat: Text.PlainText
        font.pixelSize: 16
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }

    MutedLabel {
        objectName: "DetailText"
        width: parent.width
        text: window.detailText
    }

    Row {
        x: parent.width - width
        spacing: 10

        Button {
            objectName: "YesButton"
            text: "Yes"
            highlighted: true
            width: Math.max(80, implicitWidth)
            onClicked: window.finish(true)
        }

        Button {
            objectName: "NoButton"
            text: "No"
            focus: true
            width: Math.max(80, implicitWidth)
            onClicked: window.finish(false)
        }
    }

    Shortcut {
        sequences: ["Return", "Enter", "Escape"]
        onActivated: window.finish(false)
    }
}
