import QtQuick
import Tarvelin.Desktop
import Tarvelin.Assistant

// One block of a message: prose drawn as our own escaped rich text (code spans in the monospace
// family), or a code block with its language and a copy button.
Item {
    id: root

    required property AssistantBlockViewModel block
    property AssistantViewModel assistant

    implicitHeight: root.block.isCode ? code.implicitHeight : prose.implicitHeight

    TextEdit {
        id: prose
        objectName: "ProseText"
        visible: !root.block.isCode
        width: root.width
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.RichText
        color: Style.foreground
        selectionColor: Style.accent
        font.family: Style.fontFamily
        font.pixelSize: Style.bodySize
        text: root.block.isCode ? "" : AssistantViews.richText(root.block.text, Style.chromeMediumLow)
    }

    Rectangle {
        id: code
        visible: root.block.isCode
        width: root.width
        implicitHeight: codeColumn.implicitHeight + 12
        color: Style.chromeMediumLow
        radius: 4

        Column {
            id: codeColumn
            x: 8
            y: 6
            width: parent.width - 16
            spacing: 4

            Item {
                width: parent.width
                height: Math.max(language.implicitHeight, copyCode.implicitHeight)

                ColumnLabel {
                    id: language
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.block.language
                    textFormat: Text.PlainText
                }

                IconButton {
                    id: copyCode
                    objectName: "CopyCodeButton"
                    anchors.right: parent.right
                    shape: Icons.copy
                    toolTip: "Copy the code"
                    Accessible.name: "Copy"
                    flat: true
                    onClicked: root.assistant.copyTextCommand.executeWith(root.block.text)
                }
            }

            TextEdit {
                objectName: "CodeText"
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                color: Style.foreground
                selectionColor: Style.accent
                font.family: Style.monoFamily
                font.pixelSize: Style.smallSize
                text: root.block.isCode ? root.block.text : ""
            }
        }
    }
}
