import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Assistant

// The conversation: header with the assistant's buttons, the messages, the error line and the
// question box. The list scrolls to its end only when an entry is added or removed, never while
// an answer grows.
Pane {
    id: root

    property AssistantViewModel assistant
    property bool canPopOut: false
    property bool canDock: false

    signal popOutRequested()
    signal dockRequested()

    function focusQuestion() {
        question.forceActiveFocus()
    }

    padding: 0
    implicitWidth: 400
    implicitHeight: 600

    onAssistantChanged: {
        AssistantViews.useClipboard(root.assistant)
        conversation.scrollToEnd()
    }
    Component.onCompleted: {
        AssistantViews.useClipboard(root.assistant)
        conversation.scrollToEnd()
    }

    CommandAction {
        id: clearAction
        text: "Clear"
        tip: "Clear the conversation"
        command: root.assistant === null ? null : root.assistant.clearCommand
    }

    CommandAction {
        id: sendAction
        text: "Ask"
        command: root.assistant === null ? null : root.assistant.sendCommand
    }

    CommandAction {
        id: stopAction
        text: "Stop"
        command: root.assistant === null ? null : root.assistant.askCancelCommand
    }

    Connections {
        target: conversation.model
        function onRowsInserted() { conversation.scrollToEnd() }
        function onRowsRemoved() { conversation.scrollToEnd() }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            Column {
                Layout.fillWidth: true

                Label {
                    text: "Tarvelin AI Assistant"
                    font.weight: Font.DemiBold
                }

                MutedLabel {
                    objectName: "UsingText"
                    visible: root.assistant !== null && root.assistant.isSetUp
                    width: parent.width
                    font.pixelSize: Style.smallSize
                    textFormat: Text.PlainText
                    text: root.assistant ? root.assistant.using : ""
                }
            }

            IconButton {
                objectName: "ClearButton"
                action: clearAction
                shape: Icons.clear
                Accessible.name: "Clear"
                flat: true
            }

            IconButton {
                objectName: "SettingsButton"
                shape: Icons.settings
                toolTip: "Settings: the provider, the model and your key"
                Accessible.name: "Settings"
                flat: true
                onClicked: AssistantViews.openSettings(root.assistant, root)
            }

            IconButton {
                objectName: "PopOutButton"
                visible: root.canPopOut
                shape: Icons.popOut
                toolTip: "Pop out: show the assistant in a window of its own"
                Accessible.name: "Pop out"
                flat: true
                onClicked: root.popOutRequested()
            }

            IconButton {
                objectName: "DockButton"
                visible: root.canDock
                shape: Icons.dock
                toolTip: "Dock: put the assistant back beside the tool"
                Accessible.name: "Dock"
                flat: true
                onClicked: root.dockRequested()
            }
        }

        ListView {
            id: conversation
            objectName: "Conversation"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 0
            model: root.assistant ? root.assistant.messages : null
            boundsBehavior: Flickable.StopAtBounds

            // An entry came or went: go to the end, and stay there while the new entry is laid
            // out (its height settles after it is made). Later growth, such as an answer
            // streaming in, leaves the view where it is.
            property bool followingEnd: false

            function scrollToEnd() {
                followingEnd = true
                endTimer.restart()
                settleTimer.restart()
            }

            onContentHeightChanged: if (followingEnd) endTimer.restart()

            Timer {
                id: endTimer
                interval: 0
                onTriggered: conversation.positionViewAtEnd()
            }

            Timer {
                id: settleTimer
                interval: 150
                onTriggered: {
                    conversation.positionViewAtEnd()
                    conversation.followingEnd = false
                }
            }
            ScrollBar.vertical: ScrollBar {}

            // qmllint disable unqualified
            header: Column {
                width: conversation.width
                spacing: 8
                bottomPadding: setUpCard.visible || hint.visible ? 8 : 0

                Card {
                    id: setUpCard
                    objectName: "SetUpCard"
                    visible: root.assistant !== null && !root.assistant.isSetUp
                    width: parent.width

                    Column {
                        width: parent.width
                        spacing: 8

                        Label {
                            text: "Bring your own key"
                            font.weight: Font.DemiBold
                        }

                        MutedLabel {
                            width: parent.width
                            text: "Pick Anthropic or OpenAI, name a model, and paste your key. Tarvelin keeps the key in the system's secure store and sends it only to that provider, with what you are looking at as context. Secret values and passwords never leave."
                        }

                        Button {
                            objectName: "SetUpButton"
                            text: "Set up the assistant"
                            highlighted: true
                            onClicked: AssistantViews.openSettings(root.assistant, root)
                        }
                    }
                }

                MutedLabel {
                    id: hint
                    objectName: "HintText"
                    visible: root.assistant !== null && root.assistant.isSetUp && root.assistant.isEmpty
                    width: parent.width
                    text: "Ask about what you are looking at. The assistant sees the objects in view, never your data or your secrets."
                }
            }
            // qmllint enable unqualified

            // qmllint disable unqualified
            delegate: MessageCard {
                required property AssistantMessageViewModel item
                width: conversation.width - 8
                message: item
                assistant: root.assistant
                shownTop: conversation.contentY - y
                shownBottom: conversation.contentY + conversation.height - y
            }
            // qmllint enable unqualified
        }

        ErrorLabel {
            objectName: "ErrorText"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: root.assistant ? root.assistant.error : ""
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            ScrollView {
                id: questionScroll

                // In a narrow dock the empty box's hint is cut with "…": the pointer on the box
                // shows it whole, the box set up or not.
                readonly property bool hintCut: question.length === 0
                                                && hintMetrics.advanceWidth > question.width - question.leftPadding - question.rightPadding

                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(120, question.implicitHeight)
                Layout.alignment: Qt.AlignBottom
                ToolTip.text: question.placeholderText
                ToolTip.visible: questionHover.hovered && questionScroll.hintCut
                ToolTip.delay: 500

                HoverHandler {
                    id: questionHover
                }

                TextMetrics {
                    id: hintMetrics
                    font: question.font
                    text: question.placeholderText
                }

                TextArea {
                    id: question
                    objectName: "QuestionBox"
                    enabled: root.assistant !== null && root.assistant.isSetUp
                    placeholderText: "Ask the assistant. Ctrl+Enter sends."
                    wrapMode: TextArea.Wrap
                    textFormat: TextEdit.PlainText
                    text: root.assistant ? root.assistant.input : ""

                    onTextChanged: {
                        if (root.assistant && text !== root.assistant.input) root.assistant.input = text
                    }
                    Keys.onPressed: (event) => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                && (event.modifiers & (Qt.ControlModifier | Qt.MetaModifier))) {
                            event.accepted = true
                            sendAction.trigger()
                        }
                    }
                }
            }

            CommandButton {
                objectName: "AskButton"
                Layout.alignment: Qt.AlignBottom
                visible: root.assistant === null || !root.assistant.isBusy
                action: sendAction
                highlighted: true
            }

            CommandButton {
                objectName: "StopButton"
                Layout.alignment: Qt.AlignBottom
                visible: root.assistant !== null && root.assistant.isBusy
                action: stopAction
            }
        }
    }
}
