import QtQuick
import QtQuick.Controls

// The small heading above a column of a list.
Label {
    color: Style.baseMedium
    font.pixelSize: Style.smallSize
    font.weight: Font.DemiBold
}
