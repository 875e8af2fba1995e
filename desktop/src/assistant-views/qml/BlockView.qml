import QtQuick
import Tarvelin.Desktop
import Tarvelin.Assistant

// One block of a message: prose with its code spans in the monospace family, or a code block with
// its language and a copy button; the text reaches its item's document through BlockText, written
// as text, never read as markup. Every piece of a long fence that is drawn has its button, and
// each copies the fence's code whole: the pieces are one block drawn in parts. Only the kind on
// show is made: a long answer has hundreds of blocks, and every item made is kept and marked by
// the engine.
Item {
    id: root

    // Null for a moment when a cleared entry goes before its card: every binding reads it with ?.
    required property AssistantBlockViewModel block
    property AssistantViewModel assistant
    // The part of the conversation on show, in this block's coordinates. A block out of view is
    // hidden but keeps its place and height: the scene then skips all its text when it draws and
    // scrolls, so a long answer costs a frame no more than what is on show.
    property real shownTop: -Infinity
    property real shownBottom: Infinity
    // Blocks this near the view are drawn too, so a short scroll finds them ready.
    readonly property real cullMargin: 400
    // A code block's Copy button is this tall, made or not (the views test holds the button to it).
    readonly property real copyHeight: 30

    implicitHeight: shown.implicitHeight

    Loader {
        id: shown
        width: root.width
        visible: root.shownBottom > -root.cullMargin && root.shownTop < root.height + root.cullMargin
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
            BlockText.prose: true
            BlockText.codeBackground: Style.chromeMediumLow
            BlockText.block: root.block
            Component.onCompleted: BlockText.itemCompleted()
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
                    // The button's room is kept while it is not made: the block keeps its height
                    // as it comes into view.
                    height: Math.max(language.implicitHeight, root.copyHeight)

                    ColumnLabel {
                        id: language
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.block?.language ?? ""
                        textFormat: Text.PlainText
                    }

                    // Made only while the block is drawn: a long answer has hundreds of code
                    // pieces, and a hidden button can be neither clicked nor reached by Tab.
                    Loader {
                        active: shown.visible
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: Component {
                            IconButton {
                                objectName: "CopyCodeButton"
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
                    BlockText.block: root.block
                    Component.onCompleted: BlockText.itemCompleted()
                }
            }
        }
    }
    // qmllint enable unqualified
}
