import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// What keeps the plan from being used, one selectable line each; scrolls past a few lines.
ScrollView {
    id: problems
    objectName: "Problems"

    required property ScrambleViewModel model
    // The width the lines wrap at.
    property real lineWidth: problems.width

    visible: problems.model.hasProblems
    Layout.preferredHeight: Math.min(110, problemLines.implicitHeight)
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    Column {
        id: problemLines
        width: problems.lineWidth

        Repeater {
            model: problems.model.problems

            TextEdit {
                id: problem
                required property string modelData
                textFormat: TextEdit.PlainText
                width: parent.width - 16
                text: problem.modelData
                readOnly: true
                selectByMouse: true
                wrapMode: Text.Wrap
                color: Style.errorText
                font: Qt.font({ family: Style.fontFamily, pixelSize: Style.bodySize })
            }
        }
    }
}
