import QtQuick
import QtQuick.Controls

// A value as the database holds it, in a monospaced font.
Label {
    // Texts shown here can come from outside (server messages, file paths): never read them as markup.
    textFormat: Text.PlainText
    font.family: Style.monoFamily
}
