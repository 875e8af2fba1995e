import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// The database a scramble changes, marked with the warning stripe; a double-click asks for
// another one.
Rectangle {
    id: header
    objectName: "DatabaseHeader"

    required property ScrambleViewModel model

    signal doubleTapped()

    Layout.maximumWidth: 560
    Layout.preferredWidth: Math.min(560, Math.max(120, titleLabel.implicitWidth, detailLabel.implicitWidth) + 28)
    implicitHeight: lines.implicitHeight + 12
    radius: 4
    color: Style.chromeMediumLow
    ToolTip.text: "The test or dev copy the scramble changes. Double-click to pick another."
    // A cut line under the pointer shows itself whole instead.
    ToolTip.visible: headerHover.hovered && !titleLabel.tipShown && !detailLabel.tipShown
    ToolTip.delay: 500

    Rectangle {
        width: 4
        height: parent.height
        radius: 2
        color: Style.databaseStripe
    }

    HoverHandler {
        id: headerHover
    }

    TapHandler {
        onDoubleTapped: header.doubleTapped()
    }

    Column {
        id: lines
        x: 16
        y: 6
        width: parent.width - 28
        spacing: 1

        ColumnLabel {
            text: "DATABASE"
        }

        ElidedLabel {
            id: titleLabel
            objectName: "Title"
            width: parent.width
            text: header.model.title
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }

        ElidedLabel {
            id: detailLabel
            objectName: "Detail"
            width: parent.width
            text: header.model.detail
            color: Style.baseMedium
            font.pixelSize: Style.smallSize
        }
    }
}
