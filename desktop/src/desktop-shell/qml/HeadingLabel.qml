import QtQuick
import QtQuick.Controls

// A window's or section's heading.
Label {
    // Texts shown here can come from outside (server messages, file paths): never read them as markup.
    textFormat: Text.PlainText
    font.pixelSize: Style.headingSize
    font.weight: Font.DemiBold
    wrapMode: Text.Wrap
}
