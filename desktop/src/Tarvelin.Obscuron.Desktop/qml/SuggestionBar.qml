import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// The tables the plan suggests ticking, with the button that ticks them. Keeps its height while
// there are tables, also once nothing is suggested, so ticking the last suggested table does not
// move the list under the pointer.
Item {
    id: place
    objectName: "SuggestionPlace"

    required property ScrambleViewModel model

    visible: place.model.hasSuggested || place.model.tableList.rows.count > 0
    implicitHeight: Math.max(suggestion.implicitHeight, tickSuggested.implicitHeight)

    RowLayout {
        id: suggestion
        objectName: "Suggestion"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: place.model.hasSuggested
        spacing: 10

        // Takes the width it is given (at most 760), so its wrapping follows the view's width
        // and never feeds back into it.
        MutedLabel {
            objectName: "SuggestedText"
            Layout.fillWidth: true
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignVCenter
            text: place.model.suggested
        }

        Button {
            id: tickSuggested
            objectName: "TickSuggestedButton"
            text: place.model.tickSuggestedText
            leftPadding: 10
            rightPadding: 10
            topPadding: 3
            bottomPadding: 3
            enabled: place.model.tickSuggestedCommand.canExecute
            Layout.alignment: Qt.AlignVCenter
            ToolTip.text: "Tick every table that looks personal"
            ToolTip.visible: hovered
            ToolTip.delay: 500
            onClicked: place.model.tickSuggestedCommand.execute()
        }

        // Keeps the button beside the sentence in a wide view.
        Item {
            Layout.fillWidth: true
        }
    }
}
