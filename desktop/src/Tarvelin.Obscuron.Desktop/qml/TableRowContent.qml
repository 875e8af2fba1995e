import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// What a table's row shows: its tick, name, row count, how many columns change and its tag.
RowLayout {
    id: content

    // The table the row shows; none while the list replaces it.
    property ScrambleTableViewModel table: null

    spacing: 8

    CheckBox {
        id: tick
        objectName: "TableTick"
        padding: 0
        focusPolicy: Qt.NoFocus
        checked: content.table?.isChecked ?? false
        Layout.alignment: Qt.AlignVCenter
        ToolTip.text: "Tick to scramble this table"
        ToolTip.visible: hovered
        ToolTip.delay: 500
        onToggled: {
            if (content.table)
                content.table.isChecked = tick.checked
            tick.checked = Qt.binding(() => content.table?.isChecked ?? false)
        }
    }

    ElidedLabel {
        objectName: "TableRowName"
        // Names of one database often share their start; their ends tell them apart.
        elide: Text.ElideMiddle
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        text: content.table?.name ?? ""
    }

    MutedLabel {
        Layout.alignment: Qt.AlignVCenter
        font.pixelSize: Style.smallSize
        wrapMode: Text.NoWrap
        text: content.table?.rowsNowText ?? ""
    }

    MutedLabel {
        Layout.alignment: Qt.AlignVCenter
        font.pixelSize: Style.smallSize
        wrapMode: Text.NoWrap
        visible: content.table?.isChecked ?? false
        text: content.table?.changesText ?? ""
        ToolTip.text: "How many of its columns change"
        ToolTip.visible: changesHover.hovered
        ToolTip.delay: 500

        HoverHandler {
            id: changesHover
        }
    }

    Tag {
        visible: content.table?.hasTag ?? false
        Layout.alignment: Qt.AlignVCenter
        text: content.table?.tagText ?? ""
        kind: content.table?.tagKind ?? ""
        ToolTip.text: content.table?.tagTip ?? ""
        ToolTip.visible: hovered && ToolTip.text !== ""
        ToolTip.delay: 500
        hoverEnabled: true
    }
}
