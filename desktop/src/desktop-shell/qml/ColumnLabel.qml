import QtQuick
import QtQuick.Controls

// The small heading above a column of a list.
Label {
    // Texts shown here can come from outside (server messages, file paths): never read them as markup.
    textFormat: Text.PlainText
    color: Style.baseMedium
    font.pixelSize: Style.smallSize
    font.weight: Font.DemiBold
}
