import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// The tables the plan suggests ticking, with the button that ticks them. Keeps the height of two
// lines while there are tables, also once nothing is suggested or the sentence takes one line, so
// ticking a suggested table does not move the list under the pointer.
Item {
    id: place
    objectName: "SuggestionPlace"

    required property ScrambleViewModel model

    visible: place.model.hasSuggested || place.model.tableList.rows.count > 0
    // Room for the two lines the sentence may take, whatever the sentence of the moment takes.
    implicitHeight: Math.max(Math.ceil(2 * lines.height), suggestion.implicitHeight, tickSuggested.implicitHeight)

    FontMetrics {
        id: lines
        font: suggestedText.font
    }

    CommandAction {
        id: tickSuggestedAction
        text: place.model.tickSuggestedText
        tip: "Tick every table that looks personal"
        command: place.model.tickSuggestedCommand
    }

    RowLayout {
        id: suggestion
        objectName: "Suggestion"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: place.model.hasSuggested
        spacing: 10

        // Takes the width it is given (at most 760), so its wrapping follows the view's width
        // and never feeds back into it. At most two lines, so the picked table keeps its room: a
        // longer sentence is cut with "…", and the tooltip names every table.
        MutedLabel {
            id: suggestedText
            objectName: "SuggestedText"
            Layout.fillWidth: true
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignVCenter
            maximumLineCount: 2
            elide: Text.ElideRight
            text: place.model.suggested
            ToolTip.text: place.model.suggestedTip
            ToolTip.visible: suggestedHover.hovered
                             && (suggestedText.truncated || place.model.suggestedTip !== suggestedText.text)
            ToolTip.delay: 500

            HoverHandler {
                id: suggestedHover
            }
        }

        CommandButton {
            id: tickSuggested
            objectName: "TickSuggestedButton"
            action: tickSuggestedAction
            leftPadding: 10
            rightPadding: 10
            topPadding: 3
            bottomPadding: 3
            Layout.alignment: Qt.AlignVCenter
        }

        // Keeps the button beside the sentence in a wide view.
        Item {
            Layout.fillWidth: true
        }
    }
}
