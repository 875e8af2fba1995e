import QtQuick
import QtQuick.Controls

// A narrow button for short words beside list rows.
Button {
    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3
    width: 58
    font.pixelSize: Style.smallSize
}
