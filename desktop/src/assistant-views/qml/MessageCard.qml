import QtQuick
import QtQuick.Controls
import Tarvelin.Desktop
import Tarvelin.Assistant

// One entry of the conversation as a card: the question (right), an answer or an action (left),
// with the action's arguments, its Run or Skip decision and its result. Every text from outside
// is plain text, or written as text into a block's document (BlockText).
Item {
    id: root

    // Null for a moment when a cleared entry goes before its card: every binding reads it with ?.
    required property AssistantMessageViewModel message
    property AssistantViewModel assistant
    // The part of the conversation on show, in this card's coordinates: its blocks out of view are
    // not drawn.
    property real shownTop: -Infinity
    property real shownBottom: Infinity

    readonly property real cardWidth: Math.min(720, width - 40)

    implicitHeight: card.height + 8

    CommandAction {
        id: copyAction
        text: "Copy"
        tip: "Copy"
        command: root.assistant === null ? null : root.assistant.copyCommand
        parameter: root.message
    }

    CommandAction {
        id: copyArgumentsAction
        text: "Copy"
        tip: "Copy all of the arguments"
        command: root.assistant === null ? null : root.assistant.copyTextCommand
        parameter: root.message?.arguments ?? ""
    }

    CommandAction {
        id: copyResultAction
        text: "Copy"
        tip: "Copy all of the result"
        command: root.assistant === null ? null : root.assistant.copyCommand
        parameter: root.message
    }

    CommandAction {
        id: runAction
        text: "Run"
        command: root.message?.runCommand ?? null
    }

    CommandAction {
        id: skipAction
        text: "Skip"
        command: root.message?.skipCommand ?? null
    }

    Rectangle {
        id: card
        objectName: "MessageCard"
        x: root.message?.isUser ? root.width - width : 0
        width: root.cardWidth
        height: content.implicitHeight + 16
        radius: 6
        color: root.message?.isAnswer ? "transparent" : Style.chromeMediumLow
        border.width: root.message?.isUser ? 0 : 1
        border.color: Style.baseLow

        Column {
            id: content
            x: 10
            y: 8
            width: card.width - 20
            spacing: 6

            Item {
                width: parent.width
                height: Math.max(who.implicitHeight, copy.visible ? copy.implicitHeight : 0)

                ColumnLabel {
                    id: who
                    objectName: "WhoText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.message?.who ?? ""
                    textFormat: Text.PlainText
                }

                IconButton {
                    id: copy
                    objectName: "CopyButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.message?.canCopy ?? false
                    action: copyAction
                    shape: Icons.copy
                    Accessible.name: "Copy"
                    flat: true
                }
            }

            MutedLabel {
                objectName: "ThinkingText"
                visible: root.message?.isThinking ?? false
                width: parent.width
                text: "Thinking..."
            }

            // Arguments and results of any size show an excerpt cut in the view model, so the
            // card costs the same whatever the model sent; the note's button copies them whole.
            TextEdit {
                objectName: "ArgumentsText"
                visible: (root.message?.isAction ?? false) && root.message?.shownArguments !== ""
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                color: Style.baseMedium
                selectionColor: Style.accent
                font.family: Style.monoFamily
                font.pixelSize: Style.smallSize
                text: root.message?.shownArguments ?? ""
            }

            // Made only when shown: a conversation of many calls has many cards.
            Loader {
                active: (root.message?.argumentsNote ?? "") !== ""
                visible: active
                width: parent.width
                // The component reads the card it is made in.
                // qmllint disable unqualified
                sourceComponent: Component {
                    Item {
                        objectName: "ArgumentsNote"
                        visible: (root.message?.argumentsNote ?? "") !== ""
                        width: parent.width
                        height: Math.max(argumentsNote.implicitHeight, copyArguments.implicitHeight)

                        MutedLabel {
                            id: argumentsNote
                            anchors.left: parent.left
                            anchors.right: copyArguments.left
                            anchors.verticalCenter: parent.verticalCenter
                            font.pixelSize: Style.smallSize
                            textFormat: Text.PlainText
                            text: root.message?.argumentsNote ?? ""
                        }

                        IconButton {
                            id: copyArguments
                            objectName: "CopyArgumentsButton"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            action: copyArgumentsAction
                            shape: Icons.copy
                            Accessible.name: "Copy"
                            flat: true
                        }
                    }
                }
                // qmllint enable unqualified
            }

            // Made only while the decision waits.
            Loader {
                active: root.message?.isPending ?? false
                visible: active
                width: parent.width
                // The component reads the card it is made in.
                // qmllint disable unqualified
                sourceComponent: Component {
                    Column {
                        objectName: "DecisionArea"
                        visible: root.message?.isPending ?? false
                        width: parent.width
                        spacing: 6

                        Row {
                            spacing: 8

                            CommandButton {
                                objectName: "RunButton"
                                action: runAction
                                highlighted: true
                            }

                            CommandButton {
                                objectName: "SkipButton"
                                action: skipAction
                            }
                        }

                        MutedLabel {
                            width: parent.width
                            font.pixelSize: Style.smallSize
                            text: "This changes something. Run it, skip it, or type what to do instead."
                        }
                    }
                }
                // qmllint enable unqualified
            }

            // The result a line an item, made only for the lines in view: a result of thousands of
            // lines shows whole without holding the screen. A selection stays within a line; the
            // Copy button copies all of it.
            ListView {
                id: resultBox
                objectName: "ResultBox"
                visible: (root.message?.isAction ?? false) && (root.message?.hasResult ?? false)
                width: parent.width
                height: Math.min(140, contentHeight)
                clip: true
                // Only the lines in view are made: a conversation of many calls makes many boxes.
                cacheBuffer: 0
                boundsBehavior: Flickable.StopAtBounds
                model: root.message?.resultLines ?? null
                ScrollBar.vertical: ScrollBar {}

                // qmllint disable unqualified
                delegate: TextEdit {
                    required property string line
                    objectName: "ResultText"
                    width: resultBox.width
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    color: Style.baseMedium
                    selectionColor: Style.accent
                    font.family: Style.fontFamily
                    font.pixelSize: Style.smallSize
                    text: line
                }
                // qmllint enable unqualified
            }

            // Made only when shown.
            Loader {
                active: (root.message?.isAction ?? false) && (root.message?.resultNote ?? "") !== ""
                visible: active
                width: parent.width
                // The component reads the card it is made in.
                // qmllint disable unqualified
                sourceComponent: Component {
                    Item {
                        objectName: "ResultNote"
                        visible: (root.message?.isAction ?? false) && root.message?.resultNote !== ""
                        width: parent.width
                        height: Math.max(resultNote.implicitHeight, copyResult.implicitHeight)

                        MutedLabel {
                            id: resultNote
                            anchors.left: parent.left
                            anchors.right: copyResult.left
                            anchors.verticalCenter: parent.verticalCenter
                            font.pixelSize: Style.smallSize
                            textFormat: Text.PlainText
                            text: root.message?.resultNote ?? ""
                        }

                        IconButton {
                            id: copyResult
                            objectName: "CopyResultButton"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            action: copyResultAction
                            shape: Icons.copy
                            Accessible.name: "Copy"
                            flat: true
                        }
                    }
                }
                // qmllint enable unqualified
            }

            Repeater {
                model: root.message?.blocks ?? null

                // qmllint disable unqualified
                delegate: BlockView {
                    required property AssistantBlockViewModel item
                    width: content.width
                    block: item
                    assistant: root.assistant
                    shownTop: root.shownTop - card.y - content.y - y
                    shownBottom: root.shownBottom - card.y - content.y - y
                }
                // qmllint enable unqualified
            }

            MutedLabel {
                objectName: "NoteText"
                visible: root.message?.hasNote ?? false
                width: parent.width
                font.pixelSize: Style.smallSize
                textFormat: Text.PlainText
                text: root.message?.note ?? ""
            }
        }
    }
}
