import QtQuick
import Tarvelin.Desktop
import Tarvelin.Assistant

// One block of a message: prose drawn as our own escaped rich text (code spans in the monospace
// family), or a code block with its language and a copy button. Every piece of a long fence has
// its button, and each copies the fence's code whole: the pieces are one block drawn in parts. Only the kind on show is made:
// a long answer has hundreds of blocks, and every item made is kept and marked by the engine.
Item {
    id: root

    // Null for a moment when a cleared entry goes before its card: every binding reads it with ?.
    required property AssistantBlockViewModel block
    property AssistantViewModel assistant

    implicitHeight: shown.implicitHeight

    Loader {
        id: shown
        width: root.width
        sourceComponent: root.block?.isCode ? codeBlock : proseBlock
    }

    // The components read the block of the delegate they are made in.
    // qmllint disable unqualified
    Component {
        id: proseBlock

        TextEdit {
            id: prose
            objectName: "ProseText"
            width: root.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.RichText
            color: Style.foreground
            selectionColor: Style.accent
            font.family: Style.fontFamily
            font.pixelSize: Style.bodySize
            text: AssistantViews.richText(root.block?.text ?? "", Style.chromeMediumLow)
        }
    }

    Component {
        id: codeBlock

        Rectangle {
            id: code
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
                        text: root.block?.language ?? ""
                        textFormat: Text.PlainText
                    }

                    IconButton {
                        id: copyCode
                        objectName: "CopyCodeButton"
                        anchors.right: parent.right
                        shape: Icons.copy
                        Accessible.name: "Copy"
                        flat: true
                        action: CommandAction {
                            text: "Copy"
                            tip: "Copy the code"
                            command: root.assistant === null ? null : root.assistant.copyCodeCommand
                            parameter: root.block
                        }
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
                    text: root.block?.text ?? ""
                }
            }
        }
    }
    // qmllint enable unqualified
}
