import QtQuick
import QtQuick.Controls

// A button inside a status bar: low and small.
Button {
    leftPadding: 8
    rightPadding: 8
    topPadding: 1
    bottomPadding: 1
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    font.pixelSize: Style.smallSize
}
