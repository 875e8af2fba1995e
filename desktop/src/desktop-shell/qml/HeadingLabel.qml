import QtQuick
import QtQuick.Controls

// A window's or section's heading.
Label {
    font.pixelSize: Style.headingSize
    font.weight: Font.DemiBold
    wrapMode: Text.Wrap
}
